#pragma once

// A list with the vector's interface whose copies share their elements until one is changed:
// copying a list of thousands of large records (a state handed to a writer on another thread)
// costs one count, as does destroying a copy, and comparing two lists that share most elements
// compares only those they do not share. The list of elements itself is shared too, and is
// made this list's own (a pointer per element) at its first change after a copy.
//
// Reading through a const list never copies. Reaching an element through a non-const list (its
// operator[], front/back, a non-const iterator, emplace_back's answer) first gives this list an
// element of its own when another list shares it, so the other list never sees the change. Two
// things follow for callers:
// - A reference or pointer taken through a non-const list must not be used to change the
//   element after the list has been copied: the copy shares that element. Take it again after
//   the copy.
// - A const pointer taken earlier stops following the element once the element is reached
//   through a non-const list while shared: read through the const list, change through the
//   non-const one, and look the element up again after a change.
// Lists may be copied, read and destroyed on different threads as long as each list object is
// used by one thread at a time; elements are shared only through copies of lists.

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarvik {

template <class T>
class SharedRows {
    using Slots = std::vector<std::shared_ptr<T>>;

    // The slot's element, made this list's own when another list shares it.
    static T& own(std::shared_ptr<T>& slot) {
        if (slot.use_count() != 1) {
            slot = std::make_shared<T>(std::as_const(*slot));
        } else {
            // Pairs with the release of the last other owner's count, so its reads of the
            // element happen before this list's writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *slot;
    }

    template <bool Const>
    class Iterator {
    public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using Base = std::conditional_t<Const, typename Slots::const_iterator, typename Slots::iterator>;

        Iterator() = default;
        explicit Iterator(Base base) : base_(base) {}
        // A non-const iterator converts to a const one.
        template <bool Other>
            requires(Const && !Other)
        Iterator(const Iterator<Other>& other) : base_(other.base()) {}

        reference operator*() const {
            if constexpr (Const) {
                return **base_;
            } else {
                return own(*base_);
            }
        }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return *(*this + n); }

        Iterator& operator++() { ++base_; return *this; }
        Iterator operator++(int) { Iterator was = *this; ++base_; return was; }
        Iterator& operator--() { --base_; return *this; }
        Iterator operator--(int) { Iterator was = *this; --base_; return was; }
        Iterator& operator+=(difference_type n) { base_ += n; return *this; }
        Iterator& operator-=(difference_type n) { base_ -= n; return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.base_ - b.base_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.base_ == b.base_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.base_ <=> b.base_; }

        const Base& base() const { return base_; }

    private:
        Base base_{};
    };

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SharedRows() = default;
    SharedRows(std::initializer_list<T> elements) { assign(elements.begin(), elements.end()); }
    // Takes the elements over; the list's own, shared with nothing.
    SharedRows(std::vector<T> elements) {
        Slots& slots = mine();
        slots.reserve(elements.size());
        for (T& element : elements) slots.push_back(std::make_shared<T>(std::move(element)));
    }
    template <std::input_iterator It>
    SharedRows(It first, It last) {
        assign(first, last);
    }

    SharedRows& operator=(std::initializer_list<T> elements) {
        assign(elements.begin(), elements.end());
        return *this;
    }

    template <std::input_iterator It>
    void assign(It first, It last) {
        Slots slots;
        for (; first != last; ++first) slots.push_back(std::make_shared<T>(*first));
        slots_ = std::make_shared<Slots>(std::move(slots));
    }

    size_type size() const { return slots().size(); }
    bool empty() const { return slots().empty(); }
    void reserve(size_type n) { mine().reserve(n); }
    size_type capacity() const { return slots().capacity(); }
    void clear() { slots_.reset(); }

    const T& operator[](size_type i) const { return *slots()[i]; }
    T& operator[](size_type i) { return own(mine()[i]); }
    const T& at(size_type i) const { return *slots().at(i); }
    T& at(size_type i) { return own(mine().at(i)); }
    const T& front() const { return *slots().front(); }
    T& front() { return own(mine().front()); }
    const T& back() const { return *slots().back(); }
    T& back() { return own(mine().back()); }

    const_iterator begin() const { return const_iterator(slots().begin()); }
    const_iterator end() const { return const_iterator(slots().end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin() { return iterator(mine().begin()); }
    iterator end() { return iterator(mine().end()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }

    void push_back(const T& element) { mine().push_back(std::make_shared<T>(element)); }
    void push_back(T&& element) { mine().push_back(std::make_shared<T>(std::move(element))); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return *mine().emplace_back(std::make_shared<T>(std::forward<Args>(args)...));
    }
    void pop_back() { mine().pop_back(); }
    // Shortens the list to `n` elements, or fills it to `n` with default ones; the elements kept
    // stay shared.
    void resize(size_type n) {
        if (n == size()) return;
        Slots& own = mine();
        if (n < own.size()) {
            own.erase(own.begin() + static_cast<difference_type>(n), own.end());
            return;
        }
        own.reserve(n);
        while (own.size() < n) own.push_back(std::make_shared<T>());
    }

    // A position read through the const list may lie in a list of elements shared with a copy:
    // it is carried over, as an offset, into this list's own.
    iterator insert(const_iterator at, const T& element) { return insertSlot(at, std::make_shared<T>(element)); }
    iterator insert(const_iterator at, T&& element) { return insertSlot(at, std::make_shared<T>(std::move(element))); }
    template <std::input_iterator It>
    iterator insert(const_iterator at, It first, It last) {
        const auto offset = at.base() - slots().begin();
        Slots added;
        for (; first != last; ++first) added.push_back(std::make_shared<T>(*first));
        Slots& own = mine();
        return iterator(own.insert(own.begin() + offset, std::make_move_iterator(added.begin()),
                                   std::make_move_iterator(added.end())));
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = first.base() - slots().begin();
        const auto to = last.base() - slots().begin();
        Slots& own = mine();
        return iterator(own.erase(own.begin() + from, own.begin() + to));
    }

    // Removes the elements the predicate holds for, reading each without copying it; answers
    // how many went. A list where none goes stays shared.
    template <class Predicate>
    friend size_type erase_if(SharedRows& list, Predicate predicate) {
        const auto goes = [&](const std::shared_ptr<T>& slot) { return predicate(std::as_const(*slot)); };
        const Slots& shared = list.slots();
        const auto first = std::find_if(shared.begin(), shared.end(), goes);
        if (first == shared.end()) return 0;
        const auto offset = first - shared.begin();
        Slots& own = list.mine();
        const auto end = std::remove_if(own.begin() + offset, own.end(), goes);
        const auto removed = static_cast<size_type>(own.end() - end);
        own.erase(end, own.end());
        return removed;
    }

    // The elements as a plain vector, copied.
    std::vector<T> vector() const {
        std::vector<T> copy;
        copy.reserve(size());
        for (const auto& slot : slots()) copy.push_back(*slot);
        return copy;
    }

    // The element at `i`, shared: it stays as it is while held, since a list that shares it
    // changes a copy of its own.
    std::shared_ptr<const T> sharedAt(size_type i) const { return slots()[i]; }

    // Whether the two lists share their list of elements, and so hold the same elements: no
    // element of either has been reached through a non-const list since one was copied from the
    // other (or both are empty and were never filled).
    bool sharesAllWith(const SharedRows& other) const { return slots_ == other.slots_; }

    // Whether the two lists share the element at `i` (both hold at least i + 1).
    bool sharesAt(const SharedRows& other, size_type i) const { return slots()[i] == other.slots()[i]; }

    // Shared elements are equal without being compared.
    friend bool operator==(const SharedRows& a, const SharedRows& b) {
        if (a.slots_ == b.slots_) return true;
        const Slots& left = a.slots();
        const Slots& right = b.slots();
        if (left.size() != right.size()) return false;
        for (size_type i = 0; i < left.size(); ++i) {
            if (left[i] != right[i] && !(*left[i] == *right[i])) return false;
        }
        return true;
    }
    friend bool operator==(const SharedRows& a, const std::vector<T>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    iterator insertSlot(const_iterator at, std::shared_ptr<T> slot) {
        const auto offset = at.base() - slots().begin();
        Slots& own = mine();
        return iterator(own.insert(own.begin() + offset, std::move(slot)));
    }

    const Slots& slots() const {
        static const Slots none;
        return slots_ ? *slots_ : none;
    }
    // The list of elements, made this list's own when a copy shares it (its elements stay shared).
    Slots& mine() {
        if (!slots_) {
            slots_ = std::make_shared<Slots>();
        } else if (slots_.use_count() != 1) {
            slots_ = std::make_shared<Slots>(std::as_const(*slots_));
        } else {
            // As for an element: the last other owner's reads happen before this list's writes.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *slots_;
    }

    // Null until the list first holds an element.
    std::shared_ptr<Slots> slots_{};
};

}  // namespace tarvik
