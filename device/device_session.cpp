/*
 * Finds the device, prepares it for an action and reads its configuration, all through the
 * session's one link. connectionKind, set by DetectConnection, decides which waits and link checks
 * the other methods use, so detection comes first.
 */
#include "device_session.h"

#include "clock.h"
#include "commands.h"

namespace kestrova {

ConnectionKind DeviceSession::DetectConnection() {
    connectionKind = ConnectionKind::None;
    if (link.Open(kVendorId, kMouseProductId)) {
        connectionKind = ConnectionKind::Wired;
    } else if (link.Open(kVendorId, kDongleProductId)) {
        dongleSeen = true;
        connectionKind = ConnectionKind::Wireless;
    }
    return connectionKind;
}

unsigned DeviceSession::PrepareDeviceAction(const ActionWaits& waits) {
    switch (connectionKind) {
        case ConnectionKind::Wired:
            CurrentClock().Sleep(waits.wired);
            // The Pairing page may have left the dongle open: go back to the wired mouse.
            if (switchedToDongle && DetectConnection() == ConnectionKind::Wired) {
                // Cleared only once the wired mouse is open again; until then the flag stays set.
                switchedToDongle = false;
            }
            return waits.wired;
        case ConnectionKind::Wireless:
            CurrentClock().Sleep(waits.wireless);
            LinkCheckThenRecover(link);
            return waits.wireless;
        case ConnectionKind::None:
            break;
    }
    CurrentClock().Sleep(waits.noDevice);
    return waits.noDevice;
}

CommandResult DeviceSession::ReadConfiguration() {
    if (connectionKind == ConnectionKind::Wireless) {
        // Here a failed link check ends the reading, with configBlock and workingSettings
        // untouched; before an action its answer is ignored.
        const CommandResult checked = LinkCheckThenRecover(link);
        if (checked != result::kDone) {
            return checked;
        }
    }
    const CommandResult read =
        ReadConfigBlock(link, connectionKind == ConnectionKind::Wired ? wait::kConfigWired : wait::kConfigWireless,
                        configBlock);
    if (read == result::kDone) {
        // deviceSettings is left alone: the caller copies the record over when it wants it, as
        // WriteWanted does.
        DecodeSettings(configBlock, workingSettings);
    }
    return read;
}

// configBlock and both settings records keep their last values.
void DeviceSession::Reset() {
    link.Close();
    connectionKind = ConnectionKind::None;
    dongleSeen = false;
    switchedToDongle = false;
}

}  // namespace kestrova
