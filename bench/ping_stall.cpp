// How long the window goes without answering, seen from outside as a window manager
// sees it: a client of its own on the X server sends the window _NET_WM_PING every
// 2 ms and keeps the longest wait for an answer. Given the window's process id, it
// says when the window was mapped (ms since this program started), then reads lines
// on stdin: "mark NAME" ends the section before (printing "NAME-before longest-ms
// answered-pings") and starts one named NAME; "end" ends the last and exits.
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point then) {
    return std::chrono::duration<double, std::milli>(Clock::now() - then).count();
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                         &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A viewable top-level window of the process that is not a menu or a tip.
xcb_window_t WindowOf(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t pidAtom, std::uint32_t pid) {
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(connection,
                                   xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr),
            &std::free);
        if (!property || xcb_get_property_value_length(property.get()) != 4 ||
            *static_cast<std::uint32_t*>(xcb_get_property_value(property.get())) != pid) {
            continue;
        }
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->override_redirect == 0) {
            return children[i];
        }
    }
    return XCB_WINDOW_NONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ping_stall PID (then mark NAME / end on stdin)\n");
        return 2;
    }
    const auto started = Clock::now();
    const auto pid = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "ping_stall: no X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t protocols = Atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = Atom(connection, "_NET_WM_PING");
    const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
    // The window answers a ping on the root window, to the clients that watch its
    // structure or its children (the window manager).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    xcb_window_t window = XCB_WINDOW_NONE;
    while ((window = WindowOf(connection, root, pidAtom, pid)) == XCB_WINDOW_NONE) {
        if (MsSince(started) > 60000) {
            std::fprintf(stderr, "ping_stall: no window of process %u within a minute\n", pid);
            return 1;
        }
        usleep(1000);
    }
    const auto mapped = Clock::now();
    // PING_STALL_TRACE=1: each wait over a frame (16 ms) is told on stderr as it ends.
    const bool trace = std::getenv("PING_STALL_TRACE") != nullptr;
    std::printf("mapped %.0f\n", MsSince(started));
    std::fflush(stdout);

    std::map<std::uint32_t, Clock::time_point> waiting;  // pings sent and not yet answered
    std::uint32_t serial = 0;
    std::string section = "start";
    double longest = 0.0;
    unsigned answered = 0;
    auto nextPing = Clock::now();
    std::string input;
    const auto endSection = [&](const std::string& next) {
        for (const auto& [number, sent] : waiting) {
            longest = std::max(longest, MsSince(sent));  // still waiting
        }
        std::printf("%s %.1f %u\n", section.c_str(), longest, answered);
        std::fflush(stdout);
        section = next;
        longest = 0.0;
        answered = 0;
    };
    for (;;) {
        if (Clock::now() >= nextPing) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = ping;
            event.data.data32[1] = XCB_CURRENT_TIME;
            event.data.data32[2] = window;
            event.data.data32[3] = ++serial;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(connection);
            waiting[serial] = Clock::now();
            nextPing += std::chrono::milliseconds(2);
        }
        while (xcb_generic_event_t* generic = xcb_poll_for_event(connection)) {
            if ((generic->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<xcb_client_message_event_t*>(generic);
                if (answer->type == protocols && answer->data.data32[0] == ping) {
                    if (const auto sent = waiting.find(answer->data.data32[3]); sent != waiting.end()) {
                        const double waited = MsSince(sent->second);
                        if (trace && waited > 16.0) {
                            std::fprintf(stderr, "ping_stall: %.1f ms after the map, a ping waited %.1f ms\n",
                                         std::chrono::duration<double, std::milli>(sent->second - mapped).count(), waited);
                        }
                        longest = std::max(longest, waited);
                        ++answered;
                        waiting.erase(sent);
                    }
                }
            }
            std::free(generic);
        }
        if (xcb_connection_has_error(connection) != 0) {
            std::fprintf(stderr, "ping_stall: the X connection broke\n");
            return 1;
        }
        // Sleeps to the next ping to the nanosecond: a wait in whole milliseconds would round
        // the last part of each interval down to nothing and spin, taking a core from the
        // window and the X server it measures.
        const long untilPing = std::max<long>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(nextPing - Clock::now()).count());
        const timespec timeout{untilPing / 1000000000L, untilPing % 1000000000L};
        pollfd watched[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (ppoll(watched, 2, &timeout, nullptr) > 0 && (watched[1].revents & (POLLIN | POLLHUP)) != 0) {
            char chunk[256];
            const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0) {
                endSection("");
                return 0;
            }
            input.append(chunk, static_cast<std::size_t>(got));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line == "end") {
                    endSection("");
                    return 0;
                }
                if (line.rfind("mark ", 0) == 0) {
                    endSection(line.substr(5));
                }
            }
        }
    }
}
