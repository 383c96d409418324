// The window under a real window manager (openbox on Xvfb), on the screen, scale and
// language ctest gives: the frame with its title bar opens on the screen, and APPLY and
// Configurations are whole and in sight without scrolling.
#include <QAbstractButton>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <xcb/xcb.h>

#include <cstdlib>

#include "dialog/translate.h"
#include "harness.h"
#include "try_wait.h"
#include "window_manager.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// What the X server says of the window, for a failure's message.
QString WhereTheServerHasIt(WId window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QString where = QStringLiteral("display %1: ").arg(qEnvironmentVariable("DISPLAY"));
    const auto id = static_cast<xcb_window_t>(window);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
    if (attributes == nullptr) {
        where += QStringLiteral("the server has no such window");
    } else {
        where += QStringLiteral("it is %1 and %2")
                     .arg(Framed(connection, id) ? QStringLiteral("framed") : QStringLiteral("unframed"))
                     .arg(attributes->map_state == XCB_MAP_STATE_VIEWABLE ? QStringLiteral("viewable")
                                                                         : QStringLiteral("not viewable"));
    }
    std::free(attributes);
    xcb_disconnect(connection);
    return where;
}

}  // namespace

class WindowManagerFitTest : public QObject {
    Q_OBJECT
private slots:
    void TheWindowOpensOnTheScreenWithApplyInSight() {
        dialog::InstallTranslation(QLocale::system());
        QProcess windowManager;
        QVERIFY(StartWindowManager(windowManager, QStringLiteral(KESTROVA_WINDOW_MANAGER)));

        Harness harness("dongle");
        // The whole row below the content, Undo shown as after a Factory Reset.
        harness.whenCreated = [](MainWindow& window) { window.Control(MainWindow::kUndoId)->setVisible(true); };
        QVERIFY(harness.Start());
        MainWindow& window = harness.Window();
        // The language asked for is the one shown (its texts are the longer ones).
        if (qEnvironmentVariable("LANG").startsWith(QStringLiteral("de"))) {
            QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark Kestrova 4k Konfigurationsprogramm"));
        }
        // The frame is known once the window manager has framed the window.
        TRY_VERIFY2_WITH_TIMEOUT(window.frameGeometry().size() != window.size(),
                                 qPrintable(QStringLiteral("no frame (%1)").arg(WhereTheServerHasIt(window.winId()))),
                                 10000);
        const QRect screen = window.screen()->availableGeometry();
        TRY_VERIFY2_WITH_TIMEOUT(screen.contains(window.frameGeometry()),
                                  qPrintable(QStringLiteral("the frame %1,%2 %3x%4 leaves the screen %5x%6")
                                                 .arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                                                 .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                                                 .arg(screen.width()).arg(screen.height())),
                                  5000);
        QVERIFY2(window.frameGeometry().top() < window.geometry().top(), "the frame has no title bar above the window");
        for (int id : {MainWindow::kApplyId, MainWindow::kConfigurationsId, MainWindow::kUndoId,
                       MainWindow::kFactoryResetId}) {
            QWidget* button = window.Control(id);
            const QRect where(button->mapToGlobal(QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(where) && window.geometry().contains(where),
                     qPrintable(qobject_cast<QAbstractButton*>(button)->text() + QStringLiteral(" is out of sight")));
            QCOMPARE(window.childAt(window.mapFromGlobal(where.center())), button);
        }
        harness.Close();
        windowManager.terminate();
        windowManager.waitForFinished();
    }
};

QTEST_MAIN(WindowManagerFitTest)
#include "window_manager_fit_test.moc"
