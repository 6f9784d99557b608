#pragma once
/// The response object of a request and its writer. The writer renders the answer as an XML
/// document with root <Response>: groups are elements holding what follows until they close,
/// leaves are elements with the record's fields as attributes, and raw text goes in unchanged.

#include "com/dispatch.h"

/// A set of named fields that becomes the attributes of one group or leaf.
struct ResponseRecord : ComInterface<IDispatch, MakeGuid("BDC71C8A-E978-4D76-999F-12F46E0D0AE8")> {
    /// Sets a field (a copy of value is kept). A field set again keeps its place and takes the new value.
    virtual HRESULT SetField(BSTR name, VARIANT value) = 0;
    /// Forgets every field.
    virtual HRESULT Clear() = 0;
};

/// The answer's writer; calls in any order never fail the document (Begin and End are tolerant).
struct ResponseWriter : ComInterface<IDispatch, MakeGuid("A37FFCE7-A3B7-4055-82D2-AF43D3E52AB6")> {
    /// Starts the answer; optional: NewRecord, OpenGroup and AddElement work without it.
    virtual HRESULT Begin() = 0;
    /// Closes every group still open; may be called again (a second End changes nothing).
    virtual HRESULT End() = 0;
    /// A new, empty record (E_POINTER for a null out).
    virtual HRESULT NewRecord(ResponseRecord** ppRecord) = 0;
    /// Opens a group element named name with the record's fields (a null record gives none).
    virtual HRESULT OpenGroup(BSTR name, ResponseRecord* pRecord) = 0;
    /// Closes the innermost open group; an empty or null name closes it whatever its name.
    /// A name that differs from the innermost group's gives E_INVALIDARG and closes nothing;
    /// with no group open, S_FALSE.
    virtual HRESULT CloseGroup(BSTR name) = 0;
    /// Adds a leaf element with the record's fields and, when text is not null or empty, its text.
    virtual HRESULT AddElement(BSTR name, ResponseRecord* pRecord, BSTR text) = 0;
    /// Inserts XML text unchanged at the current place.
    virtual HRESULT WriteText(BSTR text) = 0;
    /// Attaches a file to the answer; the flag (VT_BOOL) is kept with it and means nothing to the writer.
    virtual HRESULT AttachFile(BSTR path, VARIANT flag) = 0;
};

/// The response object handed to ILMQDataService::ProcessRequest.
struct LMQResponse : ComInterface<IDispatch, MakeGuid("D787A7F8-FD4D-4769-84FB-CFE54327A810")> {
    /// The writer of this response (the same one on every call).
    virtual HRESULT GetWriter(ResponseWriter** ppWriter) = 0;
    /// Marks the start of one action of a modifying request (action -1: the next); recorded only.
    virtual HRESULT MarkActionStart(LONG action, VARIANT reserved) = 0;
};
