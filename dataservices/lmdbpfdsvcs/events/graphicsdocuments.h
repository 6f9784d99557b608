#pragma once
/// The diagram documents that show an object, and at which schematic status: what an event
/// about the object is addressed by. Main::GetGraphicsDocumentStatus and Main::FrameDocuments
/// (main.h) answer it for one schematic frame.

#include "containers.h"
#include "objectdb/objectdb.h"

class Main;

namespace LMDBPFDSvcs {
/// Adds to the sets the documents and statuses of the schematic frames that hold the object: a
/// mark-up primitive through its Schematics, any other object through the first Schematic up
/// its chain of owners. Frames of status 0 are passed over; an object no schematic holds adds
/// nothing. Answers S_OK; failures are raised.
HRESULT RetrieveGraphicsDocument(Main& main, LMObject* object, ObjectPtrSet<LMObject>& documents, SortedIdSet& statuses);
} // namespace LMDBPFDSvcs
