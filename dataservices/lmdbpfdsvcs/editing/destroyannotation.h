#pragma once
/// Destroying one drawn frame with the repair of the plant model around it:
/// `ModifyDiagram::DestroyAnnotation(Main&, LMObject* frame)`, the one place a drawn item is
/// destroyed (the modify request's Delete, the issue of a diagram for its mark-up, the delete
/// events). It needs no editor, only Main. What it leaves, by the kind of frame:
///
/// - a connector feature at a drawing connector: detached from it (Main::DetachConnectorFromDConnector);
///   any other connector feature: nothing;
/// - a frame that presents nothing (a primitive, a text, a label): the frame is deleted;
/// - the frame of a plant item with a fitting node: the frame, then the fitting node;
/// - the frame of an instrument: the instrument item (not the frame, which the delete events
///   take up), and for each piping system ending at it whose first connection ends at a free
///   pipe node on its other end, that node, the connection's connector and the connection;
/// - a connector of a connection (not a "PPIDConnection") ending at plain nodes: each node is
///   healed (Main::RemoveNodeAndHealConnections, the end node first), then the frame is deleted;
/// - any other frame: the frame. The plant item a frame presents stays (but an instrument's).
///
/// A failure is answered at once: what was done before it stays done, and the caller's host
/// call is the unit that is rolled back. The caller checks that the frame may be destroyed.
/// Asked again while a destroy is under way (by the delete events of the frame and of what its
/// repair deletes), it answers S_OK at once: the destroy under way does the work.
#include "editing/modifydiagram.h"
