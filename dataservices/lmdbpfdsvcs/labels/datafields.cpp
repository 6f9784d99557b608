#include "labels/datafields.h"

#include "lmcomexception.h"
#include "nametable.h"

namespace {

constexpr const OLECHAR* kDataFieldNames[DataFields::kNameCount] = {
    u"String", u"Real",     u"Integer", u"Date",   u"Boolean",  u"Id",         u"DataType",
    u"Option", u"True",     u"False",   u"ReadOnly", u"Forced", u"Options",    u"Locked",
    u"Secure", u"Hold",     u"HoldId",  u"HoldReason", u"Derived", u"Value",   u"Documentation",
};

} // namespace

DataFields::DataFields()
{
    LMTraceScope scope(u"DataFields::DataFields");
    MakeNameTable(scope, LM_LOCATION, m_names, kDataFieldNames);
}

HRESULT DataFields::MakeLabelDataFieldXML(IXMLDOMElement*, IXMLDOMDocument2*, LMObject*, LMQTemplateNode*, LONG, LONG,
                                          BSTR, BSTR)
{
    LMTraceScope scope(u"DataFields::MakeLabelDataFieldXML");
    return S_FALSE;
}

HRESULT DataFields::MakeLabelUnitsFieldXML(IXMLDOMElement*, IXMLDOMDocument2*, LMObject*, LMQTemplateNode*, LONG,
                                           BSTR)
{
    LMTraceScope scope(u"DataFields::MakeLabelUnitsFieldXML");
    return S_FALSE;
}
