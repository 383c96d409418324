// A bare Qt dialog of the tool's size with one line of text: what the window's start is
// measured against (ping_stall.sh). Half a second after it is shown it paints itself whole
// once more: the same frame again, which the X server takes into memory it already has.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt window")));
    dialog.resize(900, 700);
    QTimer::singleShot(0, &dialog, [&dialog] {
        QTimer::singleShot(500, &dialog, [&dialog] { dialog.repaint(); });
    });
    return dialog.exec();
}
