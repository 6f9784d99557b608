#pragma once
/// Diagram sets: objects of the class "DocumentSet" whose SharedDocuments list their diagrams.

#include "objectdb/objectdb.h"

class Main;

/// A new set named name (DocumentSetName, at Main's current case), empty or, for a based-on id
/// of 1 or more, holding that diagram as its first member. The diagram is fetched and checked
/// first: an id that names no object raises the store's failure (0x8004B001), an object that is
/// no diagram E_INVALIDARG; nothing is made then. None when the library has no "DocumentSet".
ComPtr<LMObject> CreateDocumentSet(Main& main, const OLECHAR* name, LONG basedOnId);

