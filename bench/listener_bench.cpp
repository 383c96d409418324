// What the input-report listener costs: the process's CPU time while connected through
// the simulated dongle with no report arriving, and the delay from a report entering
// the simulated device to the battery text showing it. Real clock, offscreen window.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <ctime>
#include <vector>

#include "app/main_window.h"
#include "device/protocol/settings.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"

using namespace kestrova;

namespace {

// Two measurements share one window and one thread. Process and thread CPU clocks are read before
// and after an idle event loop, and whatever the window's thread did not use is put down to the
// reader threads. Then reports are queued one at a time while the same thread pumps events until
// the text changes. The idle stretch comes first, so no queued report adds to its CPU figures.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the QApplication is built, since Qt loads its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 20;

    sim::SimulatedHid sim;
    sim::ApplyScenario(sim, "dongle");
    int exitCode = 0;
    {
        // The inner scope destroys the window before the simulated device it refers to and before
        // the application object.
        MainWindow window(MainWindowEnvironment(&sim), sim, RealTime());
        window.OnInitDialog();
        window.show();
        QTest::qWait(500);

        // A plain event loop: QTest::qWait would poll every few milliseconds itself.
        const double cpuBefore = ProcessCpuSeconds();
        const double windowCpuBefore = ThreadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop idle;
        QTimer::singleShot(std::chrono::seconds(idleSeconds), &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu = ProcessCpuSeconds() - cpuBefore;
        const double windowCpu = ThreadCpuSeconds() - windowCpuBefore;
        const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
        // For example, 0.02 s used over 20 s is 60.0 ms a minute and 0.100 % of a core.
        const auto report = [&](const char* what, double used) {
            std::printf("%s: %.1f ms of CPU a minute, %.3f %% of one core\n", what, used / seconds * 60000.0,
                        used / seconds * 100.0);
        };
        std::printf("idle while connected through the dongle, %d s (target for the process <= 0.1 %%):\n",
                    idleSeconds);
        report("  the whole process", cpu);
        report("  the window's thread", windowCpu);
        report("  the reader threads", cpu - windowCpu);

        std::vector<double> delays;
        for (int round = 0; round < 30; ++round) {
            // Levels run from 40 to 69, a new one each round, so text left from the round before
            // cannot end the wait early.
            const auto level = static_cast<std::uint8_t>(40 + round);
            const QString expected = QString::number(level) + QLatin1Char('%');
            const auto sent = std::chrono::steady_clock::now();
            sim.QueueInputReport(sim::Device::Dongle, {1, 0xB4, level, 0, 0, 0, 0, 0});
            while (window.Text(MainWindow::kBatteryTextId) != expected &&
                   std::chrono::steady_clock::now() - sent < std::chrono::seconds(2)) {
                // Without a pending event this returns at once, so the loop polls without sleeping
                // and adds little to the delay.
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            delays.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count());
            QTest::qWait(20);
        }
        std::sort(delays.begin(), delays.end());
        std::printf("input report to battery text, 30 reports: median %.2f ms, max %.2f ms (target <= 20 ms)\n",
                    delays[delays.size() / 2], delays.back());
        // A round that gave up after two seconds is recorded as at least 2000 ms and fails the
        // run; the 20 ms target is only printed.
        if (delays.back() >= 2000) {
            exitCode = 1;
        }
    }
    return exitCode;
}
