// The window as the owner of the mouse on a session bus of the test's own, with another
// program's calls made from a thread of their own while the window's flows run on its
// worker: what reaches the mouse, what the window shows, and what the bus announces.
#include <QCheckBox>
#include <QTest>
#include <atomic>
#include <future>

#include "app/bus_owner.h"
#include "app/main_window.h"
#include "device/bus/bus_client.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "harness.h"
#include "private_bus.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Runs `call` on a thread of its own, as another program would, while this thread's
// event loop goes on serving the window.
template <typename Call>
auto AsAnotherProgram(Call call) {
    auto answer = std::async(std::launch::async, std::move(call));
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return answer.get();
}

ClientAnswer Ask(const ClientRequest& request) {
    return AsAnotherProgram([request] {
        std::unique_ptr<BusClient> owner = BusClient::FindOwner();
        if (!owner) {
            ClientAnswer none;
            none.status = -1;
            return none;
        }
        return owner->Ask(request);
    });
}

ClientRequest SetRequest(TextLines changes) {
    ClientRequest request{ClientRequest::Kind::Set};
    request.changes = std::move(changes);
    return request;
}

}  // namespace

class BusOwnerTest : public QObject {
    Q_OBJECT
private slots:
    void init() { bus_ = std::make_unique<PrivateBus>(); }
    void cleanup() { bus_.reset(); }
    void AChangeFromTheBusShowsAndTheUsersEditsStayPending();
    void ABadRequestSendsNothing();
    void ABatteryReportIsAnnounced();
    void TheMouseFollowsTheApplicationInUse();

private:
    std::unique_ptr<PrivateBus> bus_;
};

void BusOwnerTest::AChangeFromTheBusShowsAndTheUsersEditsStayPending() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    // The user ticks Angle Snapping and has not applied it.
    AngleSnapping(harness)->click();
    QVERIFY(harness.Window().Control(MainWindow::kApplyId)->isEnabled());
    harness.Commands(sim::Device::Mouse);

    const ClientAnswer answer = Ask(SetRequest({{"cpi.1", "1600"}}));
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.write.changed.front().key, std::string("cpi.1"));
    harness.WaitUntilIdle();
    // Only the sensor write, with the mouse's angle snapping as it was.
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    QCOMPARE(harness.Saved().angleSnapping, 0);
    // The window shows the new value and keeps the user's edit pending.
    QCOMPARE(harness.Wanted().cpiLevels[0].cpiX, 1600);
    QCOMPARE(harness.Wanted().angleSnapping, 1);
    QVERIFY(AngleSnapping(harness)->isChecked());
    QVERIFY(harness.Window().Control(MainWindow::kApplyId)->isEnabled());

    // get and status are answered from what the window knows: nothing is sent.
    ClientRequest get{ClientRequest::Kind::Get};
    get.keys = {"cpi.1", "angle-snapping"};
    QCOMPARE(Ask(get).lines, (TextLines{{"cpi.1", "1600"}, {"angle-snapping", "off"}}));
    QCOMPARE(Ask({ClientRequest::Kind::Status}).lines.at(1), (std::pair<std::string, std::string>{"mouse", "answering"}));
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());

    // A configuration saved from the window's menu is announced at once.
    QVERIFY(harness.Window().SaveConfiguration(QStringLiteral("mine")).isEmpty());
    const BusProperties properties = AsAnotherProgram([] { return BusClient::FindOwner()->Properties(); });
    QCOMPARE(properties.configurations, std::vector<std::string>{"mine"});
}

void BusOwnerTest::ABadRequestSendsNothing() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    harness.Commands(sim::Device::Mouse);
    const struct {
        TextLines changes;
        int status;
        const char* says;
    } cases[] = {
        {{{"bogus", "1"}}, 1, "is not KEY=VALUE with a known key"},
        {{{"angle-snapping", "maybe"}}, 1, "angle-snapping takes on or off"},
        {{{"report-rate", "2000"}}, 1, "report-rate"},  // the cable's rate is fixed
    };
    for (const auto& wrong : cases) {
        const ClientAnswer answer = Ask(SetRequest(wrong.changes));
        QCOMPARE(answer.status, wrong.status);
        QVERIFY2(answer.error.find(wrong.says) != std::string::npos, answer.error.c_str());
    }
    ClientRequest import{ClientRequest::Kind::Import};
    import.text = "{ not a backup";
    QCOMPARE(Ask(import).status, 1);
    harness.WaitUntilIdle();
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
}

