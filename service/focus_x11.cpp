/*
 * Follows the active window of an X server and passes on its application id and executable through
 * Tell. The constructor connects and subscribes to property changes on the root window; Dispatch
 * then drains the queued events and reads the active window once if one of them concerned it.
 * ReadActiveWindow compares the result with the one told last, so repeats stay silent, while
 * TellFocus clears that memory first and gets an answer in any case. Once the connection fails,
 * Available turns false and the other calls do nothing.
 */
#include "service/focus_x11.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "device/session/focus_follower.h"
#include "service/xcb_reply.h"

namespace kestrova {

namespace {

using xcb::Reply;

// Waits for the server's answer, at most 256 four-byte units (1024 bytes). An error, such as a
// window destroyed meanwhile, is discarded and leaves the reply empty, so callers test it before
// use.
Reply<xcb_get_property_reply_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr));
}

}  // namespace

X11FocusReader::X11FocusReader(const std::string& display) {
    int screenNumber = 0;
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        // A failed xcb_connect still returns an object that has to be released; the null
        // afterwards keeps the destructor from releasing it twice.
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
            connection_ = nullptr;
        }
        problem_ = "no X server";
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen the display string chose: ":0.1" gives screenNumber 1, so one step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    root_ = screens.data->root;
    activeWindowAtom_ = xcb::Atom(connection_, "_NET_ACTIVE_WINDOW", false);
    pidAtom_ = xcb::Atom(connection_, "_NET_WM_PID", false);
    // The root's property changes: the window manager names each newly active window.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    // Requests are buffered; without the flush the subscription might not reach the server before
    // the caller sleeps.
    xcb_flush(connection_);
}

X11FocusReader::~X11FocusReader() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

int X11FocusReader::PollDescriptor() const {
    return Available() ? xcb_get_file_descriptor(connection_) : -1;
}

bool X11FocusReader::Dispatch() {
    if (!Available()) {
        return false;
    }
    // Reading the active window waits for replies, during which further events may be
    // queued without the socket saying so: they are read before going back to sleep.
    for (bool activeChanged = true; activeChanged;) {
        activeChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing the type.
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY) {
                const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
                activeChanged = activeChanged || (change->window == root_ && change->atom == activeWindowAtom_);
            }
            std::free(event);
        }
        // xcb_poll_for_event returns null both for an empty queue and for a broken connection;
        // this tells them apart.
        if (xcb_connection_has_error(connection_) != 0) {
            gone_ = true;  // the X server went away: nothing more will come
            return false;
        }
        if (activeChanged) {
            ReadActiveWindow();
        }
    }
    return true;
}

void X11FocusReader::TellFocus() {
    toldOnce_ = false;
    ReadActiveWindow();
}

void X11FocusReader::ReadActiveWindow() {
    if (!Available()) {
        return;
    }
    xcb_window_t window = XCB_WINDOW_NONE;
    if (const auto active = Property(connection_, root_, activeWindowAtom_, XCB_ATOM_WINDOW);
        active && active->format == 32 && xcb_get_property_value_length(active.get()) >= 4) {
        window = *static_cast<const xcb_window_t*>(xcb_get_property_value(active.get()));
    }
    std::string applicationId;
    std::string executable;
    if (window != XCB_WINDOW_NONE) {
        // WM_CLASS holds the instance and the class, each ending in a NUL; the class
        // names the application.
        if (const auto wmClass = Property(connection_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
            wmClass && wmClass->format == 8) {
            const auto* bytes = static_cast<const char*>(xcb_get_property_value(wmClass.get()));
            const std::string both(bytes, static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
            const std::size_t end = both.find('\0');
            const std::string instance = both.substr(0, end);
            // "xterm\0XTerm\0" has its first NUL at 5, which leaves "XTerm\0", cut to "XTerm" on
            // the next line. Without a NUL the whole text counts as the instance.
            std::string className = end == std::string::npos ? std::string() : both.substr(end + 1);
            className = className.substr(0, className.find('\0'));
            applicationId = className.empty() ? instance : className;
        }
        if (const auto pid = Property(connection_, window, pidAtom_, XCB_ATOM_CARDINAL);
            pid && pid->format == 32 && xcb_get_property_value_length(pid.get()) >= 4) {
            executable = ExecutableOfProcess(*static_cast<const std::uint32_t*>(xcb_get_property_value(pid.get())));
        }
    }
    const std::string told = applicationId + '\n' + executable;
    // The window is compared too, so moving between two windows of one application is told again.
    if (toldOnce_ && window == active_ && told == told_) {
        return;
    }
    toldOnce_ = true;
    active_ = window;
    told_ = told;
    Tell(applicationId, executable);
}

}  // namespace kestrova
