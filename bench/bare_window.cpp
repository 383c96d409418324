// A bare Qt dialog of the tool's size with one line of text: what the window's start is
// measured against (ping_stall.sh).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt window")));
    dialog.resize(900, 700);
    return dialog.exec();
}
