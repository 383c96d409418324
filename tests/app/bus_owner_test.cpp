// The window as the owner of the mouse on a session bus of the test's own, with another
// program's calls made from a thread of their own while the window's flows run on its
// worker: what reaches the mouse, what the window shows, and what the bus announces.
#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <future>
#include <mutex>

#include <sdbus-c++/sdbus-c++.h>
#include <unistd.h>

#include "app/bus_owner.h"
#include "app/main_window.h"
#include "device/bus/bus_client.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "harness.h"
#include "private_bus.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace bus_owner_test {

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

// Asks on a thread of its own and leaves the answer to come: the test goes on meanwhile.
std::shared_future<ClientAnswer> AskLater(const ClientRequest& request) {
    return std::async(std::launch::async, [request] {
               std::unique_ptr<BusClient> owner = BusClient::FindOwner();
               return owner ? owner->Ask(request) : FailedAnswer(-1, "no owner");
           }).share();
}

// The answer, serving the window meanwhile.
ClientAnswer AnswerOf(const std::shared_future<ClientAnswer>& answer) {
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return answer.get();
}

// Holds the window's worker in a flow of its own until the returned promise is kept, so
// that the calls that follow queue behind it.
std::shared_ptr<std::promise<void>> HoldWorker(MainWindow& window) {
    auto gate = std::make_shared<std::promise<void>>();
    window.RunClientFlow([held = gate->get_future().share()](DeviceSession&) { held.wait(); });
    return gate;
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
    void QueuedCallsNeverOutliveTheirReason();
    void AReadFindsWhatTheWriteBeforeItWrote();
    void OnlyTheMousesUserIsServed();
    void TheNameIsTakenOnceAnotherProgramLetsItGo();
    void TheConfigurationsFollowTheirFolder();
    void PairReturnsAtOnceAndItsEndIsASignal();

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
        {{{"bogus", "1"}}, 1, "no key \"bogus\""},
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
    // A button's action a megabyte long is refused at once.
    const ClientAnswer huge = Ask(SetRequest({{"button.forward", std::string(1 << 20, 'A')}}));
    QCOMPARE(huge.status, 1);
    QVERIFY2(huge.error.find("no value is longer than 64") != std::string::npos, huge.error.c_str());
    // A pairing's time-out beyond its timer's range.
    for (unsigned seconds : {0u, kLongestPairSeconds + 1, 4294967295u}) {
        ClientRequest pair{ClientRequest::Kind::Pair};
        pair.seconds = seconds;
        QCOMPARE(Ask(pair).status, 1);
    }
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
            return properties.batteryLevel != 17;
        });
    });
    TRY_VERIFY(listening.load());
    harness.sim.ReportBattery(42);
    TRY_COMPARE(heard.load(), 42);
    TRY_COMPARE(harness.Window().ShownBatteryLevel(), 42);  // the window takes it up after the bus has told it
    // While a prompt of the window is open the window holds what a report found; the
    // bus does not wait for the user to close it.
    bool heardUnderThePrompt = false;
    Harness::WhenDialogOpens([&](QWidget* dialog) {
        harness.sim.ReportBattery(17);
        TRY_COMPARE(heard.load(), 17);
        heardUnderThePrompt = harness.Window().ShownBatteryLevel() == 42;
        dialog->close();
    });
    harness.Window().OpenSwitchingDialog();
    QVERIFY(heardUnderThePrompt);
    QVERIFY(follow.get());
    TRY_COMPARE(harness.Window().ShownBatteryLevel(), 17);
}

