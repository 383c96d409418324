// APPLY and Factory Reset: what reaches the mouse, with which waits, and what the
// device copy counts as saved.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>

#include "device/protocol/command_table.h"
#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "device/link/transport.h"
#include "harness.h"
#include "pages/basic_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace apply_test {

using namespace kestrova;
using namespace kestrova::testing;
using Waits = std::vector<unsigned>;

namespace {

// A change no page collects on APPLY: the CPI button becomes "DISABLE".
void DisableCpiButton(Harness& harness) {
    harness.Wanted().buttons[5].actionType = 0xFF;
    harness.Wanted().buttons[5].actionCode = 0x00;
    harness.Window().RefreshApplyButton();
}

QPushButton* Apply(const Harness& harness) {
    return harness.Get<QPushButton>(MainWindow::kApplyId);
}

QPushButton* Reset(const Harness& harness) {
    return harness.Get<QPushButton>(MainWindow::kFactoryResetId);
}

constexpr std::size_t kCpiButtonTypeAt = 55 + 5 * 7;

}  // namespace

class ApplyTest : public QObject {
    Q_OBJECT
private slots:
    void WiredApplyWritesTheChangedBindings();
    void WirelessApplyChecksTheLinkFirst();
    void FailedWriteKeepsTheChangeUnsaved();
    void ChangedBackSendsNothing();
    void QuickClicksWriteOnce();
    void ApplyAfterPairingGoesBackToTheWiredMouse();
    void ApplyWithoutAnyDeviceSendsNothing();
    void FactoryResetRestoresDefaults_data();
    void FactoryResetRestoresDefaults();
    void AnUncertainResetIsReadBack_data();
    void AnUncertainResetIsReadBack();
    void AnUncertainApplyIsReadBack();
    void AMouseThatCannotBeReadBackIsNotUsable();
    void AShortConfigurationAnswerNeverBecomesSettings();
};

void ApplyTest::WiredApplyWritesTheChangedBindings() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    QVERIFY(!Apply(harness)->isEnabled());
    DisableCpiButton(harness);
    QVERIFY(Apply(harness)->isEnabled());
    harness.Click(Apply(harness));
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    QCOMPARE(harness.clock.Waits(), (Waits{500, 500, 100, 500, 100}));
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0xFF);
    QVERIFY(!Apply(harness)->isEnabled());
    QVERIFY(!SettingsDiffer(harness.Wanted(), harness.Saved()));

    // Ctrl+S applies from where the focus is, and the focus stays there.
    QApplication::setActiveWindow(&harness.Window());
    QWidget* levels = harness.Window().BasicPage()->Control(BasicSettingsPage::kLevelsComboId);
    levels->setFocus(Qt::TabFocusReason);
    harness.Wanted().buttons[5].actionType = 0x01;
    harness.Window().RefreshApplyButton();
    QVERIFY(Apply(harness)->isEnabled());
    QTest::keyClick(&harness.Window(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0x01);
    QVERIFY(!Apply(harness)->isEnabled());
    QCOMPARE(QApplication::focusWidget(), levels);
    // A value set into the edit in use without typing (as a screen reader sets it) is
    // committed and written too, and the focus stays in the edit.
    auto* cpi = qobject_cast<QLineEdit*>(harness.Window().BasicPage()->Control(BasicSettingsPage::kXEditIds[0]));
    QVERIFY(cpi != nullptr);
    cpi->setFocus(Qt::TabFocusReason);
    cpi->setText(QStringLiteral("2000"));
    QTest::keyClick(&harness.Window(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"14"}));
    QCOMPARE(QApplication::focusWidget(), cpi);
    QVERIFY(!Apply(harness)->isEnabled());
    // Ctrl+Enter in the edit does the same; Enter alone only commits the number.
    QTest::keyClicks(cpi, QStringLiteral("0"));
    QTest::keyClick(cpi, Qt::Key_Return);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList());
    QVERIFY(Apply(harness)->isEnabled());
    QTest::keyClick(cpi, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"14"}));
    QCOMPARE(QApplication::focusWidget(), cpi);
    QVERIFY(!Apply(harness)->isEnabled());
    levels->setFocus(Qt::TabFocusReason);
    // With nothing to write it does nothing.
    QTest::keyClick(&harness.Window(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList());
}

void ApplyTest::WirelessApplyChecksTheLinkFirst() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.sim.SetMouseAsleep(true);  // the write goes ahead whatever the link says
    harness.Click(Apply(harness));
    // The woken mouse answers the first frame busy past its re-polls: whether the write
    // took is unknown, so the configuration is read back, and it did.
    QCOMPARE(harness.Commands(sim::Device::Dongle), (QStringList{"0f01", "0f0f", "16", "16", "0f01", "12"}));
    const Waits waits = harness.clock.Waits();
    QCOMPARE(Waits(waits.begin(), waits.begin() + 4), (Waits{880, 300, 300, 880}));
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0xFF);
    QCOMPARE(harness.Saved().buttons[5].actionType, 0xFF);
    QVERIFY(!Apply(harness)->isEnabled());
}

