#include "app/platform/host_messenger.h"

namespace lumavex {

namespace {

engine::Messenger* installed = nullptr;

engine::Messenger& detached()
{
    // Nobody listens on the other end. Made on first use (on the UI thread,
    // like every caller) and kept for the process's life.
    static engine::MessengerHub* hub = new engine::MessengerHub();
    return hub->appEnd();
}

} // namespace

engine::Messenger& hostMessenger()
{
    return installed ? *installed : detached();
}

void setHostMessenger(engine::Messenger* messenger)
{
    installed = messenger;
}

} // namespace lumavex
