#pragma once
/// Compact holders of what every record of a large plant keeps.
///
/// OnDemand: a container that most objects leave empty (a property bag, user and privilege rows,
/// triggers, named objects, a value list per case), held as one pointer that is null while the
/// container was never written: 8 bytes in every record of a large plant instead of 24 or 48.
/// It answers as the container does; reads of one never written see an empty container and
/// allocate nothing.

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

namespace objectdb {

template <class C>
class OnDemand {
public:
    using value_type = typename C::value_type;
    using iterator = typename C::iterator;
    using const_iterator = typename C::const_iterator;
    using size_type = typename C::size_type;

    OnDemand() = default;
    OnDemand(const OnDemand& o) : c_(o.c_ && !o.c_->empty() ? std::make_unique<C>(*o.c_) : nullptr) {}
    OnDemand(OnDemand&&) noexcept = default;
    OnDemand(C c) : c_(c.empty() ? nullptr : std::make_unique<C>(std::move(c))) {}
    OnDemand(std::initializer_list<value_type> items) : OnDemand(C(items)) {}
    OnDemand& operator=(const OnDemand& o)
    {
        if (this != &o) c_ = o.c_ && !o.c_->empty() ? std::make_unique<C>(*o.c_) : nullptr;
        return *this;
    }
    OnDemand& operator=(OnDemand&&) noexcept = default;

    /// The container, made at the first call that may write.
    C& Get()
    {
        if (!c_) c_ = std::make_unique<C>();
        return *c_;
    }
    const C& Get() const { return c_ ? *c_ : Empty(); }
    operator C&() { return Get(); }
    operator const C&() const { return Get(); }

    bool empty() const { return !c_ || c_->empty(); }
    size_type size() const { return c_ ? c_->size() : 0; }
    void clear() { c_.reset(); }

    // Iterators of a container never written come from one shared empty container: they compare
    // equal and reach nothing, so nothing is made for a walk or a failed search.
    iterator begin() { return c_ ? c_->begin() : Empty().begin(); }
    iterator end() { return c_ ? c_->end() : Empty().end(); }
    const_iterator begin() const { return Get().begin(); }
    const_iterator end() const { return Get().end(); }

    // Maps.
    template <class K>
    iterator find(const K& key) { return c_ ? c_->find(key) : end(); }
    template <class K>
    const_iterator find(const K& key) const { return Get().find(key); }
    template <class K>
    size_type count(const K& key) const { return Get().count(key); }
    template <class K>
    const auto& at(const K& key) const { return Get().at(key); }
    template <class K>
    auto& operator[](const K& key) { return Get()[key]; }
    template <class K>
    size_type erase(const K& key) { return c_ ? c_->erase(key) : 0; }
    iterator erase(iterator it) { return c_->erase(it); }
    iterator erase(iterator first, iterator last) { return c_ ? c_->erase(first, last) : last; }

    // Sequences.
    auto& operator[](size_type i) { return (*c_)[i]; }
    const auto& operator[](size_type i) const { return (*c_)[i]; }
    void push_back(value_type v) { Get().push_back(std::move(v)); }
    void pop_back() { c_->pop_back(); }
    /// Only `end()` (or `begin()`) is a place in a container never written.
    iterator insert(iterator at, value_type v)
    {
        if (!c_) return Get().insert(Get().end(), std::move(v));
        return c_->insert(at, std::move(v));
    }

    friend bool operator==(const OnDemand& a, const OnDemand& b) { return a.Get() == b.Get(); }

private:
    static C& Empty()
    {
        static C empty;
        return empty;
    }
    std::unique_ptr<C> c_;
};

} // namespace objectdb

namespace objectdb {

/// A vector in 16 bytes instead of 24 (sizes as 32 bits): for the lists every record of a
/// large plant holds (its values by slot, its referrers). Iterators are pointers; growth moves
/// the elements, as a vector's does.
template <class T>
class CompactVector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    CompactVector() noexcept = default;
    CompactVector(const CompactVector& o)
    {
        reserve(o.size_);
        for (const T& t : o) emplace_back(t);
    }
    CompactVector(CompactVector&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_)
    {
        o.data_ = nullptr;
        o.size_ = o.capacity_ = 0;
    }
    CompactVector& operator=(CompactVector o) noexcept
    {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
        return *this;
    }
    ~CompactVector() { Free(); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    void reserve(size_t n)
    {
        if (n <= capacity_) return;
        auto* room = static_cast<T*>(::operator new(n * sizeof(T)));
        for (size_t i = 0; i < size_; ++i) {
            new (room + i) T(std::move(data_[i]));
            data_[i].~T();
        }
        ::operator delete(data_);
        data_ = room;
        capacity_ = static_cast<uint32_t>(n);
    }
    void shrink_to_fit()
    {
        if (size_ == capacity_) return;
        CompactVector fitted;
        fitted.reserve(size_);
        for (T& t : *this) fitted.emplace_back(std::move(t));
        *this = std::move(fitted);
    }
    template <class... A>
    T& emplace_back(A&&... a)
    {
        if (size_ == capacity_) reserve(capacity_ ? 2 * size_t{capacity_} : 1);
        T* at = new (data_ + size_) T(std::forward<A>(a)...);
        ++size_;
        return *at;
    }
    void push_back(T t) { emplace_back(std::move(t)); }
    void pop_back() { data_[--size_].~T(); }
    void clear()
    {
        while (size_ != 0) pop_back();
    }
    T* insert(const T* at, T t)
    {
        const auto i = static_cast<size_t>(at - data_);
        emplace_back(std::move(t));
        std::rotate(data_ + i, data_ + size_ - 1, data_ + size_);
        return data_ + i;
    }
    T* erase(const T* first, const T* last)
    {
        const auto i = static_cast<size_t>(first - data_);
        const auto n = static_cast<size_t>(last - first);
        std::move(data_ + i + n, data_ + size_, data_ + i);
        for (size_t k = 0; k < n; ++k) pop_back();
        return data_ + i;
    }
    T* erase(const T* at) { return erase(at, at + 1); }

private:
    void Free() noexcept
    {
        clear();
        ::operator delete(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    T* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

} // namespace objectdb
