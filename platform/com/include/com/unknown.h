#pragma once
/// IUnknown and the way interfaces declare their identity.
///
/// An interface is an abstract class that derives from ComInterface<Parent, IID>, where Parent
/// is IUnknown or another interface: `T::iid` names its identity (`__uuidof(T)` and ComPtr<T>
/// read it) and `T::InterfaceParent` its parent, so QueryInterface can answer the whole chain.

#include "com/guid.h"

/// The IID of an interface type or of an interface expression.
#define __uuidof(x) (std::remove_cvref_t<std::remove_pointer_t<std::remove_cvref_t<decltype(x)>>>::iid)

#include <type_traits>

struct IUnknown {
    static constexpr IID iid = MakeGuid("00000000-0000-0000-C000-000000000046");
    using InterfaceParent = void;
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    /// Typed QueryInterface.
    template <class Q>
    HRESULT QueryInterface(Q** pp) { return QueryInterface(Q::iid, reinterpret_cast<void**>(pp)); }

protected:
    ~IUnknown() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::iid;

/// Base of every interface but IUnknown: `struct IFoo : ComInterface<IUnknown, MakeGuid("...")>`.
template <class Parent, GUID Id>
struct ComInterface : Parent {
    static constexpr IID iid = Id;
    using InterfaceParent = Parent;

protected:
    ~ComInterface() = default;
};

/// The IID_PPV_ARGS idiom: the IID of the pointer's type and the pointer as void**.
#define IID_PPV_ARGS(pp) __uuidof(*(pp)), reinterpret_cast<void**>(pp)
