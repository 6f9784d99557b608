#include "topologyimpl/topology.h"
#include "topologyimpl/modelkeeper.h"
#include "topologyimpl/modelrules.h"

#include "hostimpl/dispatchless.h"
#include "objectdb/objectdb.h"
#include "win/wintext.h"
#include "win/winutf.h"
#include <stdexcept>

namespace topology {
namespace {

using lmhost::DispatchLess;
using lmhost::ReportFailure;

TopologyCall Named(const char16_t* operation, LONG connection = 0, LONG item = 0)
{
    TopologyCall call;
    call.operation = operation;
    call.connection = connection;
    call.item = item;
    return call;
}

LONG IdOf(IUnknown* object)
{
    ComPtr<LMObject> o = QueryTo<LMObject>(object);
    LONG id = 0;
    if (o) o->GetId(&id);
    return id;
}

LONG IdOf(const VARIANT& v)
{
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal) return IdOf(v.punkVal);
    return 0;
}

bool IsMember(LMObject* object, const char16_t* cls)
{
    if (!object) return false;
    VARIANT_BOOL member = VARIANT_FALSE;
    return SUCCEEDED(object->IsMemberOf(CComVariant(cls), &member)) && member != VARIANT_FALSE;
}

/// The attribute of object by name; the base values (qualifier -1) unless told otherwise.
ComPtr<LMAttribute> Attribute(LMObject* object, const char16_t* name, LONG qualifier = LM_CASE_BASE)
{
    CComVariant held;
    if (!object || FAILED(object->GetAttribute(CComBSTR(name), CComVariant(qualifier), &held))) return nullptr;
    if (held.vt != VT_DISPATCH && held.vt != VT_UNKNOWN) return nullptr;
    return QueryTo<LMAttribute>(held.punkVal);
}

ComPtr<LMObject> ObjectValue(LMAttribute* attribute)
{
    CComVariant v;
    if (!attribute || FAILED(attribute->GetValue(CComVariant(), CComVariant(), &v))) return nullptr;
    if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return nullptr;
    return QueryTo<LMObject>(v.punkVal);
}

HRESULT PutObject(LMAttribute* attribute, LMObject* value)
{
    return attribute->PutValue(CComVariant(), CComVariant(), CComVariant(static_cast<IDispatch*>(value)));
}

/// The link object at one end of the connection, made when absent (of the class the
/// attribute holds, so no store reference is kept: the class library holds these objects).
HRESULT EnsureLink(LMObject* connection, const char16_t* end, ComPtr<LMObject>& link)
{
    ComPtr<LMAttribute> slot = Attribute(connection, end);
    if (!slot) return ReportFailure(E_FAIL, u"The connection has no attribute " + std::u16string(end));
    link = ObjectValue(slot);
    if (link) return S_OK;
    ComPtr<LMAttributeDefinition> def;
    ComPtr<LMClass> cls;
    if (FAILED(slot->GetDefinition(&def)) || !def || FAILED(def->GetValueClass(&cls)) || !cls)
        return ReportFailure(E_FAIL, u"The connection's " + std::u16string(end) + u" names no class of link");
    HRESULT hr = cls->CreateInstance(&link);
    if (FAILED(hr)) return hr;
    return PutObject(slot, link);
}

/// Where a new connection's segment and pipe are made: the plant's store, held weakly, since
/// the class library keeps the named-object factories that hand it on, and the database keeps
/// the library alive.
using PlantStore = std::weak_ptr<objectdb::Store>;

/// A new object of the named class, made in the store.
HRESULT NewInstance(const PlantStore& plant, const char16_t* className, ComPtr<LMObject>& made)
{
    std::shared_ptr<objectdb::Store> store = plant.lock();
    const objectdb::ClassDef* cls = store ? store->Library().FindClass(className) : nullptr;
    if (!cls) return ReportFailure(E_FAIL, u"The plant has no class " + std::u16string(className));
    const objectdb::ObjectId id = store->CreateObject(*cls);
    if (!id) return E_OUTOFMEMORY; // the store said why in the error object
    made = store->Handle(id);
    return S_OK;
}

/// Whether the connection holds neither link yet: a connection drawn anew, whose links are
/// being made. A copy (a split's or an unlink's piece) and an imported line hold theirs.
bool IsNewConnection(LMObject* connection)
{
    return !ObjectValue(Attribute(connection, u"StartLink")) && !ObjectValue(Attribute(connection, u"EndLink"));
}

/// A piping connection drawn anew is given a segment of a new pipe of its own, as a line the plant
/// holds or imports has, unless it lies on a segment already. Both objects are made before
/// anything is written, and a failure takes back what was made: the connection is left as it was.
HRESULT EnsurePipe(const PlantStore& plant, LMObject* connection)
{
    if (!IsMember(connection, u"PPIDConnection")) return S_OK;
    ComPtr<LMAttribute> slot = Attribute(connection, u"PipeSegments");
    if (!slot) return ReportFailure(E_FAIL, u"The connection has no attribute PipeSegments");
    if (ObjectValue(slot)) return S_OK;
    ComPtr<LMObject> segment, pipe;
    HRESULT hr = NewInstance(plant, u"BasicPipeSegment", segment);
    if (SUCCEEDED(hr)) hr = NewInstance(plant, u"Pipe", pipe);
    ComPtr<LMAttribute> reference = SUCCEEDED(hr) ? Attribute(segment, u"PipeReference") : nullptr;
    if (SUCCEEDED(hr) && !reference) hr = ReportFailure(E_FAIL, u"A pipe segment has no attribute PipeReference");
    if (SUCCEEDED(hr)) hr = PutObject(reference, pipe);
    if (SUCCEEDED(hr)) hr = PutObject(slot, segment);
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> failure;
    GetErrorInfo(0, &failure);
    for (LMObject* made : {pipe.Get(), segment.Get()})
        if (made) made->Delete();
    SetErrorInfo(0, failure.Get());
    return hr;
}

class ConnectionClassImpl : public ComObjectRoot<DispatchLess<LMConnectionClass>> {
public:
    ConnectionClassImpl(LMObject* connection, PlantStore plant, std::shared_ptr<TopologyLog> log)
        : connection_(connection), plant_(std::move(plant)), log_(std::move(log)) {}

