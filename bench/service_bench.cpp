// The service on a private session bus, in this process, on the simulated dongle and the
// real clock: how long a client waits for the status (and that no exchange with the mouse
// is made for it), how long after the mouse reports its battery a client hears
// PropertiesChanged, and how often the service's threads wake while nothing happens.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "device/bus/bus_client.h"
#include "device/link/clock.h"
#include "device/link/hid_log.h"
#include "device/session/device_context.h"
#include "device/sim/simulated_hid.h"
#include "private_bus.h"
#include "service/mouse_service.h"

using namespace kestrova;
using Steady = std::chrono::steady_clock;

namespace {

// Runs the service on a second thread and uses the main thread as its client, so one process holds
// both ends of the bus. After start-up has settled come three phases: context switches while idle,
// timed status calls with the HID log's size compared around them, and battery reports timed until
// a follower on a third thread hears them. The idle phase comes first because the switch count
// covers the whole process, callers included. At the end the follower is joined before the service
// is stopped.
double Ms(Steady::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. With an even count the
// upper middle one is the median: of 20 samples, the 11th smallest.
void Report(const char* what, std::vector<double> samples) {
    if (samples.empty()) {
        std::printf("%s: nothing measured\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.2f ms, slowest %.2f ms over %zu\n", what, samples[samples.size() / 2], samples.back(),
                samples.size());
}

// Context switches of every thread of this process so far: each is a wake-up or a preemption.
long long Switches() {
    long long total = 0;
    // Each live thread has a directory here. A thread that ends takes its count with it, so two
    // totals compare well only while the same threads live.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Both prefixes are matched at the start of the line, so the voluntary test does not
            // also catch the nonvoluntary line.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::atoll(line.substr(line.find(':') + 1).c_str());
            }
        }
    }
    return total;
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file that cannot be read, or does not exist yet, counts as empty.
    return error ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir folders;
    // Both variables are set before the bus and the service are built, so what reads them then
    // finds the temporary folder.
    qputenv("XDG_RUNTIME_DIR", folders.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", folders.filePath(QStringLiteral("config")).toUtf8());
    testing::PrivateBus bus;
    const std::string logPath = folders.filePath(QStringLiteral("hid.log")).toStdString();
    HidLog log(logPath);
    // Build gets a pointer to the log, and the service later a plain pointer to the devices.
    // Declared in this order, they are destroyed in reverse, each after its user.
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle", &log, true});
    MouseService::Setup setup;
    setup.devices = devices.get();
    setup.clock = &RealTime();
    MouseService service(std::move(setup));
    // Checked before the thread starts, so this return has nothing to join.
    if (!service.Problem().empty()) {
        std::printf("no bus: %s\n", service.Problem().c_str());
        return 1;
    }
    std::thread running([&] { service.Run(); });
    std::unique_ptr<BusClient> client;
    // A status of five lines ends the wait. Up to 500 tries with 10 ms pauses give start-up about
    // five seconds, plus the time of the calls.
    for (int tries = 0; tries < 500 && (!client || client->Ask({ClientRequest::Kind::Status}).lines.size() != 5);
         ++tries) {
        client = BusClient::FindOwner();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!client) {
        std::printf("the service did not answer\n");
        // Stop comes before join, because the thread is inside Run; leaving without the join would
        // terminate the program.
        service.Stop();
        running.join();
        return 1;
    }
    // Settled: the start-up's exchanges are over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Idle: the dongle connected, its reader waiting, no report, no client calling.
    const long long before = Switches();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    // For example, 41 switches in 20 s leave 40 wake-ups, or 120.0 a minute.
    const long long woke = Switches() - before - 1;  // this thread's own sleep
    std::printf("service idle with the dongle's reader: %lld wake-ups in %d s (%.1f a minute)\n", woke, idleSeconds,
                static_cast<double>(woke) * 60.0 / idleSeconds);

    const std::uintmax_t logged = SizeOf(logPath);
    std::vector<double> status;
    for (int round = 0; round < rounds; ++round) {
        const Steady::time_point askedAt = Steady::now();
        client->Ask({ClientRequest::Kind::Status});
        status.push_back(Ms(Steady::now() - askedAt));
    }
    Report("status through the service", status);
    std::printf("device exchanges for those: %s\n", SizeOf(logPath) == logged ? "none (the HID log did not grow)"
                                                                              : "some (the HID log grew)");

    std::atomic<long long> heardAt{0};
    // Starts at -1, which no round's level equals, so nothing counts as heard before the first
    // signal.
    std::atomic<int> heardLevel{-1};
    std::atomic<bool> following{true};
    std::thread listening([&] {
        std::unique_ptr<BusClient> follower = BusClient::FindOwner();
        if (follower) {
            follower->Follow([&](const BusProperties& properties) {
                heardLevel = properties.batteryLevel;
                heardAt = Steady::now().time_since_epoch().count();
                return following.load();
            });
        }
    });
    // Time for the follower to subscribe, as a signal sent earlier would not reach it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<double> latency;
    for (int round = 0; round < rounds; ++round) {
        // A different level each round, 30 to 49 with the default 20, tells this round's signal
        // from the last one's.
        const int level = 30 + round;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Steady::time_point reported = Steady::now();
        devices->Simulated()->ReportBattery(static_cast<std::uint8_t>(level));
        const Steady::time_point giveUp = reported + std::chrono::seconds(2);
        while (heardLevel != level && Steady::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // A round that times out adds no sample, so the printed count can be lower than the rounds
        // asked for.
        if (heardLevel == level) {
            latency.push_back(Ms(Steady::time_point(Steady::duration(heardAt.load())) - reported));
        }
    }
    // Cleared before the last report, so the callback it triggers returns false and the join below
    // can finish.
    following = false;
    devices->Simulated()->ReportBattery(90);  // wakes the follower to end
    listening.join();
    Report("PropertiesChanged after a battery report", latency);
    service.Stop();
    running.join();
    return 0;
}
