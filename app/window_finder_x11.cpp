/*
 * The search gathers candidate windows, sends the title requests for all of them, then compares
 * each answer with the wanted title, exactly and case-sensitively. It borrows the X connection Qt
 * already holds, so it neither opens nor closes one. A reply that fails counts as an empty list or
 * an empty title rather than as an error.
 */
#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <memory>

#include "service/xcb_reply.h"
#include "window_finder.h"

namespace kestrova {

namespace {

template <typename T>
using XcbReply = xcb::Reply<T>;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    return xcb::Atom(connection, name, true);
}

// Only sends the request; TextReply collects the answer by its cookie. The length counts four-byte
// units, so 1024 allows up to 4096 bytes of title.
xcb_get_property_cookie_t AskText(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                  xcb_atom_t type) {
    return xcb_get_property(connection, 0, window, property, type, 0, 1024);
}

QString TextReply(xcb_connection_t* connection, xcb_get_property_cookie_t cookie) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // A property that is not set answers with format 0, and one of another type brings no bytes,
    // so both end as an empty string.
    if (!reply || reply->format != 8) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return QString::fromUtf8(bytes, xcb_get_property_value_length(reply.get()));
}

}  // namespace

bool TopLevelWindowExists(const QString& title) {
    // Null without a GUI application, or when Qt runs on a platform other than X11.
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    // The iterator starts at the first screen, and only that screen's root is searched.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t clientList = Atom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t wmName = Atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
    // The window manager's list of client windows; without a window manager the
    // top-level windows are the root's children.
    std::vector<xcb_window_t> windows;
    if (clientList != XCB_ATOM_NONE) {
        XcbReply<xcb_get_property_reply_t> list(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (list && list->format == 32) {
            const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
            // The value length is in bytes and each window id takes four: 12 bytes are three
            // windows.
            windows.assign(values, values + xcb_get_property_value_length(list.get()) / 4);
        }
    }
    // Also taken when the list exists but is empty or its reply failed.
    if (windows.empty()) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    // Every request goes out before the first reply is awaited: one round trip for
    // all windows instead of one per window.
    struct Titles {
        xcb_get_property_cookie_t utf8;
        xcb_get_property_cookie_t latin1;
    };
    std::vector<Titles> requests;
    requests.reserve(windows.size());
    const bool hasWmName = wmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE;
    for (xcb_window_t window : windows) {
        // Without both atoms an empty cookie fills the slot; the same flag keeps it from being
        // awaited below.
        requests.push_back({hasWmName ? AskText(connection, window, wmName, utf8) : xcb_get_property_cookie_t{},
                            AskText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)});
    }
    bool found = false;
    for (const Titles& request : requests) {
        // Every reply is collected, also after a match, so none is left queued.
        QString name = hasWmName ? TextReply(connection, request.utf8) : QString();
        const QString latin1 = TextReply(connection, request.latin1);
        // The older name counts only when the UTF-8 one is empty: a window with "A" in
        // _NET_WM_NAME and "B" in WM_NAME is found as "A", not as "B".
        if (name.isEmpty()) {
            name = latin1;
        }
        found = found || name == title;
    }
    return found;
}

}  // namespace kestrova
