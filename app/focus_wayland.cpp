/*
 * Turns the reader's callbacks into a Qt signal: the constructor sets the handler first, then lets
 * a notifier call Dispatch() whenever the descriptor is readable.
 */
#include "focus_wayland.h"

#include <QSocketNotifier>

namespace kestrova {

WaylandFocusSource::WaylandFocusSource(QObject* parent) : QObject(parent) {
    reader_.SetHandler([this](const std::string& applicationId, const std::string& executable) {
        emit focusChanged(QString::fromStdString(applicationId), QString::fromStdString(executable));
    });
    if (!reader_.Available()) {
        return;
    }
    notifier_ = new QSocketNotifier(reader_.PollDescriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (!reader_.Dispatch()) {
            notifier_->setEnabled(false);  // the compositor went away
        }
    });
}

WaylandFocusSource::~WaylandFocusSource() {
    // Deleted before reader_, whose descriptor it watches; as a child it would outlive it.
    delete notifier_;
}

}  // namespace kestrova

#include "moc_focus_wayland.cpp"
