// Every flow with each kind of fault at each of its transfers in turn. After each run
// the window is either off, or shows what the simulated mouse holds: nothing counted
// as saved that the mouse does not hold, no value shown that it does not hold, and
// the status band naming what is in use. Prints the matrix of outcomes.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cerrno>
#include <functional>
#include <map>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"
#include "dialog/message_box.h"
#include "harness.h"
#include "pages/pairing_page.h"
#include "pages/power_settings_page.h"
#include "pages/basic_settings_page.h"
#include "pages/advanced_settings_page.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace fault_matrix_test {

using namespace kestrova;
using namespace kestrova::testing;
using Fault = sim::SimulatedHid::Fault;

namespace {

// One row of the matrix. The fault is armed between the two functions, so whatever a flow needs as
// preparation belongs in before, and only the transfers of run are put to the test.
struct Flow {
    const char* name;
    const char* scenario;
    std::function<void(Harness&)> before;  // runs fault-free
    std::function<void(Harness&)> run;     // runs under the fault
};

// Gives Harness::Start the signature that Flow needs. QVERIFY returns from this helper only: a
// failed start marks the test as failed, but a lambda that called it carries on.
void Start(Harness& harness) {
    QVERIFY(harness.Start());
}

// Shared by the four APPLY flows. Which page is saved depends on the change that the flow's before
// function has made.
void ClickApply(Harness& harness) {
    harness.Click(harness.Get<QPushButton>(MainWindow::kApplyId));
}

// The lambdas capture nothing and get their harness as an argument, so one flow can be run again
// and again on fresh harnesses.
std::vector<Flow> Flows() {
    const auto nothing = [](Harness&) {};
    return {
        {"start-up wired", "wired", nothing, Start},
        {"start-up through the dongle", "dongle", nothing, Start},
        {"start-up with both", "both", nothing, Start},
        {"APPLY of Basic Settings", "wired",
         [](Harness& h) {
             Start(h);
             auto* edit = h.Window().BasicPage()->Get<QLineEdit>(1020);
             // Return finishes the edit, so the typed value is taken before ClickApply runs.
             Harness::TypeInto(edit, QStringLiteral("1000"));
             QTest::keyClick(edit, Qt::Key_Return);
         },
         ClickApply},
        {"APPLY of Advanced Settings", "dongle",
         [](Harness& h) {
             Start(h);
             h.Click(h.Window().AdvancedPage()->Control(AdvancedSettingsPage::kMotionSyncId));
         },
         ClickApply},
        {"APPLY of Power Settings", "wired",
         [](Harness& h) {
             Start(h);
             h.Click(h.Window().PowerPage()->Control(PowerSettingsPage::kDeepSleepCheckId));
         },
         ClickApply},
        {"APPLY of Button Mapping", "dongle",
         [](Harness& h) {
             Start(h);
             // The wanted settings are changed directly, without any widget, so the Apply button
             // has to be refreshed by hand before it can be clicked.
             h.Wanted().buttons[2].actionType = 0xFF;
             h.Window().RefreshApplyButton();
         },
         ClickApply},
        {"Factory Reset", "wired",
         [](Harness& h) {
             // The block is set before Start so that start-up already reads it from the mouse.
             h.sim.SetMouseBlock(FactoryBlockWith({{5, 0x08}, {36, 0x20}}));
             Start(h);
         },
         [](Harness& h) { h.Click(h.Get<QPushButton>(MainWindow::kFactoryResetId)); }},
        {"pairing", "dongle", Start, [](Harness& h) { h.Window().PairPage()->OnPairDongle(); }},
        {"arrival of the wired mouse", "none", Start, [](Harness& h) { h.sim.Plug(sim::Device::Mouse); }},
        {"drop-out and return of the wireless mouse", "dongle",
         [](Harness& h) {
             Start(h);
             // The drop-out is delivered while no fault is armed; only the transfers caused by the
             // return report are tested.
             h.Window().OnInputReport({0xB1, 0xF0, 0, 0, 0, 0, 0});
         },
         [](Harness& h) { h.Window().OnInputReport({0xB4, 0x50, 0, 0, 0, 0, 0}); }},
    };
}

// One column of the matrix. The two flags say which halves of an exchange the fault can hit, and
// so how many positions are tried.
struct FaultKind {
    const char* name;
    Fault fault;
    // What it means depends on the fault: an errno for Fail, the refusal code for Reject, and 0
    // for the kinds that are given no value.
    int value;
    bool onSends;
    bool onReads;
};

// Only the first kind applies to sends and reads alike. For a flow of 3 sends it is tried at 6
// positions, each of the others at 3.
const FaultKind kFaults[] = {
    {"transfer fails (ENODEV)", Fault::Fail, ENODEV, true, true},
    {"busy", Fault::Busy, 0, false, true},
    {"short answer", Fault::Short, 17, false, true},
    {"refused (5)", Fault::Reject, 5, true, false},
    {"pulled out mid-exchange", Fault::UnplugDuring, 0, true, false},
};

// How many sends the flow makes with no fault.
int SendsOf(const Flow& flow) {
    Harness harness(flow.scenario);
    flow.before(harness);
    // The sends made by the preparation are subtracted, because positions are counted from the
    // start of run.
    const int before = harness.sim.SendsSoFar();
    flow.run(harness);
    QCoreApplication::processEvents();
    return harness.sim.SendsSoFar() - before;
}

}  // namespace