    HRESULT UpdateStartLink(LMObject* item, BSTR definition, VARIANT_BOOL isSub, VARIANT attached,
                            VARIANT connector) override
    {
        return Update(u"StartLink", u"UpdateStartLink", item, definition, isSub, attached, connector);
    }
    HRESULT UpdateEndLink(LMObject* item, BSTR definition, VARIANT_BOOL isSub, VARIANT attached,
                          VARIANT connector) override
    {
        return Update(u"EndLink", u"UpdateEndLink", item, definition, isSub, attached, connector);
    }

private:
    /// The bound connection, else the connector's: the connector itself when it is a
    /// connection, otherwise what its frame represents.
    ComPtr<LMObject> ConnectionFor(const VARIANT& connector) const
    {
        if (connection_) return connection_;
        ComPtr<LMObject> frame = (connector.vt == VT_DISPATCH || connector.vt == VT_UNKNOWN)
                                     ? QueryTo<LMObject>(connector.punkVal)
                                     : nullptr;
        if (!frame || IsMember(frame, u"Connection")) return frame;
        return ObjectValue(Attribute(frame, u"Represents"));
    }

    HRESULT Update(const char16_t* end, const char16_t* operation, LMObject* item, BSTR definition, VARIANT_BOOL isSub,
                   const VARIANT& attached, const VARIANT& connector)
    {
        ComPtr<LMObject> connection = ConnectionFor(connector);
        TopologyCall call{operation, IdOf(connection.Get()), IdOf(item), std::u16string(lmhost::TextOf(definition)),
                          isSub != VARIANT_FALSE, IdOf(attached), IdOf(connector), S_OK};
        call.hr = Apply(connection, end, item, definition);
        log_->calls.push_back(call);
        return call.hr;
    }

