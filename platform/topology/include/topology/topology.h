#pragma once
/// The host's topology services: the connection interface of a connection ("Connection"),
/// the "TopologyServices" and the "MappingServices" named services.

#include "com/dispatch.h"
#include "host/context.h"

/// The "Connection" named object of a connection: keeps the links at its two ends in line with
/// the drawn connector ends. One bound to each connection; one unbound from the class library,
/// which takes the connection from its connector argument (that frame's "Represents").
/// A piping connection ("PPIDConnection") drawn anew (holding neither link yet) and on no segment
/// is given a segment ("PipeSegments") of a new pipe where its first link is made, by these
/// calls or by `LMTopologyServices::UpdateConnection`.
struct LMConnectionClass : ComInterface<IDispatch, MakeGuid("E6FE6121-88A1-4E4A-B1C3-C38D7350E27F")> {
    /// Sets the start of the connection: its "StartLink" (made when absent) gets Item := item
    /// (unset when null; the item's "ConnectionLinks" follow through the inverse) and
    /// ConnectionPosition := definition as a base value (qualifier -1), which a read in any case
    /// without a value of its own sees ("SetStartLink" in some callers). attached (VT_DISPATCH symbol or VT_EMPTY) and isSubflowsheet are kept
    /// in the call record only. E_FAIL when item is a ProcessUnitOperation and the connection
    /// is not a UOConnection.
    virtual HRESULT UpdateStartLink(LMObject* item, BSTR definition, VARIANT_BOOL isSubflowsheet, VARIANT attached,
                                    VARIANT connector) = 0;
    /// The same at the end ("EndLink"; "SetEndLink" in some callers).
    virtual HRESULT UpdateEndLink(LMObject* item, BSTR definition, VARIANT_BOOL isSubflowsheet, VARIANT attached,
                                  VARIANT connector) = 0;
};

/// The "TopologyServices" service.
struct LMTopologyServices : ComInterface<IDispatch, MakeGuid("0FF88BAE-43FE-45A4-B4C0-98B256366E03")> {
    /// A connection was made or changed on a drawing: makes sure it has its two link objects.
    virtual HRESULT UpdateConnection(LMObject* connection) = 0;
    /// A connection is about to be split; recorded.
    virtual HRESULT PrepareSplit() = 0;
    /// A connection was split into two: the new one joins the existing one's piping system.
    virtual HRESULT NotifySplit(LMObject* existing, LMObject* created) = 0;
};

/// The "MappingServices" service.
struct LMMappingServices : ComInterface<IDispatch, MakeGuid("DEB40318-E7C6-4084-BAE4-51A0B6932D3A")> {
    /// Maps source onto each object of targets: every non-object attribute that both classes have
    /// takes the source's values, except those that identify an object (ClientId, ItemNumber,
    /// Name, PreviousId, VNITagName). mapping and kind name the mapping ("ObjectMapping"; "Stream" or "Block");
    /// the answer text is empty.
    virtual HRESULT Map(LMObject* source, IDispatch* reserved1, IDispatch* reserved2, BSTR mapping, BSTR kind,
                        BSTR transfer, LMObjectList* targets, BSTR* answer) = 0;
};
