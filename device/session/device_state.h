// What the device session knows at one moment, as a value: what is plugged and in use,
// what the mouse answered (battery, firmware), what it holds, and what the tool has to
// tell about it. The session makes one after every command it runs on its worker; the
// window, the tray, the notices and the bus render it and never reach into the session.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/link/transport.h"
#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"

namespace kestrova {

struct DeviceState {
    // The device the session has open: the wired mouse, the dongle, or none.
    ConnectionKind openDevice = ConnectionKind::None;
    // The product ID of the device open, 0 when none.
    std::uint16_t openProduct = 0;
    // The Pairing page opened the dongle while the wired mouse was in use.
    bool switchedToDongle = false;
    // How the mouse in use is connected, as the band names it; None while no mouse
    // answers (the dongle may still be open with its mouse asleep).
    ConnectionKind mouseConnection = ConnectionKind::None;
    // The dongle has been found and not removed since (pairing is possible).
    bool dongleSeen = false;
    // What is known of the mouse behind the dongle (LinkState).
    std::uint8_t linkState = 0;
    // The battery level the mouse reported last, and whether it charges on its cable.
    std::optional<std::uint8_t> batteryLevel;
    bool charging = false;
    // Counts the battery reports and reads, so that one of the same level is told too.
    unsigned batteryReports = 0;
    std::optional<std::uint16_t> mouseFirmware;
    std::optional<std::uint16_t> dongleFirmware;
    // Pairing is offered (the "Pair Dongle" button): until a device has been looked at,
    // as the window starts; then while the dongle has been seen.
    bool pairingOffered = true;
    // The device controls may be used: a usable mouse is in use.
    bool controlsUsable = false;
    // What the mouse holds is unknown: a write was not confirmed and could not be read back.
    bool settingsUnknown = false;
    // A plugged mouse or dongle this user may not open (its product ID), or 0.
    std::uint16_t accessDeniedProduct = 0;
    // The mouse's settings as the tool knows them, and the session's copy of what was
    // last read or written for the user (both records equal after a read).
    SettingsRecord deviceSettings{};
    SettingsRecord workingSettings{};
    // Whether the readers run: the listener on the device in use, the watcher of the
    // dongle's mouse input.
    bool listenerActive = false;
    bool watcherRunning = false;

    // The mouse answers: it is in use, through the cable or the dongle.
    bool MouseAnswers() const { return mouseConnection != ConnectionKind::None; }
    // How the mouse is reached, answering or not: the cable, the dongle (also while the
    // mouse behind it sleeps), or nothing.
    ConnectionKind Connection() const {
        if (openDevice == ConnectionKind::None && openProduct == kDongleProductId) {
            return ConnectionKind::Wireless;
        }
        return openDevice;
    }
};

}  // namespace kestrova
