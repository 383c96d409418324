/*
 * Finds which blocks of settings differ between two records and writes just those to the mouse.
 * Sensor and advanced settings are compared as encoded payloads, so a field that neither payload
 * carries causes no write of them; buttons are compared action by action. DifferingWrites and
 * WriteDifferences apply the same tests in the same order, so the names shown beforehand match the
 * writes that follow.
 */
#include "device/session/device_actions.h"

#include "device/protocol/button_actions.h"
#include "device/link/clock.h"
#include "device/link/commands.h"

namespace kestrova {

CommandResult LinkCheckThenRecover(DeviceLink& link) {
    const CommandResult checked = LinkCheck(link);
    return checked == result::kDone ? checked : LinkRecover(link);
}

// Both results leave open whether the mouse acted on the request, so WriteDifferences counts such
// a write as uncertain and not merely refused.
bool AnswerLost(CommandResult result) {
    return result == result::kReadFailed || result == status::kBusy;
}

namespace {

bool ButtonActionsDiffer(const SettingsRecord& first, const SettingsRecord& second) {
    for (std::size_t i = 0; i < kButtonCount; ++i) {
        if (!SameAction(first.buttons[i], second.buttons[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool WritesDiffer(const SettingsRecord& wanted, const SettingsRecord& saved) {
    return !DifferingWrites(wanted, saved).empty();
}

std::string DifferingWrites(const SettingsRecord& wanted, const SettingsRecord& saved) {
    std::string writes;
    const auto add = [&](bool differs, const char* write) {
        if (differs) {
            writes += (writes.empty() ? "" : ", ") + std::string(write);
        }
    };
    add(EncodeSensorPayload(wanted) != EncodeSensorPayload(saved), "sensor");
    add(EncodeAdvancedPayload(wanted) != EncodeAdvancedPayload(saved), "advanced");
    add(ButtonActionsDiffer(wanted, saved), "button");
    return writes;
}

WriteOutcome WriteDifferences(DeviceLink& link, const SettingsRecord& wanted, SettingsRecord& saved, unsigned writeWait) {
    WriteOutcome outcome;
    // Adds one write to the outcome. `reached` says whether a failed write may still have changed
    // the mouse. A failure does not end the round: the blocks after it are still tried.
    const auto settle = [&](const char* write, CommandResult written, bool reached) {
        outcome.sent = true;
        if (written == result::kDone) {
            return;
        }
        outcome.refused = true;
        outcome.uncertain = outcome.uncertain || reached;
        outcome.notTaken += (outcome.notTaken.empty() ? "" : ", ") + std::string(write);
    };
    if (const SensorPayload payload = EncodeSensorPayload(wanted); payload != EncodeSensorPayload(saved)) {
        const CommandResult written = WriteSensorSettings(link, payload, writeWait);
        // `saved` takes over a block only once the mouse has accepted it. A refused block
        // therefore still differs, and the next round sends it again.
        if (written == result::kDone) {
            CopyWrittenFields(BlockWrite::Sensor, wanted, saved);
        }
        settle("sensor", written, AnswerLost(written));
    }
    if (const AdvancedPayload payload = EncodeAdvancedPayload(wanted); payload != EncodeAdvancedPayload(saved)) {
        const CommandResult written = WriteAdvancedSettings(link, payload, writeWait);
        if (written == result::kDone) {
            CopyWrittenFields(BlockWrite::Advanced, wanted, saved);
        }
        settle("advanced", written, AnswerLost(written));
    }
    if (ButtonActionsDiffer(wanted, saved)) {
        // The bindings can take several frames. If one has gone out and the write then fails, the
        // outcome is uncertain; with framesSent still 0 it is refused, but the mouse is known to
        // be unchanged.
        int framesSent = 0;
        const CommandResult written = WriteButtonBindings(link, EncodeButtonPayload(wanted), writeWait, &framesSent);
        if (written == result::kDone) {
            CopyWrittenFields(BlockWrite::Buttons, wanted, saved);
        }
        // A frame that went out may have changed the mouse, whatever came back.
        settle("button", written, framesSent > 0);
    }
    return outcome;
}

}  // namespace kestrova
