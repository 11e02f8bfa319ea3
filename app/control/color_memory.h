#pragma once
// The user's favourite colours (at most 16, in the order added) and recently
// used colours (at most 8, newest first) for the colour tab, kept in the
// settings store across runs. A colour is a hue and a saturation on the
// light scales 0..254; two that differ only a little count as the same, so
// that nudging the wheel does not fill the lists with near-copies.
//
// Stored as "fav_colors" and "recent_colors", each a list of texts "hue,sat"
// in list order. Both lists are written whole after every change, favourites
// first. Store failures are swallowed: the lists in memory stay as they are.

#include <vector>

namespace lumavex {

class SettingsStore;

struct HueSat {
    int hue = 0;
    int sat = 0;

    friend bool operator==(const HueSat&, const HueSat&) = default;
};

class ColorMemory {
public:
    // The app's one memory, over the app's settings store.
    static ColorMemory& instance();

    // A memory over the given store (tests; the app uses instance()).
    explicit ColorMemory(SettingsStore& store);
    ColorMemory(const ColorMemory&) = delete;
    ColorMemory& operator=(const ColorMemory&) = delete;

    static constexpr int kMaxFavorites = 16;
    static constexpr int kMaxRecent = 8;

    std::vector<HueSat> favorites; // oldest first
    std::vector<HueSat> recent; // newest first
    bool loaded = false; // `load` has run, whether or not it could read

    // Reads both lists from the store, the first time only. An entry that is
    // not two integers joined by a comma is skipped; values and lengths are
    // taken as stored.
    void load();
    // Puts c first in the recent colours, dropping those that are the same.
    void used(HueSat c);
    // Appends c unless it is a favourite already; with the list full it does
    // not enter.
    void addFavorite(HueSat c);
    // Removes the first favourite that is the same as c: the position it had,
    // or -1 when there was none.
    int removeFavorite(HueSat c);
    // Puts a removed favourite back at `index` (held within the list) unless
    // it is a favourite again.
    void restoreFavorite(HueSat c, int index);
    bool isFavorite(HueSat c) const;

    // Both near-white (saturations below 12), or hues at most 3 apart around
    // the 255-step circle and saturations at most 8 apart.
    static bool same(HueSat a, HueSat b);

private:
    void save();

    SettingsStore& m_store;
};

} // namespace lumavex
