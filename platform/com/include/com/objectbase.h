#pragma once
/// The object base: reference counting and QueryInterface over a list of interfaces (the role
/// of ATL's CComObjectRootEx, COM map and CComObject).
///
///   class Foo : public ComObjectRoot<IFoo, ISupportErrorInfo> { ... };
///   CComObject<Foo>* p; CComObject<Foo>::CreateInstance(&p);      // count 0, as on the platform
///   ComPtr<Foo> q = MakeComObject<Foo>(args...);                   // count 1, or throws bad_alloc
///
/// QueryInterface answers each listed interface and every interface it derives from
/// (IXMLDOMElement answers IXMLDOMNode, IDispatch and IUnknown), comparing by IID.

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include "com/comptr.h"

/// The process's count of live objects and locks, which DllCanUnloadNow reads.
struct ComModule {
    static void Lock() noexcept;
    static void Unlock() noexcept;
    static LONG GetLockCount() noexcept;
};

namespace com_detail {
/// The memory of a CComObject: small blocks a thread released are kept (a few per size) and
/// handed out again, since readers make and drop a handle per value they read.
void* AllocateObject(std::size_t size);
void* AllocateObject(std::size_t size, const std::nothrow_t&) noexcept;
void FreeObject(void* block, std::size_t size) noexcept;
/// Gives the blocks this thread keeps (of objects and BSTRs) back to the heap: for a caller that
/// counts the heap's allocations and frees around a piece of work (a fuzz target, whose leak
/// check must see each input give back what it took).
void ReturnKeptBlocks() noexcept;
template <class I, class Self>
bool FindInChain(Self* self, REFIID riid, void** ppv)
{
    if constexpr (std::is_void_v<I>) {
        return false;
    } else {
        if (riid == I::iid) {
            *ppv = static_cast<I*>(self);
            return true;
        }
        return FindInChain<typename I::InterfaceParent>(static_cast<I*>(self), riid, ppv);
    }
}
template <class First, class...>
struct FirstOf { using type = First; };
} // namespace com_detail

template <class... Interfaces>
class ComObjectRoot : public Interfaces... {
public:
    /// Called once after construction by CreateInstance; a failure destroys the object.
    HRESULT FinalConstruct() { return S_OK; }
    /// Called once before destruction.
    void FinalRelease() {}

    HRESULT InternalQueryInterface(REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        using FirstIface = typename com_detail::FirstOf<Interfaces...>::type;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(static_cast<FirstIface*>(this));
        } else if (!(com_detail::FindInChain<Interfaces>(this, riid, ppv) || ...)) {
            return E_NOINTERFACE;
        }
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    /// The object's controlling IUnknown (identity), without a new reference.
    IUnknown* GetUnknown() noexcept
    {
        using FirstIface = typename com_detail::FirstOf<Interfaces...>::type;
        return static_cast<IUnknown*>(static_cast<FirstIface*>(this));
    }

protected:
    ComObjectRoot() = default;
    virtual ~ComObjectRoot() = default;
    ULONG InternalAddRef() noexcept { return ++m_dwRef; }
    ULONG InternalRelease() noexcept { return --m_dwRef; }

private:
    std::atomic<ULONG> m_dwRef{0};
    template <class T>
    friend class CComObject;
};

/// The creatable form of an object class T (which derives from ComObjectRoot<...>).
template <class T>
class CComObject final : public T {
public:
    template <class... Args>
    explicit CComObject(Args&&... args) : T(std::forward<Args>(args)...) { ComModule::Lock(); }
    ~CComObject() override
    {
        this->FinalRelease();
        ComModule::Unlock();
    }

    ULONG AddRef() override { return this->InternalAddRef(); }
    ULONG Release() override
    {
        ULONG n = this->InternalRelease();
        if (n == 0) delete this;
        return n;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return this->InternalQueryInterface(riid, ppv); }

    static void* operator new(std::size_t size) { return com_detail::AllocateObject(size); }
    static void* operator new(std::size_t size, const std::nothrow_t& nothrow) noexcept
    {
        return com_detail::AllocateObject(size, nothrow);
    }
    static void operator delete(void* block, std::size_t size) noexcept { com_detail::FreeObject(block, size); }
    /// Only when a constructor throws after a nothrow new: the block is a plain global one.
    static void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

    /// A new object with a count of 0. E_POINTER for null; E_OUTOFMEMORY with *pp untouched.
    static HRESULT CreateInstance(CComObject<T>** pp)
    {
        if (!pp) return E_POINTER;
        auto* p = new (std::nothrow) CComObject<T>();
        if (!p) return E_OUTOFMEMORY;
        p->InternalAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalRelease();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

/// A new object held with a count of 1; throws std::bad_alloc, or _com_error when FinalConstruct fails.
template <class T, class... Args>
ComPtr<CComObject<T>> MakeComObject(Args&&... args);

void ThrowFinalConstructFailure(HRESULT hr); // defined with _com_error

template <class T, class... Args>
ComPtr<CComObject<T>> MakeComObject(Args&&... args)
{
    ComPtr<CComObject<T>> p(new CComObject<T>(std::forward<Args>(args)...));
    HRESULT hr = p->FinalConstruct();
    if (FAILED(hr)) ThrowFinalConstructFailure(hr);
    return p;
}
