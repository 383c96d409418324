// Everything the tool knows of the device it talks to, and the flows it runs on it: the
// open link, which device that is, the link state of the wireless mouse, the
// configuration as the mouse holds it and as the user wants it, and the readers of the
// device's input reports. The window and kestrova-ctl each own one; nothing of it is
// process-wide.
//
// The window's session is confined to its worker (confined_session.h): each flow talks to
// the device, records in `TakeChanges()` what the window is to show, and the whole of
// what is known comes out as a value (`State()`).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/protocol/connection_state.h"
#include "device/session/client_commands.h"
#include "device/session/device_actions.h"
#include "device/session/device_state.h"
#include "device/link/hotplug.h"
#include "device/link/input_reader.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "device/session/view_change.h"

namespace kestrova {

// What is known of the mouse behind the dongle.
enum LinkState : std::uint8_t {
    kLinkUnknown = 0,
    kLinkForeignMouse = 0xF0,
    kLinkUsable = 0xF1,
};

class DeviceSession {
public:
    // A report of a reader, handed on from the reader's thread. `generation` tells a
    // listener's reports from those of the one it replaced; the watcher's are
    // `fromWatcher`.
    struct ReaderReport {
        unsigned generation = 0;
        bool fromWatcher = false;
        std::vector<std::uint8_t> bytes;
    };
    using ReportSink = std::function<void(ReaderReport report)>;

    DeviceSession() = default;
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;
    ~DeviceSession();

    // What the session talks through and waits by (the link's, and its readers'), for
    // its life; until given, nothing opens.
    void Use(HidBackend& backend, Clock& clock) { link.Use(backend, clock); }

    DeviceLink link;
    ConnectionKind connectionKind = ConnectionKind::None;
    // The dongle has been found and not removed since.
    bool dongleSeen = false;
    // The Pairing page opened the dongle while the wired mouse was in use.
    bool switchedToDongle = false;
    std::uint8_t linkState = kLinkUnknown;
    // The block as last read, and the two records: what the mouse holds (as far as the
    // tool knows) and what the user wants.
    ConfigBlock configBlock{};
    SettingsRecord deviceSettings{};
    SettingsRecord workingSettings{};

    // The procedures kestrova-ctl runs one by one.

    // Opens the wired mouse, else the dongle, and sets connectionKind (and dongleSeen).
    ConnectionKind DetectConnection();
    // The wait before a write or reset by the connection in use, and through the dongle
    // the link commands (the action goes ahead whatever they answer); after a pairing
    // made from the cable, the wired mouse is opened again. Returns the wait the
    // commands get.
    unsigned PrepareDeviceAction(const ActionWaits& waits);
    // Reads the configuration into configBlock and workingSettings, behind a link check
    // through the dongle, with the wait for the connection in use.
    CommandResult ReadConfiguration();

    // The window's flows. Each ends with the readers following the device in use.

    // Finds the device and reads its status and configuration.
    void StartUp();
    // A device interface came or went (its hidraw name).
    void OnDeviceChange(const HotplugEvent& event);
    // A report handed on by a reader.
    void OnReaderReport(const ReaderReport& report);
    // A whole report of the listener.
    void OnListenerReport(const std::vector<std::uint8_t>& bytes);
    // Bytes 1..7 of a listener's input report.
    void OnInputReport(const std::array<std::uint8_t, 7>& report);
    // Mouse movement seen from a named input device while none is in use.
    void OnRawMouseInput(const std::string& deviceName);
    // Writes what differs between the records, each group through the write that
    // carries it, and reads back what may not have been taken.
    void Apply();
    // What the reset command answered; nothing when no device was found.
    std::optional<CommandResult> ResetToFactory();
    // Opens the dongle and puts it into pairing mode; false when it did not go into it.
    bool Pair();
    // A write asked for by another program (over the bus): what differs between `wanted`
    // and what the mouse holds is written as APPLY writes it; the user's record takes
    // what changed wherever the user had not changed it, so edits not yet applied stay
    // pending, and the pages show it.
    WriteReport WriteForClient(const SettingsRecord& wanted);

    // What the window is to show after the flow that just ran.
    ViewChanges TakeChanges();
    // All the session knows now, as a value.
    DeviceState State() const;

    // Where the readers hand their reports; called on the readers' threads.
    void SetReportSink(ReportSink sink) { reportSink_ = std::move(sink); }
    bool ListenerActive() const { return listenedProduct_ != 0 && listener_.Running(); }
    bool WatcherRunning() const { return watcher_.Running(); }
    // Stops both readers; the window does so before it goes.
    void StopReaders();

private:
    void Show(ViewChange::Kind kind, std::uint32_t value = 0, bool flag = false);
    void EnableDeviceControls(bool enable);
    // Pairing is offered while the dongle has been seen.
    void UpdatePairButton() { shown_.pairingOffered = dongleSeen; }
    // What the band shows: the mouse's connection, battery and firmware.
    void ShowConnection(ConnectionKind kind) { shown_.mouseConnection = kind; }
    void ShowBattery(std::uint8_t level, bool charging);
    // The mouse is gone: no connection, and neither its firmware nor its battery.
    void ShowMouseGone();
    // And the dongle's version too.
    void ShowNothing();

    CommandResult RefreshDeviceStatus(ConnectionKind kind);
    CommandResult RefreshWired();
    CommandResult RefreshWireless();
    CommandResult FailRefresh(CommandResult failed);
    // The link check and the dongle's own version.
    CommandResult ReadDongleThroughLink();
    // Battery, mouse firmware and the configuration, each behind a link check.
    CommandResult ReadWirelessBatteryAndConfiguration(const std::array<std::uint8_t, kDeviceInfoDataLength>& mouseInfo);
    void ShowDongleVersionIfLinked();
    // After a successful configuration read: both records equal, pages loaded, APPLY off.
    void ShowReadConfiguration();
    void WirelessLinkCheck();
    // After a write or reset whose outcome is unknown: shows what the mouse holds, or,
    // when it cannot be read, nothing as its settings.
    void ReadBackAfterUncertainChange();
    // A device found again by APPLY or Factory Reset, named in the band.
    void ShowFoundConnection();
    void UpdateAccessNotice();

    // After a hotplug event's own handling: follows what is plugged in now.
    void FollowPluggedDevices(bool mouseTried);
    void OnMouseArrival();
    void OnDongleArrival();
    void OnMouseRemoval();
    void OnDongleRemoval();

    // The input-report listener follows the device in use: the wired mouse, else the
    // dongle while it is open, else nothing. The watcher of the dongle's mouse input
    // runs only while it is armed. Every change of the connection ends in both.
    std::uint16_t ListenedProduct() const;
    void StartListener();
    void UpdateWatcher();
    void FollowDeviceInUse();
    void Hand(ReaderReport report) const;

    // Through the dongle the mouse holds the report rate it reports: both records take it
    // together, so APPLY stays as it is. (Over the cable the rate reported is the cable's;
    // the records keep the rate the mouse holds for wireless.)
    void TakeReportedRate(std::uint8_t reported);

    ViewChanges changes_;
    // What the session has found out for the window, the tray and the bus to show.
    DeviceState shown_;
    bool rawInputProbed_ = false;
    ReportSink reportSink_;
    // The product the listener reads, 0 when none; reports of an earlier reader carry
    // an older generation and are dropped.
    std::uint16_t listenedProduct_ = 0;
    unsigned listenerGeneration_ = 0;
    InputReader listener_;
    InputReader watcher_;
};

}  // namespace kestrova
