// How long the window's event loop goes without answering while the device works: the
// longest wait of a probe posted to the window's thread every 5 ms, for each flow,
// wired and through the dongle, on the simulated devices with their real waits. Also
// how long after the start the window is shown. Offscreen window, real clock.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPushButton>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

#include "app/main_window.h"
#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"
#include "dialog/message_box.h"
#include "pages/basic_settings_page.h"
#include "pages/pairing_page.h"

using namespace kestrova;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Runs the event loop for `ms`. Not QTest::qWait: it sleeps 10 ms between its rounds,
// which the probe would count as the window not answering.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Posts a probe to the window's thread every 5 ms from a thread of its own and keeps
// the longest time a probe waited to run.
class StallProbe {
public:
    explicit StallProbe(QObject* target) : target_(target), thread_([this] { Run(); }) {}
    ~StallProbe() {
        stop_ = true;
        thread_.join();
    }
    // Forgets the probes posted until now: what follows is measured from here.
    void Restart() {
        std::lock_guard lock(mutex_);
        since_ = SteadyClock::now();
        longestMs_ = 0.0;
    }
    double TakeLongestMs() {
        Spin(50);  // the probes posted last have run
        std::lock_guard lock(mutex_);
        return std::exchange(longestMs_, 0.0);
    }

private:
    void Run() {
        while (!stop_) {
            const SteadyClock::time_point posted = SteadyClock::now();
            QMetaObject::invokeMethod(
                target_,
                [this, posted] {
                    const double waited = std::chrono::duration<double, std::milli>(SteadyClock::now() - posted).count();
                    std::lock_guard lock(mutex_);
                    if (posted < since_) {
                        return;
                    }
                    longestMs_ = std::max(longestMs_, waited);
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QObject* target_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    double longestMs_ = 0.0;
    SteadyClock::time_point since_{};
    std::thread thread_;
};

// Lets the window's event loop run until the flows it posted have ended.
void WaitUntilIdle(const MainWindow& window) {
    while (window.Busy()) {
        Spin(5);
    }
}

void Report(const char* scenario, const char* flow, double ms) {
    std::printf("  %-7s %-32s %8.0f ms\n", scenario, flow, ms);
}

void Run(const char* scenario) {
    sim::SimulatedHid sim;
    sim::ApplyScenario(sim, scenario);
    QObject anchor;
    StallProbe probe(&anchor);
    {
        const SteadyClock::time_point started = SteadyClock::now();
        MainWindow window(MainWindowEnvironment(&sim), sim, RealTime());
        window.OnInitDialog();
        window.show();
        const double shownMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - started).count();
        // From here the event loop runs: the first paint, then the start-up flow's results.
        probe.Restart();
        WaitUntilIdle(window);
        Report(scenario, "first paint and start-up", probe.TakeLongestMs());
        Report(scenario, "window built and shown after", shownMs);
        const bool wired = std::string(scenario) == "wired";

        window.BasicPage()->Get<QCheckBox>(BasicSettingsPage::kAngleSnappingId)->click();
        window.OnApply();
        WaitUntilIdle(window);
        Report(scenario, "APPLY", probe.TakeLongestMs());

        window.OnFactoryReset();
        WaitUntilIdle(window);
        Report(scenario, "Factory Reset", probe.TakeLongestMs());

        if (!wired) {
            dialog::SetMessageBoxHandler([](QWidget*, const QString&) {});
            window.PairPage()->OnPairDongle();
            sim.HoldThreeButtons();
            Spin(3000);
            Report(scenario, "pairing", probe.TakeLongestMs());
            dialog::SetMessageBoxHandler({});

            sim.PutMouseToSleep();
            Spin(300);
            sim.MoveMouse();
            Spin(4000);
            Report(scenario, "drop-out and return", probe.TakeLongestMs());
        }

        sim.Unplug(wired ? sim::Device::Mouse : sim::Device::Dongle);
        Spin(300);
        sim.Plug(wired ? sim::Device::Mouse : sim::Device::Dongle);
        Spin(wired ? 2000 : 4000);
        Report(scenario, "unplug and plug", probe.TakeLongestMs());
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless told otherwise: on a real X server (xvfb-run with
    // QT_QPA_PLATFORM=xcb) the first paint is measured as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    std::printf("on %s: longest time the window's event loop did not answer (target <= 16 ms), and when the "
                "window was shown (target <= 300 ms):\n",
                qgetenv("QT_QPA_PLATFORM").constData());
    Run("wired");
    Run("dongle");
    return 0;
}
