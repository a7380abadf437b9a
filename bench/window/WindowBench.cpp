// Start-up to the first shown main window, wall time and peak memory, next to a bare
// Qt window's. Each figure is the median of several fresh processes of this program; the ratio
// is the main window's median wall time over the bare window's, measured in the same run.
//   window_bench            prints the table
//   window_bench --child W  (internal) starts one window W ("main" or "bare") and reports
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "UnitData.h"
#include "UnitMain.h"

namespace {

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

int Child(const char* What, int argc, char** argv)
{
    QApplication app(argc, argv);
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<QWidget> window;
    if (std::strcmp(What, "main") == 0) {
        module = std::make_unique<TDataModule1>();
        DataModule1 = module.get();
        window = std::make_unique<TForm1>();
    } else {
        window = std::make_unique<QWidget>();
        window->resize(752, 521);
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return 1;
    std::printf("shown %ld\n", PeakKiB());
    std::fflush(stdout);
    window.reset();
    DataModule1 = nullptr;
    return 0;
}

struct TFigure {
    double Ms;
    long KiB;
};

bool RunOnce(const QString& Self, const char* What, TFigure& Out)
{
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(Self, {QStringLiteral("--child"), QString::fromLatin1(What)});
    if (!p.waitForStarted(10000))
        return false;
    while (!p.canReadLine())
        if (!p.waitForReadyRead(20000))
            return false;
    Out.Ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const QByteArray line = p.readLine();
    Out.KiB = line.mid(6).trimmed().toLong();
    p.waitForFinished(10000);
    return line.startsWith("shown ");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return Child(argv[2], argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir config; // a first start: no settings
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString self = QCoreApplication::applicationFilePath();
    constexpr int Runs = 7;
    std::printf("%-22s %14s %16s %12s\n", "window", "wall ms (med)", "peak KiB (med)", "wall ratio");
    double bareMs = 0;
    for (const char* what : {"bare", "main"}) {
        std::vector<double> ms;
        std::vector<long> kib;
        for (int i = 0; i < Runs; ++i) {
            TFigure f{};
            if (!RunOnce(self, what, f)) {
                std::fprintf(stderr, "the %s window did not come up\n", what);
                return 1;
            }
            ms.push_back(f.Ms);
            kib.push_back(f.KiB);
        }
        std::sort(ms.begin(), ms.end());
        std::sort(kib.begin(), kib.end());
        const double median = ms[Runs / 2];
        if (std::strcmp(what, "bare") == 0) {
            bareMs = median;
            std::printf("%-22s %14.1f %16ld\n", "bare Qt window", median, kib[Runs / 2]);
        } else {
            // The main window's median over the bare window's, both from this run.
            std::printf("%-22s %14.1f %16ld %12.2f\n", "main window (TForm1)", median, kib[Runs / 2], median / bareMs);
        }
    }
    return 0;
}
