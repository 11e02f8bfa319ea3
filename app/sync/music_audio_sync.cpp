/*
 * Packs each analysed block into a 44-byte UDP packet and sends it to every host. open() must have
 * succeeded before send(), which smooths the level, numbers the packet, builds it with packet()
 * and writes it to each address from addrs(). The addresses are parsed at the first send and kept;
 * close() leaves them, the counter and the smoothed level as they are.
 */
#include "app/sync/music_audio_sync.h"

#include "app/sync/music_analyser.h"
#include "app/sync/realtime_sender.h"

#include <QUdpSocket>
#include <QVariant>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace lumavex {

namespace {

QStringList distinct(const QStringList& hosts)
{
    QStringList out;
    for (const QString& h : hosts) {
        if (!out.contains(h))
            out.append(h);
    }
    return out;
}

// Shifts write the low byte first whatever the byte order of the machine: 1.0 becomes 00 00 80 3F.
void putFloat(char* at, double value)
{
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
}

} // namespace

AudioSyncSender::AudioSyncSender(const QStringList& hosts_) : hosts(distinct(hosts_)) {}

AudioSyncSender::~AudioSyncSender() = default;

QCoro::Task<void> AudioSyncSender::open()
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::AnyIPv4, 0))
        throw SocketError(socket->errorString());
    socket->setSocketOption(QAbstractSocket::MulticastTtlOption, QVariant(1));
    // Kept only once bound, so a failed open() leaves m_socket as it was.
    m_socket = std::move(socket);
    co_return;
}

void AudioSyncSender::close()
{
    if (m_socket) {
        m_socket->close();
        m_socket.reset();
    }
}

const std::vector<QHostAddress>& AudioSyncSender::addrs()
{
    if (!_addrs) {
        std::vector<QHostAddress> parsed;
        for (const QString& h : hosts) {
            auto a = parseIpv4(addressOf(h));
            if (!a)
                throw addressError(h);
            // Two lights of one controller, one with its web port: one packet.
            if (std::find(parsed.begin(), parsed.end(), *a) == parsed.end())
                parsed.push_back(*a);
        }
        _addrs = std::move(parsed);
    }
    return *_addrs;
}

QByteArray AudioSyncSender::packet(const MusicAnalyser& a, std::uint64_t counter, double smooth)
{
    QByteArray p(packetSize, '\0');
    char* d = p.data();
    std::memcpy(d, "00002", 5); // then the 0 byte and two reserved bytes
    putFloat(d + 8, a.level * 255);
    putFloat(d + 12, smooth * 255);
    d[16] = a.beat ? 1 : 0;
    // Only the low byte travels, so after 255 comes 0.
    d[17] = static_cast<char>(counter & 0xFF);
    for (int i = 0; i < MusicAnalyser::bandCount; ++i) {
        // Against the loudest band too, so a quiet band does not fill up.
        const double v = std::round(std::clamp(a.bandsFloor[i], 0.0, 1.0) * 255);
        d[18 + i] = static_cast<char>(static_cast<unsigned char>(v > 0 ? v : 0));
    }
    // Bytes 34 and 35: zero crossings, not counted.
    putFloat(d + 36, a.peakMag);
    putFloat(d + 40, a.peakHz);
    return p;
}

void AudioSyncSender::send(const MusicAnalyser& a)
{
    if (!m_socket)
        throw SocketError(QStringLiteral("no socket"));
    // Each block moves 35 % of the way to the new level: from 0 towards a steady 1 it gives 0.35,
    // then about 0.58.
    smooth = smooth + (a.level - smooth) * 0.35;
    const std::uint64_t c = counter++;
    const QByteArray p = packet(a, c, smooth);
    qint64 total = 0;
    for (const QHostAddress& to : addrs()) {
        const qint64 n = m_socket->writeDatagram(p, to, port);
        // A failed write answers -1 and is skipped, so one unreachable host does not stop the
        // others; the error below needs every write to fail.
        if (n > 0)
            total += n;
    }
    if (total == 0)
        throw SocketError(QStringLiteral("send returned 0"));
}

} // namespace lumavex
