// The window as a client of the service, which owns the simulated dongle and its mouse in
// this process, on a bus of the test's own: the window shows what the service read, its
// APPLY reaches the mouse through the service, the service holds switching back while the
// window has changes, and a service started anew finds the window's changes kept.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "app/main_window.h"
#include "app/service_link.h"
#include "pages/basic_settings_page.h"
#include "pages/pairing_page.h"
#include "dialog/message_box.h"
#include "device/bus/bus_client.h"
#include "device/files/focus_rules.h"
#include "device/files/profiles.h"
#include "device/link/clock.h"
#include "device/session/device_context.h"
#include "device/sim/simulated_hid.h"
#include "private_bus.h"
#include "service/mouse_service.h"
#include "try_wait.h"

using namespace kestrova;

namespace {

// The service on the devices, serving from a thread of its own until it goes.
class RunningService {
public:
    explicit RunningService(DeviceContext& devices) {
        MouseService::Setup setup;
        setup.devices = &devices;
        setup.clock = &clock_;
        // The focus counts at once: the job that takes it decides.
        setup.focusSettleMs = 0;
        service_ = std::make_unique<MouseService>(std::move(setup));
        running_ = std::thread([this] { service_->Run(); });
    }
    ~RunningService() {
        service_->Stop();
        running_.join();
    }
    const std::string& Problem() const { return service_->Problem(); }

private:
    TestClock clock_;
    std::unique_ptr<MouseService> service_;
    std::thread running_;
};

std::uint16_t MouseCpi1(DeviceContext& devices) {
    SettingsRecord record;
    DecodeSettings(devices.Simulated()->MouseBlock(), record);
    return record.cpiLevels[0].cpiX;
}

std::string OwnerSays(const char* key) {
    std::unique_ptr<BusClient> owner = BusClient::FindOwner();
    if (!owner) {
        return "no owner";
    }
    ClientRequest get{ClientRequest::Kind::Get};
    get.keys = {key};
    const ClientAnswer answer = owner->Ask(get);
    return answer.lines.empty() ? answer.error : answer.lines.front().second;
}

// The window with its flows run by the service over `link`.
struct ClientWindow {
    explicit ClientWindow(ServiceLink& link) {
        MainWindowEnvironment environment;
        environment.runFlow = [&link](const WindowFlow& flow, ServiceLink::Done done) { link.Run(flow, std::move(done)); };
        environment.holdEdits = [&link](bool holding) { link.HoldEdits(holding); };
        window = std::make_unique<MainWindow>(environment, noDevices, clock);
        link.SetOwnerOutcome([this](const WindowOutcome& outcome) { window->OnOwnerOutcome(outcome); });
        link.SetOwnerGone([this] { window->OnOwnerGone(); });
        link.SetOwnerReplaced([this] { window->OnOwnerReplaced(); });
    }
    // The user's first CPI typed in the Basic Settings page (not yet applied).
    void TypeCpi1(std::uint16_t cpi) const {
        window->Records().wanted.cpiLevels[0].cpiX = cpi;
        window->Records().wanted.cpiLevels[0].cpiY = cpi;
        window->BasicPage()->LoadFromSettings();
        window->RefreshApplyButton();
    }
    bool ApplyOn() const { return window->Control(MainWindow::kApplyId)->isEnabled(); }

    TestClock clock;
    sim::SimulatedHid noDevices;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

class WindowClientTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void TheWindowShowsAndWritesTheMouseThroughTheService();
    void SwitchingWaitsForTheWindowsChanges();
    void PairingFollowsTheServicesReports();

private:
    std::unique_ptr<QTemporaryDir> folders_;
    std::unique_ptr<testing::PrivateBus> bus_;
};

void WindowClientTest::init() {
    folders_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_RUNTIME_DIR", folders_->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", folders_->filePath(QStringLiteral("config")).toUtf8());
    bus_ = std::make_unique<testing::PrivateBus>();
    QVERIFY(bus_->Address() != nullptr);
}

void WindowClientTest::cleanup() {
    bus_.reset();
    folders_.reset();
}

