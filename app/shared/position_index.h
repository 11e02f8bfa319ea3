#pragma once
// Where each member of a list is, found by its key's hash: the index behind
// the JSON objects and the places store's lights, which keep their members
// in order in a list of their own. Open addressing with linear probing, at
// most half full. Each slot keeps 32 bits of the key's hash beside the
// member's position, so a probe looks at a member's key only when those bits
// match, and growing needs neither the keys nor their hashes again.
//
// The hashes are the owner's; they are to be seeded per process (Qt's
// global hash seed), so that no text can be made to collide on purpose.
// One pointer wide: every JSON object holds one, most of them never used.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace lumavex {

class PositionIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    PositionIndex() = default;
    PositionIndex(const PositionIndex& other) : m_table(copyOf(other)) {}
    PositionIndex(PositionIndex&& other) noexcept = default;
    PositionIndex& operator=(const PositionIndex& other)
    {
        if (this != &other)
            m_table = copyOf(other);
        return *this;
    }
    PositionIndex& operator=(PositionIndex&& other) noexcept = default;
    ~PositionIndex() = default;

    // The position of the member for which `same(position)` holds among
    // those whose key has this hash, or npos.
    template<class Same>
    std::size_t find(std::size_t hash, Same&& same) const
    {
        if (!m_table)
            return npos;
        const std::size_t mask = width() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t s = tag & mask;; s = (s + 1) & mask) {
            const std::uint64_t slot = cells()[s];
            if (slot == 0)
                return npos;
            if (static_cast<std::uint32_t>(slot >> 32) == tag && same(positionOf(slot)))
                return positionOf(slot);
        }
    }

    // Records the member at `position` (not held yet), growing the index to
    // stay at most half full.
    void add(std::size_t hash, std::size_t position)
    {
        if ((size() + 1) * 2 > width())
            grow(size() + 1);
        store(tagOf(hash), position);
    }

    // Room for n members, so that adding up to n grows nothing.
    void reserve(std::size_t n)
    {
        if (n * 2 > width())
            grow(n);
    }

    // Drops the member at `position` and moves every later one down by one,
    // as when it is erased from the list.
    void removeAt(std::size_t position)
    {
        if (!m_table)
            return;
        Table old = make(width());
        old.swap(m_table);
        const std::uint64_t* from = old.get() + kHeader;
        for (std::size_t s = 0, n = std::size_t(old[0]); s < n; ++s) {
            const std::uint64_t slot = from[s];
            if (slot == 0 || positionOf(slot) == position)
                continue;
            const std::size_t at = positionOf(slot);
            store(static_cast<std::uint32_t>(slot >> 32), at > position ? at - 1 : at);
        }
    }

    void clear() noexcept { m_table.reset(); }

    // How many members it holds, and whether it has any room at all.
    std::size_t size() const { return m_table ? std::size_t(m_table[1]) : 0; }
    bool active() const { return m_table != nullptr; }

private:
    // m_table[0] is the number of slots (a power of two), m_table[1] the
    // members held; the slots follow. A slot holds the hash's tag in its high
    // half and the position plus one in its low half; 0 when free.
    using Table = std::unique_ptr<std::uint64_t[]>;
    static constexpr std::size_t kHeader = 2;
    Table m_table;

    std::size_t width() const { return m_table ? std::size_t(m_table[0]) : 0; }
    std::uint64_t* cells() const { return m_table.get() + kHeader; }

    static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash); }
    static std::size_t positionOf(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xffffffffu) - 1; }

    static Table make(std::size_t width)
    {
        Table table(new std::uint64_t[width + kHeader]());
        table[0] = width;
        return table;
    }
    static Table copyOf(const PositionIndex& other)
    {
        if (!other.m_table)
            return nullptr;
        const std::size_t n = other.width() + kHeader;
        Table table(new std::uint64_t[n]);
        std::memcpy(table.get(), other.m_table.get(), n * sizeof(std::uint64_t));
        return table;
    }

    // The probe of a member starts from its tag, so that the slots can be
    // moved to a table of another width without the keys.
    void store(std::uint32_t tag, std::size_t position)
    {
        const std::size_t mask = width() - 1;
        std::uint64_t* at = cells();
        std::size_t s = tag & mask;
        while (at[s] != 0)
            s = (s + 1) & mask;
        at[s] = (std::uint64_t(tag) << 32) | std::uint64_t(position + 1);
        ++m_table[1];
    }

    void grow(std::size_t members)
    {
        std::size_t width = 16;
        while (width < members * 2)
            width *= 2;
        Table old = make(width);
        old.swap(m_table);
        if (!old)
            return;
        const std::uint64_t* from = old.get() + kHeader;
        for (std::size_t s = 0, n = std::size_t(old[0]); s < n; ++s)
            if (from[s] != 0)
                store(static_cast<std::uint32_t>(from[s] >> 32), positionOf(from[s]));
    }
};

} // namespace lumavex
