// Start-up: from process start to the first painted frame of the program's
// window with the home screen in it, beside a bare Qt widget window
// (start_bare_window.cpp) and a Qt widget window that shows text
// (start_text_window.cpp), started the same way in the same run. Each
// repetition starts the three once, one after the other, in a fresh home folder;
// the figures are what each process reports of itself ("first frame
// painted N ms after the process started"), so the time a busy machine
// takes to hand the line over is not counted.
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

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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

// Starts `path` with a fresh home, runtime and settings folder and the
// host's debug lines on, reads its standard error until it reports its first
// frame, then stops it. The milliseconds it reports, or none.
std::optional<double> firstFrame(const QString& path)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return std::nullopt;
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
    std::optional<double> ms;
    QByteArray seen;
    static const QRegularExpression painted(QStringLiteral("first frame painted ([0-9.]+) ms"));
    pollfd fd{err[0], POLLIN, 0};
    QElapsedTimer waited;
    waited.start();
    while (!ms && waited.elapsed() < kGiveUpMs && poll(&fd, 1, 200) >= 0) {
        if (!(fd.revents & (POLLIN | POLLHUP)))
            continue;
        char chunk[4096];
        const ssize_t n = read(err[0], chunk, sizeof(chunk));
        if (n <= 0)
            break;
        seen.append(chunk, int(n));
        const QRegularExpressionMatch m = painted.match(QString::fromUtf8(seen));
        if (m.hasMatch())
            ms = m.captured(1).toDouble();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(err[0]);
    if (!ms)
        std::fprintf(stderr, "%s reported no first frame:\n%s\n", exe.constData(), seen.constData());
    return ms;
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
    static std::vector<double> bares, texts, homes;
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
        const std::optional<double> bareMs = firstFrame(bare);
        const std::optional<double> textMs = firstFrame(text);
        const std::optional<double> homeMs = firstFrame(lumavex);
        if (!bareMs || !textMs || !homeMs) {
            state.SkipWithError("a program reported no first frame");
            return;
        }
        state.SetIterationTime(*homeMs / 1000.0);
        state.counters["bare_ms"] = *bareMs;
        state.counters["text_ms"] = *textMs;
        state.counters["home_ms"] = *homeMs;
        state.counters["ratio_text"] = *homeMs / *textMs;
        state.counters["ratio_bare"] = *homeMs / *bareMs;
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
    }
}

// Seven starts of each; the median row is the figure to read.
BENCHMARK(startToFirstFrame)->Iterations(1)->Repetitions(kRepetitions)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
