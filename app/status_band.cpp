/*
 * Writes the device's state and the tool's notices into labels that are looked up by id among the
 * window's controls. Device values go through SetText, which widens a label when its text needs
 * more room. Notices are kept by kind in a map and joined into one label, so setting or clearing
 * one kind leaves the others shown. A label that cannot be found is passed over rather than
 * treated as an error.
 */
#include "status_band.h"

#include <QLabel>
#include <QScrollArea>
#include <QStringList>

#include "dialog/accessible_faces.h"
#include "dialog/fit_layout.h"
#include "dialog/translate.h"

#include "device/protocol/format_version.h"
#include "device/protocol/setting_rules.h"

namespace kestrova {

StatusBand::StatusBand(const dialog::DialogControls& controls) : controls_(controls) {
    if (auto* notice = controls_.Get<QLabel>(kNoticeTextId)) {
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        dialog::MakeAnnouncing(notice);
    }
}

QString StatusBand::Text(int id) const {
    const auto* label = controls_.Get<QLabel>(id);
    return label != nullptr ? label->text() : QString();
}

// The text is set first because the width needed is measured from the label as it then stands; a
// label already wide enough keeps its size.
void StatusBand::SetText(int id, const QString& text) {
    if (auto* label = controls_.Get<QLabel>(id)) {
        label->setText(text);
        // A value wider than its place in a wide font ("Charging") takes the room it needs.
        if (const int needed = dialog::TextWidthNeeded(label); needed > label->width()) {
            dialog::GrowControl(label->parentWidget(), label, needed);
        }
    }
}

// A field the state leaves unset blanks its label, so a value from an earlier device does not
// linger. The software version is not part of the state and stays untouched.
void StatusBand::Show(const DeviceState& state) {
    switch (state.mouseConnection) {
        case ConnectionKind::Wired: ShowWired(); break;
        case ConnectionKind::Wireless: ShowWireless(); break;
        case ConnectionKind::None: ShowNoConnection(); break;
    }
    if (state.batteryLevel) {
        ShowBattery(*state.batteryLevel, state.charging);
    } else {
        SetText(kBatteryTextId, QString());
    }
    if (state.mouseFirmware) {
        ShowMouseFirmware(*state.mouseFirmware);
    } else {
        SetText(kMouseFirmwareTextId, QString());
    }
    if (state.dongleFirmware) {
        ShowDongleFirmware(*state.dongleFirmware);
    } else {
        ClearDongleFirmware();
    }
}

void StatusBand::ShowWired() {
    SetText(kConnectionTextId, dialog::Tr("Wired"));
}

void StatusBand::ShowWireless() {
    SetText(kConnectionTextId, dialog::Tr("Wireless"));
}

void StatusBand::ShowNoConnection() {
    SetText(kConnectionTextId, dialog::Tr("N/A"));
}

// Two decimals are shown: 1.5 reads "1.50".
void StatusBand::ShowSoftwareVersion(double version) {
    SetText(kSoftwareVersionTextId, QString::asprintf("%.2f", version));
}

void StatusBand::ShowMouseFirmware(std::uint16_t version) {
    SetText(kMouseFirmwareTextId, QString::fromStdString(FormatVersion(version)));
}

void StatusBand::ShowDongleFirmware(std::uint16_t version) {
    SetText(kDongleFirmwareTextId, QString::fromStdString(FormatVersion(version)));
}

void StatusBand::ShowBattery(std::uint8_t level, bool wired) {
    SetText(kBatteryTextId, dialog::Tr(rules::BatteryText(level, wired).c_str()));
}

void StatusBand::ClearDongleFirmware() {
    SetText(kDongleFirmwareTextId, QString());
}

void StatusBand::FitNotices(int bottom) {
    auto* notice = controls_.Get<QLabel>(kNoticeTextId);
    if (notice == nullptr || qobject_cast<QScrollArea*>(notice->parentWidget()) != nullptr) {
        return;
    }
    // Taken before the label moves into the scroll area, while its position still counts from the
    // old parent. With the label at y 40 and `bottom` at 100, the area is 60 high.
    const QRect place(notice->pos(), QSize(notice->width(), bottom - notice->y()));
    auto* area = new QScrollArea(notice->parentWidget());
    area->setFrameShape(QFrame::NoFrame);
    // Lines wrap at the notice's width; a word wider than that (a long path) scrolls
    // sideways rather than being cut: the label is never narrower than its widest word.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setFocusPolicy(Qt::NoFocus);
    area->viewport()->setAutoFillBackground(false);
    area->setGeometry(place);
    area->setWidget(notice);
    // QScrollArea::setWidget() turns the widget's background filling on, so it is turned off after
    // that call, not before.
    notice->setAutoFillBackground(false);
    notice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    area->show();
}

// The map is ordered by the enum, so lines appear in that order whatever order they were set in:
// Activity stands above Battery even if it came later. When the joined text is unchanged, nothing
// is set or announced again.
void StatusBand::SetNotice(Notice which, const QString& text) {
    if (text.isEmpty()) {
        notices_.remove(which);
    } else {
        notices_.insert(which, text);
    }
    const QString shown = QStringList(notices_.values()).join(QLatin1Char('\n'));
    auto* notice = controls_.Get<QLabel>(kNoticeTextId);
    if (notice == nullptr || notice->text() == shown) {
        return;
    }
    notice->setText(shown);
    notice->setToolTip(shown);
    // A new message is said by a screen reader, alone; one taken away is not.
    if (!text.isEmpty()) {
        dialog::Announce(notice, text);
    }
}

}  // namespace kestrova
