// Field triggers: a label follows the plant values its fields show. When a value a field read
// changes, the host hands the label's trigger back; every viewer of the label hears of it, the
// checked (else issued) copy of the label takes the new texts once a diagram was checked or
// issued in this process, and the trigger records what each field reads anew.
#include <vector>
#include "attributeaccess.h"
#include "dataservicemap.h"
#include "events/eventsinternal.h"
#include "events/graphicsdocuments.h"
#include "events/pfdmodifyevent.h"
#include "labels/datafields.h"
#include "labels/fieldutils.h"
#include "main.h"
#include "rules/lmdbpfdutils.h"
#include "variantutil.h"

namespace {

/// The field-data context of one trigger call: an offsets table a loader leaves in it is
/// destroyed with the call.
struct TriggerFieldContext {
    FieldEvaluationContext context;
    TriggerFieldContext() = default;
    TriggerFieldContext(const TriggerFieldContext&) = delete;
    TriggerFieldContext& operator=(const TriggerFieldContext&) = delete;
    ~TriggerFieldContext()
    {
        if (context.indexOffsets) SafeArrayDestroy(context.indexOffsets);
    }
};

/// The field number a key names: the decimal number after its first character; 0 for a key
/// without one, or with one beyond 32 bits.
LONG KeyFieldNumber(const OLECHAR* key)
{
    if (!key || !key[0]) return 0;
    long long number = 0;
    const OLECHAR* p = key + 1;
    if (*p < u'0' || *p > u'9') return 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        number = number * 10 + (*p - u'0');
        if (number > 0x7FFFFFFF) return 0;
    }
    return static_cast<LONG>(number);
}

/// The trigger's keys as text. False when it names none: no array, an empty one, or one of
/// another shape or element type. A VARIANT key that does not convert to text is raised.
bool ReadTriggerKeys(LMComException& scope, LMQTrigger* trigger, std::vector<CComBSTR>& keys)
{
    keys.clear();
    SAFEARRAY* raw = nullptr;
    ThrowIfFailed(scope, trigger->GetFieldKeys(&raw));
    if (!raw) return false;
    SafeArrayVector array;
    if (FAILED(array.Attach(raw, true))) {
        SafeArrayDestroy(raw);
        SetErrorInfo(0, nullptr);
        return false;
    }
    if (array.ElementType() != VT_BSTR && array.ElementType() != VT_VARIANT) return false;
    for (ULONG i = 0; i < array.Count(); ++i) {
        CComVariant item;
        ThrowIfFailed(scope, array.GetItem(i, &item));
        if (item.vt != VT_BSTR) ThrowIfFailed(scope, VariantChangeType(&item, &item, 0, VT_BSTR));
        keys.emplace_back(item.bstrVal);
    }
    return !keys.empty();
}

/// The field numbers the keys name, a key numbered below 1 passed over: it names no field.
std::vector<LONG> KeyFieldNumbers(const std::vector<CComBSTR>& keys)
{
    std::vector<LONG> numbers;
    for (const CComBSTR& key : keys) {
        const LONG number = KeyFieldNumber(key);
        if (number >= 1) numbers.push_back(number);
    }
    return numbers;
}

/// Closes the trigger's recording when the key's recording fails on the way.
class KeyRecording {
public:
    explicit KeyRecording(LMQTrigger* trigger) : trigger_(trigger) {}
    KeyRecording(const KeyRecording&) = delete;
    KeyRecording& operator=(const KeyRecording&) = delete;
    ~KeyRecording()
    {
        if (open_) trigger_->EndKey();
    }
    void End(LMComException& scope)
    {
        ThrowIfFailed(scope, trigger_->EndKey());
        open_ = false;
    }

private:
    LMQTrigger* trigger_;
    bool open_ = true;
};

/// The template of a label, null when it has none.
ComPtr<LMQTemplate> TemplateOf(LMComException& scope, Main& main, LMObject* label)
{
    ComPtr<LMQTemplate> templ;
    ThrowIfFailed(scope, main.GetLabelTemplate(label, templ, false));
    return templ;
}

/// The present template nodes of a template, in order.
std::vector<ComPtr<LMQTemplateNode>> TemplateEntries(LMComException& scope, LMQTemplate* templ)
{
    LONG count = 0;
    ThrowIfFailed(scope, templ->GetNodeCount(&count));
    std::vector<ComPtr<LMQTemplateNode>> entries;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMQTemplateNode> entry;
        ThrowIfFailed(scope, templ->GetNode(i, &entry));
        if (entry) entries.push_back(std::move(entry));
    }
    return entries;
}

