#pragma once
/// ResponseRecordWriter: how a handler writes its answer as named elements of named fields. One
/// record, held by Main for the request, is opened once (Begin, then NewRecord), filled, committed
/// under an element name and reused for the next element; the request frame ends the answer.

#include "win/wintypes.h"

class Main;

namespace ResponseRecordWriter {
/// Opens Main's held record the first time; nothing when one is held. Raises E_FAIL "Cannot
/// access the LMQResponse object to write to it" when the request has no writer.
void Open(Main& main);
/// Sets a VT_BSTR field to the text (null stays a null BSTR); the caller keeps its text.
void SetString(Main& main, const OLECHAR* fieldName, const OLECHAR* text);
/// Sets a VT_I4 field.
void SetLong(Main& main, const OLECHAR* fieldName, LONG value);
/// Adds the record as the leaf element, then clears it for the next element. A refused leaf
/// raises the writer's failure.
void Commit(Main& main, const OLECHAR* elementName);
} // namespace ResponseRecordWriter
