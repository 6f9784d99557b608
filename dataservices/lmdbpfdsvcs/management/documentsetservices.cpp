// LMDocumentSetServices: the services object of a diagram set (object services of kind 8).
#include "management/documentsetservices.h"

#include "main.h"
#include "management/managementinternal.h"

namespace {

// The first false is what lets a call without an item end quietly; with true, as in the diagram's
// kNamedItem, it would fail.
constexpr lmmanagement::ServicesItemRule kSetItem{u"DocumentSet", u"diagram set", false, false};

} // namespace

HRESULT LMDocumentSetServices::Create(LMQContext* context, IDispatch* item, Main* owner, IDispatch** out)
{
    // Main is passed twice, as the interface and as the class whose workers the methods below
    // call. No current diagram is set here, since the item is a set.
    return CreateServicesObject<LMDocumentSetServices>({context, item, static_cast<ILMDBPFDSvcsMain*>(owner), owner}, out);
}

HRESULT LMDocumentSetServices::RenameDocumentSet(BSTR strName)
{
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDocumentSetServices::RenameDocumentSet", m_target.item.Get(),
                                           kSetItem,
                                           [&](LMComException&, LMObject* set) { m_target.owner->RenameDocumentSet(set, strName); });
}

HRESULT LMDocumentSetServices::DeleteDocumentSet()
{
    // The true is Force, which DocumentSetRequest leaves false unless the request carries it.
    return lmmanagement::ServeServicesItem(*m_target.owner, u"LMDocumentSetServices::DeleteDocumentSet", m_target.item.Get(),
                                           kSetItem,
                                           [&](LMComException&, LMObject* set) { m_target.owner->DeleteDocumentSet(set, true); });
}
