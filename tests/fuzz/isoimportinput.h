#pragma once
// One input of isoimport_fuzz: the input as a "RadAzuDiagram::ISOImport" document to the service
// in a host over the sample plant. Whatever the document holds, the service must answer without
// a crash, leak or undefined behaviour; a document it refuses (a failure, or S_FALSE for one it
// cannot read) must leave the store as it was, and the plant must be whole afterwards (plantcheck.h).
// Then both diagrams are exported: whatever the import made of the document, the export answers
// or fails without a hang or crash and leaves the store as it was. What is checked on the store
// as it began (the contents after a request that wrote nothing, the paging and exports after an
// import that kept nothing) the session checked once when it began.

#include <string>
#include "servingsession.h"

namespace fuzzsession {

inline void ServeImport(ServingSession& session, const std::u16string& document)
{
    size_t writes = session.Writes();
    lmhost::CallResult result = session.Call(u"RadAzuDiagram::ISOImport", document);
    if (result.hr != S_OK && session.Writes() != writes) Require(session.ContentsAre(std::nullopt));
    if (!session.Kept()) return;
    session.RequirePlantWhole();
    session.Export();
}

} // namespace fuzzsession