QTEST_MAIN(BusOwnerTest)
void BusOwnerTest::TheMouseFollowsTheApplicationInUse() {
    Harness harness("wired");
    harness.onWorker = true;
    harness.focusSettleMs = 500;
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
        // The bus hands the focus on without waiting: a call after it is answered once
        // the window has taken it, before the test clock moves.
        QCOMPARE(Ask({ClientRequest::Kind::Status}).status, 0);
    };
    const auto notice = [&harness] { return harness.Window().Control(MainWindow::kNoticeTextId)->property("text").toString(); };

    // The game takes the focus: once it has held it, only the sensor write goes out.
    focus("steam_app_730");
    harness.Advance(499);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    harness.Advance(1);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    // The mouse's block holds the configuration byte for byte.
    SettingsRecord held;
    DecodeSettings(harness.sim.MouseBlock(), held);
    QCOMPARE(EncodeSettingsImage(held), EncodeSettingsImage(games));
    QVERIFY2(notice().contains(QStringLiteral("Configuration \"Games\" for steam_app_730")), qPrintable(notice()));

    // Going through windows and back writes nothing.
    focus("org.gnome.Terminal");
    focus("steam_app_730");
    harness.Advance(1000);
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());

    // Another application: the default comes back.
    focus("org.gnome.Terminal");
    harness.Advance(500);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QVERIFY2(notice().contains(QStringLiteral("\"Desktop\": no rule names this application")), qPrintable(notice()));

    // The user's changes not yet applied hold the switch back until they are applied.
    AngleSnapping(harness)->click();
    focus("steam_app_42");
    harness.Advance(1000);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    QVERIFY2(notice().contains(QStringLiteral("Switching to \"Games\" waits")), qPrintable(notice()));
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
    // Applied, they go to the mouse first; then the game's configuration, which holds
    // angle snapping off, replaces them.
    harness.Click(harness.Window().Control(MainWindow::kApplyId));
    TRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    harness.WaitUntilIdle();
    QCOMPARE(harness.Commands(sim::Device::Mouse), (QStringList{"14", "14"}));
    QCOMPARE(harness.Saved().angleSnapping, 0);
}

void BusOwnerTest::QueuedCallsNeverOutliveTheirReason() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    BusOwner owner(window);
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    harness.Commands(sim::Device::Mouse);

    // A newer write of the same keys replaces a queued one, which hears so at once.
    auto gate = HoldWorker(window);
    const auto older = AskLater(SetRequest({{"cpi.1", "800"}}));
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{1});
    const auto newer = AskLater(SetRequest({{"cpi.1", "1600"}}));
    const ClientAnswer replaced = AnswerOf(older);
    QCOMPARE(replaced.status, 2);
    QVERIFY2(replaced.error.find("a newer write of the same keys replaced it") != std::string::npos,
             replaced.error.c_str());
    gate->set_value();
    QCOMPARE(AnswerOf(newer).status, 0);
    harness.WaitUntilIdle();
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);

    // A caller that has left: its queued call is dropped, nothing is written for it.
    gate = HoldWorker(window);
    {
        auto proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), "io.kestrova.Config1", "/io/kestrova/Config1");
        proxy->callMethodAsync("SetSettings")
            .onInterface("io.kestrova.Config1")
            .withArguments(std::vector<sdbus::Struct<std::string, std::string>>{{"cpi.2", "2400"}})
            .uponReplyInvoke([](const sdbus::Error*) {});
        TRY_COMPARE(window.QueuedClientFlows(), std::size_t{1});
    }
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{0});
    gate->set_value();
    harness.WaitUntilIdle();
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());

    // The mouse is pulled out while calls wait: the first to try finds it gone, and those
    // behind it end at once with that reason, before the unplugging is even handled.
    gate = HoldWorker(window);
    const auto write = AskLater(SetRequest({{"cpi.1", "2000"}}));
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{1});
    const auto other = AskLater(SetRequest({{"angle-snapping", "on"}}));
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{2});
    const auto reset = AskLater({ClientRequest::Kind::Reset});
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{3});
    harness.sim.Unplug(sim::Device::Mouse);
    gate->set_value();
    const ClientAnswer failed = AnswerOf(write);
    QCOMPARE(failed.status, 2);
    QCOMPARE(failed.error, std::string("the mouse was unplugged during the write; saved: nothing"));
    for (const auto* ended : {&other, &reset}) {
        const ClientAnswer answer = AnswerOf(*ended);
        QCOMPARE(answer.status, 2);
        QCOMPARE(answer.error, std::string("the mouse was unplugged during the write; nothing was written"));
    }
    QVERIFY(harness.Commands(sim::Device::Mouse).size() <= 1);  // the one write that found it gone

    // No more than a bounded number of calls wait: beyond, a call is refused at once.
    harness.sim.Plug(sim::Device::Mouse);
    TRY_VERIFY(harness.Window().State().MouseAnswers());
    gate = HoldWorker(window);
    std::vector<std::shared_future<ClientAnswer>> many;
    // Each writes keys of its own (the same keys would replace one another).
    const char* const axes[] = {"cpi.1.x", "cpi.1.y", "cpi.2.x", "cpi.2.y", "cpi.3.x", "cpi.3.y", "cpi.4.x"};
    for (int i = 1; i <= 64; ++i) {
        TextLines changes;
        for (int axis = 0; axis < 7; ++axis) {
            if ((i & (1 << axis)) != 0) {
                changes.emplace_back(axes[axis], "800");
            }
        }
        many.push_back(AskLater(SetRequest(changes)));
    }
    TRY_COMPARE(window.QueuedClientFlows(), std::size_t{64});
    const ClientAnswer refused = Ask(SetRequest({{"motion-sync", "on"}}));
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.error.find("64 calls of other programs wait already") != std::string::npos, refused.error.c_str());
    gate->set_value();
    for (const auto& answer : many) {
        QCOMPARE(AnswerOf(answer).status, 0);
    }
}

