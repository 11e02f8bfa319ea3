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
    PluginRegistrar(Messenger& messenger, QWidget* view) : m_messenger(messenger), m_view(view) {}

    Messenger& messenger() const { return m_messenger; }
    // The application's root view; null once it is gone.
    QWidget* view() const { return m_view; }

private:
    Messenger& m_messenger;
    QPointer<QWidget> m_view;
};

} // namespace lumavex::engine
