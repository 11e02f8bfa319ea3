#pragma once
// What a plugin's registration function gets: the program's end of the
// messenger, on which it opens its channels to the application, and the
// application's view, whose window is the parent for the plugin's dialogs.
//
// Every plugin has exactly one entry, `void registerXxxPlugin(PluginRegistrar&)`.

#include "engine/messenger.h"

#include <QPointer>
#include <QWidget>

namespace lumavex::engine {

class PluginRegistrar {
public:
    PluginRegistrar(Messenger& messenger, QWidget* view) : messenger_(messenger), view_(view) {}

    Messenger& messenger() const { return messenger_; }
    // The application's root view; null once it is gone.
    QWidget* view() const { return view_; }

private:
    Messenger& messenger_;
    QPointer<QWidget> view_;
};

} // namespace lumavex::engine
