#pragma once
// The object type behind `Json`: members in insertion order, as nlohmann's
// ordered map keeps them, with a hash index once an object has more than a
// few members. nlohmann's own ordered map searches its members one by one
// on every insert and look-up, so reading one object of n members costs
// n² / 2 key comparisons (87,000 members fit in a 1 MiB answer: seconds of
// the UI thread). Here an insert or a look-up costs the same whatever the
// object's size.
//
// The index holds positions, not keys, so it stays valid when the member
// list grows and moves. Its hash is seeded per process (Qt's global hash
// seed), so no text can be made to collide its keys on purpose.

#include "app/shared/position_index.h"

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumavex::json_detail {

template<class Key, class T, class IgnoredLess = std::less<Key>,
         class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedMap : public std::vector<std::pair<const Key, T>, Allocator> {
public:
    using key_type = Key;
    using mapped_type = T;
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using value_type = typename Container::value_type;
    // Transparent, so that members are found by any text (string_view included).
    using key_compare = std::equal_to<>;

    IndexedMap() noexcept(noexcept(Container())) : Container{} {}
    explicit IndexedMap(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
    template<class It>
    IndexedMap(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc}
    {
        insert(first, last);
    }
    IndexedMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Container{alloc}
    {
        insert(init.begin(), init.end());
    }
    IndexedMap(const IndexedMap& other) = default;
    IndexedMap(IndexedMap&& other) noexcept : Container(std::move(other)), m_index(std::move(other.m_index))
    {
        other.Container::clear();
    }
    IndexedMap& operator=(const IndexedMap& other)
    {
        if (this != &other) {
            Container::operator=(other);
            m_index = other.m_index;
        }
        return *this;
    }
    IndexedMap& operator=(IndexedMap&& other) noexcept
    {
        if (this != &other) {
            Container::operator=(std::move(other));
            m_index = std::move(other.m_index);
            other.Container::clear();
        }
        return *this;
    }
    ~IndexedMap() = default;

    template<class K>
    static constexpr bool isText = std::is_convertible_v<const K&, std::string_view>;

    std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return emplaceText(key, key, std::move(t)); }
    template<class K, std::enable_if_t<isText<K>, int> = 0>
    std::pair<iterator, bool> emplace(K&& key, T&& t)
    {
        const std::string_view text(key);
        return emplaceText(text, std::forward<K>(key), std::move(t));
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template<class K, std::enable_if_t<isText<K>, int> = 0>
    T& operator[](K&& key)
    {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    const T& operator[](const key_type& key) const { return at(key); }
    template<class K, std::enable_if_t<isText<K>, int> = 0>
    const T& operator[](K&& key) const
    {
        return at(key);
    }

    T& at(std::string_view key)
    {
        const size_type pos = locate(key);
        if (pos == npos)
            throw std::out_of_range("key not found");
        return entry(pos).second;
    }
    const T& at(std::string_view key) const { return const_cast<IndexedMap*>(this)->at(key); }

    size_type count(std::string_view key) const { return locate(key) == npos ? 0 : 1; }

    iterator find(std::string_view key)
    {
        const size_type pos = locate(key);
        return pos == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(pos);
    }
    const_iterator find(std::string_view key) const
    {
        const size_type pos = locate(key);
        return pos == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(pos);
    }

    size_type erase(std::string_view key)
    {
        const iterator it = find(key);
        if (it == Container::end())
            return 0;
        erase(it);
        return 1;
    }
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last)
    {
        if (first == last)
            return first;
        const auto gone = std::distance(first, last);
        const auto offset = std::distance(Container::begin(), first);
        // Keys are const and cannot be moved onto: each kept member after
        // the gap is rebuilt in its new place.
        for (auto it = first; std::next(it, gone) != Container::end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, gone))};
        }
        Container::resize(Container::size() - static_cast<size_type>(gone));
        reindex();
        return Container::begin() + offset;
    }

    std::pair<iterator, bool> insert(value_type&& value) { return emplace(value.first, std::move(value.second)); }
    std::pair<iterator, bool> insert(const value_type& value)
    {
        const std::size_t hash = m_index.active() ? hashOf(value.first) : 0;
        const size_type pos = locate(value.first, hash);
        if (pos != npos)
            return {Container::begin() + static_cast<std::ptrdiff_t>(pos), false};
        makeRoom();
        Container::push_back(value);
        added(hash);
        return {std::prev(Container::end()), true};
    }
    template<class It>
    void insert(It first, It last)
    {
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

    // Room for n members, the index included, so that filling the object
    // to n moves nothing.
    void reserve(size_type n)
    {
        if (n > Container::capacity())
            growTo(n);
        if (n <= kUnindexed)
            return;
        if (m_index.active())
            m_index.reserve(n);
        else
            reindex(n);
    }

    void clear() noexcept
    {
        Container::clear();
        m_index.clear();
    }

private:
    static constexpr size_type npos = PositionIndex::npos;
    // Up to this many members are searched one by one: an index would cost
    // more than it saves, and most objects are this small. An object with
    // more, or made room for more (reserve), finds every member through it.
    static constexpr size_type kUnindexed = 8;

    PositionIndex m_index;

    // The member at a position (operator[] here looks up a key).
    value_type& entry(size_type pos) { return Container::operator[](pos); }
    const value_type& entry(size_type pos) const { return Container::operator[](pos); }

    static std::size_t hashOf(std::string_view key)
    {
        return qHash(QByteArrayView(key.data(), static_cast<qsizetype>(key.size())), QHashSeed::globalSeed());
    }

    template<class K>
    std::pair<iterator, bool> emplaceText(std::string_view text, K&& key, T&& t)
    {
        const std::size_t hash = m_index.active() ? hashOf(text) : 0;
        const size_type pos = locate(text, hash);
        if (pos != npos)
            return {Container::begin() + static_cast<std::ptrdiff_t>(pos), false};
        makeRoom();
        Container::emplace_back(std::forward<K>(key), std::move(t));
        added(hash);
        return {std::prev(Container::end()), true};
    }

    size_type locate(std::string_view key) const { return locate(key, m_index.active() ? hashOf(key) : 0); }
    // `hash` is the key's while the object is indexed.
    size_type locate(std::string_view key, std::size_t hash) const
    {
        if (!m_index.active()) {
            for (size_type i = 0; i < Container::size(); ++i)
                if (std::string_view(entry(i).first) == key)
                    return i;
            return npos;
        }
        return m_index.find(hash, [&](std::size_t pos) { return std::string_view(entry(pos).first) == key; });
    }

    // Grows the member list ahead of an append. A member's key is const,
    // which leaves it without a move that cannot throw, so the vector's own
    // growth would copy every value in full (a deep copy of each nested
    // object); here each value is moved and only the keys are copied.
    void makeRoom()
    {
        if (Container::size() < Container::capacity())
            return;
        growTo(std::max<size_type>(1, Container::capacity() * 2));
    }

    void growTo(size_type capacity)
    {
        Container grown(Container::get_allocator());
        grown.reserve(capacity);
        for (value_type& member : static_cast<Container&>(*this))
            grown.emplace_back(std::move(member));
        Container::swap(grown);
    }

    // The last member was just appended (`hash`: its key's, while indexed).
    void added(std::size_t hash)
    {
        const size_type n = Container::size();
        if (m_index.active())
            m_index.add(hash, n - 1);
        else if (n > kUnindexed)
            reindex();
    }

    // Rebuilds the index for the members held, with room for `room` of them;
    // none while both are few.
    void reindex(size_type room = 0)
    {
        m_index.clear();
        const size_type n = Container::size();
        if (std::max(n, room) <= kUnindexed)
            return;
        m_index.reserve(std::max(n, room));
        for (size_type i = 0; i < n; ++i)
            m_index.add(hashOf(entry(i).first), i);
    }
};

} // namespace lumavex::json_detail
