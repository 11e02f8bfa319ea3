#include "app/core/api_esphome.h"

#include "app/core/api.h"
#include "app/shared/http.h"
#include "app/shared/json.h"

#include <QStringList>

namespace lumavex {

void TextMap::insert(const QString& key, const QString& value)
{
    for (Entry& e : m_entries) {
        if (e.first == key) {
            e.second = value;
            return;
        }
    }
    m_entries.append(qMakePair(key, value));
}

std::optional<QString> TextMap::value(const QString& key) const
{
    for (const Entry& e : m_entries)
        if (e.first == key)
            return e.second;
    return std::nullopt;
}

QList<TextMap::Entry> EspHomeDevice::listedReadings() const
{
    static const QStringList kLinkFigures = {QStringLiteral("Wi-Fi Signal"), QStringLiteral("Uptime"),
                                             QStringLiteral("WiFi Signal")};
    QList<TextMap::Entry> out;
    for (const auto& e : readings.entries())
        if (!kLinkFigures.contains(e.first) && !e.second.isEmpty())
            out.append(e);
    return out;
}

namespace {

// An entity id is its domain and its object id: "sensor/Outdoor Temp" in
// current firmware (a sub-device adds a part: "sensor/Porch/Temp"), and
// "sensor-outdoor_temp" in older firmware, whose domains never hold a "-".
struct EntityId {
    QString domain;
    QString object;
};

EntityId splitId(const QString& id)
{
    if (const qsizetype slash = id.indexOf('/'); slash >= 0)
        return {id.left(slash), id.mid(id.lastIndexOf('/') + 1)};
    if (const qsizetype dash = id.indexOf('-'); dash >= 0)
        return {id.left(dash), id.mid(dash + 1)};
    return {QString(), id};
}

// The state's text form: a text unchanged, any other value as JSON text.
QString stateText(const Json& state)
{
    return state.is_string() ? qstr(state.get<std::string>()) : qstr(json::dump(state));
}

void takeState(EspHomeDevice& device, const Json& data)
{
    std::optional<std::string> id;
    std::optional<std::string> name;
    try {
        id = json::readString(data, "id");
        name = json::readString(data, "name");
    } catch (const json::TypeError&) {
        return;
    }
    // An event that names no entity, or carries no state, changes nothing.
    if (!id && !name)
        return;
    const Json* state = json::find(data, "state");
    if (!state || state->is_null())
        return;

    const EntityId entity = splitId(id ? qstr(*id) : QString());
    const QString key = name && !name->empty() ? qstr(*name) : entity.object;
    if (key.isEmpty())
        return;
    const QString text = stateText(*state);
    device.states.insert(key, text);
    if (entity.domain == QLatin1String("sensor"))
        device.readings.insert(key, text);
}

// One line of the stream; `event` is the current event name.
void takeLine(EspHomeDevice& device, const QString& line, QString& event)
{
    if (line.startsWith(QLatin1String("event:"))) {
        event = line.mid(6).trimmed();
        return;
    }
    if (!line.startsWith(QLatin1String("data:")))
        return; // empty lines, ids, retries, comments
    auto data = json::parse(line.mid(5).toUtf8());
    if (!data || !data->is_object())
        return;
    if (event == QLatin1String("ping")) {
        if (auto title = json::getString(*data, "title"))
            device.title = qstr(*title);
    } else if (event == QLatin1String("state")) {
        takeState(device, *data);
    }
}

} // namespace

QCoro::Task<> EspHomeDevice::refresh(std::shared_ptr<EspHomeDevice> device)
{
    if (!device)
        co_return;
    const auto url = Api::url(device->address, QStringLiteral("/events"));
    if (!url) {
        device->online = false;
        co_return;
    }
    try {
        http::Request request;
        request.url = *url;
        // The stream is this refresh's own; dropping it closes the connection.
        const std::unique_ptr<http::Stream> stream = co_await http::open(std::move(request), headerWait);
        if (stream->status() != 200) {
            device->online = false;
            // Take the short error body before letting go: cutting off an
            // answer that is just finishing races Qt's network thread.
            try {
                co_await stream->readAll(idleEnd);
            } catch (const http::Error&) {
            }
            co_return;
        }
        device->online = true;
        QString event;
        for (;;) {
            const http::Line line = co_await stream->nextLine(idleEnd);
            // The device closing the stream or going quiet ends the read
            // normally; a last line without an ending was still a whole line.
            if (line.kind != http::Line::Kind::Text)
                break;
            if (!line.validUtf8) {
                device->online = false;
                break;
            }
            takeLine(*device, line.text, event);
        }
    } catch (const std::exception&) {
        device->online = false;
    }
}

} // namespace lumavex