class FaultMatrixTest : public QObject {
    Q_OBJECT
private slots:
    void EveryFaultAtEveryTransferLeavesTheWindowTrue();
};

void FaultMatrixTest::EveryFaultAtEveryTransferLeavesTheWindowTrue() {
    // An empty handler takes the place of message boxes, so no run stops to wait for somebody to
    // close one.
    dialog::SetMessageBoxHandler([](QWidget*, const QString&) {});
    QStringList violations;
    QStringList table;
    QString header = QStringLiteral("| flow (transfers) |");
    QString rule = QStringLiteral("|---|");
    for (const FaultKind& kind : kFaults) {
        header += QStringLiteral(" %1 |").arg(QLatin1String(kind.name));
        rule += QStringLiteral("---|");
    }
    table << header << rule;
    int runs = 0;
    for (const Flow& flow : Flows()) {
        const int sends = SendsOf(flow);
        QString row = QStringLiteral("| %1 (%2) |").arg(QLatin1String(flow.name)).arg(sends);
        for (const FaultKind& kind : kFaults) {
            // A command is one send and one read.
            const int positions = (kind.onSends ? sends : 0) + (kind.onReads ? sends : 0);
            int usableRuns = 0;
            int offRuns = 0;
            for (int position = 0; position < positions; ++position) {
                // Each position gets a new harness with the same preparation, so damage from one
                // fault cannot influence the next run.
                Harness harness(flow.scenario);
                flow.before(harness);
                // Armed after before and right ahead of run, so that position 0 is the first
                // transfer of the flow itself, in line with how SendsOf counts.
                harness.sim.ArmFault(kind.fault, position, kind.value);
                flow.run(harness);
                // A removal in the middle of an exchange is announced afterwards.
                for (int i = 0; i < 3; ++i) {
                    // Several passes are made because handling one event may queue another.
                    QCoreApplication::processEvents();
                }
                // Such a run is neither checked nor counted, so the on and off numbers of a cell
                // can add up to less than its positions.
                if (!harness.Started()) {
                    continue;
                }
                bool usable = false;
                const QString wrong = WindowUntruth(harness, usable);
                ++runs;
                if (!wrong.isEmpty()) {
                    // Violations are collected instead of failing at once, so a single run of the
                    // test reports every bad position along with the full table.
                    violations << QStringLiteral("%1, %2 at transfer %3: %4")
                                      .arg(QLatin1String(flow.name), QLatin1String(kind.name))
                                      .arg(position)
                                      .arg(wrong);
                }
                (usable ? usableRuns : offRuns) += 1;
            }
            row += QStringLiteral(" %1 on, %2 off |").arg(usableRuns).arg(offRuns);
        }
        table << row;
    }
    qInfo().noquote() << "\n" + table.join(QLatin1Char('\n')) + QStringLiteral("\n%1 runs").arg(runs);
    // The handler is removed before the final check, because QVERIFY2 returns on failure and would
    // otherwise leave it installed for whatever runs next in this program.
    dialog::SetMessageBoxHandler({});
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
}

QTEST_MAIN(FaultMatrixTest)

}  // namespace fault_matrix_test
#include "fault_matrix_test.moc"
