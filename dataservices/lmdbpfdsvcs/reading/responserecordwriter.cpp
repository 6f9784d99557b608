// Writing an answer through Main's held response record.
#include "reading/responserecordwriter.h"

#include "dataservicemap.h"
#include "main.h"

namespace {

/// Sets a field from a VARIANT the caller still owns: the record keeps its own copy.
void SetField(Main& main, const OLECHAR* fieldName, const VARIANT& value)
{
    ResponseRecordWriter::Open(main);
    CComBSTR name(fieldName);
    main.m_pHeldRecord->SetField(name, value);
}

} // namespace

void ResponseRecordWriter::Open(Main& main)
{
    LMTraceScope scope(u"ResponseRecordWriter::Open");
    if (main.m_pHeldRecord) return;
    if (!main.m_pWriter) {
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    }
    main.m_pWriter->Begin();
    main.m_pWriter->NewRecord(main.m_pHeldRecord.ReleaseAndGetAddressOf());
    if (!main.m_pHeldRecord) {
        // The writer gave no record to hold: nothing could be written into one.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_FAIL, u"Cannot access the LMQResponse object to write to it");
    }
}

void ResponseRecordWriter::SetString(Main& main, const OLECHAR* fieldName, const OLECHAR* text)
{
    // A plain text has no BSTR length before it, so the field is handed a BSTR copy of it.
    CComVariant value;
    value.vt = VT_BSTR;
    value.bstrVal = text ? SysAllocString(text) : nullptr;
    SetField(main, fieldName, value);
}

void ResponseRecordWriter::SetLong(Main& main, const OLECHAR* fieldName, LONG value)
{
    SetField(main, fieldName, CComVariant(value));
}

void ResponseRecordWriter::Commit(Main& main, const OLECHAR* elementName)
{
    LMTraceScope scope(u"ResponseRecordWriter::Commit");
    Open(main);
    CComBSTR name(elementName);
    ThrowIfFailed(scope, main.m_pWriter->AddElement(name, main.m_pHeldRecord.Get(), nullptr));
    main.m_pHeldRecord->Clear();
}
