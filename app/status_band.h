// The status band at the top of the main window: the connection, the battery, the
// software and firmware versions, and the notices the tool has to tell beside them.
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>

#include "device/session/device_state.h"
#include "dialog/dialog_builder.h"

namespace kestrova {

class StatusBand {
public:
    static constexpr int kConnectionTextId = 1032;
    static constexpr int kBatteryTextId = 1031;
    static constexpr int kSoftwareVersionTextId = 1029;
    static constexpr int kMouseFirmwareTextId = 1028;
    static constexpr int kDongleFirmwareTextId = 1027;
    static constexpr int kNoticeTextId = 1070;

    // Notices, each kind shown until it is cleared with an empty text.
    // Activity says what the device is being asked while the window waits for it.
    // Battery is a low-battery warning that neither the desktop nor a tray could show.
    // Pairing says what became of the last pairing: waiting, paired, or no mouse.
    // Change says what a loaded configuration or an undo does.
    enum class Notice { Activity, DeviceAccess, DeviceState, DeviceLock, HidLog, Battery, Pairing, Change, Switching };

    // The band's labels are controls of the window, found by id.
    explicit StatusBand(const dialog::DialogControls& controls);

    QString Text(int id) const;
    // The connection, battery and firmware versions the state holds.
    void Show(const DeviceState& state);
    void ShowWired();
    void ShowWireless();
    // No device in use: "N/A".
    void ShowNoConnection();
    void ShowSoftwareVersion(double version);
    void ShowMouseFirmware(std::uint16_t version);
    void ShowDongleFirmware(std::uint16_t version);
    void ShowBattery(std::uint8_t level, bool wired);
    void ClearDongleFirmware();
    QString NoticeOf(Notice which) const { return notices_.value(which); }
    // The notices reach down to `bottom` in their parent, and scroll when they need more
    // room than that (the whole commands of some advice), their text selectable by the
    // keyboard too, to be copied.
    void FitNotices(int bottom);
    void SetNotice(Notice which, const QString& text);

private:
    void SetText(int id, const QString& text);

    const dialog::DialogControls& controls_;
    QMap<Notice, QString> notices_;
};

}  // namespace kestrova
