#pragma once
// One entry of the program's list of screens: a display, or a capture device
// (an id starting "cap:").

#include "engine/value.h"

#include <QString>

#include <optional>

namespace lumavex {

struct Monitor {
    QString id;
    int w = 0;
    int h = 0;
    bool primary = false;
    QString name;
    bool capture = false;

    // None when the map has no text "id"; other keys of a wrong kind read as absent.
    static std::optional<Monitor> fromMap(const engine::Value& map);
    // The screen's number: its place in the list, counted from 1.
    qint64 number(int position) const;
    // "Capture device · name", or "1 · 1920 × 1080 (main)" for a display.
    QString label(int position, const QString& mainText, const QString& captureText) const;

    friend bool operator==(const Monitor&, const Monitor&) = default;
};

} // namespace lumavex