void WindowClientTest::TheWindowShowsAndWritesTheMouseThroughTheService() {
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle", nullptr, true});
    QDBusConnection connection = QDBusConnection::connectToBus(QString::fromLatin1(bus_->Address()), QStringLiteral("shows"));
    auto service = std::make_unique<RunningService>(*devices);
    QVERIFY2(service->Problem().empty(), service->Problem().c_str());
    TRY_COMPARE_WITH_TIMEOUT(OwnerSays("cpi.1"), std::string("400"), 5000);

    ServiceLink link(connection, ServiceLink::Starting::Never);
    ClientWindow client(link);
    QVERIFY(client.window->OnInitDialog());
    // The window shows what the service read, and holds no device of its own.
    TRY_VERIFY_WITH_TIMEOUT(client.window->State().MouseAnswers(), 5000);
    QCOMPARE(client.window->Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"));
    QCOMPARE(client.window->Records().saved.cpiLevels[0].cpiX, 400);
    QVERIFY(client.noDevices.TakeFrames(sim::Device::Mouse).empty());
    QVERIFY(client.noDevices.TakeFrames(sim::Device::Dongle).empty());

    // APPLY writes through the service, and the window sees the mouse hold it.
    client.TypeCpi1(1600);
    QVERIFY(client.ApplyOn());
    QTest::mouseClick(qobject_cast<QPushButton*>(client.window->Control(MainWindow::kApplyId)), Qt::LeftButton);
    TRY_COMPARE_WITH_TIMEOUT(MouseCpi1(*devices), 1600, 5000);
    TRY_VERIFY_WITH_TIMEOUT(!client.window->Busy(), 5000);
    QVERIFY(!client.ApplyOn());
    QCOMPARE(client.window->Records().saved.cpiLevels[0].cpiX, 1600);

    // Another program's write shows in the window, which has no changes of its own.
    std::unique_ptr<BusClient> owner = BusClient::FindOwner();
    ClientRequest set{ClientRequest::Kind::Set};
    set.changes = {{"cpi.1", "800"}};
    QCOMPARE(owner->Ask(set).status, 0);
    TRY_COMPARE_WITH_TIMEOUT(client.window->Records().wanted.cpiLevels[0].cpiX, 800, 5000);
    owner.reset();

    // The service goes with the user's change not yet applied, and one starts anew: the
    // window shows the mouse again and the change is still the user's.
    client.TypeCpi1(2400);
    service.reset();
    TRY_VERIFY_WITH_TIMEOUT(!client.window->State().MouseAnswers(), 5000);
    QVERIFY(client.window->Text(MainWindow::kNoticeTextId).contains(QString::fromUtf8(MainWindow::kServiceGoneNotice)));
    service = std::make_unique<RunningService>(*devices);
    QVERIFY2(service->Problem().empty(), service->Problem().c_str());
    TRY_VERIFY_WITH_TIMEOUT(client.window->State().MouseAnswers() && !client.window->Busy(), 5000);
    QCOMPARE(client.window->Records().wanted.cpiLevels[0].cpiX, 2400);
    QCOMPARE(client.window->Records().saved.cpiLevels[0].cpiX, 800);
    QVERIFY(client.ApplyOn());
    QTest::mouseClick(qobject_cast<QPushButton*>(client.window->Control(MainWindow::kApplyId)), Qt::LeftButton);
    TRY_COMPARE_WITH_TIMEOUT(MouseCpi1(*devices), 2400, 5000);
    client.window.reset();
}

void WindowClientTest::SwitchingWaitsForTheWindowsChanges() {
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle", nullptr, true});
    QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromLatin1(bus_->Address()), QStringLiteral("switching"));
    RunningService service(*devices);
    QVERIFY2(service.Problem().empty(), service.Problem().c_str());
    TRY_COMPARE_WITH_TIMEOUT(OwnerSays("cpi.1"), std::string("400"), 5000);
    SettingsRecord game;
    DecodeSettings(devices->Simulated()->MouseBlock(), game);
    game.cpiLevels[0] = {0, 3200, 3200};
    QCOMPARE(ProfileStore(ProfileStore::DefaultFolder()).Save("Game", game), std::string());
    FocusRules rules;
    rules.rules = {{"game*", "Game"}};
    QCOMPARE(FocusRuleStore(FocusRuleStore::DefaultPath()).Save(rules), std::string());

    ServiceLink link(connection, ServiceLink::Starting::Never);
    ClientWindow client(link);
    QVERIFY(client.window->OnInitDialog());
    TRY_VERIFY_WITH_TIMEOUT(client.window->State().MouseAnswers() && !client.window->Busy(), 5000);
    client.TypeCpi1(1200);

    // The desktop tells the focus on the window's own connection, after its hold: the
    // service takes both in that order. A status asked after it comes once the focus's
    // job has decided.
    QDBusMessage focus = QDBusMessage::createMethodCall(QStringLiteral("io.kestrova.Config1"), QStringLiteral("/io/kestrova/Config1"),
                                                        QStringLiteral("io.kestrova.Config1"), QStringLiteral("FocusChanged"));
    focus << QStringLiteral("game-one") << 0;
    QVERIFY(connection.call(focus).type() != QDBusMessage::ErrorMessage);
    QCOMPARE(OwnerSays("cpi.1"), std::string("400"));
    QCOMPARE(MouseCpi1(*devices), 400);

    // The user takes the change back: the switch the rule wants goes ahead, and the
    // window shows it.
    client.TypeCpi1(400);
    QVERIFY(!client.ApplyOn());
    TRY_COMPARE_WITH_TIMEOUT(MouseCpi1(*devices), 3200, 5000);
    TRY_COMPARE_WITH_TIMEOUT(client.window->Records().wanted.cpiLevels[0].cpiX, 3200, 5000);
    QVERIFY(!client.ApplyOn());
    client.window.reset();
}

