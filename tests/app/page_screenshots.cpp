// Writes a picture of the main window with each page shown, on the simulated dongle,
// into the folder given as the argument (the README's pictures), and one of the
// Button Mapping page with a row's menu open. Not a test.
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "harness.h"
#include "pages/button_mapping_page.h"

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
    return picture.save(folder.filePath(QStringLiteral("button-mapping-menu.png"))) ? 0 : 1;
}
