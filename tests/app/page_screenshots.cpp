// Writes a picture of the main window with each page shown, on the simulated dongle,
// into the folder given as the argument (the README's pictures), and one of the
// Button Mapping page with a row's menu open, of the Configurations menu, and of the
// tray icon's states and menu. Not a test.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <QTemporaryDir>

#include "app/switching_dialog.h"
#include "app/tray_icon.h"
#include "device/files/profiles.h"
#include <QComboBox>
#include "dialog/translate.h"
#include "pages/basic_settings_page.h"
#include "harness.h"
#include "pages/button_mapping_page.h"
#include "pages/pairing_page.h"

using namespace kestrova;

namespace {

// The window with its open popups painted over it where they stand on the screen.
QPixmap WindowWithPopups(QWidget* window, const QList<QWidget*>& popups) {
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QWidget* popup : popups) {
        painter.drawPixmap(popup->pos() - origin, popup->grab());
    }
    return picture;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    const char* const names[MainWindow::kTabCount] = {"basic-settings", "advanced-settings", "button-mapping",
                                                       "power-settings", "pairing"};
    testing::Harness harness("dongle");
    if (!harness.Start()) {
        return 1;
    }
    for (int tab = 0; tab < MainWindow::kTabCount; ++tab) {
        harness.ClickTab(tab);
        const QString path = folder.filePath(QString::fromLatin1(names[tab]) + QStringLiteral(".png"));
        if (!harness.Window().grab().save(path)) {
            return 1;
        }
    }

