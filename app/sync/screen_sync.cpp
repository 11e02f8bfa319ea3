#include "app/sync/screen_sync.h"

#include "app/core/l10n.h"
#include "app/platform/host_messenger.h"

#include <QTimer>

#include <algorithm>
#include <exception>

namespace lumavex {

using engine::MethodCall;
using engine::MethodResponder;
using engine::MethodResult;
using engine::Value;
using engine::ValueMap;

QuitHooks ScreenSyncEngine::quitHooks;

QuitHooks::Id QuitHooks::add(Hook hook)
{
    const Id id = m_next++;
    m_hooks.emplace_back(id, std::move(hook));
    return id;
}

void QuitHooks::remove(Id id)
{
    std::erase_if(m_hooks, [id](const auto& entry) { return entry.first == id; });
}

std::vector<QuitHooks::Hook> QuitHooks::copy() const
{
    std::vector<Hook> out;
    out.reserve(m_hooks.size());
    for (const auto& entry : m_hooks)
        out.push_back(entry.second);
    return out;
}

namespace {

// One answer to "quitting", shared by the hooks still running and the time limit.
struct QuitRun {
    MethodResponder responder;
    std::size_t left = 0;

    void finish() const
    {
        if (!responder.answered())
            responder.success(Value());
    }
};

QCoro::Task<> runHook(QuitHooks::Hook hook, std::shared_ptr<QuitRun> run)
{
    try {
        co_await hook();
    } catch (...) {
        // A hook that fails must not keep the program from closing.
    }
    if (--run->left == 0)
        run->finish();
}

} // namespace

ScreenSyncEngine& ScreenSyncEngine::instance()
{
    // Never destroyed: a running sync outlives every screen, and the handler
    // must answer "quitting" until the very end.
    static ScreenSyncEngine* engine = new ScreenSyncEngine();
    return *engine;
}

ScreenSyncEngine::ScreenSyncEngine(engine::Messenger* messenger, QObject* parent)
    : QObject(parent),
      m_messenger(messenger)
{
}

ScreenSyncEngine::~ScreenSyncEngine() = default;

engine::MethodChannel& ScreenSyncEngine::channel()
{
    if (!m_channel)
        m_channel = std::make_unique<engine::MethodChannel>(m_messenger ? *m_messenger : hostMessenger(),
                                                            QString::fromLatin1(kChannel));
    return *m_channel;
}

void ScreenSyncEngine::installHandler()
{
    channel().setMethodCallHandler([this](const MethodCall& call, MethodResponder responder) {
        if (call.method == QLatin1String("quitting"))
            _quitting(std::move(responder));
        else
            responder.success(Value());
    });
}

void ScreenSyncEngine::_quitting(MethodResponder responder)
{
    const std::vector<QuitHooks::Hook> hooks = quitHooks.copy();
    auto run = std::make_shared<QuitRun>();
    run->responder = std::move(responder);
    run->left = hooks.size();
    if (hooks.empty()) {
        run->finish();
        return;
    }
    QTimer::singleShot(quitWait, this, [run] { run->finish(); });
    // All together: each runs up to its first wait here.
    for (const auto& hook : hooks)
        runHook(hook, run);
}

QCoro::Task<> ScreenSyncEngine::initWindows()
{
    try {
        installHandler();
        const QLocale locale = systemLocale();
        const ValueMap tray{
            {QStringLiteral("open"), trLocale(locale, QStringLiteral("ss.trayOpen"))},
            {QStringLiteral("quit"), trLocale(locale, QStringLiteral("ss.trayQuit"))},
            {QStringLiteral("tip"), QStringLiteral("LUMAVEX")},
        };
        // Calls made outside the co_await expressions: GCC 12 may destroy a
        // by-value argument's temporary there twice.
        auto sending = channel().call(QStringLiteral("tray"), Value(tray));
        const MethodResult sent = co_await std::move(sending);
        if (!sent.isSuccess())
            co_return;
        auto asking = channel().call(QStringLiteral("launchedHidden"));
        const MethodResult hidden = co_await std::move(asking);
        if (!hidden.isSuccess() || hidden.value() != Value(true))
            co_return;
        m_launchedHidden = true;
        // The start of screen sync at a hidden launch belongs to the sync
        // itself and joins here with it.
    } catch (const std::exception&) {
        // Nothing here may stop the application.
    }
}

} // namespace lumavex