/// The element of the schematic copied from the frame ("PreviousId"), null when none is.
ComPtr<LMObject> CopyOfFrame(LMComException& scope, Main& main, LMObject* schematic, LONG frameId)
{
    ComPtr<LMAttribute> drawn;
    const LONG count = GetAttributeObjectWithCount(schematic, u"DrawnElements", main.m_currentCase, drawn);
    for (LONG i = 1; i <= count; ++i) {
        CComVariant value;
        ThrowIfFailed(scope, drawn->GetValue(CComVariant(i), CComVariant(), &value));
        if (!VariantUtil::HasValue(value)) continue;
        ComPtr<LMObject> element;
        if (FAILED(VariantToObject(value, &element)) || !element)
            lmevents::Raise(scope, LM_LOCATION, E_FAIL, u"Cannot coerce attribute value into an object");
        if (GetIntegerAttribute(element.Get(), u"PreviousId", main.m_currentCase) == frameId) return element;
    }
    return nullptr;
}

} // namespace

HRESULT Main::ProcessTrigger(LMQTrigger* trigger, LMQContext*)
{
    const HRESULT hr = [&]() -> HRESULT {
        LMTraceScope scope(u"Main::ProcessTrigger");
        try {
            if (!trigger) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
            ComPtr<LMObject> label;
            trigger->GetObject(&label);
            ComPtr<LMObject> frame = label ? GetObjectFrame(label.Get()) : nullptr;
            if (!frame) return S_OK;
            ObjectPtrSet<LMObject> documents;
            SortedIdSet statuses;
            ThrowIfFailed(scope, LMDBPFDSvcs::RetrieveGraphicsDocument(*this, frame.Get(), documents, statuses));
            TriggerFieldContext fields;
            for (LONG d = 0; d < documents.Count(); ++d) {
                for (LONG status : statuses) {
                    ComPtr<CComObject<PFDModifyEvent>> event;
                    if (FAILED(CreateApplicationEvent(event))) lmevents::Raise(scope, LM_LOCATION, E_OUTOFMEMORY);
                    event->Owner = this;
                    event->Status = status;
                    event->DocumentId = GetObjectId(documents[d]);
                    event->ObjectId = GetObjectId(frame.Get());
                    ThrowIfFailed(scope, QueueEvent(event.Get(), documents[d], frame.Get(), status, false));
                    if (m_fieldPropagation) {
                        PropagateFieldChange(trigger, documents[d], frame.Get(), &fields.context);
                        SetErrorInfo(0, nullptr);
                    }
                    ThrowIfFailed(scope, RefreshLabelTrigger(label.Get(), trigger));
                }
            }
        }
        LM_CATCH_FRAME(scope)
    }();
    return lmevents::ReportFailureToHost(this, hr);
}

