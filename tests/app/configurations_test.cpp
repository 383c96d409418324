// Named configurations in the window: what the pages show is saved, loaded back into the
// pages byte for byte (APPLY writes it), a damaged one is named and changes nothing,
// and the Configurations menu and the tray list what is saved.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/switching_dialog.h"
#include "app/tray_icon.h"
#include "device/files/focus_rules.h"
#include "dialog/message_box.h"
#include "device/files/profiles.h"
#include "harness.h"
#include "pages/basic_settings_page.h"
#include "pages/settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace configurations_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        captions << action->text();
    }
    return captions;
}

QMenu* Submenu(const QMenu* menu, const QString& caption) {
    for (QAction* action : menu->actions()) {
        if (action->text() == caption) {
            return action->menu();
        }
    }
    return nullptr;
}

}  // namespace

class ConfigurationsTest : public QObject {
    Q_OBJECT
private slots:
    void SavedThenLoadedIsWhatThePagesShowed();
    void ADamagedOrBadlyNamedConfigurationChangesNothing();
    void TheMenusListWhatIsSaved();
    void SaveAsOverAnExistingNameAsksFirst();
    void AFactoryResetCanBeUndone();
    void ALoadedConfigurationSaysWhatItDoesAndCanBeUndone();
    void TheTrayWritesAChoiceAtOnceAndAsksBeforeQuitting();
    void RulesMadeInTheWindowAreFollowed();
    void NoWindowAndTheToolsOwnKeepTheConfiguration();
};

namespace {

// What the mouse holds, as the writes carry it.
struct Held {
    QByteArray sensor;
    QByteArray advanced;
    QByteArray buttons;
    bool operator==(const Held&) const = default;
};

Held HeldBy(const sim::Block& block) {
    ConfigBlock bytes{};
    std::copy(block.begin(), block.end(), bytes.begin());
    SettingsRecord record;
    DecodeSettings(bytes, record);
    const auto bytesOf = [](const auto& payload) {
        return QByteArray(reinterpret_cast<const char*>(payload.data()), static_cast<int>(payload.size()));
    };
    return {bytesOf(EncodeSensorPayload(record)), bytesOf(EncodeAdvancedPayload(record)),
            bytesOf(EncodeButtonPayload(record))};
}

// Settings of the user's own, written to the mouse.
void WriteOwnSettings(Harness& harness) {
    harness.Click(AngleSnapping(harness));
    harness.Wanted().buttons[4].clickFilter = 17;
    harness.Wanted().cpiLevels[2] = {1, 1250, 2400};
    for (int tab : MainWindow::kSettingsOrder) {
        harness.Window().Page(tab)->LoadFromSettings();
    }
    harness.Window().RefreshApplyButton();
    harness.Window().OnApply();
}

}  // namespace

// Factory Reset keeps what the mouse held, and Undo writes it back.
void ConfigurationsTest::AFactoryResetCanBeUndone() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    WriteOwnSettings(harness);
    const Held own = HeldBy(harness.sim.MouseBlock());
    QWidget* undo = window.Control(MainWindow::kUndoId);
    QVERIFY(!undo->isVisible());

    harness.Click(harness.Get<QPushButton>(MainWindow::kFactoryResetId));
    QVERIFY(HeldBy(harness.sim.MouseBlock()) != own);
    const std::vector<std::string> kept = ProfileStore(harness.ProfilesFolder().toStdString()).KeptNames();
    QCOMPARE(kept.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(kept[0]).startsWith(QStringLiteral("Before Factory Reset, ")));
    QVERIFY(undo->isVisible());
    QCOMPARE(window.Text(MainWindow::kNoticeTextId),
             QStringLiteral("The settings before are kept as \"%1\": Undo writes them back.").arg(QString::fromStdString(kept[0])));

    harness.Click(qobject_cast<QPushButton*>(undo));
    QVERIFY(HeldBy(harness.sim.MouseBlock()) == own);
    QVERIFY(!undo->isVisible());
    QVERIFY(AngleSnapping(harness)->isChecked());
    QVERIFY(window.Text(MainWindow::kNoticeTextId).endsWith(QStringLiteral("are written back.")));
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());

    // A mouse whose settings were never read has nothing to keep: no offer.
    Harness unknown("dongle");
    QVERIFY(unknown.Start());
    unknown.sim.PutMouseToSleep();
    TRY_COMPARE(unknown.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("N/A"));
    unknown.Window().OnFactoryReset();
    QVERIFY(!unknown.Window().Control(MainWindow::kUndoId)->isVisible());
}

