#include "focus_x11.h"

#include <QSocketNotifier>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/xcb_reply.h"
#include "device/session/focus_follower.h"

namespace kestrova {

namespace {

using xcb::Reply;

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
    return xcb::Atom(connection, name, false);
}

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr));
}

}  // namespace

X11FocusSource::X11FocusSource(const QByteArray& display, QObject* parent) : QObject(parent) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screenNumber);
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        problem_ = QStringLiteral("no X server");
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    activeWindowAtom_ = InternAtom(connection_, "_NET_ACTIVE_WINDOW");
    pidAtom_ = InternAtom(connection_, "_NET_WM_PID");
    // The root's property changes: the window manager names each newly active window.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11FocusSource::ReadEvents);
}

X11FocusSource::~X11FocusSource() {
    delete notifier_;
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void X11FocusSource::ReadEvents() {
    // Reading the active window waits for replies, during which further events may be
    // queued without the socket saying so: they are read before going back to sleep.
    for (bool activeChanged = true; activeChanged;) {
        activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                activeChanged = activeChanged || (change->window == root_ && change->atom == activeWindowAtom_);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_) != 0) {
            // The X server went away: nothing more will come.
            notifier_->setEnabled(false);
            return;
        }
        if (activeChanged) {
            ReadActiveWindow();
        }
    }
}

void X11FocusSource::ReadActiveWindow() {
    if (!Available()) {
        return;
    }
    xcb_window_t window = XCB_WINDOW_NONE;
    if (const auto active = Property(connection_, root_, activeWindowAtom_, XCB_ATOM_WINDOW);
        active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    }
    QString applicationId;
    QString executable;
    if (window != XCB_WINDOW_NONE) {
        // WM_CLASS holds the instance and the class, each ending in a NUL; the class
        // names the application.
        if (const auto wmClass = Property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            wmClass && wmClass->format == 8) {
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const int length = xcb_get_property_value_length(wmClass.get());
            const QByteArray both(bytes, length);
            const QList<QByteArray> parts = both.split('\0');
            applicationId = QString::fromUtf8(parts.size() > 1 && !parts.at(1).isEmpty() ? parts.at(1) : parts.value(0));
        }
        if (const auto pid = Property(connection_, window, pidAtom_, XCB_ATOM_CARDINAL);
            pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            executable = QString::fromStdString(
                ExecutableOfProcess(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get()))));
        }
    }
    const QString said = applicationId + QLatin1Char('\n') + executable;
    if (window == active_ && said == said_) {
        return;
    }
    active_ = window;
    said_ = said;
    emit focusChanged(applicationId, executable);
}

}  // namespace kestrova
