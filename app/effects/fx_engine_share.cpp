#include "app/effects/fx_engine_share.h"

#include <QByteArray>

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace lumavex {

namespace {

// One code point of UTF-8 text at `at`: its value and its length in bytes.
// A byte that starts no valid sequence reads as itself, one byte long.
std::pair<char32_t, std::size_t> codePoint(std::string_view s, std::size_t at)
{
    const auto b0 = static_cast<unsigned char>(s[at]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {b0, 1};
    }
    if (at + len > s.size())
        return {b0, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[at + k]);
        if ((b & 0xC0) != 0x80)
            return {b0, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

// The characters a pasted code may be broken by: ASCII white space, the
// no-break space, the Unicode space separators, the line and paragraph
// separators and the byte-order mark. Named one by one on purpose: library
// notions of "space" differ at U+0085 and U+FEFF.
bool isShareSpace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0x2028:
    case 0x2029:
    case 0xFEFF: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

bool isPayloadChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string withoutSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [cp, len] = codePoint(text, at);
        if (!isShareSpace(cp))
            out.append(text.substr(at, len));
        at += len;
    }
    return out;
}

// The first "RVFX1." followed by at least one payload character, and the
// longest run of them.
std::optional<std::string> findPayload(const std::string& text)
{
    for (std::size_t at = text.find(kFxSharePrefix); at != std::string::npos; at = text.find(kFxSharePrefix, at + 1)) {
        const std::size_t begin = at + kFxSharePrefix.size();
        std::size_t end = begin;
        while (end < text.size() && isPayloadChar(text[end]))
            ++end;
        if (end > begin)
            return text.substr(begin, end - begin);
    }
    return std::nullopt;
}

std::optional<std::string> deflated(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  static_cast<uLong>(data.size()), 9)
        != Z_OK)
        return std::nullopt;
    out.resize(size);
    return out;
}

// One complete zlib stream and nothing after it, unpacking to at most
// kFxShareMaxInflated bytes; a stream that would give more is cut off there
// and refused, so a small code cannot make us fill memory.
std::optional<std::string> inflated(const QByteArray& data)
{
    std::string out(kFxShareMaxInflated + 1, '\0');
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    const bool complete = rc == Z_STREAM_END && zs.avail_in == 0 && zs.total_out <= kFxShareMaxInflated;
    out.resize(zs.total_out);
    inflateEnd(&zs);
    if (!complete)
        return std::nullopt;
    return out;
}

bool isKnown(const Json& value, const std::string_view* names, std::size_t count)
{
    if (!value.is_string())
        return false;
    const std::string& s = value.get_ref<const std::string&>();
    return std::find(names, names + count, s) != names + count;
}

// A recipe layer that draws from the palette and divides by its length.
bool needsPaletteColours(const FxLayer& layer)
{
    return layer.color == "palette" && (layer.type == "blocks" || layer.type == "comet" || layer.type == "sparkle");
}

} // namespace

std::string fxShortenUtf8(std::string_view text, std::size_t maxBytes)
{
    std::size_t keep = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t len = codePoint(text, at).second;
        if (at + len > maxBytes)
            break;
        at += len;
        keep = at;
    }
    return std::string(text.substr(0, keep));
}

std::string fxShareCode(const FxRecipe& recipe, const std::string& name)
{
    Json body = Json::object();
    body["name"] = name;
    body["recipe"] = recipe.toJson();
    const std::optional<std::string> packed = deflated(json::dump(body));
    const QByteArray raw = packed ? QByteArray(packed->data(), static_cast<qsizetype>(packed->size())) : QByteArray();
    const QByteArray code = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return std::string(kFxSharePrefix) + code.toStdString();
}

std::optional<FxShared> fxFromShareCode(std::string_view text)
{
    if (text.size() > kFxShareMaxText)
        return std::nullopt;
    std::optional<std::string> payload = findPayload(withoutSpaces(text));
    if (!payload)
        return std::nullopt;
    while (payload->size() % 4 != 0)
        payload->push_back('=');

    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(*payload), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    const std::optional<std::string> utf8 = inflated(decoded.decoded);
    if (!utf8)
        return std::nullopt;
    // The JSON reader refuses malformed UTF-8 as well as malformed JSON.
    const std::optional<Json> doc = json::parse(*utf8);
    if (!doc || !doc->is_object())
        return std::nullopt;

    const Json* recipeJson = json::find(*doc, "recipe");
    if (!recipeJson || !recipeJson->is_object())
        return std::nullopt;
    const Json* layers = json::find(*recipeJson, "layers");
    if (!layers || !layers->is_array() || layers->empty() || layers->size() > FxRecipe::kMaxLayers)
        return std::nullopt;

    // Unknown types and blends mean a newer app; the first layer that fails
    // a test decides between that and a damaged code.
    for (const Json& layer : *layers) {
        if (!layer.is_object())
            return std::nullopt;
        const Json* type = json::find(layer, "type");
        if (!type || !isKnown(*type, std::begin(FxLayer::kTypes), std::size(FxLayer::kTypes)))
            throw FxShareNewer();
        const Json* blend = json::find(layer, "blend");
        if (blend && !blend->is_null() && !isKnown(*blend, std::begin(FxLayer::kBlends), std::size(FxLayer::kBlends)))
            throw FxShareNewer();
    }

    FxRecipe recipe;
    try {
        recipe = FxRecipe::fromJson(*recipeJson);
    } catch (const json::TypeError&) {
        return std::nullopt;
    }
    if (recipe.palette.size() > FxRecipe::kMaxPalette || recipe.statefulCount() > FxRecipe::kMaxStateful)
        return std::nullopt;
    // A palette layer that picks palette entries needs at least one colour.
    if (recipe.palette.empty() && std::any_of(recipe.layers.begin(), recipe.layers.end(), needsPaletteColours))
        return std::nullopt;

    for (FxLayer& l : recipe.layers) {
        l.speed = std::clamp<std::int64_t>(l.speed, FxLayer::kSpeedMin, FxLayer::kSpeedMax);
        l.size = std::clamp<std::int64_t>(l.size, FxLayer::kSizeMin, FxLayer::kSizeMax);
        l.amount = std::clamp<std::int64_t>(l.amount, 0, FxLayer::kPercentMax);
        l.fade = std::clamp<std::int64_t>(l.fade, 0, FxLayer::kPercentMax);
        l.opacity = std::clamp<std::int64_t>(l.opacity, 0, FxLayer::kPercentMax);
        l.from = std::clamp<std::int64_t>(l.from, 0, FxLayer::kFromMax);
        l.to = std::clamp<std::int64_t>(l.to, l.from + 1, FxLayer::kToMax);
    }

    std::string name;
    if (const Json* n = json::find(*doc, "name"); n && !n->is_null()) {
        if (!n->is_string())
            return std::nullopt;
        name = fxShortenUtf8(n->get_ref<const std::string&>(), FxRecipe::kMaxNameBytes);
    }
    return FxShared{std::move(name), std::move(recipe)};
}

std::optional<FxShared> fxFromShareCode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return fxFromShareCode(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

} // namespace lumavex