// After Load the band says APPLY writes it; APPLY keeps what it replaces, the menus mark
// the configuration the mouse now holds, and list the kept settings apart.
void ConfigurationsTest::ALoadedConfigurationSaysWhatItDoesAndCanBeUndone() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    const Held factory = HeldBy(harness.sim.MouseBlock());
    WriteOwnSettings(harness);
    const Held own = HeldBy(harness.sim.MouseBlock());
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());
    window.OnFactoryReset();
    QCOMPARE(HeldBy(harness.sim.MouseBlock()), factory);

    window.LoadConfiguration(QStringLiteral("Game"));
    QCOMPARE(window.Text(MainWindow::kNoticeTextId), QStringLiteral("\"Game\" is loaded: APPLY writes it to the mouse."));
    QCOMPARE(HeldBy(harness.sim.MouseBlock()), factory);  // nothing written yet
    window.OnApply();
    QCOMPARE(HeldBy(harness.sim.MouseBlock()), own);
    const std::vector<std::string> kept = ProfileStore(harness.ProfilesFolder().toStdString()).KeptNames();
    QCOMPARE(kept.size(), std::size_t{2});
    QVERIFY(QString::fromStdString(kept[0]).startsWith(QStringLiteral("Before loading \"Game\", ")));
    QVERIFY(window.Control(MainWindow::kUndoId)->isVisible());

    QMenu menu;
    window.AddConfigurationChoices(&menu, [](const QString&) {});
    const QList<QAction*> choices = menu.actions();
    QCOMPARE(choices.size(), 4);  // Game, the section, the two kept
    QCOMPARE(choices[0]->text(), QStringLiteral("Game"));
    QVERIFY(choices[0]->isChecked());
    QVERIFY(choices[1]->isSeparator());
    QCOMPARE(choices[1]->text(), QStringLiteral("Kept before changes"));
    QCOMPARE(choices[2]->text(), QString::fromStdString(kept[0]));
    QVERIFY(!choices[2]->isChecked());  // the factory settings it replaced

    // Another name for the same settings: the menu marks one, the one written.
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Alpha")), QString());
    QMenu again;
    window.AddConfigurationChoices(&again, [](const QString&) {});
    QStringList marked;
    for (const QAction* choice : again.actions()) {
        if (choice->isChecked()) {
            marked << choice->text();
        }
    }
    QCOMPARE(marked, QStringList{QStringLiteral("Game")});

    harness.Click(qobject_cast<QPushButton*>(window.Control(MainWindow::kUndoId)));
    QCOMPARE(HeldBy(harness.sim.MouseBlock()), factory);
}

// The tray's choice is written without the window; Quit with changes pending asks.
void ConfigurationsTest::TheTrayWritesAChoiceAtOnceAndAsksBeforeQuitting() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    WriteOwnSettings(harness);
    const Held own = HeldBy(harness.sim.MouseBlock());
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());
    window.OnFactoryReset();
    window.hide();
    QTemporaryDir config;
    TrayIcon tray(window, config.filePath(QStringLiteral("entry.desktop")));
    QMenu* listed = Submenu(tray.Menu(), QStringLiteral("Configurations"));
    emit listed->aboutToShow();
    QCOMPARE(listed->actions()[0]->text(), QStringLiteral("Game"));
    QVERIFY(!listed->actions()[0]->isChecked());
    Harness::ChooseEntry(listed->actions()[0]);
    QCOMPARE(HeldBy(harness.sim.MouseBlock()), own);
    QVERIFY(!window.isVisible());
    QVERIFY(window.Control(MainWindow::kUndoId)->isVisibleTo(&window));
    emit listed->aboutToShow();
    QVERIFY(listed->actions()[0]->isChecked());

    // A change not yet applied: Quit asks, and Go Back keeps the tool running.
    harness.Click(AngleSnapping(harness));
    int asked = 0;
    dialog::SetCloseQuestionHandler([&](QWidget*) {
        ++asked;
        return dialog::CloseChoice::GoBack;
    });
    QAction* quit = nullptr;
    for (QAction* action : tray.Menu()->actions()) {
        if (action->text() == QStringLiteral("Quit")) {
            quit = action;
        }
    }
    QVERIFY(quit != nullptr);
    quit->trigger();
    QCOMPARE(asked, 1);
    QVERIFY(!window.Ending());
    dialog::SetCloseQuestionHandler({});
}

