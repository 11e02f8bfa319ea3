/*
 * Finds the application library on disk, resolves its C entry point and runs the application
 * through the table of functions it hands back. Control goes from load, which accepts the table
 * only after all its checks, to start, which calls load itself if needed, and last to shutdown. A
 * failed load or start leaves its reason in m_error and answers false or null, so no exception of
 * the application crosses into the caller.
 */
#include "engine/app_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <exception>
#include <vector>

namespace lumavex::engine {

// Needs the QCoreApplication to exist, since Qt knows the program's folder only from then on; so
// does a constructor call without a path.
QString AppLibrary::defaultPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/") + QLatin1String(kAppLibraryFile);
}

AppLibrary::AppLibrary(QString path) : m_path(std::move(path)) {}

AppLibrary::~AppLibrary() = default;

bool AppLibrary::load()
{
    // A loaded library is not loaded again; after a failure the next call tries afresh.
    if (m_entry)
        return true;
    const QString shown = QDir::toNativeSeparators(m_path);
    if (!QFileInfo::exists(m_path)) {
        m_error = QStringLiteral("the application library %1 does not exist").arg(shown);
        return false;
    }
    m_library = std::make_unique<QLibrary>(m_path);
    if (!m_library->load()) {
        m_error = QStringLiteral("cannot load the application library %1: %2").arg(shown, m_library->errorString());
        return false;
    }
    auto entryFunction = reinterpret_cast<LumavexAppEntryFunction>(m_library->resolve(LUMAVEX_APP_ENTRY_SYMBOL));
    if (!entryFunction) {
        m_error = QStringLiteral("the application library %1 has no entry point %2")
                      .arg(shown, QLatin1String(LUMAVEX_APP_ENTRY_SYMBOL));
        return false;
    }
    const LumavexAppEntry* entry = entryFunction();
    if (!entry) {
        m_error = QStringLiteral("the application library %1 describes no entry").arg(shown);
        return false;
    }
    // Checked before any other field is read, because the layout of the rest is only agreed on for
    // an equal version.
    if (entry->abiVersion != LUMAVEX_APP_ABI_VERSION) {
        m_error = QStringLiteral("the application library %1 has ABI version %2; this program needs version %3")
                      .arg(shown)
                      .arg(entry->abiVersion)
                      .arg(LUMAVEX_APP_ABI_VERSION);
        return false;
    }
    if (!entry->start) {
        m_error = QStringLiteral("the application library %1 has no start function").arg(shown);
        return false;
    }
    m_entry = entry;
    m_error.clear();
    return true;
}

QWidget* AppLibrary::start(Messenger& appEnd, const QStringList& arguments)
{
    if (!m_entry && !load())
        return nullptr;
    // Owns the bytes that argv points into, so it is filled first and must outlive the call to
    // start.
    std::vector<QByteArray> utf8;
    utf8.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString& a : arguments)
        utf8.push_back(a.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& a : utf8)
        argv.push_back(a.constData());
    // Ends the array as C programs expect; argc leaves it out, so two arguments give argc 2 and
    // three pointers.
    argv.push_back(nullptr);

    const LumavexAppStart start{LUMAVEX_APP_ABI_VERSION, &appEnd, static_cast<int>(utf8.size()), argv.data()};
    // Set before the call, so that shutdown also cleans up after a start that failed halfway.
    m_started = true;
    const QString failed = QStringLiteral("the application in %1 did not start").arg(QDir::toNativeSeparators(m_path));
    // An exception out of the application's start is a failed start (the
    // program says why and exits 1), not the end of the process.
    try {
        QWidget* view = m_entry->start(&start);
        if (!view)
            m_error = failed;
        return view;
    } catch (const std::exception& e) {
        m_error = failed + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        m_error = failed;
    }
    return nullptr;
}

void AppLibrary::shutdown()
{
    if (!m_started)
        return;
    m_started = false;
    if (!m_entry || !m_entry->shutdown)
        return;
    // Runs while the program ends: an exception out of it ends nothing more.
    try {
        m_entry->shutdown();
    } catch (...) {
    }
}

} // namespace lumavex::engine
