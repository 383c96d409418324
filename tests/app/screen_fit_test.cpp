// The window on a 1920x1080 screen at the scale factor ctest gives (QT_SCALE_FACTOR):
// it stays on the screen, APPLY is in sight, and the last CPI row can be reached, by
// the keyboard and by scrolling to it. At a scale of 1 it needs no scrolling at all.
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "harness.h"
#include "pages/basic_settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace screen_fit_test {

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Whether a click at `target`'s centre, where it now stands on the screen, lands on it.
bool UnderThePointer(MainWindow& window, QWidget* target) {
    const QPoint centre = target->mapToGlobal(target->rect().center());
    if (!window.screen()->availableGeometry().contains(centre)) {
        return false;
    }
    return window.childAt(window.mapFromGlobal(centre)) == target;
}

}  // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void EveryControlCanBeReached() {
        Harness harness("dongle");
        QVERIFY(harness.Start());
        MainWindow& window = harness.Window();
        const QRect screen = window.screen()->availableGeometry();
        QVERIFY2(screen.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("the window (%1x%2) leaves the screen (%3x%4)")
                                .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                                .arg(screen.width()).arg(screen.height())));
        const bool scrolls = window.Canvas()->height() > window.Scroller()->viewport()->height() ||
                             window.Canvas()->width() > window.Scroller()->viewport()->width();
        if (qgetenv("QT_SCALE_FACTOR").toDouble() <= 1.0) {
            QVERIFY2(!scrolls, "the window scrolls on a screen it fits");
        }
        // Configurations and APPLY are in sight without scrolling.
        for (int id : {MainWindow::kApplyId, MainWindow::kConfigurationsId, MainWindow::kFactoryResetId}) {
            QVERIFY2(UnderThePointer(window, window.Control(id)), "APPLY or Configurations is out of sight");
        }

        // The keyboard brings the last CPI row into view.
        BasicSettingsPage* basic = window.BasicPage();
        constexpr int last = BasicSettingsPage::kLevels - 1;
        QWidget* edit = basic->Control(BasicSettingsPage::kXEditIds[last]);
        QVERIFY(edit->isEnabled());
        window.Control(MainWindow::kFactoryResetId)->setFocus(Qt::TabFocusReason);
        edit->setFocus(Qt::TabFocusReason);
        TRY_VERIFY(edit->hasFocus());
        QVERIFY2(UnderThePointer(window, edit), "the last CPI row's edit stays out of sight");

        // Scrolling shows the last slider, and APPLY stays in sight.
        window.Scroller()->verticalScrollBar()->setValue(window.Scroller()->verticalScrollBar()->maximum());
        window.Scroller()->horizontalScrollBar()->setValue(window.Scroller()->horizontalScrollBar()->maximum());
        QVERIFY2(UnderThePointer(window, window.Control(MainWindow::kApplyId)), "APPLY cannot be reached");
        QWidget* slider = basic->Control(BasicSettingsPage::kXSliderIds[last]);
        window.Scroller()->ensureWidgetVisible(slider);
        QVERIFY2(UnderThePointer(window, slider), "the last CPI row's slider cannot be reached");
    }
};

QTEST_MAIN(ScreenFitTest)

}  // namespace screen_fit_test
#include "screen_fit_test.moc"
