// The window as the owner of the mouse on a private session bus: how long a client waits
// for the status (answered from the window's state), and how long after the mouse
// reports its battery a client hears PropertiesChanged. Simulated devices, real clock.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/bus_owner.h"
#include "app/main_window.h"
#include "device/bus/bus_client.h"
#include "device/link/clock.h"
#include "device/sim/simulated_hid.h"
#include "private_bus.h"

using namespace kestrova;
using Steady = std::chrono::steady_clock;

namespace {

// Runs the event loop for `ms`, as the window's thread does. Not QTest::qWait: it sleeps
// 10 ms between its rounds, which would be counted in the figures.
void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void WaitUntilIdle(const MainWindow& window) {
    QElapsedTimer waited;
    waited.start();
    while (window.Busy() && waited.elapsed() < 20000) {
        Spin(5);
    }
}

double Ms(Steady::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

void Report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.2f ms, slowest %.2f ms over %zu\n", what, samples[samples.size() / 2], samples.back(),
                samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::PrivateBus bus;
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    for (const char* scenario : {"wired", "dongle"}) {
        sim::SimulatedHid sim;
        sim::ApplyScenario(sim, scenario);
        MainWindow window(MainWindowEnvironment(&sim), sim, RealTime());
        window.OnInitDialog();
        window.show();
        WaitUntilIdle(window);
        BusOwner owner(window);
        if (!owner.Serving()) {
            std::printf("no bus: %s\n", owner.Problem().c_str());
            return 1;
        }
        // The client waits on a thread of its own, as another program would.
        std::vector<double> status;
        std::atomic<bool> asked{false};
        std::thread asking([&] {
            std::unique_ptr<BusClient> client = BusClient::FindOwner();
            for (int round = 0; client && round < rounds; ++round) {
                const Steady::time_point askedAt = Steady::now();
                client->Ask({ClientRequest::Kind::Status});
                status.push_back(Ms(Steady::now() - askedAt));
            }
            asked = true;
        });
        // The window's thread answers meanwhile.
        while (!asked) {
            Spin(1);
        }
        asking.join();
        std::printf("%s: ", scenario);
        Report("kestrova-ctl's status through the window", status);

        std::atomic<long long> heardAt{0};
        std::atomic<int> heardLevel{-1};
        std::atomic<bool> following{true};
        std::thread listening([&] {
            std::unique_ptr<BusClient> client = BusClient::FindOwner();
            if (client) {
                client->Follow([&](const BusProperties& properties) {
                    heardLevel = properties.batteryLevel;
                    heardAt = Steady::now().time_since_epoch().count();
                    return following.load();
                });
            }
        });
        Spin(200);
        std::vector<double> latency;
        for (int round = 0; round < rounds; ++round) {
            const int level = 30 + round;
            // Reports minutes apart, as a mouse sends them: the reader rests 10 ms after each.
            Spin(50);
            const Steady::time_point reported = Steady::now();
            sim.ReportBattery(static_cast<std::uint8_t>(level));
            QElapsedTimer waited;
            waited.start();
            while (heardLevel != level && waited.elapsed() < 2000) {
                Spin(1);
            }
            if (heardLevel == level) {
                latency.push_back(Ms(Steady::time_point(Steady::duration(heardAt.load())) - reported));
            }
        }
        following = false;
        sim.ReportBattery(90);  // wakes the client to end
        QElapsedTimer ending;
        ending.start();
        while (heardLevel != 90 && ending.elapsed() < 2000) {
            Spin(1);
        }
        listening.join();
        std::printf("%s: ", scenario);
        if (latency.empty()) {
            std::printf("no PropertiesChanged heard\n");
        } else {
            Report("PropertiesChanged after a battery report", latency);
        }
        window.FinishDeviceWork();
    }
    return 0;
}