void BusOwnerTest::ABatteryReportIsAnnounced() {
    Harness harness("dongle");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    std::atomic<int> heard{-1};
    std::atomic<bool> listening{false};
    auto follow = std::async(std::launch::async, [&] {
        std::unique_ptr<BusClient> client = BusClient::FindOwner();
        return client && client->Follow([&](const BusProperties& properties) {
            listening = true;
            heard = properties.batteryLevel;
            return properties.batteryLevel != 42;
        });
    });
    QTRY_VERIFY(listening.load());
    harness.sim.ReportBattery(42);
    QTRY_COMPARE(heard.load(), 42);
    QVERIFY(follow.get());
    QCOMPARE(harness.Window().ShownBatteryLevel(), 42);
}

QTEST_MAIN(BusOwnerTest)
void BusOwnerTest::TheMouseFollowsTheApplicationInUse() {
    Harness harness("wired");
    harness.onWorker = true;
    // Long enough that two calls of another program fall within it on a loaded machine.
    harness.focusSettleMs = 500;
    const int longerThanSettling = 800;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    // Two configurations: CPI level 1 at 1600 for games, the mouse's own settings else.
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    SettingsRecord games = harness.Saved();
    games.cpiLevels[0] = CpiLevel{0, 1600, 1600};
    QCOMPARE(profiles.Save("Games", games), std::string());
    QCOMPARE(profiles.Save("Desktop", harness.Saved()), std::string());
    FocusRules rules;
    rules.rules = {{"steam_app_*", "Games"}};
    rules.fallback = "Desktop";
    QCOMPARE(FocusRuleStore(harness.RulesPath()).Save(rules), std::string());
    harness.Commands(sim::Device::Mouse);
    const auto focus = [](const char* application) {
        ClientRequest request{ClientRequest::Kind::Focus};
        request.text = application;
        QCOMPARE(Ask(request).status, 0);
    };
    const auto notice = [&harness] { return harness.Window().Control(MainWindow::kNoticeTextId)->property("text").toString(); };

    // The game takes the focus: once it has held it, only the sensor write goes out.
    focus("steam_app_730");
    QTRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    harness.WaitUntilIdle();
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    // The mouse's block holds the configuration byte for byte.
    SettingsRecord held;
    DecodeSettings(harness.sim.MouseBlock(), held);
    QCOMPARE(EncodeSettingsImage(held), EncodeSettingsImage(games));
    QVERIFY2(notice().contains(QStringLiteral("Configuration \"Games\" for steam_app_730")), qPrintable(notice()));

    // Going through windows and back writes nothing.
    focus("org.gnome.Terminal");
    focus("steam_app_730");
    QTest::qWait(longerThanSettling);
    harness.WaitUntilIdle();
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());

    // Another application: the default comes back.
    focus("org.gnome.Terminal");
    QTRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    harness.WaitUntilIdle();
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QVERIFY2(notice().contains(QStringLiteral("\"Desktop\": no rule names this application")), qPrintable(notice()));

    // The user's changes not yet applied hold the switch back until they are applied.
    AngleSnapping(harness)->click();
    focus("steam_app_42");
    QTest::qWait(longerThanSettling);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    QVERIFY2(notice().contains(QStringLiteral("Switching to \"Games\" waits")), qPrintable(notice()));
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
    // Applied, they go to the mouse first; then the game's configuration, which holds
    // angle snapping off, replaces them.
    harness.Click(harness.Window().Control(MainWindow::kApplyId));
    QTRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    harness.WaitUntilIdle();
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"14", "14"}));
    QCOMPARE(harness.Saved().angleSnapping, 0);
}

#include "bus_owner_test.moc"
