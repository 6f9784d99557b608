#pragma once
/// ComPtr<T>: owns one reference to an interface pointer.

#include <utility>
#include "com/unknown.h"

template <class T>
class ComPtr {
public:
    using InterfaceType = T;

    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    /// Takes a new reference (AddRef).
    ComPtr(T* p) noexcept : p_(p) { if (p_) p_->AddRef(); }
    ComPtr(const ComPtr& o) noexcept : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ComPtr(const ComPtr<U>& o) noexcept : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) noexcept { ComPtr(o).Swap(*this); return *this; }
    ComPtr& operator=(ComPtr&& o) noexcept { ComPtr(std::move(o)).Swap(*this); return *this; }
    ComPtr& operator=(T* p) noexcept { ComPtr(p).Swap(*this); return *this; }
    ComPtr& operator=(std::nullptr_t) noexcept { Reset(); return *this; }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    operator T*() const noexcept { return p_; }

    /// Releases what is held and answers the slot for an out-parameter.
    T** ReleaseAndGetAddressOf() noexcept { Reset(); return &p_; }
    /// The slot for an out-parameter; it must be empty.
    T** operator&() noexcept { Reset(); return &p_; }
    T* const* GetAddressOf() const noexcept { return &p_; }

    void Reset() noexcept { if (T* p = std::exchange(p_, nullptr)) p->Release(); }
    /// Takes over a reference without AddRef.
    void Attach(T* p) noexcept { Reset(); p_ = p; }
    /// Hands the reference over without Release.
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    /// Hands a new reference to *pp (E_POINTER for null).
    HRESULT CopyTo(T** pp) const noexcept
    {
        if (!pp) return E_POINTER;
        *pp = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    /// QueryInterface into another holder (`p.As(&q)`); E_POINTER when this one is empty.
    template <class U>
    HRESULT As(U** other) const noexcept
    {
        if (!other) return E_POINTER;
        *other = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(U::iid, reinterpret_cast<void**>(other));
    }
    template <class U>
    HRESULT As(ComPtr<U>* other) const noexcept
    {
        return As(other->ReleaseAndGetAddressOf());
    }
    HRESULT QueryInterface(REFIID iid, void** pp) const noexcept
    {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, pp);
    }

    /// Objects are compared by identity.
    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr& a, const T* b) noexcept { return a.p_ == b; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

/// ComPtr made by QueryInterface from any interface (empty on failure).
template <class Q, class T>
ComPtr<Q> QueryTo(T* p)
{
    ComPtr<Q> q;
    if (p) p->QueryInterface(Q::iid, reinterpret_cast<void**>(q.ReleaseAndGetAddressOf()));
    return q;
}