    HRESULT Apply(LMObject* connection, const char16_t* end, LMObject* item, BSTR definition)
    {
        if (HRESULT injected = log_->TakeFailure(end == std::u16string_view(u"StartLink") ? u"UpdateStartLink"
                                                                                           : u"UpdateEndLink");
            FAILED(injected))
            return ReportFailure(injected, u"Injected failure of the connection class");
        if (!connection) return ReportFailure(E_INVALIDARG, u"No connection to update the link of");
        if (IsMember(item, u"ProcessUnitOperation") && !IsMember(connection, u"UOConnection"))
            return ReportFailure(E_FAIL, u"A unit operation can only be linked to a unit operation connection");
        HRESULT hr = IsNewConnection(connection) ? EnsurePipe(plant_, connection) : S_OK;
        if (FAILED(hr)) return hr;
        ComPtr<LMObject> link;
        hr = EnsureLink(connection, end, link);
        if (FAILED(hr)) return hr;
        // An end at a sheet connector meets no item: the connection goes on beyond it. The
        // sheet connector stands on the connection as its drawing decides (the store's keeper).
        const bool sheetConnector = IsMember(item, u"SheetConnector");
        ComPtr<LMAttribute> target = Attribute(link, u"Item");
        if (!target) return ReportFailure(E_FAIL, u"A connection link has no attribute Item");
        hr = item && !sheetConnector ? PutObject(target, item) : target->UnsetValue(CComVariant());
        if (FAILED(hr)) return hr;
        ComPtr<LMAttribute> position = Attribute(link, u"ConnectionPosition");
        if (!position) return ReportFailure(E_FAIL, u"A connection link has no attribute ConnectionPosition");
        return position->PutValue(CComVariant(), CComVariant(), CComVariant(lmhost::TextOf(definition).empty()
                                                                                ? u""
                                                                                : definition));
    }

    ComPtr<LMObject> connection_;
    PlantStore plant_;
    std::shared_ptr<TopologyLog> log_;
};

class TopologyServicesImpl : public ComObjectRoot<DispatchLess<LMTopologyServices>> {
public:
    TopologyServicesImpl(PlantStore plant, std::shared_ptr<TopologyLog> log)
        : plant_(std::move(plant)), log_(std::move(log)) {}

    HRESULT UpdateConnection(LMObject* connection) override
    {
        TopologyCall call = Named(u"UpdateConnection", IdOf(connection));
        call.hr = log_->TakeFailure(call.operation);
        if (SUCCEEDED(call.hr) && !connection) call.hr = E_POINTER;
        if (SUCCEEDED(call.hr) && IsNewConnection(connection)) call.hr = EnsurePipe(plant_, connection);
        ComPtr<LMObject> link;
        if (SUCCEEDED(call.hr)) call.hr = EnsureLink(connection, u"StartLink", link);
        if (SUCCEEDED(call.hr)) call.hr = EnsureLink(connection, u"EndLink", link);
        log_->calls.push_back(call);
        return call.hr;
    }
    HRESULT PrepareSplit() override { return Record(Named(u"PrepareSplit")); }
    HRESULT NotifySplit(LMObject* existing, LMObject* created) override
    {
        return Record(Named(u"NotifySplit", IdOf(existing), IdOf(created)));
    }

private:
    HRESULT Record(TopologyCall call)
    {
        call.hr = log_->TakeFailure(call.operation);
        log_->calls.push_back(call);
        return FAILED(call.hr) ? ReportFailure(call.hr, u"Injected failure of the topology services") : call.hr;
    }

    PlantStore plant_;
    std::shared_ptr<TopologyLog> log_;
};

/// Attributes that tell one object from another: a mapped target keeps its own, since two
/// objects with one client id, tag number or name would be one object to the client and the user.
bool IsIdentity(BSTR name)
{
    static constexpr const char16_t* kIdentity[] = {u"ClientId", u"ItemNumber", u"Name", u"PreviousId", u"VNITagName"};
    for (const char16_t* identity : kIdentity)
        if (_wcsicmp(name, identity) == 0) return true;
    return false;
}

/// Copies every set value of each non-object attribute that the target's class also has,
/// identity attributes left out.
HRESULT MapInto(LMObject* source, LMObject* target)
{
    ComPtr<LMClass> sourceClass, targetClass;
    if (FAILED(source->GetClass(&sourceClass)) || FAILED(target->GetClass(&targetClass)) || !sourceClass ||
        !targetClass)
        return S_OK;
    ComPtr<LMAttributeDefinitions> defs;
    LONG count = 0;
    if (FAILED(sourceClass->GetAttributeDefinitions(&defs)) || !defs || FAILED(defs->GetCount(&count))) return S_OK;
    for (LONG i = 1; i <= count; ++i) {
        ComPtr<LMAttributeDefinition> def;
        CComBSTR name;
        LONG type = 0;
        VARIANT_BOOL has = VARIANT_FALSE;
        if (FAILED(defs->GetItem(CComVariant(i), &def)) || !def || FAILED(def->GetName(&name)) ||
            FAILED(def->GetValueType(&type)) || type == LM_VALUE_OBJECT || IsIdentity(name) ||
            FAILED(targetClass->HasAttribute(name, &has)) || has == VARIANT_FALSE)
            continue;
        ComPtr<LMAttribute> from = Attribute(source, name), to = Attribute(target, name);
        LONG values = 0;
        if (!from || !to || FAILED(from->GetValueCount(&values))) continue;
        for (LONG v = 1; v <= values; ++v) {
            CComVariant value;
            VARIANT_BOOL set = VARIANT_FALSE;
            if (SUCCEEDED(from->IsValueSet(CComVariant(v), &set)) && set != VARIANT_FALSE &&
                SUCCEEDED(from->GetValue(CComVariant(v), CComVariant(), &value)))
                to->PutValue(CComVariant(v), CComVariant(), value);
        }
    }
    return S_OK;
}

class MappingServicesImpl : public ComObjectRoot<DispatchLess<LMMappingServices>> {
public:
    explicit MappingServicesImpl(std::shared_ptr<TopologyLog> log) : log_(std::move(log)) {}

