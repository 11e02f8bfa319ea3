#pragma once
// The client of a controller's user-effect endpoints: save and delete the
// user's own effects, show a recipe live on the light while it is edited, and
// read the controller's list of stored effects.
//
// Stateless: static helpers only, no retries. Each request is plain HTTP to
// "http://" + host + path with one 5 s deadline over the whole exchange (the
// answer's body included, so a stalled body cannot hang a save).
//
// Failures: a status other than 200 throws FxError; a time-out or a lost
// connection throws http::Error; a wrong kind of value where one is read
// throws json::TypeError; a host that is not a controller address throws
// http::Error (Kind::Connection). `fxErrorText` turns any of them into a text.

#include "app/effects/fx_engine_recipe.h"
#include "app/shared/json.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace lumavex {

// One effect stored on a controller; the controller selects it as the effect
// named "u" followed by the id.
struct UserFx {
    std::int64_t id = 0;
    std::string name;
    FxRecipe recipe;
};

// A controller's refusal. Its text form is the code, or the code followed by
// " (", the argument and ")".
class FxError : public std::runtime_error {
public:
    FxError(std::string code, std::optional<std::string> arg);
    const std::string& code() const { return m_code; }
    const std::optional<std::string>& arg() const { return m_arg; }

private:
    std::string m_code;
    std::optional<std::string> m_arg;
};

class FxApi {
public:
    FxApi() = delete;

    static constexpr std::chrono::milliseconds timeout{5000};

    // The one request routine: the decoded JSON object of a 200 answer (an
    // empty object when the body is not a UTF-8 JSON object); FxError for any
    // other status.
    static QCoro::Task<Json> _send(QByteArray method, QString host, QString path, std::optional<Json> body = {});

    // Stores the effect (overwriting `id` when given) and answers the number
    // the controller stored it under.
    static QCoro::Task<std::int64_t> save(QString host, std::string name, FxRecipe recipe,
                                          std::optional<std::int64_t> id = {});
    static QCoro::Task<> delete_(QString host, std::int64_t id);
    // Shows the recipe live on the light until stopPreview.
    static QCoro::Task<> preview(QString host, FxRecipe recipe);
    static QCoro::Task<> stopPreview(QString host);

    // The effects a controller stores at most (its "fx_full" comes at 16):
    // a longer list is read up to here.
    static constexpr int kMaxUserFx = 16;

    // Reads a GET /api/fx/user answer (null: none). Nothing unless its
    // "supported" is true; throws json::TypeError when any entry cannot be
    // read, so that no partial list is shown. The first kMaxUserFx effects
    // are read, their names cut to FxRecipe::kMaxNameBytes and their recipes
    // to the recipe limits (FxRecipe::fromController).
    static std::optional<std::vector<UserFx>> parseList(const Json* map);
};

// The text to show for a failure of the calls above.
QString fxErrorText(const QWidget* context, const std::exception& error);
QString fxErrorText(const QWidget* context, std::exception_ptr error);

} // namespace lumavex