HRESULT Main::RefreshLabelTrigger(LMObject* label, LMQTrigger* trigger)
{
    LMTraceScope scope(u"Main::RefreshLabelTrigger");
    try {
        if (!trigger) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMQTemplate> templ = TemplateOf(scope, *this, label);
        if (!templ) return S_OK;
        std::vector<CComBSTR> keys;
        for (const ComPtr<LMQTemplateNode>& entry : TemplateEntries(scope, templ.Get())) {
            std::vector<LONG> numbers;
            if (ReadTriggerKeys(scope, trigger, keys)) {
                numbers = KeyFieldNumbers(keys);
            } else {
                // No keys: every field of the label, numbered from 1 as the label writer keys them.
                if (!label) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
                ComPtr<LMAttribute> fields;
                GetAttributeObject(label, u"Fields", fields);
                const LONG count = GetAttributeValueCount(fields.Get());
                for (LONG n = 1; n <= count; ++n) numbers.push_back(n);
            }
            for (LONG number : numbers) ThrowIfFailed(scope, RecordFieldTrigger(label, entry.Get(), number, trigger));
        }
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::RecordFieldTrigger(LMObject* label, LMQTemplateNode* entry, LONG fieldId, LMQTrigger* trigger)
{
    LMTraceScope scope(u"Main::RecordFieldTrigger");
    try {
        if (!trigger) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        OLECHAR text[16];
        FormatWide(text, 16, u"F%ld", static_cast<long>(fieldId));
        const CComVariant key(text);
        trigger->ClearKey(key);
        trigger->BeginKey(key);
        KeyRecording recording(trigger);
        ComPtr<LMQTemplateField> definition;
        ThrowIfFailed(scope, LoadFieldData(entry, nullptr, fieldId, &definition));
        if (definition) {
            CComVariant qualifier;
            ComPtr<LMAttribute> attribute;
            // A route that does not resolve (a field of free text has none) leads to nothing to
            // watch, as for the label writer: it is no failure of the label.
            if (FAILED(GetFieldObject(label, definition.Get(), nullptr, &qualifier, &attribute))) attribute = nullptr;
            // The read is what the trigger records; its value is not wanted.
            if (attribute) {
                CComVariant value;
                attribute->GetValue(qualifier, CComVariant(), &value);
            }
            SetErrorInfo(0, nullptr);
        }
        recording.End(scope);
    }
    LM_CATCH_FRAME(scope)
}

HRESULT Main::PropagateFieldChange(LMQTrigger* trigger, LMObject* document, LMObject* frame,
                                   FieldEvaluationContext* context)
{
    LMTraceScope scope(u"Main::PropagateFieldChange");
    try {
        if (!trigger || !document || !frame) lmevents::Raise(scope, LM_LOCATION, E_POINTER);
        ComPtr<LMObject> schematic;
        if (ValidateDiagramStatus(document, SchematicChecked))
            DiagramSchematic(schematic, document, SchematicChecked);
        else if (ValidateDiagramStatus(document, SchematicIssued))
            DiagramSchematic(schematic, document, SchematicIssued);
        if (!schematic) return S_OK;
        ComPtr<LMObject> copy = CopyOfFrame(scope, *this, schematic.Get(), GetObjectId(frame));
        if (!copy || !ObjectHasAttribute(frame, u"Labels") || !ObjectHasAttribute(copy.Get(), u"Labels")) return S_OK;
        ComPtr<LMAttribute> sourceLabels;
        ComPtr<LMAttribute> copiedLabels;
        GetAttributeObject(frame, u"Labels", sourceLabels);
        const LONG count = GetAttributeObjectWithCount(copy.Get(), u"Labels", LM_CASE_BASE, copiedLabels);
        std::vector<CComBSTR> keys;
        for (LONG i = 1; i <= count; ++i) {
            ComPtr<LMObject> source = GetAttributeObjectAtPtr(sourceLabels.Get(), i);
            ComPtr<LMObject> copied = GetAttributeObjectAtPtr(copiedLabels.Get(), i);
            // Labels pair by position; a copy that holds none there has nothing to take the texts.
            if (!source || !copied) continue;
            ComPtr<LMQTemplate> templ = TemplateOf(scope, *this, source.Get());
            if (!templ) continue;
            for (const ComPtr<LMQTemplateNode>& entry : TemplateEntries(scope, templ.Get())) {
                if (!ObjectHasAttribute(source.Get(), u"Fields") || !ObjectHasAttribute(copied.Get(), u"Fields"))
                    continue;
                ComPtr<LMAttribute> sourceFields;
                ComPtr<LMAttribute> copiedFields;
                GetAttributeObject(source.Get(), u"Fields", m_currentCase, sourceFields);
                GetAttributeObject(copied.Get(), u"Fields", m_currentCase, copiedFields);
                ReadTriggerKeys(scope, trigger, keys);
                for (LONG number : KeyFieldNumbers(keys)) {
                    CComBSTR fieldText;
                    GetAttributeXMLTextAt(sourceFields.Get(), number, fieldText);
                    DataFields builder;
                    builder.m_pService = this;
                    builder.m_pFieldContext = context;
                    CComBSTR text;
                    ThrowIfFailed(scope, builder.MakeSubmittedLabelFieldXML(source.Get(), entry.Get(), number,
                                                                            fieldText, &text));
                    // A field without a type builds no text: the copy keeps what it froze.
                    if (!text) continue;
                    ThrowIfFailed(scope, copiedFields->PutValue(CComVariant(number), CComVariant(), CComVariant(text)));
                }
            }
        }
    }
    LM_CATCH_FRAME(scope)
}
