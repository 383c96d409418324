// A seeded run of random actions: clicks, choices, typing and slider keys on the page
// shown, tab changes, APPLY, Factory Reset and pairing, plugging and unplugging, input
// reports, the mouse sleeping, and faults. After every step the window must tell the
// truth about the simulated mouse, and its band name no device that is not plugged in. The seed is printed; KESTROVA_SOAK_SEED replays a
// run, KESTROVA_SOAK_STEPS sets its length.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QTest>
#include <cerrno>

#include "dialog/message_box.h"
#include "harness.h"
#include "pages/pairing_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace soak_test {

using namespace kestrova;
using namespace kestrova::testing;
using Fault = sim::SimulatedHid::Fault;

namespace {

// Gathers the widgets of one type that a user could operate right now: those on the selected tab's
// page that are both enabled and visible. The list is built afresh on each call because an earlier
// step may have changed the tab or disabled controls. It is empty when the page has none.
template <typename T>
QList<T*> EnabledOnPage(const Harness& harness) {
    QList<T*> found;
    SettingsPage* page = harness.Window().Page(harness.Window().SelectedTab());
    for (T* widget : page->findChildren<T*>()) {
        if (widget->isEnabled() && widget->isVisible()) {
            found << widget;
        }
    }
    return found;
}

// Gives null for an empty list and then draws nothing from the generator, so callers must test the
// result before using it.
template <typename T>
T* Any(QRandomGenerator& random, const QList<T*>& choices) {
    return choices.isEmpty() ? nullptr : choices[static_cast<int>(random.bounded(choices.size()))];
}

// One random action; its name, for the report of a failing run.
QString Step(Harness& harness, QRandomGenerator& random, bool& mousePlugged, bool& donglePlugged) {
    MainWindow& window = harness.Window();
    // Fourteen equally likely draws: check boxes and edits own two numbers each and so come up
    // twice as often as a list or a slider. A case that finds no widget does nothing but still
    // counts as a step. The default case is 13 alone.
    switch (random.bounded(14)) {
        case 0:
        case 1:
            if (QCheckBox* box = Any(random, EnabledOnPage<QCheckBox>(harness))) {
                harness.Click(box);
                return QStringLiteral("click %1").arg(box->text());
            }
            return QStringLiteral("no box to click");
        case 2:
            if (QComboBox* list = Any(random, EnabledOnPage<QComboBox>(harness))) {
                Harness::Choose(list, static_cast<int>(random.bounded(list->count())));
                return QStringLiteral("choose in a list");
            }
            return QStringLiteral("no list");
        case 3:
        case 4:
            if (QLineEdit* edit = Any(random, EnabledOnPage<QLineEdit>(harness))) {
                // One entry in eight is empty, the others are whole numbers from 0 to 29999.
                const QString typed = random.bounded(8) == 0 ? QString() : QString::number(random.bounded(30000));
                Harness::TypeInto(edit, typed);
                if (typed.isEmpty()) {
                    QTest::keyClick(edit, Qt::Key_Backspace);
                }
                // Return and Tab both finish an edit, Return from the keyboard directly and Tab by
                // moving the focus away.
                QTest::keyClick(edit, random.bounded(2) ? Qt::Key_Return : Qt::Key_Tab);
                return QStringLiteral("type \"%1\"").arg(typed);
            }
            return QStringLiteral("no box to type in");
        case 5:
            if (QSlider* slider = Any(random, EnabledOnPage<QSlider>(harness))) {
                // The bound 5 below is the length of this list written out. The same holds for the
                // arrays in the report and fault cases: change an array and its bound together.
                const Qt::Key keys[] = {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End, Qt::Key_Right};
                slider->setFocus();
                QTest::keyClick(slider, keys[random.bounded(5)]);
                return QStringLiteral("slider key");
            }
            return QStringLiteral("no slider");
        case 6:
            harness.ClickTab(static_cast<int>(random.bounded(MainWindow::kTabCount)));
            return QStringLiteral("tab");
        case 7:
            harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
            return QStringLiteral("APPLY");
        case 8:
            // Factory Reset gets a quarter of this case, 1 step in 56 on average, and pairing the
            // other 3 in 56. Pairing is called on its page directly, so it can start whichever tab
            // is shown.
            if (random.bounded(4) == 0) {
                harness.Click(harness.Get<QPushButton>(MainWindow::kFactoryResetId));
                return QStringLiteral("Factory Reset");
            }
            window.PairPage()->OnPairDongle();
            return QStringLiteral("Pair Dongle");
        case 9: {
            const bool mouse = random.bounded(2) == 0;
            // A reference to the caller's flag, so the toggle below lasts into later steps. The
            // call is chosen by the old value, the returned name by the new one: a plugged mouse
            // is unplugged, the flag turns false, and the name reads "unplug wired".
            bool& plugged = mouse ? mousePlugged : donglePlugged;
            const sim::Device device = mouse ? sim::Device::Mouse : sim::Device::Dongle;
            plugged ? harness.sim.Unplug(device) : harness.sim.Plug(device);
            plugged = !plugged;
            return QStringLiteral("%1 %2").arg(plugged ? "plug" : "unplug", mouse ? "wired" : "dongle");
        }
        case 10: {
            const std::uint8_t kinds[] = {0x06, 0x0E, 0xB1, 0xB4, 0x42};
            const std::uint8_t values[] = {0x02, 0x04, 0x08, 0xF0, 0xF1, 0x32, 0x64, 0x00};
            const std::uint8_t kind = kinds[random.bounded(5)];
            // A rate report tells the rate the mouse holds, as the mouse's own would.
            const std::uint8_t value = kind == 0x06 ? harness.sim.MouseBlock()[5] : values[random.bounded(8)];
            // The report goes straight into the window's handler. The returned name shows only the
            // kind, in hexadecimal, so 0xB1 reads "report b1".
            window.OnListenerReport({1, kind, value, static_cast<std::uint8_t>(random.bounded(256)), 0x4C, 0, 0, 0});
            return QStringLiteral("report %1").arg(kind, 2, 16);
        }
        case 11: {
            const Fault faults[] = {Fault::Fail, Fault::Busy, Fault::Short, Fault::Reject, Fault::UnplugDuring};
            const Fault fault = faults[random.bounded(5)];
            // The value depends on the fault drawn: ENODEV for Fail, 17 for Short, 5 for the other
            // three.
            const int value = fault == Fault::Fail ? ENODEV : fault == Fault::Short ? 17 : 5;
            harness.sim.ArmFault(fault, static_cast<int>(random.bounded(6)), value);
            return QStringLiteral("fault %1").arg(static_cast<int>(fault));
        }
        case 12:
            harness.sim.PutMouseToSleep();
            return QStringLiteral("sleep");
        default:
            harness.sim.SetMouseAsleep(false);
            return QStringLiteral("wake");
    }
}

}  // namespace

