// Start-up: from process start to the first painted frame of the program's
// window with the home screen in it, beside a bare Qt widget window
// (start_bare_window.cpp) and a Qt widget window that shows text
// (start_text_window.cpp), started the same way in the same run. Each
// repetition starts the three once, one after the other, in a fresh home folder;
// the figures are what each process reports of itself ("first frame
// painted N ms after the process started"), so the time a busy machine
// takes to hand the line over is not counted.
//
// The program also has a controller added by address: a socket on loopback
// that this benchmark listens on. The time from the process start to the
// program's first request there is when the first light can show; it is
// measured here, when the request is read.
//
// Needs an X display with a window manager (the program's window is made
// hidden and shown once its first frame is ready) and no network: run it as
//
//     tests/support/run_under_xvfb.sh -- build/default/bin/bench_start
//
// which gives it a private Xvfb with a window manager and a network
// namespace of its own. LUMAVEX_START_PROGRAM names
// another build of the program to measure (a build from before a change).

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kGiveUpMs = 20'000;
constexpr int kRepetitions = 7;

QString binDir()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? QFileInfo(QString::fromLocal8Bit(path, int(n))).absolutePath() : QDir::currentPath();
}

QString program()
{
    const QByteArray other = qgetenv("LUMAVEX_START_PROGRAM");
    return other.isEmpty() ? binDir() + QStringLiteral("/LUMAVEX") : QString::fromLocal8Bit(other);
}

double msSince(const timespec& start)
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec - start.tv_sec) * 1000.0 + double(now.tv_nsec - start.tv_nsec) / 1e6;
}

// A controller that the program knows by address: a listening socket on
// loopback, which answers nothing (only the time of the first request
// counts).
struct FakeController {
    int fd = -1;
    int port = 0;

    FakeController()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close();
            return;
        }
        port = ntohs(address.sin_port);
    }
    ~FakeController() { close(); }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// What one start reported: its first frame, and (for the program) its first
// request to the controller; both in milliseconds since the process started.
struct Start {
    std::optional<double> frame;
    std::optional<double> request;
};

