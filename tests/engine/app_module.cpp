// A stand-in application library for the loader's tests, built in several
// flavours (see tst_app_library.cmake).

#include "engine/app_abi.h"
#include "engine/method_channel.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace {

std::unique_ptr<lumavex::engine::MethodChannel> echo;

// Answers "echo" with the call's argument and the arguments the program
// started it with, so the test sees both the messenger and the start record.
QWidget* startApp(const LumavexAppStart* start)
{
#if defined(LUMAVEX_TEST_MODULE_NO_VIEW)
    (void)start;
    return nullptr;
#elif defined(LUMAVEX_TEST_MODULE_THROWS)
    (void)start;
    throw std::runtime_error("the settings cannot be read");
#elif defined(LUMAVEX_TEST_MODULE_THROWS_OTHER)
    (void)start;
    throw 42;
#else
    lumavex::engine::ValueList args;
    for (int i = 0; i < start->argc; ++i)
        args.push_back(QString::fromUtf8(start->argv[i]));
    echo = std::make_unique<lumavex::engine::MethodChannel>(*start->messenger, QStringLiteral("test/echo"));
    echo->setMethodCallHandler([args](const lumavex::engine::MethodCall& call, lumavex::engine::MethodResponder r) {
        r.success(lumavex::engine::ValueMap{{"argument", call.arguments}, {"argv", args}});
    });
    auto* view = new QWidget();
    view->setObjectName(QStringLiteral("testRoot"));
    return view;
#endif
}

void shutdownApp()
{
    echo.reset();
}

#ifdef LUMAVEX_TEST_MODULE_WRONG_ABI
constexpr std::uint32_t kAbi = LUMAVEX_APP_ABI_VERSION + 1;
#else
constexpr std::uint32_t kAbi = LUMAVEX_APP_ABI_VERSION;
#endif

const LumavexAppEntry entry{kAbi, &startApp, &shutdownApp};

} // namespace

#ifdef LUMAVEX_TEST_MODULE_NO_ENTRY
LUMAVEX_APP_EXPORT const LumavexAppEntry* lumavex_app_entry_misspelt()
#else
LUMAVEX_APP_EXPORT const LumavexAppEntry* lumavex_app_entry()
#endif
{
    return &entry;
}
