/*
 * Works out what the mouse and the dongle answer to a command frame, and changes their state on
 * the way. In a frame byte 1 is the opcode, in an answer the status, and in both the payload
 * begins at byte 16. The dongle settles its own commands first and passes the rest to the mouse's
 * code only while a mouse is paired and awake. Settings live in the 1024-byte block, which writes
 * patch field by field and a read returns whole. Nothing here locks or checks a frame's length, so
 * the caller must.
 */
#include "device/sim/mouse_firmware.h"

#include "device/protocol/command_table.h"

namespace kestrova::sim {

namespace {

// Where each field sits in the block.
constexpr std::size_t kDeepSleepAt = 3;
constexpr std::size_t kPowerSavingAt = 4;
constexpr std::size_t kFilterFlagsAt = 6;
constexpr std::size_t kSensorByte7At = 7;
constexpr std::size_t kLiftOffLedAt = 8;
constexpr std::size_t kLiftOffDistanceAt = 9;
constexpr std::size_t kAngleSnappingAt = 10;
constexpr std::size_t kRippleControlAt = 11;
constexpr std::size_t kMotionSyncAt = 12;
constexpr std::size_t kSensorByte13At = 13;
constexpr std::size_t kLevelCountAt = 14;
// Twenty bytes, up to the levels at 35; no write command reaches them.
constexpr std::size_t kReservedAt = 15;
constexpr std::size_t kLevelsAt = 35;
// Eight slots of seven bytes, 55 to 110; FactoryBlock fills what follows with a pattern.
constexpr std::size_t kButtonsAt = 55;
constexpr std::size_t kButtonSize = 7;
constexpr std::size_t kPayloadAt = 16;

std::vector<std::uint8_t> ShortAnswer(std::uint8_t status) {
    std::vector<std::uint8_t> answer(kShortAnswerLength, 0);
    answer[0] = kCommandReportId;
    answer[1] = status;
    return answer;
}

// Reads 28 payload bytes. Their order is not the block's: the level count comes before sensor byte
// 13 here, while the block keeps them the other way round.
void ApplySensorWrite(Block& block, const std::uint8_t* payload) {
    block[kSensorByte7At] = payload[0];
    block[kLiftOffLedAt] = payload[1];
    block[kLiftOffDistanceAt] = payload[2];
    block[kAngleSnappingAt] = payload[3];
    block[kRippleControlAt] = payload[4];
    // payload[5] stands where the block keeps motion sync; the firmware takes motion
    // sync from the advanced write only.
    block[kLevelCountAt] = payload[6];
    block[kSensorByte13At] = payload[7];
    for (std::size_t i = 0; i < 20; ++i) {
        block[kLevelsAt + i] = payload[8 + i];
    }
}

void ApplyAdvancedWrite(Block& block, const std::uint8_t* payload) {
    block[kMotionSyncAt] = payload[0];
    block[kPollingRateAt] = payload[1];
    block[kFilterFlagsAt] = payload[2];
    block[kPowerSavingAt] = payload[3];
    for (std::size_t button = 0; button < 5; ++button) {
        // This is the last byte of each of the first five slots: 61, 68, 75, 82 and 89.
        // ApplyButtonChunk writes the same bytes, so the later command wins.
        block[kButtonsAt + button * kButtonSize + 6] = payload[4 + button];
    }
    block[kDeepSleepAt] = payload[9];
}

void ApplyButtonChunk(Block& block, std::uint8_t chunk, const std::uint8_t* payload) {
    // Chunk 1 covers slots 0 to 3, bytes 55 to 82, and chunk 2 slots 4 to 7, bytes 83 to 110.
    // Another number would land on the first half, so MouseExecute refuses it beforehand.
    const std::size_t first = kButtonsAt + (chunk == 2 ? 4 * kButtonSize : 0);
    for (std::size_t i = 0; i < 4 * kButtonSize; ++i) {
        block[first + i] = payload[i];
    }
}

}  // namespace

Block FactoryBlock() {
    Block block{};
    for (std::size_t i = 111; i < kBlockLength; ++i) {
        // The remainder is below 0xC0, so the values run from 0x30 to 0xEF and none is 0. Byte 111
        // gives 777 % 192 = 9, hence 0x39.
        block[i] = static_cast<std::uint8_t>(0x30 + (i * 7) % 0xC0);
    }
    block[0] = 0x5A;
    block[1] = 0xC1;
    block[2] = 0xC2;
    block[kDeepSleepAt] = 0x03;
    block[kPowerSavingAt] = 0x01;
    block[kPollingRateAt] = 0x02;
    block[kFilterFlagsAt] = 0x11;
    block[kSensorByte7At] = 0x00;
    block[kLiftOffLedAt] = 0x01;
    block[kLiftOffDistanceAt] = 0x01;
    block[kSensorByte13At] = 0x02;
    block[kLevelCountAt] = 0x04;
    for (std::size_t i = 0; i < 20; ++i) {
        block[kReservedAt + i] = static_cast<std::uint8_t>(0xE0 + i);
    }
    // CPI levels 400, 800, 1600, 3200, linked.
    const std::uint8_t levels[20] = {0x00, 0x90, 0x01, 0x90, 0x01, 0x00, 0x20, 0x03, 0x20, 0x03,
                                     0x00, 0x40, 0x06, 0x40, 0x06, 0x00, 0x80, 0x0C, 0x80, 0x0C};
    // Each level takes five bytes: a 0, then the CPI twice, low byte first. 0x90, 0x01 reads as
    // 0x0190, which is 400.
    for (std::size_t i = 0; i < 20; ++i) {
        block[kLevelsAt + i] = levels[i];
    }
    const std::uint8_t buttons[56] = {
        0x00, 0x01, 0, 0, 0, 0, 8,  0x00, 0x02, 0, 0, 0, 0, 8,  0x00, 0x04, 0, 0, 0, 0, 8,
        0x00, 0x08, 0, 0, 0, 0, 8,  0x00, 0x10, 0, 0, 0, 0, 8,  0x09, 0xF1, 0, 0, 0, 0, 8,
        0x01, 0x01, 0, 0, 0, 0, 8,  0x01, 0xFF, 0, 0, 0, 0, 8};
    for (std::size_t i = 0; i < 56; ++i) {
        block[kButtonsAt + i] = buttons[i];
    }
    return block;
}

std::vector<std::uint8_t> MouseExecute(MouseState& mouse, const std::uint8_t* frame) {
    const std::uint8_t* payload = frame + kPayloadAt;
    switch (frame[1]) {
        case opcode::kReadConfigBlock: {
            std::vector<std::uint8_t> answer(kLongAnswerLength, 0);
            answer[0] = kConfigReportId;
            answer[1] = status::kDone;
            for (std::size_t i = 0; i < kBlockLength; ++i) {
                answer[kPayloadAt + i] = mouse.block[i];
            }
            return answer;
        }
        case opcode::kWriteSensorSettings:
            ApplySensorWrite(mouse.block, payload);
            return ShortAnswer(status::kDone);
        case opcode::kWriteAdvancedSettings:
            ApplyAdvancedWrite(mouse.block, payload);
            return ShortAnswer(status::kDone);
        case opcode::kWriteButtonBindings:
            // Checked before anything is written, so a refused chunk leaves the block as it was.
            if (frame[6] != 1 && frame[6] != 2) {
                return ShortAnswer(status::kUnknownCommand);
            }
            ApplyButtonChunk(mouse.block, frame[6], payload);
            return ShortAnswer(status::kDone);
        case opcode::kReadDeviceInfo: {
            std::vector<std::uint8_t> answer = ShortAnswer(status::kDone);
            // Low byte first: 0x4C32 is sent as 0x32, 0x4C.
            answer[kPayloadAt + 2] = static_cast<std::uint8_t>(mouse.productId & 0xFF);
            answer[kPayloadAt + 3] = static_cast<std::uint8_t>(mouse.productId >> 8);
            answer[kPayloadAt + 7] = static_cast<std::uint8_t>(mouse.firmwareVersion & 0xFF);
            answer[kPayloadAt + 8] = static_cast<std::uint8_t>(mouse.firmwareVersion >> 8);
            // Bytes past the 14 the tool copies, so that a copy too long shows.
            for (std::size_t i = 14; i < 48; ++i) {
                answer[kPayloadAt + i] = 0xEE;
            }
            return answer;
        }
        case opcode::kReadBattery: {
            std::vector<std::uint8_t> answer = ShortAnswer(status::kDone);
            answer[kPayloadAt] = mouse.batteryLevel;
            return answer;
        }
        case opcode::kFactoryReset:
            // Only the block goes back; battery level, product id and firmware version stay.
            mouse.block = FactoryBlock();
            return ShortAnswer(status::kDone);
        default:
            return ShortAnswer(status::kUnknownCommand);
    }
}

// Has to name the same opcodes as the switch in DongleExecute: SendFeature uses it to tell whether
// a command may take up the busy reads left by a wake-up.
bool IsDongleOwnCommand(const std::uint8_t* frame) {
    return frame[1] == opcode::kReadDongleInfo || frame[1] == opcode::kLink || frame[1] == opcode::kStartPairing;
}

std::vector<std::uint8_t> DongleExecute(DongleState& dongle, MouseState& mouse, const std::uint8_t* frame) {
    switch (frame[1]) {
        case opcode::kReadDongleInfo: {
            std::vector<std::uint8_t> answer = ShortAnswer(status::kDone);
            answer[kPayloadAt + 1] = static_cast<std::uint8_t>(dongle.firmwareVersion & 0xFF);
            answer[kPayloadAt + 2] = static_cast<std::uint8_t>(dongle.firmwareVersion >> 8);
            return answer;
        }
        case opcode::kLink:
            // Without a paired mouse the check says so; the recovery itself, which
            // restarts the dongle's radio, is carried out all the same.
            if (!dongle.paired) {
                return ShortAnswer(frame[2] == kLinkRecoverSubCode ? status::kDone : status::kNotPaired);
            }
            if (frame[2] == kLinkRecoverSubCode && !dongle.mouseAwake) {
                // The busy reads wait here until the next command meant for the mouse; SendFeature
                // then moves them to the device's poll count. A mouse already awake gets none.
                dongle.mouseAwake = true;
                dongle.wakeUpBusyReads = kWakeUpBusyReads;
            }
            return ShortAnswer(dongle.mouseAwake ? status::kDone : status::kMouseAsleep);
        case opcode::kStartPairing:
            dongle.pairingMode = true;
            return ShortAnswer(status::kDone);
        default:
            break;
    }
    // Pairing is tested before sleep, so an unpaired dongle answers kNotPaired whether or not the
    // mouse is awake.
    if (!dongle.paired) {
        return ShortAnswer(status::kNotPaired);
    }
    if (!dongle.mouseAwake) {
        return ShortAnswer(status::kMouseAsleep);
    }
    std::vector<std::uint8_t> answer = MouseExecute(mouse, frame);
    // The dongle's own idea of the product id replaces the mouse's, which lets a foreign mouse be
    // played without changing MouseState.
    if (frame[1] == opcode::kReadDeviceInfo && answer[1] == status::kDone) {
        answer[kPayloadAt + 2] = static_cast<std::uint8_t>(dongle.reportedProductId & 0xFF);
        answer[kPayloadAt + 3] = static_cast<std::uint8_t>(dongle.reportedProductId >> 8);
    }
    return answer;
}

}  // namespace kestrova::sim
