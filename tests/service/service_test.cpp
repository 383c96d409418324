// The service in this process, on the simulated dongle and a bus of the test's own: its
// worker, its bus thread and its main loop together answer calls, write what a call asks,
// follow the mouse's reports and tell a low battery, and end when told to (ThreadSanitizer
// runs this in CI).
#include <QTest>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "device/bus/bus_client.h"
#include "device/files/focus_rules.h"
#include "device/link/clock.h"
#include "device/session/device_context.h"
#include "private_bus.h"
#include "service/mouse_service.h"
#include "try_wait.h"

using namespace kestrova;

// Stops the service and waits for its thread however the test ends: a failed check
// returns early, and a thread left running would end the whole program.
struct Ending {
    MouseService& service;
    std::thread& running;
    ~Ending() {
        service.Stop();
        running.join();
    }
};

class ServiceTest : public QObject {
    Q_OBJECT
private slots:
    void AnswersWritesFollowsReportsAndEnds();
    void AFocusSettlesOnTheServicesClock();
};

void ServiceTest::AnswersWritesFollowsReportsAndEnds() {
    QTemporaryDir folders;
    qputenv("XDG_RUNTIME_DIR", folders.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", folders.filePath(QStringLiteral("config")).toUtf8());
    testing::PrivateBus bus;
    QVERIFY(bus.Address() != nullptr);

    TestClock clock;
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle", nullptr, true});
    std::mutex mutex;
    std::vector<std::string> notices;
    MouseService::Setup setup;
    setup.devices = devices.get();
    setup.clock = &clock;
    sim::ScriptEvent battery;
    battery.atMs = 300;
    battery.kind = sim::ScriptEvent::Kind::Battery;
    battery.level = 12;
    setup.events = {battery};
    setup.notify = [&](const std::string& title, const std::string& text, bool critical) {
        const std::lock_guard lock(mutex);
        notices.push_back(title + ": " + text + (critical ? " (critical)" : ""));
    };
    MouseService service(std::move(setup));
    QVERIFY2(service.Problem().empty(), service.Problem().c_str());
    std::atomic<int> ended{-1};
    std::thread running([&] { ended = service.Run(); });
    std::optional<Ending> ending;
    ending.emplace(service, running);

    std::unique_ptr<BusClient> owner;
    TRY_VERIFY_WITH_TIMEOUT((owner = BusClient::FindOwner()) != nullptr, 5000);
    TRY_VERIFY_WITH_TIMEOUT(owner->Ask({ClientRequest::Kind::Status}).lines.size() == 5, 5000);

    ClientRequest set{ClientRequest::Kind::Set};
    set.changes = {{"cpi.1", "1600"}};
    const ClientAnswer written = owner->Ask(set);
    QCOMPARE(written.status, 0);
    QCOMPARE(written.write.changed.front().key, std::string("cpi.1"));
    ClientRequest get{ClientRequest::Kind::Get};
    get.keys = {"cpi.1"};
    QCOMPARE(owner->Ask(get).lines, (TextLines{{"cpi.1", "1600"}}));

    TRY_COMPARE_WITH_TIMEOUT(owner->Properties().batteryLevel, 12, 5000);
    TRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const std::lock_guard lock(mutex);
            return notices == std::vector<std::string>{
                                  "Kestrova battery low: The mouse has 12 % of its battery left: charge it soon."};
        }(),
        5000);

    // Switching paused for every program: the rules' file says so, and so does the property.
    ClientRequest pause{ClientRequest::Kind::PauseSwitching};
    pause.hold = true;
    QCOMPARE(owner->Ask(pause).status, 0);
    QVERIFY(FocusRuleStore(FocusRuleStore::DefaultPath()).Paused());
    TRY_VERIFY_WITH_TIMEOUT(owner->Properties().switchingPaused, 5000);
    pause.hold = false;
    QCOMPARE(owner->Ask(pause).status, 0);
    QVERIFY(!FocusRuleStore(FocusRuleStore::DefaultPath()).Paused());
    TRY_VERIFY_WITH_TIMEOUT(!owner->Properties().switchingPaused, 5000);

    ending.reset();  // stopped and joined here, to see how it ended
    QCOMPARE(ended.load(), 0);
}

// The service's own waits run on the clock it is given: an application's configuration
// is written once it has held the focus for the settle time, and not before.
void ServiceTest::AFocusSettlesOnTheServicesClock() {
    QTemporaryDir folders;
    qputenv("XDG_RUNTIME_DIR", folders.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", folders.filePath(QStringLiteral("config")).toUtf8());
    testing::PrivateBus bus;
    QVERIFY(bus.Address() != nullptr);

    // The rule is there from the start; its configuration is saved once the service runs.
    FocusRules rules;
    rules.rules = {{"steam_app_*", "Games"}};
    QCOMPARE(FocusRuleStore(FocusRuleStore::DefaultPath()).Save(rules), std::string());
    TestClock device;
    TestClock waits;
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle", nullptr, true});
    MouseService::Setup setup;
    setup.devices = devices.get();
    setup.clock = &device;
    setup.waits = &waits;
    // A minute: on real time the test would end before the switch.
    setup.focusSettleMs = 60'000;
    MouseService service(std::move(setup));
    QVERIFY2(service.Problem().empty(), service.Problem().c_str());
    std::atomic<int> ended{-1};
    std::thread running([&] { ended = service.Run(); });
    const Ending ending{service, running};

    std::unique_ptr<BusClient> owner;
    TRY_VERIFY_WITH_TIMEOUT((owner = BusClient::FindOwner()) != nullptr, 5000);
    TRY_VERIFY_WITH_TIMEOUT(owner->Ask({ClientRequest::Kind::Status}).lines.size() == 5, 5000);
    const auto set = [&owner](const char* cpi) {
        ClientRequest request{ClientRequest::Kind::Set};
        request.changes = {{"cpi.1", cpi}};
        return owner->Ask(request).status;
    };
    const auto cpi = [&owner] {
        ClientRequest get{ClientRequest::Kind::Get};
        get.keys = {"cpi.1"};
        const TextLines lines = owner->Ask(get).lines;
        return lines.empty() ? std::string() : lines.front().second;
    };
    QCOMPARE(set("1600"), 0);
    ClientRequest save{ClientRequest::Kind::SaveConfiguration};
    save.text = "Games";
    QCOMPARE(owner->Ask(save).status, 0);
    QCOMPARE(set("400"), 0);

    ClientRequest focus{ClientRequest::Kind::Focus};
    focus.text = "steam_app_730";
    QCOMPARE(owner->Ask(focus).status, 0);
    // The bus hands the focus on without waiting; a read after it runs once it is taken.
    QCOMPARE(cpi(), std::string("400"));
    waits.Advance(59'999);
    QCOMPARE(cpi(), std::string("400"));
    waits.Advance(1);
    TRY_COMPARE_WITH_TIMEOUT(cpi(), std::string("1600"), 5000);
}

QTEST_GUILESS_MAIN(ServiceTest)
#include "service_test.moc"
