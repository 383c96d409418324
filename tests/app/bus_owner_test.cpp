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
#include "bus_owner_test.moc"
