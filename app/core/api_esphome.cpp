#include "app/core/api_esphome.h"

#include "app/core/api.h"
#include "app/shared/http.h"
#include "app/shared/json.h"

#include <QStringList>

namespace lumavex {

void TextMap::insert(const QString& key, const QString& value)
{
    const auto it = m_index.constFind(key);
    if (it != m_index.constEnd()) {
        m_entries[*it].second = value;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.append(qMakePair(key, value));
}

std::optional<QString> TextMap::value(const QString& key) const
{
    const auto it = m_index.constFind(key);
    if (it == m_index.constEnd())
        return std::nullopt;
    return m_entries.at(*it).second;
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

// A text from the device, cut to what is kept of it.
QString kept(QString text)
{
    return json::cutText(std::move(text), EspHomeDevice::kMaxText);
}

// The state's text form: a text unchanged, any other value as JSON text.
QString stateText(const Json& state)
{
    return kept(state.is_string() ? qstr(state.get<std::string>()) : qstr(json::dump(state)));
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
    const QString key = kept(name && !name->empty() ? qstr(*name) : entity.object);
    if (key.isEmpty())
        return;
    if (!device.states.contains(key) && device.states.size() >= EspHomeDevice::kMaxEntities)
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
            device.title = kept(qstr(*title));
    } else if (event == QLatin1String("state")) {
        takeState(device, *data);
    }
}

} // namespace

namespace {

// One read of the device's stream, from the request to the closed connection.
QCoro::Task<Done> readStream(std::shared_ptr<EspHomeDevice> device)
{
    using Clock = std::chrono::steady_clock;
    const auto url = Api::url(device->address, QStringLiteral("/events"));
    if (!url) {
        device->online = false;
        co_return Done{};
    }
    std::unique_ptr<http::Stream> stream;
    try {
        http::Request request;
        request.url = *url;
        request.maxBodyBytes = EspHomeDevice::kMaxStreamBytes;
        auto opening = http::open(std::move(request), EspHomeDevice::headerWait);
        stream = co_await std::move(opening);
        if (stream->status() != 200) {
            device->online = false;
            // Take the short error body before letting go: cutting off an
            // answer that is just finishing races Qt's network thread.
            try {
                auto rest = stream->readAll(EspHomeDevice::idleEnd);
                co_await std::move(rest);
            } catch (const http::Error&) {
            }
        } else {
            device->online = true;
            const auto until = Clock::now() + EspHomeDevice::readFor;
            QString event;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                // The read's time is up: a normal end, with what it read.
                if (left.count() <= 0)
                    break;
                auto next = stream->nextLine(std::min(EspHomeDevice::idleEnd, left));
                const http::Line line = co_await std::move(next);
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
        }
    } catch (const std::exception&) {
        // A broken connection, a line or a stream too long.
        device->online = false;
    }
    // However the read ended, the connection goes with it (dropping the
    // stream aborts it): a node keeps sending into a stream left open, and
    // has room for few of them.
    stream.reset();
    co_return Done{};
}

} // namespace

QCoro::Task<> EspHomeDevice::refresh(std::shared_ptr<EspHomeDevice> device)
{
    if (!device)
        co_return;
    if (!device->reading.valid() || device->reading.done()) {
        device->reading = SharedOutcome<Done>::start(readStream(device));
        // Let go of the read once it ended, so the device holds no frame of it.
        std::weak_ptr<EspHomeDevice> weak = device;
        device->reading.whenSettled([weak] {
            if (auto d = weak.lock())
                d->reading = {};
        });
    }
    const SharedOutcome<Done> read = device->reading;
    if (read.valid())
        co_await read;
}

} // namespace lumavex
