/*
 * Talks to the controllers over HTTP and turns their JSON answers into the app's types. Host names
 * pass isHost() before a URL is built, and the requests share one timeout and one limit on the
 * answer's size. The JSON helpers throw on values of the wrong kind, and most calls catch that
 * together with network errors and return an empty result or mark the device as unreachable.
 * getJson(), cloudBind(), requestUnlock() and pollUnlock() let the exception through, so their
 * callers have to handle it.
 */
#include "app/core/api.h"

#include "app/shared/http.h"

#include <cmath>
#include <limits>

namespace lumavex {

// The message reads like "HTTP 404"; the number is also kept, so that a caller need not parse the
// text.
ApiError::ApiError(int status) : std::runtime_error("HTTP " + std::to_string(status)), m_status(status) {}

// ------------------------------------------------------------ addresses

namespace {

// Compares with ASCII on purpose: QChar::isDigit() also accepts digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(QStringView s)
{
    // Empty text is no number, which makes isHost() refuse "lamp:" with nothing after the colon.
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (!isAsciiDigit(c))
            return false;
    return true;
}

// Four decimal parts 0..255, without leading zeros (which some resolvers read
// as octal, so "010.0.0.1" could name another machine than it seems to).
bool isIpv4(QStringView s)
{
    // Empty parts are kept by the split, so "1..2.3" has four parts and then fails on the empty
    // one.
    const auto parts = s.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const auto part : parts) {
        // At most three digits get past this line, so toInt() below cannot overflow.
        if (!allDigits(part) || part.size() > 3 || (part.size() > 1 && part.front() == '0'))
            return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool isLabel(QStringView label)
{
    // 63 characters is the DNS limit for one label.
    if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        // The underscore is not part of a strict host name but is accepted here; letters outside
        // ASCII are not.
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

// "0x7f", "0X1F" or a bare "0x": a number to URL parsers.
bool isHexNumber(QStringView label)
{
    if (label.size() < 2 || label[0] != '0' || (label[1] != 'x' && label[1] != 'X'))
        return false;
    // A bare "0x" leaves nothing to loop over and counts as a number; "0xlamp" fails at the "l"
    // and stays an ordinary name.
    for (const QChar c : label.mid(2)) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace

// Accepts a name or a plain IPv4 address, with or without a port.
bool Api::isHost(const QString& host)
{
    QStringView name = host;
    // The first colon splits off the port. An IPv6 address fails here: "fe80::1" would have the
    // port ":1", which is not all digits.
    const qsizetype colon = host.indexOf(':');
    if (colon >= 0) {
        const QStringView port = QStringView(host).mid(colon + 1);
        // Five digits at most keep toInt() in range; the value itself is checked next.
        if (!allDigits(port) || port.size() > 5)
            return false;
        const int value = port.toInt();
        if (value < 1 || value > 65535)
            return false;
        name = name.left(colon);
    }
    if (name.isEmpty() || name.size() > 253)
        return false;
    // A doubled or trailing dot leaves an empty label, which isLabel() refuses, so labels.back()
    // below is never empty.
    const auto labels = name.split(u'.');
    for (const auto label : labels)
        if (!isLabel(label))
            return false;
    // A name ending in a number is read as an IPv4 address by URL parsers
    // ("10.1" becomes 10.0.0.1, "0x7f000001" 127.0.0.1): then it must be a
    // plain one.
    if (isHexNumber(labels.back()))
        return false;
    if (allDigits(labels.back()))
        return isIpv4(name);
    return true;
}

std::optional<QUrl> Api::url(const QString& host, const QString& target)
{
    if (!isHost(host) || !target.startsWith('/'))
        return std::nullopt;
    QUrl url(QStringLiteral("http://") + host + target);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// ------------------------------------------------------------ helpers

namespace {

using std::chrono::milliseconds;

// The throwing form of Api::url(), for calls that report a bad host the same way as a failed
// connection.
QUrl requireUrl(const QString& host, const QString& target)
{
    auto url = Api::url(host, target);
    if (!url)
        throw http::Error(http::Error::Kind::Connection, "not a controller address");
    return *url;
}

// The requests here are all made by this function, which is what gives each of them the size
// limit.
http::Request request(const QByteArray& method, QUrl url)
{
    http::Request r;
    r.method = method;
    r.url = std::move(url);
    r.maxBodyBytes = Api::kMaxAnswerBytes;
    return r;
}

// The body of a 200 answer as a JSON object; a type error for anything else.
Json objectOf(const QByteArray& body)
{
    auto parsed = json::parse(body);
    if (!parsed)
        throw json::TypeError("the answer is not UTF-8 JSON");
    if (!parsed->is_object())
        throw json::TypeError("the answer is not a JSON object");
    return std::move(*parsed);
}

QString readTextOrEmpty(const Json& object, std::string_view key)
{
    return json::readText(object, key).value_or(QString());
}

// The value is compared as the wider type before the cast, so a number too large for an int is a
// type error and does not wrap.
std::optional<int> readInt32(const Json& object, std::string_view key)
{
    auto v = json::readInt(object, key);
    if (!v)
        return std::nullopt;
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        throw json::TypeError("\"" + std::string(key) + "\" is out of range");
    return static_cast<int>(*v);
}

// A JSON number truncated toward zero; a type error for another kind or a
// number that no int holds.
int truncated(const Json& value)
{
    // Integers are tried first and checked exactly; only other numbers go through a double below.
    if (auto i = json::asInt(value)) {
        if (*i < std::numeric_limits<int>::min() || *i > std::numeric_limits<int>::max())
            throw json::TypeError("a number is out of range");
        return static_cast<int>(*i);
    }
    auto d = json::asNumber(value);
    if (!d)
        throw json::TypeError("a value is not a number");
    // 12.9 becomes 12 and -3.7 becomes -3.
    const double t = std::trunc(*d);
    // Written as a negated "within range" so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
        throw json::TypeError("a number is out of range");
    return static_cast<int>(t);
}

std::optional<int> readTruncated(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    // Missing and null both mean "not given"; a value of another kind throws in truncated().
    if (!v || v->is_null())
        return std::nullopt;
    return truncated(*v);
}

// A list under `key`: nullptr when missing or null, a type error for another kind.
const Json* readList(const Json& object, std::string_view key)
{
    const Json* v = json::find(object, key);
    if (!v || v->is_null())
        return nullptr;
    if (!v->is_array())
        throw json::TypeError("\"" + std::string(key) + "\" is not a list");
    return v;
}

} // namespace

// ------------------------------------------------------------ Api

QCoro::Task<Json> Api::getJson(QString host, QString path)
{
    // A bad host throws before anything is sent. Like the other errors, it reaches the caller at
    // its co_await.
    http::Response response = co_await http::send(request("GET", requireUrl(host, path)), timeout);
    // Any other status is an error, 204 included, as a JSON body is expected.
    if (response.status != 200)
        throw ApiError(response.status);
    co_return objectOf(response.body);
}

std::vector<Json> Api::lightEntries(const Json& state)
{
    std::vector<Json> lights;
    if (const Json* list = readList(state, "lights")) {
        for (const Json& entry : *list) {
            // The limit is tested before the entry, so a malformed entry beyond it does no harm to
            // the ones already read.
            if (lights.size() == std::size_t(kMaxLights))
                break;
            // One bad entry rejects the whole list; refresh() then marks the device as offline.
            if (!entry.is_object())
                throw json::TypeError("a \"lights\" entry is not an object");
            lights.push_back(entry);
        }
    }
    return lights;
}

QCoro::Task<std::optional<LightState>> Api::set(QString host, QString query, int light)
{
    QString target = QStringLiteral("/api/set?") + query;
    // Query "on=1" with light 2 gives "/api/set?on=1&light=2"; for light 0 the parameter is left
    // out.
    if (light > 0)
        target += QStringLiteral("&light=") + QString::number(light);
    const auto u = url(host, target);
    if (!u)
        co_return std::nullopt;
    try {
        http::Response response = co_await http::send(request("POST", *u), timeout);
        if (response.status != 200)
            co_return std::nullopt;
        auto answer = json::parse(response.body);
        if (!answer || !answer->is_object())
            co_return std::nullopt;
        // The new state is read from the answer to the POST, so no second request is needed.
        co_return LightState::tryOf(*answer, light);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> Api::setOn(DevicePtr device, bool on)
{
    if (!device)
        co_return false;
    auto state = co_await set(device->host, on ? QStringLiteral("on=1") : QStringLiteral("on=0"), device->light);
    // True needs more than status 200: the answer must also read as a light's state. The device
    // itself is not changed here.
    co_return state.has_value();
}

// Taking the pointer by value keeps the device alive while the requests are under way.
QCoro::Task<> Api::refresh(DevicePtr device)
{
    if (!device)
        co_return;
    const QString host = device->host;
    try {
        const Json info = co_await getJson(host, QStringLiteral("/api/info"));
        // Both answers are in before the first field is written, so a failed request changes
        // nothing but "online".
        const Json st = co_await getJson(host, QStringLiteral("/api/state"));
        Device& d = *device;

        // Without a "mac" or "hostname" the known value stays, while the optional fields further
        // down are cleared when absent. If a read throws part way, the fields already set keep
        // their new values.
        if (auto mac = json::readText(info, "mac"))
            d.id = Device::idFromMac(*mac);
        // "lamp.local" is stored as "lamp".
        if (auto hostname = json::readText(info, "hostname"))
            d.hostname = hostname->remove(QStringLiteral(".local"));
        auto custom = json::readName(info, "custom_name");
        // An empty custom name counts as none.
        d.customName = custom && !custom->isEmpty() ? custom : std::nullopt;
        d.product = json::readText(info, "product");
        d.rssi = readInt32(info, "rssi");
        d.ssid = json::readText(info, "ssid");

        d.on = json::readBool(st, "on");
        d.level = readInt32(st, "level");
        d.type = json::readText(st, "type");
        d.mode = json::readText(st, "mode");
        d.fx = json::readText(st, "fx");
        d.hue = readInt32(st, "hue");
        d.sat = readInt32(st, "sat");
        d.mireds = readInt32(st, "mireds");

        d.lights = lightEntries(st);

        // Set after the reads that can reject the answer's values, so an unreadable answer does
        // not bring the device online first.
        d.online = true;
        // A controller that lists no lights counts as a single light.
        d.count = d.lights.empty() ? 1 : static_cast<int>(d.lights.size());
        d.lightName = d.lights.empty() ? std::nullopt : json::readName(d.lights.front(), "name");
    } catch (const std::exception&) {
        device->online = false;
    }
}

QCoro::Task<std::optional<LightState>> Api::state(QString host, int light)
{
    try {
        const Json answer = co_await getJson(host, QStringLiteral("/api/state"));
        // Inside the try, so an answer that does not read as a state gives the same empty result
        // as no answer.
        co_return LightState::of(answer, light);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::vector<Peer>> Api::peers(QString host)
{
    try {
        const Json answer = co_await getJson(host, QStringLiteral("/api/peers"));
        std::vector<Peer> out;
        if (const Json* list = readList(answer, "peers")) {
            for (const Json& entry : *list) {
                // Counts the accepted peers: one skipped for its address below takes no place.
                if (out.size() == std::size_t(kMaxPeers))
                    break;
                // A malformed entry empties the whole result through the catch, whereas a bad
                // address drops just its own peer.
                if (!entry.is_object())
                    throw json::TypeError("a peer is not an object");
                // An empty "ip" passes the address check, so a peer without one stays in the list
                // and callers have to expect it.
                Peer p{readTextOrEmpty(entry, "name"), readTextOrEmpty(entry, "ip"), readTextOrEmpty(entry, "kind")};
                // A controller's word is no address: only a plain host or
                // IPv4 address is ever asked or opened.
                if (!p.ip.isEmpty() && !isHost(p.ip))
                    continue;
                out.push_back(std::move(p));
            }
        }
        co_return out;
    } catch (const std::exception&) {
        co_return std::vector<Peer>{};
    }
}

QCoro::Task<std::vector<HomeScene>> Api::homeScenes(QString host)
{
    // getJson() cannot be used here, as it insists on an object and this answer is a list.
    const auto u = url(host, QStringLiteral("/api/homescenes"));
    if (!u)
        co_return std::vector<HomeScene>{};
    try {
        http::Response response = co_await http::send(request("GET", *u), timeout);
        if (response.status != 200)
            co_return std::vector<HomeScene>{};
        auto answer = json::parse(response.body);
        if (!answer || !answer->is_array())
            co_return std::vector<HomeScene>{};
        std::vector<HomeScene> out;
        for (const Json& entry : *answer) {
            if (out.size() == std::size_t(kMaxHomeScenes))
                break;
            if (!entry.is_object())
                throw json::TypeError("a home scene is not an object");
            HomeScene scene{readTextOrEmpty(entry, "name"), {}};
            if (const Json* lights = readList(entry, "lights")) {
                for (const Json& l : *lights) {
                    if (scene.lights.size() == std::size_t(kMaxHomeSceneLights))
                        break;
                    if (!l.is_object())
                        throw json::TypeError("a home scene light is not an object");
                    // The ip is kept as read: it is only matched against known
                    // targets, and every request checks its host.
                    HomeSceneLight light;
                    light.name = readTextOrEmpty(l, "name");
                    light.ip = readTextOrEmpty(l, "ip");
                    // Unlike a zone's "on", a missing value here means off.
                    light.on = json::getBool(l, "on") == true;
                    // A missing brightness becomes 128; a given one is cut to a whole number but
                    // not limited to a range.
                    light.bri = readTruncated(l, "bri").value_or(128);
                    scene.lights.push_back(std::move(light));
                }
            }
            // A scene without lights is kept.
            out.push_back(std::move(scene));
        }
        co_return out;
    } catch (const std::exception&) {
        co_return std::vector<HomeScene>{};
    }
}

QCoro::Task<bool> Api::win(QString host, QString query)
{
    // The query follows "/win" after an "&", with no "?": this form belongs to the path of the
    // WLED HTTP interface.
    const auto u = url(host, QStringLiteral("/win&") + query);
    if (!u)
        co_return false;
    try {
        http::Response response = co_await http::send(request("GET", *u), timeout);
        // The status alone decides; the body is not read.
        co_return response.status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<std::optional<Json>> Api::cloudStatus(QString host)
{
    try {
        Json answer = co_await getJson(host, QStringLiteral("/api/cloud"));
        co_return std::optional<Json>(std::move(answer));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Returns normally only on status 200; a bad host, a failed connection and any other status throw,
// so the caller can tell them apart.
QCoro::Task<> Api::cloudBind(QString host, QString token, QString code)
{
    http::Request r = request("POST", requireUrl(host, QStringLiteral("/api/cloud/bind")));
    r.header("X-Auth", token.toUtf8());
    r.header("Content-Type", "application/json");
    Json body = Json::object();
    body["code"] = stdstr(code);
    r.body = json::dumpBytes(body);
    http::Response response = co_await http::send(std::move(r), timeout);
    if (response.status != 200)
        throw ApiError(response.status);
}

QCoro::Task<> Api::requestUnlock(QString host)
{
    // The status is not looked at: a refusal shows up in what pollUnlock() returns, but a failed
    // connection throws.
    co_await http::send(request("POST", requireUrl(host, QStringLiteral("/api/unlock"))), timeout);
}

QCoro::Task<std::optional<QString>> Api::pollUnlock(QString host)
{
    const Json answer = co_await getJson(host, QStringLiteral("/api/unlock"));
    auto token = json::readText(answer, "token");
    // The token is looked for first, so an answer that carries both a token and "pending" ends the
    // wait. Callers must tell three results apart: a token, an empty string while still pending,
    // and nothing when there is no request to wait for.
    if (token && !token->isEmpty())
        co_return token;
    if (json::getBool(answer, "pending") == true)
        co_return QString();
    co_return std::nullopt;
}

// ------------------------------------------------------------ WledLight

QCoro::Task<> WledLight::refresh(WledLightPtr light)
{
    if (!light)
        co_return;
    const QString ip = light->ip;
    try {
        const Json st = co_await Api::getJson(ip, QStringLiteral("/json/state"));
        // Written before the segments are read: if those turn out malformed, the catch clears "on"
        // again, but the new brightness stays.
        light->on = json::readBool(st, "on");
        light->bri = readTruncated(st, "bri");

        // Gathered in a local, so an answer without a usable colour clears the old one and a
        // malformed one leaves it alone.
        std::optional<std::array<int, 3>> rgb;
        if (const Json* seg = readList(st, "seg"); seg && !seg->empty()) {
            const Json& first = seg->front();
            if (!first.is_object())
                throw json::TypeError("a segment is not an object");
            if (const Json* col = readList(first, "col"); col && !col->empty()) {
                const Json& colour = col->front();
                if (!colour.is_array())
                    throw json::TypeError("a colour is not a list");
                // Takes the first three channels: [255, 160, 0, 80] gives 255, 160, 0. A shorter
                // list counts as no colour.
                if (colour.size() >= 3)
                    rgb = std::array<int, 3>{truncated(colour[0]), truncated(colour[1]), truncated(colour[2])};
            }
        }
        light->rgb = rgb;
    } catch (const std::exception&) {
        // An empty "on" stands for "unknown", which is how a failed refresh shows; the last colour
        // is kept.
        light->on = std::nullopt;
    }
}

} // namespace lumavex
