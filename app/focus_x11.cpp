/*
 * Carries active-window changes from the X11 reader into Qt: readable data on its descriptor
 * triggers Dispatch(), and the handler emits the signal.
 */
#include "focus_x11.h"

#include <QSocketNotifier>

namespace kestrova {

X11FocusSource::X11FocusSource(const QByteArray& display, QObject* parent)
    : QObject(parent), reader_(display.toStdString()) {
    reader_.SetHandler([this](const std::string& applicationId, const std::string& executable) {
        emit focusChanged(QString::fromStdString(applicationId), QString::fromStdString(executable));
    });
    // Without a server notifier_ stays null, which delete accepts.
    if (!reader_.Available()) {
        return;
    }
    notifier_ = new QSocketNotifier(reader_.PollDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (!reader_.Dispatch()) {
            notifier_->setEnabled(false);  // the X server went away
        }
    });
}

X11FocusSource::~X11FocusSource() {
    // Goes before reader_, since QObject deletes children only after the members are destroyed.
    delete notifier_;
}

}  // namespace kestrova

#include "moc_focus_x11.cpp"