void ConfigurationsTest::SavedThenLoadedIsWhatThePagesShowed() {
    Harness harness("dongle");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    harness.Click(AngleSnapping(harness));
    harness.Wanted().buttons[4].clickFilter = 17;
    harness.Wanted().cpiLevels[2] = {1, 1250, 2400};
    // The pages show it, as if the user had set it there.
    for (int tab : MainWindow::kSettingsOrder) {
        window.Page(tab)->LoadFromSettings();
    }
    window.RefreshApplyButton();
    const SettingsRecord wanted = harness.Wanted();
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());

    // Back to what the mouse holds, then the configuration into the pages.
    window.OnApply();
    window.OnFactoryReset();
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
    window.LoadConfiguration(QStringLiteral("Game"));
    // What the writes carry comes back byte for byte.
    QVERIFY(EncodeSensorPayload(harness.Wanted()) == EncodeSensorPayload(wanted));
    QVERIFY(EncodeAdvancedPayload(harness.Wanted()) == EncodeAdvancedPayload(wanted));
    QVERIFY(EncodeButtonPayload(harness.Wanted()) == EncodeButtonPayload(wanted));
    QVERIFY(AngleSnapping(harness)->isChecked());
    QVERIFY(window.Control(MainWindow::kApplyId)->isEnabled());
    QVERIFY(harness.messages.isEmpty());

    // APPLY writes it, as any change.
    window.OnApply();
    const sim::Block held = harness.sim.MouseBlock();
    ConfigBlock block{};
    std::copy(held.begin(), held.end(), block.begin());
    SettingsRecord mouse;
    DecodeSettings(block, mouse);
    QVERIFY(EncodeSensorPayload(mouse) == EncodeSensorPayload(harness.Wanted()));
    QVERIFY(EncodeButtonPayload(mouse) == EncodeButtonPayload(harness.Wanted()));
    QCOMPARE(mouse.cpiLevels[2].cpiY, 2400);
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
}

void ConfigurationsTest::ADamagedOrBadlyNamedConfigurationChangesNothing() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    for (const QString& name : {QString(), QStringLiteral("a/b"), QStringLiteral(".x")}) {
        QVERIFY(!window.SaveConfiguration(name).isEmpty());
    }
    QVERIFY(!QFile::exists(harness.ProfilesFolder()));

    QCOMPARE(window.SaveConfiguration(QStringLiteral("Good")), QString());
    QFile damaged(harness.ProfilesFolder() + QStringLiteral("/Broken.json"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": 2, \"settings\": {\"angle-snapping\": \"sideways\"}}");
    damaged.close();
    const SettingsImage before = EncodeSettingsImage(harness.Wanted());
    window.LoadConfiguration(QStringLiteral("Broken"));
    QCOMPARE(harness.messages.size(), 1);
    QVERIFY2(harness.messages.first().contains(QStringLiteral("\"Broken\"")), qPrintable(harness.messages.first()));
    QVERIFY(EncodeSettingsImage(harness.Wanted()) == before);
    QVERIFY(!window.Control(MainWindow::kApplyId)->isEnabled());
}

