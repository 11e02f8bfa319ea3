// One PCM block on its way through the running music page: whether it
// carries sound at all, the analysis, the packet for the way sync was started
// in, the error text under the meters and the colour of the indicator.

#include "app/sync/music_page.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace lumavex {

namespace {

// A sample outside -256..255 has a high byte other than 0x00 and 0xFF; every
// 32nd sample's is enough to tell sound from silence.
bool carriesSound(const QByteArray& pcm)
{
    for (qsizetype i = 1; i < pcm.size(); i += 64) {
        const auto high = static_cast<unsigned char>(pcm[i]);
        if (high != 0x00 && high != 0xFF)
            return true;
    }
    return false;
}

int channel(double c)
{
    return int(std::lround(std::clamp(c, 0.0, 1.0) * 255));
}

} // namespace

void MusicPageState::_onChunk(const engine::Value& event)
{
    if (!event.isBytes())
        return;
    const QByteArray pcm = event.asBytes();
    ++chunks;
    if (!heard && carriesSound(pcm))
        heard = true;

    QByteArray frame;
    try {
        analyser.feed(pcm);
        // The way sync was started decides the packet; a sender closed
        // meanwhile (by the quit hook) means nothing is sent.
        if (m_runTogether) {
            if (audioSync)
                audioSync->send(analyser);
        } else if (renderer && realtime) {
            frame = renderer->frame(analyser, mode);
            realtime->send(frame);
        }
        sendError.reset();
    } catch (const std::exception& e) {
        // Shown under the meters by the refresh below; sync goes on.
        sendError = QString::fromUtf8(e.what());
    }

    if (!shown())
        return;
    if (m_runTogether) {
        const double hue = analyser.peakHz == 0
            ? 0.0
            : std::clamp(std::log(analyser.peakHz / 60.0) / std::log(8000.0 / 60.0), 0.0, 1.0) * 0.66;
        const auto rgb = MusicRenderer::_hsv(hue, analyser.beat ? 0.2 : 1.0, analyser.level * 0.85 + 0.15);
        meterColor = QColor(channel(rgb[0]), channel(rgb[1]), channel(rgb[2]));
    } else if (renderer) {
        const qsizetype at = 3 * qsizetype(renderer->count / 2);
        if (at + 2 < frame.size())
            meterColor = QColor(static_cast<unsigned char>(frame[at]), static_cast<unsigned char>(frame[at + 1]),
                                static_cast<unsigned char>(frame[at + 2]));
    }
    refresh();
}

} // namespace lumavex
