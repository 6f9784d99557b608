/*
 * Allocates a fixed table of field names as BSTRs that live as long as the object, and answers
 * both label field requests with S_FALSE without touching their arguments.
 */
#include "datafields.h"

#include "lmcomexception.h"

namespace {

// The position here is the index in m_names. With fewer names than kNameCount the rest would be
// null, and the constructor would report E_OUTOFMEMORY.
constexpr const OLECHAR* kDataFieldNames[DataFields::kNameCount] = {
    u"String", u"Real",     u"Integer", u"Date",   u"Boolean",  u"Id",         u"DataType",
    u"Option", u"True",     u"False",   u"ReadOnly", u"Forced", u"Options",    u"Locked",
    u"Secure", u"Hold",     u"HoldId",  u"HoldReason", u"Derived", u"Value",   u"Documentation",
};

} // namespace

DataFields::DataFields()
{
    LMTraceScope scope(u"DataFields::DataFields");
    for (size_t i = 0; i < kNameCount; ++i) {
        m_names[i] = SysAllocString(kDataFieldNames[i]);
        if (m_names[i]) continue;
        // The destructor does not run for an object whose constructor throws.
        while (i > 0) SysFreeString(m_names[--i]);
        SetErrorInfo(0, nullptr);
        scope.Throw(LM_LOCATION, E_OUTOFMEMORY, static_cast<const OLECHAR*>(nullptr));
    }
}

DataFields::~DataFields()
{
    for (size_t i = kNameCount; i > 0; --i) SysFreeString(m_names[i - 1]);
}

HRESULT DataFields::MakeLabelDataFieldXML(IXMLDOMDocument2*, LMObject*, LMQTemplateNode*, LONG, LONG, BSTR, BSTR,
                                          IXMLDOMElement*)
{
    LMTraceScope scope(u"DataFields::MakeLabelDataFieldXML");
    // S_FALSE passes a FAILED check, so a caller must compare with S_OK to see that no XML was
    // made.
    return S_FALSE;
}

HRESULT DataFields::MakeLabelUnitsFieldXML(IXMLDOMDocument2*, LMQTemplateNode*, LONG, BSTR, IXMLDOMElement*)
{
    LMTraceScope scope(u"DataFields::MakeLabelUnitsFieldXML");
    return S_FALSE;
}
