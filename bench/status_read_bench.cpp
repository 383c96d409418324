// Wall time of a full status read against the simulated device on the real clock,
// divided by the sum of the waits the protocol prescribes for it. A ratio near 1
// means the tool adds almost nothing of its own to those waits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "device/link/clock.h"
#include "device/link/commands.h"
#include "device/sim/simulated_hid.h"
#include "device/link/transport.h"

using namespace kestrova;

namespace {

bool WiredRead(DeviceLink& link) {
    DeviceInfoData info{};
    std::uint8_t level = 0;
    ConfigBlock block{};
    return ReadDeviceInfo(link, wait::kDeviceInfoWired, info) == 1 &&
           ReadBattery(link, wait::kBatteryWired, level) == 1 && ReadConfigBlock(link, wait::kConfigWired, block) == 1;
}

bool LinkCheckPasses(DeviceLink& link) {
    return LinkCheck(link) == 1 || LinkRecover(link) == 1;
}

bool WirelessRead(DeviceLink& link) {
    DeviceInfoData info{};
    std::uint8_t level = 0;
    ConfigBlock block{};
    return LinkCheckPasses(link) && ReadDongleInfo(link, info) == 1 && LinkCheckPasses(link) &&
           ReadDeviceInfo(link, wait::kDeviceInfoWireless, info) == 1 && LinkCheckPasses(link) &&
           ReadBattery(link, wait::kBatteryWireless, level) == 1 && LinkCheckPasses(link) &&
           ReadConfigBlock(link, wait::kConfigWireless, block) == 1;
}

void Measure(HidBackend& backend, const char* name, std::uint16_t productId,
             const std::function<bool(DeviceLink&)>& read, double mandatedMs, int rounds) {
    DeviceLink link;
    link.Use(backend, RealTime());
    if (!link.Open(kVendorId, productId)) {
        std::printf("%s: device not found\n", name);
        return;
    }
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = read(link);
        const double elapsed =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::printf("%s: read failed\n", name);
            return;
        }
        ratios.push_back(elapsed / mandatedMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-9s mandated waits %6.0f ms  ratio median %.4f  min %.4f  max %.4f  (%d rounds)\n", name,
                mandatedMs, ratios[ratios.size() / 2], ratios.front(), ratios.back(), rounds);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    sim::SimulatedHid sim;
    sim.Plug(sim::Device::Mouse);
    sim.Plug(sim::Device::Dongle);
    Measure(sim, "wired", kMouseProductId, WiredRead,
            wait::kDeviceInfoWired + wait::kBatteryWired + wait::kConfigWired, rounds);
    // Four link checks (300 each), the dongle's 150 and the mouse reads through it.
    Measure(sim, "wireless", kDongleProductId, WirelessRead,
            4 * 300 + 150 + wait::kDeviceInfoWireless + wait::kBatteryWireless + wait::kConfigWireless,
            rounds);
    return 0;
}
