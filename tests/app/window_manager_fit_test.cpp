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
#include <cstring>

#include "dialog/translate.h"
#include "harness.h"
#include "try_wait.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Whether a window manager manages the screen: it names itself on the root window.
bool WindowManagerRuns(xcb_connection_t* connection) {
    const char* const name = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    if (atom == nullptr) {
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool there = reply != nullptr && xcb_get_property_value_length(reply) > 0;
    std::free(reply);
    std::free(atom);
    return there;
}

}  // namespace

class WindowManagerFitTest : public QObject {
    Q_OBJECT
private slots:
    void TheWindowOpensOnTheScreenWithApplyInSight() {
        dialog::InstallTranslation(QLocale::system());
        QProcess windowManager;
        windowManager.start(QStringLiteral(KESTROVA_WINDOW_MANAGER), {QStringLiteral("--sm-disable")});
        QVERIFY(windowManager.waitForStarted());
        // Until the window manager runs, a window gets no frame.
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        QVERIFY(xcb_connection_has_error(connection) == 0);
        TRY_VERIFY_WITH_TIMEOUT(WindowManagerRuns(connection), 10000);
        xcb_disconnect(connection);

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
        TRY_VERIFY_WITH_TIMEOUT(window.frameGeometry().size() != window.size(), 10000);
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
