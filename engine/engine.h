#pragma once
// The program's side of the embedding: it owns the messenger hub, loads the
// application library, starts the application with the app end, keeps the
// root view the application answers, and tells when that view has drawn its
// first frame.
//
// The program and the application share nothing but messages; the root view is
// the one object that crosses (both sides use the process's Qt libraries).

#include "engine/app_library.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

namespace lumavex::engine {

class Engine : public QObject {
    Q_OBJECT
public:
    // Create on the UI thread; `appLibraryPath` is data/app.so beside the
    // program unless a test gives another.
    explicit Engine(QString appLibraryPath = AppLibrary::defaultPath(), QObject* parent = nullptr);
    // Deletes the root view if it still exists, lets the application shut
    // down, then closes the messenger. Threads that send must have stopped.
    ~Engine() override;

    // Loads the library (start does too, when it has not been); false, with
    // errorString(), when it cannot be loaded.
    bool load();
    // Loads the library and starts the application with `arguments` (without
    // the program name). False, with errorString(), when the library cannot
    // be loaded or the application answers no view.
    bool start(const QStringList& arguments);
    const QString& errorString() const { return m_error; }

    // The application's root view (a top-level widget until the program puts
    // it into its window); null before start or once deleted.
    QWidget* rootView() const { return m_rootView; }

    // The program's end, for channels and plugins.
    Messenger& messenger() { return m_hub.hostEnd(); }
    // The application's end (what the application got at start).
    Messenger& appMessenger() { return m_hub.appEnd(); }
    // For the plugins' registration functions; valid after a successful start.
    PluginRegistrar& registrar();

    // Makes the root view draw. A view that is not on screen yet draws into an
    // offscreen picture, so that the first frame exists before the window is
    // shown.
    void requestFrame();
    bool hasDrawnFirstFrame() const { return m_firstFrameDrawn; }

signals:
    // Once, after the root view has painted for the first time.
    void firstFrame();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessengerHub m_hub;
    AppLibrary m_library;
    QPointer<QWidget> m_rootView;
    std::optional<PluginRegistrar> m_registrar;
    bool m_firstFrameDrawn = false;
    QString m_error;
};

} // namespace lumavex::engine
