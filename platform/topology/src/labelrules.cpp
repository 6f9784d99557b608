// The relations of labels, stated once: the keeper writes and refuses what they answer, the
// check of a whole plant compares the plant with them. Each answer costs a few reads of the
// objects named; nothing walks the plant.
#include "topologyimpl/labelrules.h"

#include <algorithm>
#include "objectdb/classlibrary.h"
#include "topologyimpl/modelreads.h"

namespace topology {

using objectdb::ObjectId;
using objectdb::ObjectRecord;
using objectdb::Slot;

namespace {

/// A set value as a whole number; 0 for none or another kind of value.
LONG IndexValue(const Slot& value)
{
    // Conversion goes into a separate variant, so the stored value stays as it is. Text that reads
    // as a number counts too: "12" gives 12. A stored 0 and a failed conversion look the same to
    // callers.
    CComVariant number;
    if (value.state != Slot::State::Value || FAILED(VariantChangeType(&number, &value.value, 0, VT_I4))) return 0;
    return number.lVal;
}

/// The values a read of the attribute in the case finds: the case's when it has any, else base.
const objectdb::ValueList* ValuesInCase(const ObjectRecord* o, std::u16string_view attribute, LONG caseId)
{
    const LONG slot = o && !o->deleting ? o->cls->FindSlot(attribute) : -1;
    const objectdb::AttributeValues* values = slot < 0 ? nullptr : o->Values(slot);
    if (!values) return nullptr;
    const objectdb::CaseLists& cases = values->cases.Get();
    // A negative case id skips the lookup, and a case whose list is empty falls back to the base
    // values just as a case with no list does.
    if (const auto list = caseId >= 0 ? cases.find(caseId) : cases.end(); list != cases.end() && !list->second.empty())
        return &list->second;
    return &values->base;
}

} // namespace

LabelRules::LabelRules(const objectdb::Store& store)
    : store_(store), label_(store.Library().FindClass(u"LabelSymbol")), definition_(store.Library().FindClass(u"Label")),
      drawn_(store.Library().FindClass(u"DrawnElement")), annotation_(store.Library().FindClass(u"Annotation")),
      primitive_(store.Library().FindClass(u"Primitive")), feature_(store.Library().FindClass(u"ConnectorFeature")),
      arrow_(store.Library().FindClass(u"Arrow")), frames_(store.Drawn())
{
}

bool LabelRules::Is(ObjectId id, const objectdb::ClassDef* cls) const
{
    return IsLive(store_, id, cls);
}

std::vector<ObjectId> LabelRules::Listed(ObjectId id, std::u16string_view attribute) const
{
    // The qualified name is needed: inside the class the member `Listed` hides the shared function
    // of the same name.
    return topology::Listed(store_, id, attribute);
}

ObjectId LabelRules::Held(ObjectId id, std::u16string_view attribute) const
{
    return topology::Held(store_, id, attribute);
}

ObjectId LabelRules::Labelled(ObjectId label) const
{
    // 0 stands both for an id that is no label and for a label attached to nothing, so callers
    // that must tell them apart ask `IsLabel` first.
    return IsLabel(label) ? Held(label, u"LabelledObject") : 0;
}

LabelRules::Target LabelRules::TargetOf(ObjectId label) const
{
    const ObjectId labelled = Labelled(label);
    // A label attached to nothing fits, and so does an id that is no label, since both give 0
    // above. `Fits` alone therefore does not prove that there is a labelled item.
    if (!labelled) return Target::Fits;
    const bool annotation = Is(labelled, annotation_);
    // The four excluded classes are refused even when such an element holds something in
    // `Represents`. An annotation is accepted by the separate test above, whatever it presents.
    const bool presents = IsDrawn(labelled) && !Is(labelled, primitive_) && !Is(labelled, label_) &&
                          !Is(labelled, feature_) && !Is(labelled, arrow_) && Held(labelled, u"Represents") != 0;
    if (!annotation && !presents) return Target::PresentsNothing;
    const ObjectId frame = frames_.FrameOf(labelled);
    // The frame must be nonzero before the two are compared; otherwise a label and an item that
    // both lie on no frame would match as 0 and 0.
    return frame && frames_.FrameOf(label) == frame ? Target::Fits : Target::OtherFrame;
}

ObjectId LabelRules::Shown(ObjectId label) const
{
    const ObjectId labelled = Labelled(label);
    // An annotation is a fitting target but gives no object to bind, hence its own test. A result
    // of 0 tells the keeper and the binding rule to leave the definitions alone.
    if (!labelled || Is(labelled, annotation_) || TargetOf(label) != Target::Fits) return 0;
    return Held(labelled, u"Represents");
}

std::vector<ObjectId> LabelRules::Definitions(ObjectId label) const
{
    std::vector<ObjectId> definitions;
    if (!IsLabel(label)) return definitions;
    for (ObjectId definition : Listed(label, u"Labels"))
        if (IsDefinition(definition)) definitions.push_back(definition);
    return definitions;
}

LabelRules::Binding LabelRules::BindingOf(ObjectId definition) const
{
    const ObjectRecord* d = IsDefinition(definition) ? store_.Find(definition) : nullptr;
    const objectdb::ValueList* indices = BaseValues(d, u"NodeIndices");
    const objectdb::ValueList* objects = BaseValues(d, u"NodeObjects");
    // The first index of 1 or more decides, and later ones are not looked at. `p` counts from 0,
    // while `k` and both returned positions count from 1. With `NodeIndices` {0, 2} and
    // `NodeObjects` {A, B}, the 0 is skipped, then k = 2 picks B, and the answer is {2, 2, B}.
    for (size_t p = 0; indices && p < indices->size(); ++p) {
        const LONG k = IndexValue((*indices)[p]);
        if (k < 1) continue;
        // An index beyond the end of `NodeObjects`, or one leading to a dead object, still returns
        // its positions, with 0 as the object.
        const Slot* value = objects && static_cast<size_t>(k) <= objects->size() ? &(*objects)[static_cast<size_t>(k - 1)] : nullptr;
        const ObjectRecord* held = value && value->state == Slot::State::Object ? store_.Find(value->object) : nullptr;
        return {static_cast<LONG>(p + 1), k, held && !held->deleting ? held->id : 0};
    }
    return {};
}

std::vector<ObjectId> LabelRules::ShowingDiagrams(ObjectId label) const
{
    std::vector<ObjectId> showing;
    const ObjectId frame = IsLabel(label) ? frames_.FrameOf(label) : 0;
    if (!frame) return showing;
    // `HiddenOn` holds diagram ids as numbers, not object references, so `Listed` could not read
    // it. No values at all means the label is hidden nowhere.
    const objectdb::ValueList* hiddenOn = BaseValues(store_.Find(label), u"HiddenOn");
    for (ObjectId diagram : Listed(frame, u"Documents")) {
        const bool hidden = hiddenOn && std::any_of(hiddenOn->begin(), hiddenOn->end(),
                                                    [&](const Slot& value) { return IndexValue(value) == diagram; });
        if (!hidden) showing.push_back(diagram);
    }
    return showing;
}

bool LabelRules::IsFor(ObjectId definition, ObjectId diagram) const
{
    const objectdb::ValueList* defaultCase = BaseValues(store_.Find(diagram), u"DefaultCase");
    // The definition is read in the case the diagram opens with. If `DiagramId` is 7 in base and 9
    // in case 3, a diagram 7 whose `DefaultCase` is 3 reads 9 and finds no match, while without a
    // default case it reads 7 and does.
    const LONG caseId = defaultCase && !defaultCase->empty() ? IndexValue(defaultCase->front()) : LM_CASE_BASE;
    const objectdb::ValueList* ids =
        IsDefinition(definition) ? ValuesInCase(store_.Find(definition), u"DiagramId", caseId) : nullptr;
    return ids && !ids->empty() && IndexValue(ids->front()) == diagram;
}

std::vector<ObjectId> LabelRules::Undefined(ObjectId label) const
{
    std::vector<ObjectId> undefined;
    const std::vector<ObjectId> definitions = Definitions(label);
    // A label with no definitions at all is not reported; without this return it would be listed
    // for every diagram showing it.
    if (definitions.empty()) return undefined;
    for (ObjectId diagram : ShowingDiagrams(label))
        if (std::none_of(definitions.begin(), definitions.end(), [&](ObjectId d) { return IsFor(d, diagram); }))
            undefined.push_back(diagram);
    return undefined;
}

} // namespace topology
