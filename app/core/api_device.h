#pragma once
// The records through which the app sees lights: one controller or one of its
// further lights (`Device`), the state of one light (`LightState`), what a
// controller knows of its neighbours (`Peer`, `WledLight`) and of its home
// scenes (`HomeScene`), and the hook listing every known light
// (`KnownLights`). Plus the light scales shared by every screen.

#include "app/shared/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumavex {

// One controller, or one further light of a multi-light controller. Shared,
// because work that a screen started may finish after the screen is gone.
struct Device {
    QString host;
    int light = 0;
    int count = 1;
    std::optional<QString> lightName;
    std::vector<Json> lights; // the controller's per-light state entries (JSON objects)
    std::optional<QString> hostname;
    std::optional<QString> customName;
    bool manual = false;
    bool online = false;
    std::optional<bool> on;
    std::optional<int> level;
    std::optional<QString> type;
    std::optional<QString> mode;
    std::optional<int> hue;
    std::optional<int> sat;
    std::optional<int> mireds;
    std::optional<QString> fx;
    std::optional<int> rssi;
    std::optional<QString> ssid;
    std::optional<QString> product;
    std::optional<QString> id;

    explicit Device(QString host, int light = 0) : host(std::move(host)), light(light) {}

    // The id up to its first "." (the controller's id for a further light).
    std::optional<QString> controllerId() const;
    // The four hex digits of a host name "ledcontroller-xxxx", in upper case.
    std::optional<QString> shortId() const;
    // The controller's own web page.
    QString url() const;

    // Makes this further light mirror its controller after a refresh.
    void follow(const Device& controller);

    // "rv-" and the MAC's twelve hex digits in lower case, once the colons
    // are removed; nothing for any other text, so a controller cannot slip
    // other characters into an id that names it in the places store and the
    // cloud.
    static std::optional<QString> idFromMac(const QString& mac);
    // A further light's id: the controller's id, ".", light index + 1.
    static QString lightId(const QString& controllerId, int light);
};

using DevicePtr = std::shared_ptr<Device>;

// The full state of one light as its controller reports it.
struct LightState {
    // The effect and palette names a state gives, per list (fx_list,
    // fx_names, fx_lib, fx_2d, fx_sound, pal_list): each becomes a tile or
    // an entry of a picker, and a firmware's own tables hold under 256;
    // the names after those are not read.
    static constexpr int kMaxNames = 256;

    QString type;
    bool on = false;
    int level = 128;
    int hue = 0;
    int sat = 254;
    int mireds = 250;
    int speed = 50;
    int minMireds = 153;
    int maxMireds = 370;
    QString mode = QStringLiteral("hs");
    QString fx = QStringLiteral("none");
    QStringList fxList = {QStringLiteral("none")};
    QMap<QString, QString> fxNames;
    QStringList fxLib;
    QStringList fx2d;
    QStringList fxSound;
    QString pal = QStringLiteral("own");
    QStringList palList = {QStringLiteral("own")};
    std::optional<int> scene;

    // The state of light `index` from a state answer (a JSON object): for an
    // index of 1 or more that the answer's "lights" list holds, that entry's
    // keys override the top level. Throws json::TypeError when a value has
    // the wrong kind (the whole read fails).
    static LightState of(const Json& answer, int index);
    // As `of`, answering nothing instead of throwing.
    static std::optional<LightState> tryOf(const Json& answer, int index);

    bool hasColor() const;
    bool hasWhite() const;
    static bool isUserFx(const QString& name);
    QStringList builtInFx() const;
    bool engineFx() const;
    bool takesPalette() const;
};

// Another controller that a controller knows; kind "wled" marks WLED.
struct Peer {
    QString name;
    QString ip;
    QString kind;
};

struct HomeSceneLight {
    QString name;
    QString ip;
    bool on = false;
    int bri = 128;
};

struct HomeScene {
    QString name;
    std::vector<HomeSceneLight> lights;
};

// A WLED controller that a controller lists as a peer.
struct WledLight {
    QString name;
    QString ip;
    std::optional<bool> on; // none: unreachable or not read yet
    std::optional<int> bri; // 0..255
    std::optional<std::array<int, 3>> rgb;

    // Reads the light's state over the WLED JSON API (in api.cpp); never
    // throws, an unreachable light ends with `on` none. Shared, so a refresh
    // that ends after its owner let go of the light writes into no freed memory.
    static QCoro::Task<> refresh(std::shared_ptr<WledLight> light);
};

using WledLightPtr = std::shared_ptr<WledLight>;

// The hook that lists every known light (controllers, each followed by its
// further lights). The home screen installs it; until then it lists none.
struct KnownLights {
    static std::function<std::vector<DevicePtr>()> all;
};

// Light scales. Every shown value rounds to the nearest integer, halves away
// from zero.
namespace scales {
int roundHalfAway(double v);
double hueDegrees(int hue); // hue × 360 / 254
double satFraction(int sat); // sat / 254, within 0..1
int levelPercent(int level); // level × 100 / 254
int wledBriPercent(int bri); // bri × 100 / 255
double kelvin(int mireds); // 1,000,000 / mireds
int kelvinShown(int mireds); // kelvin rounded to 50 K
} // namespace scales

} // namespace lumavex