void ApplyTest::FailedWriteKeepsTheChangeUnsaved() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.sim.FailTransfers(sim::Device::Mouse, 1, EPIPE, sim::Transfer::Send);
    harness.Click(Apply(harness));
    QVERIFY(Apply(harness)->isEnabled());
    QCOMPARE(harness.Saved().buttons[5].actionType, 0x09);
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0x09);

    // The next APPLY sends it again and succeeds.
    harness.Commands(sim::Device::Mouse);
    harness.Click(Apply(harness));
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    QVERIFY(!Apply(harness)->isEnabled());
}

void ApplyTest::ChangedBackSendsNothing() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.Wanted().buttons[5] = harness.Saved().buttons[5];
    harness.Window().RefreshApplyButton();
    QVERIFY(!Apply(harness)->isEnabled());
    harness.Window().OnApply();
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
    QVERIFY(harness.clock.Waits().empty());
}

void ApplyTest::QuickClicksWriteOnce() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    // A click that arrives while APPLY is still busy does nothing ...
    int nestedClicks = 0;
    harness.clock.SetSleepHook([&](unsigned) {
        if (nestedClicks++ == 0) {
            harness.Window().OnApply();
            harness.Window().OnFactoryReset();
        }
    });
    harness.Click(Apply(harness));
    harness.clock.SetSleepHook({});
    // ... and one right after it finds nothing left to save.
    harness.Window().OnApply();
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
}

void ApplyTest::ApplyAfterPairingGoesBackToTheWiredMouse() {
    Harness harness("both");
    QVERIFY(harness.Start());
    // The Pairing page left the dongle open while the wired mouse is in use.
    bool opened = false;
    harness.Window().Session().Post([&opened](DeviceSession& session) {
        opened = session.link.Open(kVendorId, kDongleProductId);
        session.switchedToDongle = true;
    });
    QVERIFY(opened);
    DisableCpiButton(harness);
    harness.Click(Apply(harness));
    QCOMPARE(harness.clock.Waits().front(), 500u);
    QVERIFY(!harness.State().switchedToDongle);
    QCOMPARE(harness.State().openProduct, kMouseProductId);
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    QVERIFY(harness.Commands(sim::Device::Dongle).isEmpty());
}

void ApplyTest::ApplyWithoutAnyDeviceSendsNothing() {
    Harness harness("none");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.Window().OnApply();
    QCOMPARE(harness.clock.Waits(), Waits{100});
    QVERIFY(Apply(harness)->isEnabled());

    // A device that is present but was never announced is found by APPLY itself.
    harness.sim.SetHandler({});
    harness.sim.Plug(sim::Device::Mouse);
    harness.clock.ClearWaits();
    harness.Window().OnApply();
    // The pages were never loaded: what they show of the timers and the report rate
    // differs from the defaults and goes out with the advanced write.
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"15", "16", "16"}));
    QCOMPARE(harness.clock.Waits(), (Waits{500, 500, 500, 100, 500, 100}));
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0xFF);
}

void ApplyTest::FactoryResetRestoresDefaults_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<Waits>("waits");
    QTest::newRow("wired") << "wired" << QStringList{"13"} << Waits{800, 800};
    QTest::newRow("wireless") << "dongle" << QStringList{"0f01", "13"} << Waits{1080, 300, 1080};
}

void ApplyTest::FactoryResetRestoresDefaults() {
    QFETCH(QString, scenario);
    Harness harness(scenario.toStdString());
    sim::Block custom = sim::FactoryBlock();
    custom[5] = 0x08;     // 1000 Hz
    custom[36] = 0x20;    // level 1 at 800
    harness.sim.SetMouseBlock(custom);
    QVERIFY(harness.Start());
    QCOMPARE(harness.Wanted().pollingRate, 0x08);
    DisableCpiButton(harness);
    harness.Click(Reset(harness));
    const sim::Device device = scenario == "wired" ? sim::Device::Mouse : sim::Device::Dongle;
    QTEST(harness.Commands(device), "commands");
    QTEST(harness.clock.Waits(), "waits");
    QCOMPARE(harness.sim.MouseBlock(), sim::FactoryBlock());
    SettingsRecord defaults = harness.Wanted();
    ResetSettingsToDefaults(defaults);
    QVERIFY(!SettingsDiffer(harness.Wanted(), defaults));
    QVERIFY(!SettingsDiffer(harness.Saved(), defaults));
    QCOMPARE(harness.Wanted().pollingRate, 0x02);
    QVERIFY(!Apply(harness)->isEnabled());
}

void ApplyTest::AnUncertainResetIsReadBack_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("answer lost") << "lost";
    QTest::newRow("busy past its re-polls") << "busy";
}

