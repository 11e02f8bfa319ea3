#include "app/control/color_memory.h"

#include "app/platform/settings_store.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace lumavex {

namespace {

const QString kFavorites = QStringLiteral("fav_colors");
const QString kRecent = QStringLiteral("recent_colors");

// A decimal integer with an optional sign, nothing around it, that fits an int.
std::optional<int> integer(QStringView text)
{
    const qsizetype from = text.startsWith(u'-') || text.startsWith(u'+') ? 1 : 0;
    if (text.size() == from)
        return std::nullopt;
    for (qsizetype i = from; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::vector<HueSat> parse(const QStringList& entries)
{
    std::vector<HueSat> out;
    for (const QString& entry : entries) {
        const auto parts = QStringView(entry).split(u',');
        if (parts.size() != 2)
            continue;
        const auto hue = integer(parts[0]);
        const auto sat = integer(parts[1]);
        if (hue && sat)
            out.push_back({*hue, *sat});
    }
    return out;
}

QStringList entries(const std::vector<HueSat>& colours)
{
    QStringList out;
    for (const HueSat& c : colours)
        out << QString::number(c.hue) + ',' + QString::number(c.sat);
    return out;
}

} // namespace

ColorMemory& ColorMemory::instance()
{
    static ColorMemory memory(SettingsStore::instance());
    return memory;
}

ColorMemory::ColorMemory(SettingsStore& store) : m_store(store) {}

void ColorMemory::load()
{
    if (loaded)
        return;
    loaded = true;
    // A failing store ends the reading where it failed; what was read stays.
    try {
        favorites = parse(m_store.getStringList(kFavorites).value_or(QStringList()));
        recent = parse(m_store.getStringList(kRecent).value_or(QStringList()));
    } catch (const std::exception&) {
    }
}

void ColorMemory::used(HueSat c)
{
    std::vector<HueSat> next{c};
    for (const HueSat& old : recent)
        if (!same(old, c))
            next.push_back(old);
    if (next.size() > std::size_t(kMaxRecent))
        next.resize(kMaxRecent);
    recent = std::move(next);
    save();
}

void ColorMemory::addFavorite(HueSat c)
{
    if (isFavorite(c))
        return;
    // With the list full the new colour is the one cut off; the list is
    // written all the same. A stored list may be longer than the bound (it
    // is read as it is): it is cut to the first ones here.
    favorites.push_back(c);
    if (favorites.size() > std::size_t(kMaxFavorites))
        favorites.resize(std::size_t(kMaxFavorites));
    save();
}

int ColorMemory::removeFavorite(HueSat c)
{
    const auto it = std::find_if(favorites.begin(), favorites.end(), [c](const HueSat& f) { return same(f, c); });
    if (it == favorites.end())
        return -1;
    const int index = static_cast<int>(it - favorites.begin());
    favorites.erase(it);
    save();
    return index;
}

void ColorMemory::restoreFavorite(HueSat c, int index)
{
    if (isFavorite(c))
        return;
    const int at = std::clamp(index, 0, static_cast<int>(favorites.size()));
    favorites.insert(favorites.begin() + at, c);
    save();
}

bool ColorMemory::isFavorite(HueSat c) const
{
    return std::any_of(favorites.begin(), favorites.end(), [c](const HueSat& f) { return same(f, c); });
}

bool ColorMemory::same(HueSat a, HueSat b)
{
    if (a.sat < 12 && b.sat < 12)
        return true;
    // Stored values are not range-checked, so the differences are taken in
    // 64 bits where no int pair can overflow them.
    std::int64_t d = a.hue > b.hue ? std::int64_t(a.hue) - b.hue : std::int64_t(b.hue) - a.hue;
    if (d > 127)
        d = 255 - d;
    const std::int64_t ds = a.sat > b.sat ? std::int64_t(a.sat) - b.sat : std::int64_t(b.sat) - a.sat;
    return d <= 3 && ds <= 8;
}

void ColorMemory::save()
{
    // The store answers whether the write reached the file; a failed one
    // leaves the lists in memory changed, which is all the colour tab shows.
    try {
        m_store.setStringList(kFavorites, entries(favorites));
        m_store.setStringList(kRecent, entries(recent));
    } catch (const std::exception&) {
    }
}

} // namespace lumavex
