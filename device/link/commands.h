// The eleven device commands: one 0xA1 request, a fixed wait, one answer read.
// Each returns a CommandResult (1 done; other values as the command table says) and
// writes its output only when the device answered with status 1.
#pragma once

#include <array>
#include <cstdint>

#include "device/protocol/command_table.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"

namespace kestrova {

using DeviceInfoData = std::array<std::uint8_t, kDeviceInfoDataLength>;

// On status 1 stores the block in `block`.
CommandResult ReadConfigBlock(DeviceLink& link, unsigned waitMs, ConfigBlock& block);
CommandResult WriteSensorSettings(DeviceLink& link, const SensorPayload& payload, unsigned waitMs);
CommandResult WriteAdvancedSettings(DeviceLink& link, const AdvancedPayload& payload, unsigned waitMs);
// Two frames, each sent once without retries. 1 only when the mouse accepted both;
// otherwise the first frame's refusal, 0 for an unreadable answer, 2 for a failed send.
// `framesSent`, when given, tells how many frames went out, whatever the result.
CommandResult WriteButtonBindings(DeviceLink& link, const ButtonPayload& payload, unsigned waitMs, int* framesSent = nullptr);
CommandResult ReadDeviceInfo(DeviceLink& link, unsigned waitMs, DeviceInfoData& info);
CommandResult ReadDongleInfo(DeviceLink& link, DeviceInfoData& info);
CommandResult ReadBattery(DeviceLink& link, unsigned waitMs, std::uint8_t& level);
CommandResult LinkCheck(DeviceLink& link);
CommandResult LinkRecover(DeviceLink& link);
CommandResult FactoryReset(DeviceLink& link, unsigned waitMs);
CommandResult StartPairing(DeviceLink& link);

// Fields of the answers.
inline std::uint16_t DeviceInfoProductId(const DeviceInfoData& info) {
    return static_cast<std::uint16_t>(info[2] | (info[3] << 8));
}
inline std::uint16_t DeviceInfoFirmwareVersion(const DeviceInfoData& info) {
    return static_cast<std::uint16_t>(info[7] | (info[8] << 8));
}
inline std::uint16_t DongleInfoFirmwareVersion(const DeviceInfoData& info) {
    return static_cast<std::uint16_t>(info[1] | (info[2] << 8));
}

}  // namespace kestrova
