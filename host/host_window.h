#pragma once
// The program's main window: it starts the engine with the application, puts
// the application's root view into itself and appears once that view has
// drawn its first frame.

#include "engine/engine.h"

#include <QStringList>
#include <QWidget>

#include <memory>

namespace lumavex {

class HostWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "LUMAVEX";
    // Logical pixels.
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1280, 720};

    // `arguments` are the command line without the program name; they reach
    // the application unchanged.
    explicit HostWindow(QStringList arguments, QString appLibraryPath = engine::AppLibrary::defaultPath(),
                        QWidget* parent = nullptr);
    // The engine (and with it the application's view) goes before the window.
    ~HostWindow() override;

    // Creates the engine, starts the application, registers the plugins and
    // embeds the root view; the window shows itself after the first frame.
    // False, with errorString(), when the application could not be started.
    bool start();
    const QString& errorString() const { return error_; }

    engine::Engine* engine() const { return engine_.get(); }

signals:
    // The window appeared after the application's first frame.
    void appeared();

private:
    void onFirstFrame();

    QStringList arguments_;
    QString appLibraryPath_;
    std::unique_ptr<engine::Engine> engine_;
    QString error_;
};

} // namespace lumavex