// Starts `path` with a fresh home, runtime and settings folder and the
// host's debug lines on, reads its standard error until it reports its first
// frame (and, with `controller`, until it has asked the controller added by
// address), then stops it.
Start startOnce(const QString& path, bool controller)
{
    Start out;
    QTemporaryDir home;
    if (!home.isValid())
        return out;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    FakeController lights;
    if (controller) {
        // The program's settings file, as it keeps it (app support folder).
        const QString folder = home.filePath(QStringLiteral("data/Lumavex/LUMAVEX"));
        QDir().mkpath(folder);
        QFile settings(folder + QStringLiteral("/settings.json"));
        if (lights.fd < 0 || !settings.open(QIODevice::WriteOnly))
            return out;
        settings.write(R"({"manual_hosts":["127.0.0.1:)" + QByteArray::number(lights.port) + R"("]})");
    }
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return out;
    const QByteArray exe = QFile::encodeName(path);
    const QByteArray homeDir = QFile::encodeName(home.path());
    const QByteArray runDir = QFile::encodeName(home.filePath(QStringLiteral("run")));
    // The kernel's start time of the child is in whole clock ticks; the
    // child counts from this instead (host/first_frame.cpp).
    timespec start{};
    clock_gettime(CLOCK_BOOTTIME, &start);
    const QByteArray startNs = QByteArray::number(qlonglong(start.tv_sec) * 1'000'000'000 + start.tv_nsec);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], STDERR_FILENO);
        setenv("HOME", homeDir.constData(), 1);
        setenv("XDG_RUNTIME_DIR", runDir.constData(), 1);
        setenv("XDG_DATA_HOME", (homeDir + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (homeDir + "/config").constData(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("QT_LOGGING_RULES", "lumavex.host.debug=true", 1);
        setenv("LUMAVEX_START_BOOTTIME_NS", startNs.constData(), 1);
        unsetenv("QT_MESSAGE_PATTERN");
        execl(exe.constData(), exe.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    QByteArray seen;
    static const QRegularExpression painted(QStringLiteral("first frame painted ([0-9.]+) ms"));
    pollfd fds[2] = {{err[0], POLLIN, 0}, {lights.fd, POLLIN, 0}};
    std::vector<int> asking;
    QByteArray asked;
    QElapsedTimer waited;
    waited.start();
    bool open = true;
    while ((!out.frame || (controller && !out.request)) && waited.elapsed() < kGiveUpMs) {
        std::vector<pollfd> watch;
        if (open)
            watch.push_back(fds[0]);
        if (controller && !out.request) {
            watch.push_back(fds[1]);
            for (int fd : asking)
                watch.push_back({fd, POLLIN, 0});
        }
        if (watch.empty() || poll(watch.data(), nfds_t(watch.size()), 200) < 0)
            break;
        for (const pollfd& p : watch) {
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            if (p.fd == err[0]) {
                char chunk[4096];
                const ssize_t n = read(err[0], chunk, sizeof(chunk));
                if (n <= 0) {
                    open = false;
                    continue;
                }
                seen.append(chunk, int(n));
                const QRegularExpressionMatch m = painted.match(QString::fromUtf8(seen));
                if (m.hasMatch() && !out.frame)
                    out.frame = m.captured(1).toDouble();
            } else if (p.fd == lights.fd) {
                const int fd = accept4(lights.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0)
                    asking.push_back(fd);
            } else {
                // The request counts once its line is there.
                char chunk[4096];
                const ssize_t n = read(p.fd, chunk, sizeof(chunk));
                if (n > 0) {
                    asked.append(chunk, int(n));
                    if (asked.contains("\r\n") && !out.request)
                        out.request = msSince(start);
                }
            }
        }
    }
    for (int fd : asking)
        close(fd);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(err[0]);
    if (!out.frame)
        std::fprintf(stderr, "%s reported no first frame:\n%s\n", exe.constData(), seen.constData());
    else if (controller && !out.request)
        std::fprintf(stderr, "%s did not ask the controller:\n%s\n", exe.constData(), seen.constData());
    return out;
}

// Whether the display can show the program's window: an X display with a
// window manager, which names its check window on the root window.
bool displayReady(QString& why)
{
    const QString run = QStringLiteral(" (run it under tests/support/run_under_xvfb.sh)");
    if (!qEnvironmentVariableIsEmpty("LUMAVEX_TEST_NO_DISPLAY")) {
        why = qEnvironmentVariable("LUMAVEX_TEST_NO_DISPLAY");
        return false;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        why = QStringLiteral("no X display") + run;
        return false;
    }
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    if (!xprop.waitForFinished(5000) || !xprop.readAllStandardOutput().contains("window id")) {
        why = QStringLiteral("no window manager on the display") + run;
        return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void startToFirstFrame(benchmark::State& state)
{
    // Every repetition's figures, for the ratios of the medians at the end.
    static std::vector<double> bares, texts, homes, requests, afterFrames;
    static int argc = 1;
    static char name[] = "bench_start";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QString why;
    static const bool ready = displayReady(why);
    if (!ready) {
        state.SkipWithError(qPrintable(why));
        return;
    }
    const QString bare = binDir() + QStringLiteral("/bench_start_bare");
    const QString text = binDir() + QStringLiteral("/bench_start_text");
    const QString lumavex = program();
    for (auto _ : state) {
        const std::optional<double> bareMs = startOnce(bare, false).frame;
        const std::optional<double> textMs = startOnce(text, false).frame;
        const Start program = startOnce(lumavex, true);
        const std::optional<double> homeMs = program.frame;
        if (!bareMs || !textMs || !homeMs) {
            state.SkipWithError("a program reported no first frame");
            return;
        }
        if (!program.request) {
            state.SkipWithError("the program did not ask its controller");
            return;
        }
        state.SetIterationTime(*homeMs / 1000.0);
        state.counters["bare_ms"] = *bareMs;
        state.counters["text_ms"] = *textMs;
        state.counters["home_ms"] = *homeMs;
        state.counters["ratio_text"] = *homeMs / *textMs;
        state.counters["ratio_bare"] = *homeMs / *bareMs;
        state.counters["request_ms"] = *program.request;
        state.counters["request_after_frame_ms"] = *program.request - *homeMs;
        requests.push_back(*program.request);
        afterFrames.push_back(*program.request - *homeMs);
        bares.push_back(*bareMs);
        texts.push_back(*textMs);
        homes.push_back(*homeMs);
    }
    // The median rows give the median of each repetition's ratio; the ratio
    // of the medians is the other way to read the same starts.
    if (homes.size() == std::size_t(kRepetitions)) {
        const double home = median(homes);
        std::printf("medians: bare %.1f ms, text %.1f ms, program %.1f ms; program / text %.3f, program / bare "
                    "%.3f\n",
                    median(bares), median(texts), home, home / median(texts), home / median(bares));
        std::printf("first request to the controller: median %.1f ms, latest %.1f ms after the process started; "
                    "median %.1f ms after the first frame\n",
                    median(requests), *std::max_element(requests.begin(), requests.end()), median(afterFrames));
    }
}

// Seven starts of each; the median row is the figure to read.
BENCHMARK(startToFirstFrame)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