void BusOwnerTest::AReadFindsWhatTheWriteBeforeItWrote() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    for (int round = 0; round < 20; ++round) {
        const std::string cpi = std::to_string(800 + 50 * round);
        const ClientAnswer written = AsAnotherProgram([cpi] {
            std::unique_ptr<BusClient> client = BusClient::FindOwner();
            const ClientAnswer set = client->Ask(SetRequest({{"cpi.1", cpi}}));
            if (set.status != 0) {
                return set;
            }
            ClientRequest get{ClientRequest::Kind::Get};
            get.keys = {"cpi.1"};
            return client->Ask(get);
        });
        QCOMPARE(written.status, 0);
        QCOMPARE(written.lines, (TextLines{{"cpi.1", cpi}}));
    }
}

void BusOwnerTest::OnlyTheMousesUserIsServed() {
    if (::geteuid() != 0) {
        QSKIP("another user's program can only be played by root");
    }
#if defined(__SANITIZE_THREAD__)
    // Its child of another user dies of ThreadSanitizer's rule against threads after a
    // fork of a process that has them; the user's check is no matter of threads.
    QSKIP("not under ThreadSanitizer");
#endif
    bus_ = std::make_unique<PrivateBus>(true);
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    QCOMPARE(profiles.Save("mine", harness.Saved()), std::string());
    harness.Commands(sim::Device::Mouse);
    const struct {
        const char* method;
        QStringList arguments;
    } calls[] = {
        {"DeleteConfiguration", {"string:mine"}},
        {"FactoryReset", {}},
        {"GetStatus", {}},
        {"Export", {}},
        {"FocusChanged", {"string:steam_app_1", "int32:0"}},
    };
    for (const auto& call : calls) {
        QProcess other;
        other.start(QStringLiteral("setpriv"),
                    QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "dbus-send",
                                QStringLiteral("--bus=") + QString::fromLocal8Bit(bus_->Address()), "--print-reply",
                                "--dest=io.kestrova.Config1", "/io/kestrova/Config1",
                                QStringLiteral("io.kestrova.Config1.") + QString::fromLatin1(call.method)} +
                        call.arguments);
        QVERIFY(other.waitForStarted());
        while (other.state() != QProcess::NotRunning) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            other.waitForFinished(5);
        }
        const QString said = QString::fromLocal8Bit(other.readAllStandardError());
        QVERIFY2(other.exitCode() != 0, call.method);
        QVERIFY2(said.contains(QStringLiteral("only for the mouse's user")), qPrintable(said));
    }
    QVERIFY(profiles.Exists("mine"));
    harness.WaitUntilIdle();
    QVERIFY(harness.Commands(sim::Device::Mouse).isEmpty());
}

