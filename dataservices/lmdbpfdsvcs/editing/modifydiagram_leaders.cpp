// Leaders: where a symbol or label attaches to what it is placed on, and the leader lines drawn
// from it, one Leader object per Leader element.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "editing/modifydiagram.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"

using namespace lmediting;

namespace {

/// The element's direct children of that name, in document order.
std::vector<ComPtr<IXMLDOMElement>> ChildrenNamed(LMComException& scope, IXMLDOMNode* parent, BSTR name)
{
    std::vector<ComPtr<IXMLDOMElement>> found;
    ComPtr<IXMLDOMNode> child;
    ThrowIfFailed(scope, parent->get_firstChild(&child));
    while (child) {
        if (NodeNameIs(scope, child.Get(), name)) found.push_back(AsElement(child.Get()));
        ComPtr<IXMLDOMNode> next;
        ThrowIfFailed(scope, child->get_nextSibling(&next));
        child = next;
    }
    return found;
}

/// Cuts the many-valued attribute to its first count values.
void CutList(LMComException& scope, LMAttribute* list, LONG count)
{
    LONG stored = GetAttributeValueCount(list);
    if (stored > count) ThrowIfFailed(scope, list->RemoveValue(CComVariant(count + 1), stored - count));
}

/// Writes the value at the index unless it holds it already: every write is told to the viewers,
/// and a leader sent again unchanged is no change.
void PutChangedReal(LMAttribute* list, LONG index, double value)
{
    bool present = false;
    if (GetAttributeRealAt(list, index, &present) == value && present) return;
    PutAttributeValueIndexedReal(list, index, value);
}

} // namespace

void ModifyDiagram::MatchLeaders(IXMLDOMElement* assembly, LMObject* frame)
{
    LMTraceScope scope(u"ModifyDiagram::MatchLeaders");
    MatchAttach(assembly, frame);
    ComPtr<IXMLDOMElement> attach = ChildElement(assembly, main.Name(MainName::Attach));
    if (!attach) return;
    static const Field kAttachPoint[] = {{MainName::AttachX, u"AttachX", Kind::Real}, {MainName::AttachY, u"AttachY", Kind::Real}};
    TransferFields(attach.Get(), frame, kAttachPoint);
    CComBSTR className(u"Leader");
    ComPtr<LMClass> cls;
    if (!main.m_pClassLibrary) Fail(scope, LM_LOCATION, E_UNEXPECTED, u"The data service has not been initialised");
    ThrowIfFailed(scope, main.m_pClassLibrary->GetClass(className, &cls));
    std::vector<ComPtr<IXMLDOMElement>> elements = ChildrenNamed(scope, assembly, main.Name(MainName::Leader));
    const LONG wanted = static_cast<LONG>(elements.size());
    ComPtr<LMAttribute> leaders;
    GetAttributeObject(frame, u"Leaders", leaders);
    for (LONG count = GetAttributeValueCount(leaders); count < wanted; ++count) {
        ComPtr<LMObject> leader;
        if (cls) ThrowIfFailed(scope, cls->CreateInstance(&leader));
        if (!leader) Fail(scope, LM_LOCATION, E_FAIL, u"Unable to create a leader");
        AddObjectToAttribute(leaders, leader.Get());
    }
    // A leader the client took away is gone: left in the plant it would belong to nothing.
    for (LONG i = GetAttributeValueCount(leaders); i > wanted; --i)
        if (ComPtr<LMObject> removed = GetAttributeObjectAtPtr(leaders, i)) ThrowIfFailed(scope, removed->Delete());
    CutList(scope, leaders.Get(), wanted);
    BSTR pointName = main.Name(MainName::Point2d);
    for (LONG i = 1; i <= wanted; ++i) {
        ComPtr<LMObject> leader = GetAttributeObjectAtPtr(leaders, i);
        if (!leader || !elements[i - 1]) continue;
        std::vector<ComPtr<IXMLDOMElement>> points = ChildrenNamed(scope, elements[i - 1].Get(), pointName);
        ComPtr<LMAttribute> xs, ys;
        GetAttributeObject(leader.Get(), u"CoordinateX", xs);
        GetAttributeObject(leader.Get(), u"CoordinateY", ys);
        // A leader drawn shorter than before loses the points it no longer has.
        CutList(scope, xs.Get(), static_cast<LONG>(points.size()));
        CutList(scope, ys.Get(), static_cast<LONG>(points.size()));
        for (size_t j = 0; j < points.size(); ++j) {
            if (!points[j]) continue;
            CComBSTR x = AttributeText(scope, points[j].Get(), main.Name(MainName::Point2dX));
            CComBSTR y = AttributeText(scope, points[j].Get(), main.Name(MainName::Point2dY));
            if (!x || !y) continue;
            const double xValue = FiniteRealAttribute(scope, main.Name(MainName::Point2dX), x);
            const double yValue = FiniteRealAttribute(scope, main.Name(MainName::Point2dY), y);
            PutChangedReal(xs.Get(), static_cast<LONG>(j + 1), xValue);
            PutChangedReal(ys.Get(), static_cast<LONG>(j + 1), yValue);
        }
    }
}
