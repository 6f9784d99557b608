/*
 * Puts COM interfaces in front of one object store and its class library. A Database creates the
 * Store and hands out two kinds of handle, one for objects and commands, the other for looking up
 * definitions. Both share ownership of the Store, so a handle still works after the Database is
 * destroyed. Methods clear their out-parameter before looking anything up, then pass the work to
 * the Store or its library.
 */
#include "objectdb/database.h"

#include <stdexcept>
#include "handles.h"
#include "names.h"
#include "objectdb/views.h"
#include "win/winutf.h"

namespace objectdb {

namespace {

class ObjectStoreHandle : public ComObjectRoot<DispatchStub<LMQObjectStore2>> {
public:
    explicit ObjectStoreHandle(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    // An id the store reports as gone yields S_OK with a null object, so callers must test the
    // pointer as well as the result. An id that gives no handle fails through NoObject().
    HRESULT GetObject(LONG id, LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (store_->IsGone(id)) return S_OK;
        *object = store_->Handle(id).Detach();
        return *object ? S_OK : NoObject();
    }
    // An absent object gives both VARIANT_FALSE and the NoObject() failure, not S_OK with a false
    // value.
    HRESULT ObjectExists(LONG id, VARIANT_BOOL* exists) override
    {
        if (!exists) return E_POINTER;
        *exists = store_->Find(id) ? VARIANT_TRUE : VARIANT_FALSE;
        return *exists ? S_OK : NoObject();
    }
    HRESULT GetCaseName(LONG caseId, BSTR* name) override
    {
        if (!name) return E_POINTER;
        *name = nullptr;
        auto it = store_->CaseNames().find(caseId);
        if (it == store_->CaseNames().end()) return Fail(LM_E_NOOBJECT, u"No case with this id");
        return OutText(it->second, name);
    }
    HRESULT GetDefaultCase(LONG* caseId) override
    {
        if (!caseId) return E_POINTER;
        *caseId = 0;
        const auto& names = store_->CaseNames();
        // Skips negative case ids: with keys -1, 3 and 7 the default is 3. With no key of 0 or
        // above, the caller gets S_FALSE and id 0.
        auto first = names.lower_bound(0);
        if (first == names.end()) return S_FALSE;
        *caseId = first->first;
        return S_OK;
    }
    HRESULT CreateObject(BSTR className, LMObject** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        const ClassDef* cls = store_->Library().FindClass(View(className));
        if (!cls) return Fail(E_INVALIDARG, u"Unknown class " + std::u16string(View(className)));
        return NewObject(store_, *cls, object);
    }
    HRESULT RunCommand(BSTR name, SAFEARRAY* args, VARIANT* result) override
    {
        // VariantInit overwrites without freeing, so the caller must not pass a VARIANT that still
        // owns a value.
        if (result) VariantInit(result);
        const NativeCommand* c = store_->Library().FindCommand(View(name));
        if (!c) return Fail(E_INVALIDARG, u"Unknown command " + std::u16string(View(name)));
        // The lookup returns a pointer into the library; running a copy keeps the callable alive
        // even if the command changes the registrations.
        NativeCommand copy = *c;
        CComVariant ignored;
        // Stays in scope until the command has returned.
        Store::Call call(*store_);
        return copy(args, result ? result : &ignored);
    }

    HRESULT CopyObjects(SAFEARRAY* objects, SAFEARRAY** copies) override
    {
        if (!copies) return E_POINTER;
        *copies = nullptr;
        VARTYPE vt = VT_EMPTY;
        if (!objects || SafeArrayGetDim(objects) != 1 || FAILED(SafeArrayGetVartype(objects, &vt)) || vt != VT_VARIANT)
            return Fail(E_INVALIDARG, u"CopyObjects takes a one-dimensional array of objects");
        // These defaults describe an empty range, so the loop does nothing if the bounds can't be
        // read.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(objects, 1, &lower);
        SafeArrayGetUBound(objects, 1, &upper);
        std::vector<ObjectId> sources;
        for (LONG i = lower; i <= upper; ++i) {
            CComVariant element;
            SafeArrayGetElement(objects, &i, &element);
            // A negative id is reported as a missing object, zero as a value that is no object.
            // All elements are checked before CopyAll runs, so one bad element means nothing is
            // copied.
            const ObjectId id = ObjectIdOf(element);
            if (id < 0) return NoObject();
            if (id == 0) return Fail(E_INVALIDARG, u"CopyObjects was given something that is no object");
            sources.push_back(id);
        }
        std::vector<ObjectId> made;
        if (HRESULT hr = store_->CopyAll(sources, made); FAILED(hr)) return hr;
        std::vector<CComVariant> values;
        // Each variant takes its own reference, which keeps the object alive once the temporary
        // handle is released.
        for (ObjectId id : made) values.emplace_back(static_cast<IDispatch*>(store_->Handle(id).Get()));
        *copies = VariantVector(values, lower);
        return S_OK;
    }

private:
    std::shared_ptr<Store> store_;
};

/// A registered command as an object (GetCommand); running it goes through RunCommand.
class CommandObject : public ComObjectRoot<DispatchStub<IDispatch>> {};

class ClassLibraryHandle : public ComObjectRoot<DispatchStub<LMQClassLibrary>> {
public:
    explicit ClassLibraryHandle(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    // An unknown name is no error here: it gives S_FALSE and null, whereas CreateObject fails with
    // E_INVALIDARG.
    HRESULT GetClass(BSTR name, LMClass** cls) override
    {
        if (!cls) return E_POINTER;
        *cls = MakeClassHandle(store_, store_->Library().FindClass(View(name))).Detach();
        return *cls ? S_OK : S_FALSE;
    }
    HRESULT GetNamedObject(BSTR name, IDispatch** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Library named objects win over views of the same name; the view lookup runs only when no
        // factory is found.
        if (const NamedObjectFactory* f = store_->Library().FindLibraryNamedObject(View(name))) {
            NamedObjectFactory copy = *f;
            return copy(nullptr, object);
        }
        *object = MakeViewHandle(store_, FindViewRef(store_->Library(), View(name))).Detach();
        return *object ? S_OK : S_FALSE;
    }
    HRESULT GetCommand(BSTR name, IDispatch** command) override
    {
        if (!command) return E_POINTER;
        *command = nullptr;
        if (!store_->Library().FindCommand(View(name))) return S_FALSE;
        *command = MakeComObject<CommandObject>().Detach();
        return S_OK;
    }
    HRESULT QueryClassViews(BSTR query, LMClassViews** views) override { return QueryViews(store_, query, views); }
    HRESULT GetUnitClass(BSTR family, LMUnitClass** unitClass) override
    {
        if (!unitClass) return E_POINTER;
        *unitClass = MakeUnitClass(store_->Library(), View(family)).Detach();
        return *unitClass ? S_OK : S_FALSE;
    }

private:
    std::shared_ptr<Store> store_;
};

} // namespace

// The library is copied into library_ before the parameter is moved into the Store. Members
// initialise in declaration order, so library_ must stay declared ahead of store_.
Database::Database(std::shared_ptr<ClassLibrary> library)
    : library_(library), store_(std::make_shared<Store>(std::move(library)))
{
}

std::unique_ptr<Database> Database::CreateDefault()
{
    std::unique_ptr<ClassLibrary> lib;
    std::u16string message;
    // A load failure surfaces as an exception carrying the loader's message in UTF-8, not as an
    // HRESULT.
    if (FAILED(ClassLibrary::LoadDefault(lib, message))) throw std::runtime_error(ToUtf8(message));
    return std::make_unique<Database>(std::shared_ptr<ClassLibrary>(std::move(lib)));
}

ComPtr<LMQObjectStore> Database::ObjectStore() const
{
    // Each call makes a new handle, but all of them work on the same Store.
    return ComPtr<LMQObjectStore>(MakeComObject<ObjectStoreHandle>(store_).Get());
}

ComPtr<LMQClassLibrary> Database::ClassLibraryObject() const
{
    return ComPtr<LMQClassLibrary>(MakeComObject<ClassLibraryHandle>(store_).Get());
}

} // namespace objectdb
