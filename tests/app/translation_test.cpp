// The window in German: with the translation of the user's locale installed, the
// template's captions, the tabs, the band and the prompts read in German; without one
// everything stays as written. Every caption of every template has its translation,
// but for the buttons' action names and key names, which stay as the device's words.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "dialog/tab_host.h"
#include "dialog/translate.h"
#include "device/protocol/setting_table.h"
#include "harness.h"
#include "pages/basic_settings_page.h"
#include "try_wait.h"

// Its own namespace: the widget tests are one program, their sources compiled together.
namespace translation_test {

using namespace kestrova;
using namespace kestrova::testing;

class TranslationTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { dialog::InstallTranslation(QLocale(QLocale::English)); }

    void TheWindowReadsInGerman() {
        QVERIFY(dialog::InstallTranslation(QLocale(QLocale::German, QLocale::Germany)));
        Harness harness("dongle");
        QVERIFY(harness.Start());
        MainWindow& window = harness.Window();
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillmark Kestrova 4k Konfigurationsprogramm"));
        QCOMPARE(qobject_cast<QPushButton*>(window.Control(MainWindow::kApplyId))->text(), QStringLiteral("ÜBERNEHMEN"));
        QCOMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("Funk"));
        QCOMPARE(harness.Get<dialog::TabHost>(MainWindow::kTabControlId)->Bar()->tabText(MainWindow::kButtonTab),
                 QStringLiteral("  Tastenbelegung  "));
        // The accessible names follow the labels.
        QCOMPARE(window.BasicPage()->Control(BasicSettingsPage::kLevelsComboId)->accessibleName(),
                 QStringLiteral("CPI-Stufen"));
        // The buttons beside APPLY explain themselves, in German too.
        QVERIFY(window.Control(MainWindow::kFactoryResetId)->toolTip().startsWith(QStringLiteral("Stellt die Werkseinstellungen")));
        QVERIFY(window.Control(MainWindow::kConfigurationsId)->toolTip().startsWith(QStringLiteral("Speichert, was die Maus")));
        harness.sim.PutMouseToSleep();
        TRY_COMPARE(window.Text(MainWindow::kConnectionTextId), QStringLiteral("k. A."));
    }

    void WithoutATranslationTheTextsStayAsWritten() {
        QVERIFY(!dialog::InstallTranslation(QLocale(QLocale::Japanese)));
        Harness harness("wired");
        QVERIFY(harness.Start());
        QCOMPARE(harness.Window().windowTitle(), QStringLiteral("Quillmark Kestrova 4k Configuration Tool"));
        QCOMPARE(harness.Window().Text(MainWindow::kConnectionTextId), QStringLiteral("Wired"));
    }

    void EveryTemplateCaptionIsTranslated() {
        QVERIFY(dialog::InstallTranslation(QLocale(QLocale::German)));
        // The device's words for actions and keys, and captions without words.
        const QStringList kept = {"ALT",  "CTRL",       "SHIFT", "WIN",      "OK",        "Info",        "LOD:",
                                  "SPDT:", "X:",        "Y:",    "OFF",      "BACK",      "FORWARD",     "MIDDLE CLICK",
                                  "RIGHT CLICK", "SCROLL DOWN", "SCROLL UP", "KEYBOARD KEY", "FIXED CPI"};
        QStringList untranslated;
        for (const QFileInfo& file : QDir(QStringLiteral(":/templates")).entryInfoList()) {
            QFile json(file.filePath());
            QVERIFY(json.open(QIODevice::ReadOnly));
            const QJsonObject root = QJsonDocument::fromJson(json.readAll()).object();
            QStringList captions{root.value(QStringLiteral("caption")).toString()};
            for (const QJsonValue& control : root.value(QStringLiteral("controls")).toArray()) {
                captions << control.toObject().value(QStringLiteral("text")).toString();
                for (const QJsonValue& item : control.toObject().value(QStringLiteral("items")).toArray()) {
                    captions << item.toString();
                }
            }
            for (const QString& caption : captions) {
                const bool words = caption.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2}")));
                const bool unit = caption.contains(QRegularExpression(QStringLiteral("^[0-9]+(Hz|mm)$"))) ||
                                  (caption.startsWith(QStringLiteral("CPI ")) && caption.size() == 5);
                if (words && !unit && !kept.contains(caption) && dialog::Tr(caption) == caption) {
                    untranslated << file.fileName() + QStringLiteral(": ") + caption;
                }
            }
        }
        // The keys' captions, which name their controls for a screen reader.
        for (const SettingKey& key : SettingKeys()) {
            const QString caption = QString::fromStdString(key.caption);
            const bool unit = caption.startsWith(QStringLiteral("CPI ")) && caption.size() <= 7;
            if (!unit && caption != QStringLiteral("LOD") && dialog::Tr(caption) == caption) {
                untranslated << QStringLiteral("the key ") + QString::fromStdString(key.name) + QStringLiteral(": ") + caption;
            }
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TranslationTest)

}  // namespace translation_test
#include "translation_test.moc"