void BusOwnerTest::TheNameIsTakenOnceAnotherProgramLetsItGo() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    auto holder = sdbus::createSessionBusConnection("io.kestrova.Config1");
    BusOwner owner(harness.Window());
    QVERIFY(!owner.Serving());
    // It takes the name as the holder lets go, not at its next try two seconds later.
    holder.reset();
    TRY_VERIFY_WITH_TIMEOUT(owner.Serving(), 1000);
    QCOMPARE(Ask({ClientRequest::Kind::Status}).status, 0);
}

// A configuration another program saves, copies or removes shows in the property, also
// when its folder did not exist as the window started.
void BusOwnerTest::TheConfigurationsFollowTheirFolder() {
    Harness harness("wired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    QVERIFY(!QFileInfo::exists(harness.ProfilesFolder()));
    BusOwner owner(harness.Window());
    const auto names = [] { return AsAnotherProgram([] { return BusClient::FindOwner()->Properties().configurations; }); };
    QCOMPARE(names(), std::vector<std::string>{});
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    QCOMPARE(profiles.Save("copied", harness.Saved()), std::string());
    TRY_COMPARE(names(), std::vector<std::string>{"copied"});
    QVERIFY(QFile::copy(harness.ProfilesFolder() + QStringLiteral("/copied.json"),
                        harness.ProfilesFolder() + QStringLiteral("/second.json")));
    TRY_COMPARE(names(), (std::vector<std::string>{"copied", "second"}));
    QCOMPARE(profiles.Delete("copied"), std::string());
    TRY_COMPARE(names(), std::vector<std::string>{"second"});
}

// A pairing's call returns once the dongle waits for a mouse, within any client's
// default time-out however long the wait; its end comes as a signal, then through
// kestrova-ctl's client as the answer.
void BusOwnerTest::PairReturnsAtOnceAndItsEndIsASignal() {
    Harness harness("dongle-unpaired");
    harness.onWorker = true;
    QVERIFY(harness.Start());
    BusOwner owner(harness.Window());
    QVERIFY2(owner.Serving(), owner.Problem().c_str());
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> ended;
    auto proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), "io.kestrova.Config1", "/io/kestrova/Config1");
    proxy->uponSignal("PairingEnded").onInterface("io.kestrova.Config1").call([&](std::uint32_t, const std::string& error, const std::string& message) {
        const std::lock_guard lock(mutex);
        ended.emplace_back(error, message);
    });
    proxy->finishRegistration();
    const auto endings = [&] {
        const std::lock_guard lock(mutex);
        return ended.size();
    };
    AsAnotherProgram([&proxy] {
        proxy->callMethod("Pair").onInterface("io.kestrova.Config1").withArguments(3600u);
        return 0;
    });
    QVERIFY(harness.sim.PairingMode());
    QCOMPARE(endings(), std::size_t{0});
    const auto pairing = [] { return AsAnotherProgram([] { return BusClient::FindOwner()->Properties().pairing; }); };
    TRY_VERIFY(pairing());
    harness.sim.HoldThreeButtons();
    TRY_COMPARE(endings(), std::size_t{1});
    QCOMPARE(ended.front(), (std::pair<std::string, std::string>{"", ""}));
    QVERIFY(!pairing());

    // Through kestrova-ctl's client: no mouse in a second is "not paired", told when the
    // window's clock has passed the second and not before.
    harness.sim.SetPaired(false);
    ClientRequest pair{ClientRequest::Kind::Pair};
    pair.seconds = 1;
    const std::shared_future<ClientAnswer> asked = AskLater(pair);
    TRY_VERIFY(pairing());
    harness.Advance(999);
    QVERIFY(pairing());
    QVERIFY(asked.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready);
    harness.Advance(1);
    QVERIFY(!pairing());
    const ClientAnswer late = AnswerOf(asked);
    QCOMPARE(late.status, 1);
    QVERIFY(late.notPaired);
    QVERIFY2(late.error.find("no mouse paired within 1 s") != std::string::npos, late.error.c_str());
}

}  // namespace bus_owner_test
#include "bus_owner_test.moc"