void ApplyTest::AnUncertainResetIsReadBack() {
    QFETCH(QString, fault);
    Harness harness("wired");
    sim::Block custom = sim::FactoryBlock();
    custom[5] = 0x08;
    harness.sim.SetMouseBlock(custom);
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    if (fault == QLatin1String("lost")) {
        harness.sim.FailTransfers(sim::Device::Mouse, 3, EIO, sim::Transfer::Read);
    } else {
        harness.sim.AnswerBusy(sim::Device::Mouse, 3);
    }
    harness.Click(Reset(harness));
    // The mouse did reset: the window shows what it holds, not the values from before.
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"13", "12"}));
    QCOMPARE(harness.sim.MouseBlock(), sim::FactoryBlock());
    QCOMPARE(harness.Wanted().pollingRate, 0x02);
    QCOMPARE(harness.Saved().pollingRate, 0x02);
    QVERIFY(!Apply(harness)->isEnabled());
    QVERIFY(Reset(harness)->isEnabled());
}

void ApplyTest::AnUncertainApplyIsReadBack() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.sim.FailTransfers(sim::Device::Mouse, 3, EIO, sim::Transfer::Read);
    harness.Click(Apply(harness));
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16", "12"}));
    // The change reached the mouse: it counts as saved.
    QCOMPARE(harness.sim.MouseBlock()[kCpiButtonTypeAt], 0xFF);
    QCOMPARE(harness.Saved().buttons[5].actionType, 0xFF);
    QVERIFY(!Apply(harness)->isEnabled());
}

void ApplyTest::AMouseThatCannotBeReadBackIsNotUsable() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    harness.sim.AnswerBusy(sim::Device::Mouse, 100);
    harness.Click(Reset(harness));
    QVERIFY(!Reset(harness)->isEnabled());
    QVERIFY(!Apply(harness)->isEnabled());
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);
    QVERIFY(harness.Window().Text(MainWindow::kNoticeTextId).contains(QStringLiteral("settings are unknown")));

    // Plugged in again and read, it is usable, and the notice goes.
    harness.sim.AnswerBusy(sim::Device::Mouse, 0);
    harness.sim.Unplug(sim::Device::Mouse);
    harness.sim.Plug(sim::Device::Mouse);
    QVERIFY(Reset(harness)->isEnabled());
    QCOMPARE(harness.Window().Text(MainWindow::kNoticeTextId), QString());
    QVERIFY(!SettingsDiffer(harness.Wanted(), harness.Saved()));
}

void ApplyTest::AShortConfigurationAnswerNeverBecomesSettings() {
    Harness harness("wired");
    sim::Block custom = sim::FactoryBlock();
    custom[5] = 0x08;  // 1000 Hz
    harness.sim.SetMouseBlock(custom);
    QVERIFY(harness.Start());
    DisableCpiButton(harness);
    const SettingsImage working = EncodeSettingsImage(harness.Wanted());
    const SettingsImage device = EncodeSettingsImage(harness.Saved());

    // The mouse comes back and answers its configuration with only part of the report.
    harness.sim.Unplug(sim::Device::Mouse);
    std::vector<std::uint8_t> info(64, 0);
    info[0] = 0xA1;
    info[1] = 0x01;
    info[18] = 0x32;
    info[19] = 0x4C;
    std::vector<std::uint8_t> battery = info;
    battery[16] = 100;
    std::vector<std::uint8_t> config(kLongAnswerLength, 0);
    config[0] = 0xA0;
    config[1] = 0x01;
    config.resize(600);
    for (const auto& answer : {info, battery, config}) {
        harness.sim.QueueRawAnswer(sim::Device::Mouse, answer);
    }
    // One announcement only: a second one would read the mouse again, in full.
    harness.sim.SetHandler({});
    harness.sim.Plug(sim::Device::Mouse);
    harness.Window().OnDeviceChange({HotplugEvent::Kind::Arrival, "0003:5A17:4C32.0009"});
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"0e", "b4", "12"}));
    QCOMPARE(harness.State().openDevice, ConnectionKind::None);
    QVERIFY(!Reset(harness)->isEnabled());
    QVERIFY(EncodeSettingsImage(harness.Wanted()) == working);
    QVERIFY(EncodeSettingsImage(harness.Saved()) == device);

    // What APPLY then writes is the user's change on the mouse's values, no zeros.
    harness.Commands(sim::Device::Mouse);
    harness.Window().OnApply();
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"16", "16"}));
    sim::Block expected = custom;
    expected[kCpiButtonTypeAt] = 0xFF;
    expected[kCpiButtonTypeAt + 1] = 0x00;
    QCOMPARE(harness.sim.MouseBlock(), expected);
}

QTEST_MAIN(ApplyTest)

}  // namespace apply_test
#include "apply_test.moc"
