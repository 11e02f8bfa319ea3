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
// list grows and moves. It is seeded per process (Qt's global hash seed),
// so no text can be made to collide its keys on purpose.

#include <QByteArrayView>
#include <QHashFunctions>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    IndexedMap(const IndexedMap& other) : Container(other), m_slots(copySlots(other)) {}
    IndexedMap(IndexedMap&& other) noexcept : Container(std::move(other)), m_slots(std::move(other.m_slots))
    {
        other.Container::clear();
    }
    IndexedMap& operator=(const IndexedMap& other)
    {
        if (this != &other) {
            Container::operator=(other);
            m_slots = copySlots(other);
        }
        return *this;
    }
    IndexedMap& operator=(IndexedMap&& other) noexcept
    {
        if (this != &other) {
            Container::operator=(std::move(other));
            m_slots = std::move(other.m_slots);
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
        const size_type pos = locate(value.first);
        if (pos != npos)
            return {Container::begin() + static_cast<std::ptrdiff_t>(pos), false};
        makeRoom();
        Container::push_back(value);
        added();
        return {std::prev(Container::end()), true};
    }
    template<class It>
    void insert(It first, It last)
    {
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

    void clear() noexcept
    {
        Container::clear();
        m_slots.reset();
    }

private:
    static constexpr size_type npos = static_cast<size_type>(-1);
    // Up to this many members are searched one by one: an index would cost
    // more than it saves, and most objects are this small.
    static constexpr size_type kUnindexed = 8;

    // m_slots[0] is the mask of the slots that follow; a slot holds a
    // member's position plus one, 0 when free. At most half are taken.
    using Slots = std::unique_ptr<std::uint32_t[]>;
    Slots m_slots;

    // The member at a position (operator[] here looks up a key).
    value_type& entry(size_type pos) { return Container::operator[](pos); }
    const value_type& entry(size_type pos) const { return Container::operator[](pos); }

    static Slots copySlots(const IndexedMap& other)
    {
        if (!other.m_slots)
            return nullptr;
        const std::size_t n = std::size_t(other.m_slots[0]) + 2;
        Slots out(new std::uint32_t[n]);
        std::memcpy(out.get(), other.m_slots.get(), n * sizeof(std::uint32_t));
        return out;
    }

    static std::size_t hashOf(std::string_view key)
    {
        return qHash(QByteArrayView(key.data(), static_cast<qsizetype>(key.size())), QHashSeed::globalSeed());
    }

    template<class K>
    std::pair<iterator, bool> emplaceText(std::string_view text, K&& key, T&& t)
    {
        const size_type pos = locate(text);
        if (pos != npos)
            return {Container::begin() + static_cast<std::ptrdiff_t>(pos), false};
        makeRoom();
        Container::emplace_back(std::forward<K>(key), std::move(t));
        added();
        return {std::prev(Container::end()), true};
    }

    size_type locate(std::string_view key) const
    {
        if (!m_slots) {
            for (size_type i = 0; i < Container::size(); ++i)
                if (std::string_view(entry(i).first) == key)
                    return i;
            return npos;
        }
        const std::uint32_t mask = m_slots[0];
        for (std::size_t s = hashOf(key) & mask;; s = (s + 1) & mask) {
            const std::uint32_t slot = m_slots[s + 1];
            if (slot == 0)
                return npos;
            if (std::string_view(entry(slot - 1).first) == key)
                return slot - 1;
        }
    }

    void place(size_type pos)
    {
        const std::uint32_t mask = m_slots[0];
        std::size_t s = hashOf(entry(pos).first) & mask;
        while (m_slots[s + 1] != 0)
            s = (s + 1) & mask;
        m_slots[s + 1] = static_cast<std::uint32_t>(pos + 1);
    }

    // Grows the member list ahead of an append. A member's key is const,
    // which leaves it without a move that cannot throw, so the vector's own
    // growth would copy every value in full (a deep copy of each nested
    // object); here each value is moved and only the keys are copied.
    void makeRoom()
    {
        if (Container::size() < Container::capacity())
            return;
        Container grown(Container::get_allocator());
        grown.reserve(std::max<size_type>(1, Container::capacity() * 2));
        for (value_type& member : static_cast<Container&>(*this))
            grown.emplace_back(std::move(member));
        Container::swap(grown);
    }

    // The last member was just appended.
    void added()
    {
        const size_type n = Container::size();
        if (n <= kUnindexed)
            return;
        if (!m_slots || n * 2 > std::size_t(m_slots[0]) + 1)
            reindex();
        else
            place(n - 1);
    }

    void reindex()
    {
        const size_type n = Container::size();
        if (n <= kUnindexed) {
            m_slots.reset();
            return;
        }
        std::size_t width = 16;
        while (width < n * 4)
            width *= 2;
        m_slots.reset(new std::uint32_t[width + 1]());
        m_slots[0] = static_cast<std::uint32_t>(width - 1);
        for (size_type i = 0; i < n; ++i)
            place(i);
    }
};

} // namespace lumavex::json_detail
