#pragma once
// The analysed sound as WLED audio sync packets (version 2), one per PCM
// block to every chosen controller, which then draws its own sound effect.
// Fire-and-forget like the realtime sender: no reply, no retry.

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QUdpSocket;

namespace lumavex {

class MusicAnalyser;

class AudioSyncSender {
public:
    static constexpr quint16 port = 11988;
    static constexpr int packetSize = 44;

    // Each controller once, in the order given.
    explicit AudioSyncSender(const QStringList& hosts);
    ~AudioSyncSender();
    AudioSyncSender(const AudioSyncSender&) = delete;
    AudioSyncSender& operator=(const AudioSyncSender&) = delete;

    const QStringList hosts;
    std::uint64_t counter = 0;
    double smooth = 0;

    // Binds to any local IPv4 address on a system-chosen port, hop count 1.
    QCoro::Task<void> open();
    // Smooths the level, numbers and sends one packet. Throws SocketError.
    void send(const MusicAnalyser& analyser);
    void close();

    bool isOpen() const { return m_socket != nullptr; }

    // The 44 bytes, numbers little-endian.
    static QByteArray packet(const MusicAnalyser& analyser, std::uint64_t counter, double smooth);

private:
    const std::vector<QHostAddress>& addrs();

    std::unique_ptr<QUdpSocket> m_socket;
    // All hosts or none: one that does not parse fails every send, and is
    // tried again on the next one.
    std::optional<std::vector<QHostAddress>> _addrs;
};

} // namespace lumavex