// The window asks the service to pair; the dongle waits, the mouse's buttons are held, and
// the window hears of the mouse from the service's own flows.
void WindowClientTest::PairingFollowsTheServicesReports() {
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({"dongle-unpaired", nullptr, true});
    QDBusConnection connection =
        QDBusConnection::connectToBus(QString::fromLatin1(bus_->Address()), QStringLiteral("pairing"));
    RunningService service(*devices);
    QVERIFY2(service.Problem().empty(), service.Problem().c_str());
    QStringList messages;
    dialog::SetMessageBoxHandler([&messages](QWidget*, const QString& text) { messages << text; });

    ServiceLink link(connection, ServiceLink::Starting::Never);
    ClientWindow client(link);
    QVERIFY(client.window->OnInitDialog());
    TRY_VERIFY_WITH_TIMEOUT(client.window->State().dongleSeen && !client.window->Busy(), 5000);
    QCOMPARE(client.window->Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    client.window->ShowPairingTab();
    QTest::mouseClick(client.window->PairPage()->PairButton(), Qt::LeftButton);
    TRY_VERIFY_WITH_TIMEOUT(devices->Simulated()->PairingMode(), 5000);
    TRY_VERIFY_WITH_TIMEOUT(client.window->Text(MainWindow::kNoticeTextId).contains(QStringLiteral("Waiting for the mouse")), 5000);
    QVERIFY(messages.isEmpty());  // what to do is on the page, with the seconds left
    QVERIFY(client.window->PairPage()->Progress().contains(QStringLiteral("hold the left, right and middle buttons")));

    devices->Simulated()->HoldThreeButtons();
    TRY_COMPARE_WITH_TIMEOUT(client.window->Text(MainWindow::kConnectionTextId), QStringLiteral("Wireless"), 5000);
    TRY_VERIFY_WITH_TIMEOUT(client.window->Text(MainWindow::kNoticeTextId).contains(QStringLiteral("Paired: battery")), 5000);
    QVERIFY(client.window->Control(MainWindow::kFactoryResetId)->isEnabled());
    dialog::SetMessageBoxHandler({});
    client.window.reset();
}

QTEST_MAIN(WindowClientTest)
#include "window_client_test.moc"