void ConfigurationsTest::TheMenusListWhatIsSaved() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Desktop")), QString());
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());
    QFile damaged(harness.ProfilesFolder() + QStringLiteral("/Old.json"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("not JSON");
    damaged.close();

    QMenu* menu = qobject_cast<QPushButton*>(window.Control(MainWindow::kConfigurationsId))->menu();
    QVERIFY(menu != nullptr);
    window.FillConfigurationsMenu(menu);
    QCOMPARE(Captions(menu), (QStringList{"Save As\u2026", "Load", "Rename", "Delete", "", "Switch Automatically\u2026"}));
    QMenu* load = Submenu(menu, QStringLiteral("Load"));
    QCOMPARE(Captions(load), (QStringList{"Desktop", "Game", "Old (damaged)"}));
    QVERIFY(load->actions()[0]->isEnabled());
    QVERIFY(!load->actions()[2]->isEnabled());
    // A damaged file cannot be loaded, but can be deleted.
    QCOMPARE(Captions(Submenu(menu, QStringLiteral("Delete"))), (QStringList{"Desktop", "Game", "Old (damaged)"}));
    // Delete asks first, once the menu has closed (asked inside the choice, the question
    // would hold the menu and a screen reader's call); declined, the configuration stays.
    harness.confirmAnswer = false;
    Submenu(menu, QStringLiteral("Delete"))->actions()[0]->trigger();
    QVERIFY(harness.questions.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    QCOMPARE(harness.questions, QStringList{"Delete the configuration \"Desktop\"? This cannot be undone."});
    window.FillConfigurationsMenu(menu);
    QCOMPARE(Captions(Submenu(menu, QStringLiteral("Load"))), (QStringList{"Desktop", "Game", "Old (damaged)"}));
    harness.confirmAnswer = true;
    Harness::ChooseEntry(Submenu(menu, QStringLiteral("Delete"))->actions()[0]);
    window.FillConfigurationsMenu(menu);
    QCOMPARE(Captions(Submenu(menu, QStringLiteral("Load"))), (QStringList{"Game", "Old (damaged)"}));
    Harness::ChooseEntry(Submenu(menu, QStringLiteral("Delete"))->actions()[1]);
    window.FillConfigurationsMenu(menu);
    QCOMPARE(Captions(Submenu(menu, QStringLiteral("Load"))), QStringList{"Game"});

    // The tray lists them too, and loads into the window.
    QTemporaryDir config;
    TrayIcon tray(window, config.filePath(QStringLiteral("entry.desktop")));
    QMenu* listed = Submenu(tray.Menu(), QStringLiteral("Configurations"));
    QVERIFY(listed != nullptr);
    emit listed->aboutToShow();
    QCOMPARE(Captions(listed), QStringList{"Game"});
}

void ConfigurationsTest::SaveAsOverAnExistingNameAsksFirst() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    QCOMPARE(window.SaveConfiguration(QStringLiteral("Game")), QString());
    QFile saved(harness.ProfilesFolder() + QStringLiteral("/Game.json"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // The pages now show something other than what was saved.
    harness.Click(AngleSnapping(harness));

    QMenu* menu = qobject_cast<QPushButton*>(window.Control(MainWindow::kConfigurationsId))->menu();
    const auto saveAs = [&] {
        window.FillConfigurationsMenu(menu);
        Harness::WhenDialogOpens([](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            QVERIFY(edit != nullptr);
            edit->setText(QStringLiteral("Game"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        Harness::ChooseEntry(menu->actions()[0]);
    };
    harness.confirmAnswer = false;
    saveAs();
    QCOMPARE(harness.questions, QStringList{"A configuration is already called \"Game\". Replace it?"});
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), before);
    saved.close();
    harness.confirmAnswer = true;
    saveAs();
    QCOMPARE(harness.questions.size(), 2);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() != before);
}

void ConfigurationsTest::RulesMadeInTheWindowAreFollowed() {
    Harness harness("wired");
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    QVERIFY(harness.SaveWithFirstCpi("Games", 1600));
    QCOMPARE(profiles.Save("Desktop", harness.Saved()), std::string());
    // A game has had the focus; with no rules yet nothing is written.
    window.FollowFocus("steam_app_730", "");
    harness.Advance(harness.focusSettleMs);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
    harness.Commands(sim::Device::Mouse);

    QMenu* menu = qobject_cast<QPushButton*>(window.Control(MainWindow::kConfigurationsId))->menu();
    window.FillConfigurationsMenu(menu);
    QCOMPARE(menu->actions().last()->text(), QStringLiteral("Switch Automatically\u2026"));
    Harness::WhenDialogOpens([](QWidget* opened) {
        auto* dialog = qobject_cast<SwitchingDialog*>(opened);
        QVERIFY(dialog != nullptr);
        // The application seen in use is offered; the saved configurations too.
        QCOMPARE(dialog->Application()->itemText(0), QStringLiteral("steam_app_730"));
        dialog->Application()->setEditText(QStringLiteral("steam_app_*"));
        dialog->Configuration()->setCurrentIndex(dialog->Configuration()->findText(QStringLiteral("Games")));
        dialog->AddButton()->click();
        QCOMPARE(dialog->Rules()->topLevelItemCount(), 1);
        // A typed id that cannot be one adds nothing.
        dialog->Application()->setEditText(QString());
        dialog->AddButton()->click();
        QCOMPARE(dialog->Rules()->topLevelItemCount(), 1);
        dialog->Default()->setCurrentIndex(dialog->Default()->findText(QStringLiteral("Desktop")));
        emit dialog->Default()->activated(dialog->Default()->currentIndex());
        dialog->reject();
    });
    Harness::ChooseEntry(menu->actions().last());

    FocusRules rules;
    QCOMPARE(FocusRuleStore(harness.RulesPath()).Load(rules), std::string());
    QCOMPARE(rules.rules, (std::vector<FocusRule>{{"steam_app_*", "Games"}}));
    QCOMPARE(rules.fallback, std::string("Desktop"));
    // The game still has the focus: the new rule is followed at once.
    TRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList{"14"});
    // The tray says it as the band does.
    QTemporaryDir autostart;
    TrayIcon tray(window, autostart.filePath(QStringLiteral("entry.desktop")));
    QVERIFY2(tray.ToolTip().endsWith(QStringLiteral("\nConfiguration \"Games\" for steam_app_730")),
             qPrintable(tray.ToolTip()));

    // The tool's own window keeps what the game asked for.
    window.FollowFocus(QCoreApplication::applicationName().toStdString(), "");
    harness.Advance(harness.focusSettleMs);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);

    // Paused from the tray: another application changes nothing; resumed, it does.
    window.SetSwitchingPaused(true);
    QVERIFY(window.SwitchingPaused());
    window.FollowFocus("org.gnome.Terminal", "");
    harness.Advance(harness.focusSettleMs);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    window.SetSwitchingPaused(false);
    TRY_COMPARE(harness.Saved().cpiLevels[0].cpiX, 400);
}

// The moments desktops report between two windows, and the tool's own window: neither is
// an application, neither writes the default, and an application that had the focus for
// less than the settle time before them gets nothing written.
void ConfigurationsTest::NoWindowAndTheToolsOwnKeepTheConfiguration() {
    Harness harness("wired");
    harness.focusSettleMs = 200;
    QVERIFY(harness.Start());
    MainWindow& window = harness.Window();
    const ProfileStore profiles(harness.ProfilesFolder().toStdString());
    QVERIFY(harness.SaveWithFirstCpi("Games", 1600));
    QVERIFY(harness.SaveWithFirstCpi("Drawing", 3200));
    QCOMPARE(profiles.Save("Desktop", harness.Saved()), std::string());
    FocusRules rules;
    rules.rules = {{"steam_app_*", "Games"}, {"krita", "Drawing"}, {"gimp", "Gone"}};
    rules.fallback = "Desktop";
    QCOMPARE(FocusRuleStore(harness.RulesPath()).Save(rules), std::string());
    const std::string self = QCoreApplication::applicationName().toStdString();

    window.FollowFocus("steam_app_730", "");
    harness.Advance(199);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 400);  // not yet settled
    harness.Advance(1);
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    harness.Commands(sim::Device::Mouse);
    // Game, nothing, the tool: as X11 and sway report going to the tool's window.
    window.FollowFocus("", "");
    window.FollowFocus(self, "");
    // Krita only for a moment before the tool's window.
    window.FollowFocus("krita", "");
    harness.Advance(60);
    window.FollowFocus("", "");
    window.FollowFocus(self, "");
    harness.Advance(500);
    QCOMPARE(harness.Commands(sim::Device::Mouse), QStringList());
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);

    // A rule naming a configuration that is no longer saved: the band and the tray say so.
    window.FollowFocus("gimp", "");
    harness.Advance(200);
    QVERIFY2(window.SwitchingText().contains(QStringLiteral("\u201cGone\u201d was not loaded")),
                 qPrintable(window.SwitchingText()));
    QTemporaryDir autostart;
    TrayIcon tray(window, autostart.filePath(QStringLiteral("entry.desktop")));
    QVERIFY2(tray.ToolTip().contains(QStringLiteral("\u201cGone\u201d was not loaded")), qPrintable(tray.ToolTip()));
    QCOMPARE(harness.Saved().cpiLevels[0].cpiX, 1600);
    // The rules' dialog marks the rule.
    QMenu* menu = qobject_cast<QPushButton*>(window.Control(MainWindow::kConfigurationsId))->menu();
    window.FillConfigurationsMenu(menu);
    QStringList shown;
    Harness::WhenDialogOpens([&shown](QWidget* opened) {
        auto* dialog = qobject_cast<SwitchingDialog*>(opened);
        QVERIFY(dialog != nullptr);
        for (int row = 0; row < dialog->Rules()->topLevelItemCount(); ++row) {
            shown << dialog->Rules()->topLevelItem(row)->text(1);
        }
        // Removed as a screen reader does it: the row selected, never made current.
        dialog->Rules()->topLevelItem(2)->setSelected(true);
        dialog->RemoveButton()->click();
        dialog->reject();
    });
    Harness::ChooseEntry(menu->actions().last());
    QCOMPARE(shown, (QStringList{"Games", "Drawing", "Gone (not saved: switches to nothing)"}));
    QCOMPARE(FocusRuleStore(harness.RulesPath()).Load(rules), std::string());
    QCOMPARE(rules.rules, (std::vector<FocusRule>{{"steam_app_*", "Games"}, {"krita", "Drawing"}}));
}

QTEST_MAIN(ConfigurationsTest)

}  // namespace configurations_test
#include "configurations_test.moc"
