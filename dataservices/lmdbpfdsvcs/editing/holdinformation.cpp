// "RadAzuDiagram::HoldInformation": the creation data of one hold, read at Main's current case.
#include "editing/holdinformation.h"

#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/responserecordwriter.h"
#include "requests.h"

namespace {

const SAXSchemaRecord kHoldInformationSchema[] = {
    {SAXRecordTableStart, nullptr, 0},
    {SAXRecordElement, u"HoldInformation", 0},
    {SAXRecordAttributeInteger, u"HoldId", 1},
    {SAXRecordElementEnd, nullptr, 0},
    {SAXRecordTableEnd, nullptr, 0},
};

/// Whether a value stands for no value: nothing, null, no object or an error value.
bool IsNoValue(const VARIANT& value)
{
    // A by-reference variant is followed to the value it points at. An empty string falls to the
    // default and counts as a value.
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_ERROR:
        return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return value.punkVal == nullptr;
    case VT_BYREF | VT_VARIANT:
        return value.pvarVal && IsNoValue(*value.pvarVal);
    case VT_BYREF | VT_DISPATCH:
    case VT_BYREF | VT_UNKNOWN:
        return value.ppunkVal && *value.ppunkVal == nullptr;
    default:
        return false;
    }
}

/// A creation text of the hold, empty when it holds none.
void SetCreationText(Main& main, LMObject* hold, const OLECHAR* name)
{
    CComBSTR text;
    GetNamedAttributeXMLText(hold, name, main.m_currentCase, text);
    ResponseRecordWriter::SetString(main, name, text);
}

void WriteHoldInformation(LMComException& scope, Main& main, LONG holdId)
{
    // The writer is checked before anything is read: no answer could carry what is found.
    ResponseRecordWriter::Open(main);
    // The id comes straight from the request, so the hold may be gone. That case reports a
    // message, if there is a context, and returns without a commit, and the request does not fail.
    ComPtr<LMObject> hold = lmdbpfdxml::GetObjectById(scope, main, holdId);
    if (!hold) {
        if (main.m_pContext) main.m_messages.ReportMessage(CComBSTR(u"The selected hold item no longer exists"));
        return;
    }
    SetCreationText(main, hold.Get(), u"CreatedReason");
    SetCreationText(main, hold.Get(), u"CreatedBy");
    ComPtr<LMAttribute> created;
    GetAttributeObject(hold.Get(), u"CreatedDate", main.m_currentCase, created);
    bool hasDate = false;
    const DATE date = CoerceAttributeToDate(created.Get(), hasDate);
    // The date goes into the record as a plain double, not as a date variant: noon on 31 December
    // 1899 is written as 1.5.
    if (hasDate)
        lmdbpfdxml::SetField(scope, main.m_pHeldRecord.Get(), u"CreatedDate", CComVariant(double{date}));
    else
        ResponseRecordWriter::SetString(main, u"CreatedDate", u"");
    // The commit comes last, so a failure while reading any of the fields throws before the record
    // is committed.
    ResponseRecordWriter::Commit(main, u"HoldInformation");
}

} // namespace

const SAXSchemaRecord* HoldInformationSchema::GetSchemaTable()
{
    return kHoldInformationSchema;
}

HRESULT HoldInformationHandler::OnElementStart(ULONG)
{
    // Clears the id of an earlier element, so one without a HoldId looks up 0 and not the previous
    // hold.
    m_holdId = 0;
    return S_OK;
}

HRESULT HoldInformationHandler::SetAttribute(ULONG attributeId, const SAXSchemaValue& value)
{
    if (attributeId == 1) m_holdId = value.integer;
    return S_OK;
}

// The work waits for the element's end, when its attributes have been delivered and m_holdId is
// set.
HRESULT HoldInformationHandler::OnElementEnd(ULONG)
{
    LMTraceScope scope(u"HoldInformationHandler::OnElementEnd");
    try {
        WriteHoldInformation(scope, *m_pMain, m_holdId);
    }
    LM_CATCH_FRAME(scope)
}

// A null attribute is a failure, but an attribute without a value returns 0 with hasValue false.
// Callers must test hasValue, because 0 is also a real date, midnight on 30 December 1899.
DATE CoerceAttributeToDate(LMAttribute* attribute, bool& hasValue)
{
    LMTraceScope scope(u"CoerceAttributeToDate");
    hasValue = false;
    if (!attribute) lmediting::Fail(scope, LM_LOCATION, E_POINTER, u"No attribute to read a date from");
    CComVariant value;
    ThrowIfFailed(scope, attribute->GetValue(CComVariant(), CComVariant(), &value));
    if (IsNoValue(value)) return 0;
    CComVariant date;
    const HRESULT hr = VariantChangeType(&date, &value, 0, VT_DATE);
    if (FAILED(hr)) {
        // Clears any error object left on the thread, so that it cannot be taken for the
        // description of this failure.
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, hr, u"Cannot coerce attribute to an Date");
    }
    hasValue = true;
    return date.date;
}

HRESULT LMDBPFDSvcs::HoldInformation(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::HoldInformation", [&](LMComException& scope) {
        HoldInformationParser parser(&main);
        // Parsing does the work: the handler writes the answer at the element's end, and a failure
        // there is thrown here again for ServeRequest.
        ThrowIfFailed(scope, parser.Parse(requestText));
        return S_OK;
    });
}
