#pragma once
/// The submitted copy of a diagram's current frame: its elements found by the element each was
/// copied from (Main::CopyCurrentSchematic, Main::MaintainGraphicAssociations).

#include <unordered_map>
#include "com/comptr.h"
#include "containers.h"
#include "objectdb/objectdb.h"

class Main;

/// The drawn elements of a submitted frame by their PreviousId: the first in DrawnElements order
/// for an id that several copy, so a reference goes where a walk of the frame would find it first.
struct SubmittedCopies {
    std::unordered_map<LONG, ComPtr<LMObject>> byPreviousId;
    /// The copy of the element with that id, or null.
    LMObject* Find(LONG previousId) const;
};

/// E_FAIL "This diagram contains labels for which there is no matching template..." when a label
/// of the current frame that the submit copies (one not hidden on the diagram) has a definition
/// whose template the store lacks; what Main::SubmitLabelSymbolFields tests of each copy, tested
/// before anything is made.
void RequireLabelTemplates(Main& main, LMObject* current, LONG diagramId);

/// The frame's drawn elements (read at Main's current case), holes left out: a snapshot sized
/// once, as an array grown element by element copies itself over and over on a large frame.
PointerArray<LMObject> DrawnElementsOf(Main& main, LMObject* frame);
