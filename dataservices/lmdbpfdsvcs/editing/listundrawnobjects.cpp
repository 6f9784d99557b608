// "RadAzuDiagram::ListUndrawnObjects": the plant objects of a class that no diagram draws.
#include "editing/listundrawnobjects.h"

#include "attributeaccess.h"
#include "com/enumvariant.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "management/managementinternal.h"
#include "reading/lmdbpfdxmlinternal.h"
#include "reading/responserecordwriter.h"
#include "requests.h"
#include "rules/lmdbpfdutils.h"

namespace {

using lmediting::Fail;

/// The enumerated value as an object: null for a value that holds none; E_POINTER for one
/// whose object is no LMObject.
ComPtr<LMObject> EnumeratedObject(LMComException& scope, const VARIANT& item)
{
    // An IDispatch is itself an IUnknown and both share the variant's pointer slot, so punkVal
    // serves either type. A value of any other type, such as VT_EMPTY, gives null here and does
    // not raise.
    IUnknown* unknown = item.vt == VT_DISPATCH || item.vt == VT_UNKNOWN ? item.punkVal : nullptr;
    if (!unknown) return nullptr;
    ComPtr<LMObject> object = QueryTo<LMObject>(unknown);
    if (!object) Fail(scope, LM_LOCATION, E_POINTER, u"An instance of the class is not an object");
    return object;
}

/// The enumerator of the class's instances; null when the class hands out none.
ComPtr<IEnumVARIANT> InstanceEnumerator(LMComException& scope, LMClass* cls)
{
    ComPtr<LMInstanceCollection> instances;
    ThrowIfFailed(scope, cls->GetInstances(&instances));
    ComPtr<IUnknown> enumerator;
    if (instances) ThrowIfFailed(scope, instances->GetEnumerator(&enumerator));
    return QueryTo<IEnumVARIANT>(enumerator.Get());
}

// A request element without a Class attribute succeeds and writes nothing, not even the group; a
// Class that names no class still gets an empty "Objects" group.
HRESULT ListUndrawnObjectsRequest(LMComException& scope, Main& main, BSTR requestText)
{
    ComPtr<IXMLDOMElement> root = lmdbpfdxml::LoadRequestRoot(scope, requestText);
    CComBSTR className = lmediting::AttributeText(scope, root.Get(), CComBSTR(u"Class"));
    if (className) WriteUndrawnObjects(main, className);
    return S_OK;
}

} // namespace

void WriteUndrawnObjects(Main& main, const OLECHAR* className)
{
    LMTraceScope scope(u"WriteUndrawnObjects");
    ResponseRecordWriter::Open(main);
    ResponseWriter* writer = main.m_pWriter.Get();
    // The group is opened before the class is looked up, so that an unknown class name still
    // yields a well-formed, empty answer.
    ThrowIfFailed(scope, writer->OpenGroup(CComBSTR(u"Objects"), nullptr));
    ComPtr<LMClass> cls = lmmanagement::FindClass(scope, main, className);
    ComPtr<IEnumVARIANT> items = cls ? InstanceEnumerator(scope, cls.Get()) : nullptr;
    // With no class or no enumerator, items is null and the loop is passed over, straight to
    // CloseGroup.
    while (items) {
        CComVariant item;
        if (items->Next(1, &item, nullptr) != S_OK) break;
        ComPtr<LMObject> object = EnumeratedObject(scope, item);
        const LONG id = GetObjectId(object.Get());
        if (id <= 0) continue;
        ComPtr<LMAttribute> representations;
        GetAttributeObject(object.Get(), u"Representations", representations);
        // The count takes in drawings on whatever diagram, not just the current one: an object
        // with two representations is skipped, one with none is listed. Both tests come before the
        // first Set call, so a skipped object leaves no half-filled record behind.
        if (GetAttributeValueCount(representations.Get()) > 0) continue;
        ResponseRecordWriter::SetString(main, u"Name", GetObjectName(object.Get()));
        ResponseRecordWriter::SetLong(main, u"OID", id);
        ResponseRecordWriter::Commit(main, u"Object");
    }
    ThrowIfFailed(scope, writer->CloseGroup(CComBSTR(u"")));
}

HRESULT LMDBPFDSvcs::ListUndrawnObjects(Main& main, BSTR requestText)
{
    return lmmanagement::ServeRequest(main, u"LMDBPFDSvcs::ListUndrawnObjects",
                                   [&](LMComException& scope) { return ListUndrawnObjectsRequest(scope, main, requestText); });
}
