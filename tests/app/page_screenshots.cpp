// Writes a picture of the main window with each page shown, on the simulated dongle,
// into the folder given as the argument (the README's pictures). Not a test.
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include "harness.h"

using namespace kestrova;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));
    const char* const names[CUpdaterDlg::kTabCount] = {"basic-settings", "advanced-settings", "button-mapping",
                                                       "power-settings", "pairing"};
    testing::Harness harness("dongle");
    if (!harness.Start()) {
        return 1;
    }
    for (int tab = 0; tab < CUpdaterDlg::kTabCount; ++tab) {
        harness.ClickTab(tab);
        const QString path = folder.filePath(QString::fromLatin1(names[tab]) + QStringLiteral(".png"));
        if (!harness.Window().grab().save(path)) {
            return 1;
        }
    }
    return 0;
}
