#pragma once
/// LMClass, its instance collections, property bags and field triggers (class views: lmview.h).

#include "com/dispatch.h"
#include "com/safearray.h"
#include "objectdb/codes.h"
#include "objectdb/lmview.h"

struct LMObject;
struct LMAttributeDefinition;
struct LMAttributeDefinitions;

/// The instances of a class and its subclasses, ascending id: those of the ids issued when
/// asked, read at first use (an item deleted since answers LM_E_NOOBJECT).
struct LMInstanceCollection : ComInterface<IDispatch, MakeGuid("B1D00005-6C4D-4F62-9A51-3E0B5D7C1005")> {
    virtual HRESULT GetCount(LONG* count) = 0;
    /// 1-based.
    virtual HRESULT GetItem(VARIANT index, LMObject** object) = 0;
    /// An IEnumVARIANT (as IUnknown) giving VT_DISPATCH objects.
    virtual HRESULT GetEnumerator(IUnknown** enumerator) = 0;
    /// The first instance whose attribute's value (read with the qualifier) equals the value;
    /// texts compare without regard to case. S_FALSE and null when none.
    virtual HRESULT FindByAttribute(BSTR attribute, VARIANT value, VARIANT qualifier, LMObject** object) = 0;
    /// Every instance FindByAttribute would find, ascending id (an empty list when none).
    virtual HRESULT FindAllByAttribute(BSTR attribute, VARIANT value, VARIANT qualifier, LMInstanceCollection** found) = 0;
};

struct LMClass : ComInterface<IDispatch, MakeGuid("B1D00006-6C4D-4F62-9A51-3E0B5D7C1006")> {
    virtual HRESULT GetName(BSTR* name) = 0;
    virtual HRESULT GetDisplayName(BSTR* name) = 0;
    virtual HRESULT HasAttribute(BSTR name, VARIANT_BOOL* has) = 0;
    virtual HRESULT HasMethod(BSTR name, VARIANT_BOOL* has) = 0;
    /// Whether this class is the other (VT_BSTR name or VT_DISPATCH LMClass) or derives from it.
    /// `flag` is accepted and ignored.
    virtual HRESULT IsKindOf(VARIANT other, VARIANT flag, VARIANT_BOOL* kind) = 0;
    /// A new object of this class; it is announced once complete.
    virtual HRESULT CreateInstance(LMObject** object) = 0;
    virtual HRESULT GetInstances(LMInstanceCollection** instances) = 0;
    /// The instances whose property bag holds an entry, ascending id, taken when asked.
    virtual HRESULT GetInstancesWithPropertyBag(LMInstanceCollection** instances) = 0;
    /// The direct subclasses: VARIANT array of VT_DISPATCH LMClass (lower bound 0); null when none.
    virtual HRESULT GetSubClasses(SAFEARRAY** classes) = 0;
    /// The class and its ancestors, nearest first: VARIANT array of VT_DISPATCH LMClass.
    virtual HRESULT GetClassList(SAFEARRAY** classes) = 0;
    virtual HRESULT GetAttributeDefinitions(LMAttributeDefinitions** definitions) = 0;
    /// The class's designated attribute; null (S_FALSE) when none.
    virtual HRESULT GetDesignatedAttribute(LMAttributeDefinition** definition) = 0;

    HRESULT GetSubclasses(SAFEARRAY** classes) { return GetSubClasses(classes); }
};

/// An object's property bag. Names are exact (case-sensitive).
struct LMPropertyBag : ComInterface<IDispatch, MakeGuid("B1D00008-6C4D-4F62-9A51-3E0B5D7C1008")> {
    /// S_OK with the value when the entry exists, S_FALSE and VT_EMPTY otherwise.
    virtual HRESULT Read(VARIANT name, VARIANT* value) = 0;
    /// Adds or replaces the entry (the name is converted to text).
    virtual HRESULT Write(VARIANT name, VARIANT value) = 0;
    /// As Write, but a working bag's entry reaches the caller's own bag alone, even when the
    /// caller does not view the object (a plant bag is written as Write writes it).
    virtual HRESULT WriteOwn(VARIANT name, VARIANT value) = 0;
    /// Removes the entry; S_FALSE when absent.
    virtual HRESULT Remove(VARIANT name) = 0;
    virtual HRESULT GetCount(LONG* count) = 0;
    virtual HRESULT Clear() = 0;

    // Other names callers use for Read and Write.
    HRESULT Get(VARIANT name, VARIANT* value) { return Read(name, value); }
    HRESULT GetValue(VARIANT name, VARIANT* value) { return Read(name, value); }
    HRESULT Put(VARIANT name, VARIANT value) { return Write(name, value); }
    HRESULT PutValue(VARIANT name, VARIANT value) { return Write(name, value); }
    HRESULT SetValue(VARIANT name, VARIANT value) { return Write(name, value); }
};

/// A field trigger: reads between BeginKey and EndKey are recorded under the key; a later write
/// to a recorded value fires the trigger (the host hands it to the service).
struct LMQTrigger : ComInterface<IDispatch, MakeGuid("B1D00009-6C4D-4F62-9A51-3E0B5D7C1009")> {
    /// The fired keys while a firing is delivered (1-D BSTR array), an empty array otherwise.
    virtual HRESULT GetFieldKeys(SAFEARRAY** keys) = 0;
    /// The object the trigger belongs to.
    virtual HRESULT GetObject(LMObject** object) = 0;
    /// Starts recording under the key (adding to what it recorded before).
    virtual HRESULT BeginKey(VARIANT key) = 0;
    virtual HRESULT EndKey() = 0;
    /// Forgets what the key recorded.
    virtual HRESULT ClearKey(VARIANT key) = 0;
    virtual HRESULT SetMode(LONG mode) = 0;
    virtual HRESULT SetService(BSTR service) = 0;
};

/// The data view named object of a label definition ("Dataview").
struct LMQDataview : ComInterface<IDispatch, MakeGuid("B1D0000A-6C4D-4F62-9A51-3E0B5D7C100A")> {
    virtual HRESULT SetStatus(LONG status) = 0;
    virtual HRESULT GetStatus(LONG* status) = 0;
};
