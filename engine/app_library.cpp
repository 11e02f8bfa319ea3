#include "engine/app_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <vector>

namespace lumavex::engine {

QString AppLibrary::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.so");
}

AppLibrary::AppLibrary(QString path) : path_(std::move(path)) {}

AppLibrary::~AppLibrary() = default;

bool AppLibrary::load()
{
    if (entry_)
        return true;
    const QString shown = QDir::toNativeSeparators(path_);
    if (!QFileInfo::exists(path_)) {
        error_ = QStringLiteral("the application library %1 does not exist").arg(shown);
        return false;
    }
    library_ = std::make_unique<QLibrary>(path_);
    if (!library_->load()) {
        error_ = QStringLiteral("cannot load the application library %1: %2").arg(shown, library_->errorString());
        return false;
    }
    auto entryFunction = reinterpret_cast<LumavexAppEntryFunction>(library_->resolve(LUMAVEX_APP_ENTRY_SYMBOL));
    if (!entryFunction) {
        error_ = QStringLiteral("the application library %1 has no entry point %2")
                     .arg(shown, QLatin1String(LUMAVEX_APP_ENTRY_SYMBOL));
        return false;
    }
    const LumavexAppEntry* entry = entryFunction();
    if (!entry) {
        error_ = QStringLiteral("the application library %1 describes no entry").arg(shown);
        return false;
    }
    if (entry->abiVersion != LUMAVEX_APP_ABI_VERSION) {
        error_ = QStringLiteral("the application library %1 has ABI version %2; this program needs version %3")
                     .arg(shown)
                     .arg(entry->abiVersion)
                     .arg(LUMAVEX_APP_ABI_VERSION);
        return false;
    }
    if (!entry->start) {
        error_ = QStringLiteral("the application library %1 has no start function").arg(shown);
        return false;
    }
    entry_ = entry;
    error_.clear();
    return true;
}

QWidget* AppLibrary::start(Messenger& appEnd, const QStringList& arguments)
{
    if (!entry_ && !load())
        return nullptr;
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& a : arguments)
        utf8.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& a : utf8)
        argv.push_back(a.constData());
    argv.push_back(nullptr);

    const LumavexAppStart start{LUMAVEX_APP_ABI_VERSION, &appEnd, static_cast<int>(utf8.size()), argv.data()};
    started_ = true;
    QWidget* view = entry_->start(&start);
    if (!view)
        error_ = QStringLiteral("the application in %1 did not start").arg(QDir::toNativeSeparators(path_));
    return view;
}

void AppLibrary::shutdown()
{
    if (!started_)
        return;
    started_ = false;
    if (entry_ && entry_->shutdown)
        entry_->shutdown();
}

} // namespace lumavex::engine
