#pragma once
// Loads the application library and starts and stops the application in it.

#include "engine/app_abi.h"

#include <QString>
#include <QStringList>

#include <memory>

class QLibrary;
class QWidget;

namespace lumavex::engine {

class Messenger;

// The application library's file in the data folder.
#ifdef Q_OS_WIN
inline constexpr const char* kAppLibraryFile = "app.dll";
#else
inline constexpr const char* kAppLibraryFile = "app.so";
#endif

class AppLibrary {
public:
    // data/app.so (app.dll on Windows) in the program's folder.
    static QString defaultPath();

    explicit AppLibrary(QString path = defaultPath());
    // The library stays loaded: code of it may still be referenced (queued
    // calls, Qt's type registry) until the process ends.
    ~AppLibrary();
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    const QString& path() const { return m_path; }

    // Loads the library, resolves its entry and checks its ABI version.
    // False, with errorString(), when any of that fails.
    bool load();
    bool isLoaded() const { return m_entry != nullptr; }

    // Starts the application with the app end of the messenger and the
    // command-line arguments (without the program name). Answers its root
    // view, or null, with errorString(), when it did not start.
    QWidget* start(Messenger& appEnd, const QStringList& arguments);

    // Lets the application drop what uses the messenger (once, after start).
    void shutdown();

    const QString& errorString() const { return m_error; }

private:
    QString m_path;
    std::unique_ptr<QLibrary> m_library;
    const LumavexAppEntry* m_entry = nullptr;
    bool m_started = false;
    QString m_error;
};

} // namespace lumavex::engine