class SoakTest : public QObject {
    Q_OBJECT
private slots:
    void RandomActionsKeepTheWindowTrue();
};

// Each round does one action, lets the harness settle, then runs both checks; the first untruth
// ends the test.
void SoakTest::RandomActionsKeepTheWindowTrue() {
    bool seeded = false;
    const quint32 seed = qEnvironmentVariableIsSet("KESTROVA_SOAK_SEED")
                             ? static_cast<quint32>(qEnvironmentVariableIntValue("KESTROVA_SOAK_SEED", &seeded))
                             : QRandomGenerator::system()->generate();
    const int steps = qEnvironmentVariableIsSet("KESTROVA_SOAK_STEPS")
                          ? qEnvironmentVariableIntValue("KESTROVA_SOAK_STEPS")
                          : 3000;
    qInfo("soak seed %u, %d steps (KESTROVA_SOAK_SEED=%u replays this run)", seed, steps, seed);
    // Every random choice in Step comes from this one generator. Adding, removing or reordering a
    // draw therefore changes what a given seed does from that point on.
    QRandomGenerator random(seed);
    dialog::SetMessageBoxHandler([](QWidget*, const QString&) {});
    Harness harness("both");
    QVERIFY(harness.Start());
    // Set again once the harness has started, so the loop runs with the silent handler whatever
    // was installed in between.
    dialog::SetMessageBoxHandler([](QWidget*, const QString&) {});
    // Both flags start true to match the "both" given to the harness; Step relies on them to
    // choose between plugging and unplugging.
    bool mousePlugged = true;
    bool donglePlugged = true;
    QStringList recent;
    for (int step = 0; step < steps; ++step) {
        recent << Step(harness, random, mousePlugged, donglePlugged);
        // Keeps the last eight actions, the current one included, since a fault may show only some
        // steps after its cause.
        if (recent.size() > 8) {
            recent.removeFirst();
        }
        harness.Settle();
        // Filled in by WindowUntruth but not consulted here: a run goes on whether or not the
        // window is usable.
        bool usable = false;
        QString wrong = WindowUntruth(harness, usable);
        // The band is checked only when the window check found nothing, so the first complaint is
        // not overwritten.
        if (wrong.isEmpty()) {
            wrong = BandUntruth(harness, BandCheck::NoFalseClaims);
        }
        // The two texts go into one arg call, which fills %3 and %4 together; chained calls would
        // also replace a place marker that happened to stand inside the first text.
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("seed %1, step %2: %3 (after %4)")
                                                 .arg(seed)
                                                 .arg(step)
                                                 .arg(wrong, recent.join(QStringLiteral(", ")))));
    }
    // The widget tests share one program, so the silent handler is taken out before the next test
    // runs.
    dialog::SetMessageBoxHandler({});
}

QTEST_MAIN(SoakTest)

}  // namespace soak_test
#include "soak_test.moc"