    HRESULT Map(LMObject* source, IDispatch*, IDispatch*, BSTR, BSTR kind, BSTR, LMObjectList* targets,
                BSTR* answer) override
    {
        if (answer) *answer = nullptr;
        TopologyCall call{u"Map", 0, IdOf(source), std::u16string(lmhost::TextOf(kind))};
        call.hr = log_->TakeFailure(call.operation);
        if (SUCCEEDED(call.hr) && source && targets) {
            LONG count = 0;
            targets->GetCount(&count);
            for (LONG i = 1; i <= count; ++i) {
                ComPtr<LMObject> target;
                if (SUCCEEDED(targets->GetItem(i, &target)) && target) {
                    if (!call.connection) call.connection = IdOf(target.Get());
                    MapInto(source, target);
                }
            }
        }
        log_->calls.push_back(call);
        if (FAILED(call.hr)) return ReportFailure(call.hr, u"Injected failure of the mapping services");
        return answer ? lmhost::CopyText(u"", answer) : S_OK;
    }

private:
    std::shared_ptr<TopologyLog> log_;
};

} // namespace

HRESULT TopologyLog::TakeFailure(const std::u16string& operation)
{
    auto it = failNext.find(operation);
    if (it == failNext.end()) return S_OK;
    HRESULT hr = it->second;
    failNext.erase(it);
    return hr;
}

ComPtr<LMConnectionClass> MakeConnectionClass(LMObject* connection, std::weak_ptr<objectdb::Store> plant,
                                              std::shared_ptr<TopologyLog> log)
{
    return ComPtr<LMConnectionClass>(MakeComObject<ConnectionClassImpl>(connection, std::move(plant), std::move(log)).Get());
}

std::shared_ptr<TopologyLog> Install(lmhost::Host& host)
{
    auto log = std::make_shared<TopologyLog>();
    const PlantStore plant = host.Database().SharedStore();
    host.RegisterService(u"TopologyServices", ComPtr<IUnknown>(static_cast<LMTopologyServices*>(
                                                  MakeComObject<TopologyServicesImpl>(plant, log).Get())));
    host.RegisterService(u"MappingServices", ComPtr<IUnknown>(static_cast<LMMappingServices*>(
                                                 MakeComObject<MappingServicesImpl>(log).Get())));
    // The factory lives in the class library, which the database's objects keep alive: it must
    // hold nothing that keeps the database alive in turn (the store only weakly).
    auto factory = [log, plant](LMObject* self, IDispatch** out) -> HRESULT {
        if (!out) return E_POINTER;
        *out = MakeConnectionClass(self, plant, log).Detach();
        return S_OK;
    };
    host.Library().RegisterNamedObject(u"Connection", u"Connection", factory);
    host.Library().RegisterLibraryNamedObject(u"Connection", factory);
    // What a drawing of a class may present is the class library's declaration (Presents=): the
    // editor asks it before it draws, the verification of each call holds every path to it.
    host.Library().RegisterCommand(u"MayPresent", MayPresentCommand(host.Library()));
    // The class library's rules are the object model's: a declared rule with no code here, or
    // code reading what the library does not declare, leaves no host to serve.
    std::u16string message;
    if (FAILED(BindModelRules(host.Library(), message))) throw std::runtime_error(ToUtf8(message));
    if (std::shared_ptr<objectdb::Store> store = plant.lock())
        if (FAILED(store->SetKeeper(MakeModelKeeper(host.Library(), HostLabelTemplateClasses(host)), &message)))
            throw std::runtime_error(ToUtf8(message));
    return log;
}

} // namespace topology