    // The middle button's menu, with its media submenu open.
    harness.ClickTab(MainWindow::kButtonTab);
    ButtonMappingPage* page = harness.Window().ButtonPage();
    auto* button = page->Get<QPushButton>(ButtonMappingPage::kFirstActionButtonId + 1);
    QMenu* menu = page->Menu();
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    QMenu* media = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text() == QLatin1String("MEDIA")) {
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Right);
            media = item->menu();
        }
    }
    QTest::qWait(50);
    const QPixmap picture = WindowWithPopups(&harness.Window(), {menu, media});
    menu->close();
    if (!picture.save(folder.filePath(QStringLiteral("button-mapping-menu.png")))) {
        return 1;
    }

    // The Configurations button's menu, with two saved and the Load submenu open.
    harness.ClickTab(MainWindow::kBasicTab);
    MainWindow& window = harness.Window();
    window.SaveConfiguration(QStringLiteral("Desktop"));
    window.SaveConfiguration(QStringLiteral("Game night"));
    auto* configurationsButton = qobject_cast<QPushButton*>(window.Control(MainWindow::kConfigurationsId));
    QMenu* configurations = configurationsButton->menu();
    window.FillConfigurationsMenu(configurations);
    configurations->popup(configurationsButton->mapToGlobal(QPoint(0, -configurations->sizeHint().height())));
    QMenu* load = nullptr;
    for (QAction* item : configurations->actions()) {
        if (item->text() == QLatin1String("Load")) {
            configurations->setActiveAction(item);
            QTest::keyClick(configurations, Qt::Key_Right);
            load = item->menu();
        }
    }
    QTest::qWait(50);
    const QPixmap saved = WindowWithPopups(&window, {configurations, load});
    configurations->close();
    if (!saved.save(folder.filePath(QStringLiteral("configurations-menu.png")))) {
        return 1;
    }

    // The tray icon in its states, side by side, and its menu.
    QTemporaryDir config;
    TrayIcon tray(window, config.filePath(QStringLiteral("entry.desktop")));
    // Each state at 22 and at 32 pixels, as trays show it.
    constexpr int kCell = 48;
    QPixmap states(5 * kCell, 2 * kCell);
    states.fill(QColor(0x30, 0x30, 0x30));
    QPainter painter(&states);
    int x = 8;
    const auto draw = [&] {
        painter.drawImage(x + 5, 13, tray.IconImage(22));
        painter.drawImage(x, kCell + 8, tray.IconImage(32));
        x += kCell;
    };
    for (int level : {85, 12, 4}) {
        harness.sim.ReportBattery(static_cast<std::uint8_t>(level));
        QTest::qWait(50);
        harness.WaitUntilIdle();
        draw();
    }
    harness.sim.PutMouseToSleep();
    QTest::qWait(50);
    harness.WaitUntilIdle();
    draw();
    painter.drawImage(x + 5, 13, DrawTrayPicture({true, -1, true}, 22));
    painter.drawImage(x, kCell + 8, DrawTrayPicture({true, -1, true}, 32));
    painter.end();
    if (!states.save(folder.filePath(QStringLiteral("tray-icon.png")))) {
        return 1;
    }
    tray.Menu()->popup(QPoint(0, 0));
    QTest::qWait(50);
    const bool menuSaved = tray.Menu()->grab().save(folder.filePath(QStringLiteral("tray-menu.png")));
    tray.Menu()->close();
    if (!menuSaved) {
        return 1;
    }

    // The undo offer after a Factory Reset of settings of the user's own.
    {
        testing::Harness reset("dongle");
        if (!reset.Start()) {
            return 1;
        }
        reset.Wanted().cpiLevels[0] = {0, 1600, 1600};
        reset.Wanted().angleSnapping = 1;
        reset.Window().BasicPage()->LoadFromSettings();
        reset.Window().OnApply();
        reset.Window().OnFactoryReset();
        if (!reset.Window().grab().save(folder.filePath(QStringLiteral("undo-offer.png")))) {
            return 1;
        }
    }

    // A rule being made in Switch Automatically…, and the band naming the configuration
    // the rules chose once the game has the focus.
    {
        testing::Harness switching("dongle");
        if (!switching.Start()) {
            return 1;
        }
        MainWindow& follower = switching.Window();
        SettingsRecord games = switching.Saved();
        games.cpiLevels[0] = {0, 1600, 1600};
        const ProfileStore profiles(switching.ProfilesFolder().toStdString());
        profiles.Save("Games", games);
        profiles.Save("Desktop", switching.Saved());
        follower.SetFocusAvailability(MainWindow::FocusAvailability(MainWindow::FocusSource::X11));
        follower.FollowFocus("steam_app_730", "");
        bool shot = false;
        testing::Harness::WhenDialogOpens([&](QWidget* opened) {
            auto* dialog = qobject_cast<SwitchingDialog*>(opened);
            if (dialog == nullptr) {
                return;
            }
            dialog->Application()->setEditText(QStringLiteral("steam_app_*"));
            dialog->Configuration()->setCurrentIndex(dialog->Configuration()->findText(QStringLiteral("Games")));
            dialog->AddButton()->click();
            dialog->Default()->setCurrentIndex(dialog->Default()->findText(QStringLiteral("Desktop")));
            emit dialog->Default()->activated(dialog->Default()->currentIndex());
            dialog->Application()->setEditText(QStringLiteral("org.kde.krita"));
            dialog->adjustSize();
            QTest::qWait(50);
            shot = dialog->grab().save(folder.filePath(QStringLiteral("switching-rules.png")));
            dialog->reject();
        });
        follower.OpenSwitchingDialog();
        QTest::qWait(300);
        switching.WaitUntilIdle();
        if (!shot || !follower.grab().save(folder.filePath(QStringLiteral("switching-band.png")))) {
            return 1;
        }
    }

    // The Pairing page while it waits for the mouse.
    testing::Harness pairing("dongle-unpaired");
    if (!pairing.Start()) {
        return 1;
    }
    pairing.ClickTab(MainWindow::kPairingTab);
    pairing.Click(pairing.Window().PairPage()->PairButton());
    if (!pairing.Window().grab().save(folder.filePath(QStringLiteral("pairing-waiting.png")))) {
        return 1;
    }

    // The window in German, where texts are longer: the layout makes room for them.
    dialog::InstallTranslation(QLocale(QLocale::German, QLocale::Germany));
    testing::Harness german("dongle");
    if (!german.Start()) {
        return 1;
    }
    for (int tab : {int(MainWindow::kBasicTab), int(MainWindow::kAdvancedTab)}) {
        german.ClickTab(tab);
        const QString path = folder.filePath(QStringLiteral("german-") + QString::fromLatin1(names[tab]) + QStringLiteral(".png"));
        if (!german.Window().grab().save(path)) {
            return 1;
        }
    }
    return 0;
}
