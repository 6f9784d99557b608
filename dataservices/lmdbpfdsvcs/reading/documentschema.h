#pragma once
/// DocumentSchema: the request schema the diagram requests share. Its one element, Document,
/// carries every attribute any of them may send; each request's handler keeps what it uses.

#include "saxschemaparser.h"

/// Attribute ids of the Document element, in table order.
namespace DocumentAttribute {
enum : ULONG {
    Name = 1,
    ServerReference = 2,
    SheetSizeOption = 3,
    SheetHeight = 4,
    SheetWidth = 5,
    Case = 6,
    Parent = 7,
    Status = 8,
    ReadOnly = 9,
    RevisionLevel = 10,
    MinorRevisionLevel = 11,
    Reason = 12,
    Force = 13,
    DiagramClass = 14,
    Start = 15,
    Count = 16,
    Last = 17,
    Target = 18,
    NoViewFit = 19,
};
} // namespace DocumentAttribute

/// The base of the document requests' parsers: names matched with exact case, attributes the
/// table does not hold skipped.
class DocumentSchema : public SAXSchemaParser {
public:
    const SAXSchemaRecord* GetSchemaTable() override;
};
