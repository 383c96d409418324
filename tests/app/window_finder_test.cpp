// Finding a top-level window by its title on a real X server (run under xvfb-run).
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include "app/window_finder.h"
#include "try_wait.h"

// One title is looked up before a widget bears it, while that widget is exposed and after it is
// deleted, so the answer must turn true and then false again.
class WindowFinderTest : public QObject {
    Q_OBJECT
private slots:
    void FindsAWindowByItsExactTitle() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("needs an X server");
        }
        const QString title = QStringLiteral("Quillmark 4k Dongle Firmware Updater");
        QVERIFY(!kestrova::TopLevelWindowExists(title));
        auto* updater = new QWidget;
        updater->setWindowTitle(title);
        updater->show();
        QVERIFY(QTest::qWaitForWindowExposed(updater));
        TRY_VERIFY(kestrova::TopLevelWindowExists(title));
        // Asked while the full title is still up: the same text short of its last word, "Updater",
        // must not match as a prefix.
        QVERIFY(!kestrova::TopLevelWindowExists(QStringLiteral("Quillmark 4k Dongle Firmware")));
        delete updater;
        TRY_VERIFY(!kestrova::TopLevelWindowExists(title));
    }
};

QTEST_MAIN(WindowFinderTest)
#include "window_finder_test.moc"
