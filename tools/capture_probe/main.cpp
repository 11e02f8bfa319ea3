// capture_probe: with no argument, prints one line "ID<TAB>NAME" for every
// video capture device ("cap:" and its link). With an id ("cap:/dev/video0")
// and a number of seconds, captures it through the program's own capture
// thread at 30 frames a second and prints "frame SEQ W H MS R G B" for every
// frame (MS from the start, R G B of the first pixel) and "error CODE" for
// every change of the error code, then "done FRAMES".

#include "host/screen_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <thread>

using namespace lumavex;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    ScreenCapture capture;
    if (args.isEmpty()) {
        for (const os::CaptureDeviceEntry& e : capture.ListCaptureDevices())
            std::printf("%s%s\t%s\n", ScreenCapture::kCapturePrefix, qPrintable(e.symbolicLink),
                        qPrintable(e.friendlyName));
        return 0;
    }
    bool ok = false;
    const double seconds = args.value(1, QStringLiteral("2")).toDouble(&ok);
    if (!ok || seconds <= 0) {
        std::fprintf(stderr, "usage: capture_probe [cap:LINK [SECONDS]]\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    capture.Start(30, args[0]);
    std::uint64_t seq = 0;
    int frames = 0;
    QString error;
    while (clock.elapsed() < seconds * 1000) {
        if (const std::optional<ScreenCapture::Frame> f = capture.TakeFrame(seq)) {
            seq = f->seq;
            ++frames;
            const auto* p = reinterpret_cast<const unsigned char*>(f->rgb.constData());
            std::printf("frame %llu %d %d %lld %u %u %u\n", static_cast<unsigned long long>(f->seq), f->width,
                        f->height, static_cast<long long>(clock.elapsed()), p[0], p[1], p[2]);
        }
        const QString now = capture.LastError();
        if (now != error) {
            error = now;
            std::printf("error %s\n", now.isEmpty() ? "-" : qPrintable(now));
        }
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    capture.Stop();
    std::printf("done %d\n", frames);
    return 0;
}
