// Quick sequences of plugging, sleep, movement and battery reports, played on the
// simulated devices while the window's flows run behind them (time passes as the flows
// wait): at the end of each the status band, the controls and Factory Reset agree with
// the devices.
#include <QCheckBox>
#include <QTest>

#include "device/sim/event_script.h"
#include "harness.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace event_sequence_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Plays the script on the test clock: an event is due once the flows' waits have
// taken virtual time past it, even in the middle of a flow, as on a slow device; while
// nothing runs, time jumps to the next event.
void Play(Harness& harness, const std::string& script) {
    const sim::EventScript parsed = sim::ParseEventScript(script);
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    std::size_t next = 0;
    // An event's flow may run inside its playing (the window's flows run at once here):
    // the events that fall due meanwhile are played from its waits.
    const auto playDue = [&] {
        while (next < parsed.events.size() && parsed.events[next].atMs <= harness.clock.NowMs()) {
            const sim::ScriptEvent& event = parsed.events[next++];
            sim::PlayEvent(harness.sim, event);
        }
    };
    harness.clock.SetSleepHook([&playDue](unsigned) { playDue(); });
    while (next < parsed.events.size()) {
        const std::uint64_t due = parsed.events[next].atMs;
        if (due > harness.clock.NowMs()) {
            harness.clock.Advance(static_cast<unsigned>(due - harness.clock.NowMs()));
        }
        playDue();
        harness.Settle();
    }
    harness.Settle();
    harness.clock.SetSleepHook({});
}

}  // namespace

class EventSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void TheBandAgreesWithTheDevicesAfterEverySequence_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("script");
        const auto row = [](const char* name, const char* scenario, const char* script) {
            QTest::newRow(name) << QString::fromLatin1(scenario) << QString::fromLatin1(script);
        };
        row("cable out, in, out, half a second apart", "both",
            "1500 unplug wired\n2000 plug wired\n2500 unplug wired\n9000 battery 42\n");
        row("the same, 3 s apart", "both", "1500 unplug wired\n4500 plug wired\n7500 unplug wired\n9000 battery 42\n");
        row("cable in and out at once", "both", "100 unplug wired\n200 plug wired\n300 unplug wired\n400 plug wired\n");
        row("dongle out and in during the start", "dongle", "100 unplug dongle\n200 plug dongle\n");
        row("dongle out, in, out", "dongle", "500 unplug dongle\n600 plug dongle\n700 unplug dongle\n");
        row("sleep and move quickly", "dongle", "500 sleep\n600 move\n700 sleep\n800 move\n900 battery 30\n");
        row("sleep, then the cable", "dongle", "500 sleep\n600 plug wired\n700 unplug wired\n3000 move\n");
        row("cable beside the dongle, then the dongle goes", "dongle",
            "500 plug wired\n700 unplug dongle\n900 unplug wired\n1100 plug dongle\n");
        row("cable alone, out and in", "wired", "100 unplug wired\n200 plug wired\n2000 battery 20\n");
        row("cable, then the dongle, then the cable goes", "wired",
            "500 plug dongle\n600 unplug wired\n700 battery 55\n3700 sleep\n6700 move\n");
        row("everything out", "both", "300 unplug dongle\n400 unplug wired\n");
    }

    void TheBandAgreesWithTheDevicesAfterEverySequence() {
        QFETCH(QString, scenario);
        QFETCH(QString, script);
        Harness harness(scenario.toStdString());
        QVERIFY(harness.Start());
        Play(harness, script.toStdString());
        // Nothing changes the devices any more: the window must come to agree with them
        // (reports still on their way from the reader threads may take a moment).
        QString wrong;
        TRY_VERIFY2_WITH_TIMEOUT((wrong = BandUntruth(harness, BandCheck::Exact)).isEmpty(), qPrintable(wrong), 5000);
    }
};

QTEST_MAIN(EventSequenceTest)

}  // namespace event_sequence_test
#include "event_sequence_test.moc"
