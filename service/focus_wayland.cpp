/*
 * Follows the compositor's list of open windows and tells the application id of the activated one.
 * The constructor connects, finds the list's manager and fetches the present windows; after that
 * the callbacks run inside Dispatch(), on its caller's thread. A window's properties are collected
 * as pending values and take effect together in OnDone. TellChange then compares the result with
 * what was told last and passes on only a difference.
 */
#include "service/focus_wayland.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "wlr-foreign-toplevel-client.h"

namespace kestrova {

namespace {

// The first version of the list has all that is needed.
constexpr std::uint32_t kManagerVersion = 1;

}  // namespace

WaylandFocusReader::WaylandFocusReader() {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        problem_ = "no Wayland compositor";
        return;
    }
    // The library keeps a pointer to the listener rather than a copy, so it has to be static, as
    // do the other listeners here.
    static const wl_registry_listener registryListener = {&WaylandFocusReader::OnGlobal,
                                                          &WaylandFocusReader::OnGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then the windows there are now.
    wl_display_roundtrip(display_);
    // OnGlobal has run during the round trip above, so a null manager means the compositor did not
    // offer one.
    if (manager_ == nullptr) {
        problem_ = "the compositor does not list its windows to other programs";
        return;
    }
    // No handler can be set yet, so the focus found here reaches nobody, though it is remembered
    // as told. After SetHandler, TellFocus() is needed to pass it on.
    wl_display_roundtrip(display_);
}

// The objects go before the display, since they belong to its connection.
WaylandFocusReader::~WaylandFocusReader() {
    for (auto& [handle, window] : windows_) {
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    if (manager_ != nullptr) {
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
    if (registry_ != nullptr) {
        wl_registry_destroy(registry_);
    }
    if (display_ != nullptr) {
        wl_display_disconnect(display_);
    }
}

int WaylandFocusReader::PollDescriptor() const {
    return Available() ? wl_display_get_fd(display_) : -1;
}

bool WaylandFocusReader::Dispatch() {
    if (!Available()) {
        return false;
    }
    // Events another read already queued are handled first; then what the socket holds.
    while (wl_display_prepare_read(display_) != 0) {
        // Preparing a read fails as long as events are queued, so they are handled until it
        // succeeds. A prepared read must then be completed, which wl_display_read_events does
        // below.
        wl_display_dispatch_pending(display_);
    }
    wl_display_flush(display_);
    // Reading only queues the events; the callbacks run in the dispatch that follows.
    if (wl_display_read_events(display_) != 0 || wl_display_dispatch_pending(display_) < 0) {
        gone_ = true;  // the compositor went away: nothing more will come
        return false;
    }
    // Sends requests the callbacks have made, such as the destroying of a closed window's handle.
    wl_display_flush(display_);
    return true;
}

void WaylandFocusReader::TellFocus() {
    // Forgetting that anything was told lets the next comparison pass, even with an unchanged id.
    toldOnce_ = false;
    TellChange();
}

void WaylandFocusReader::TellChange() {
    std::string active;
    for (const auto& [handle, window] : windows_) {
        if (window.activated) {
            active = window.appId;
        }
    }
    // The flag tells "nothing told yet" from "told that no window is active", since both leave an
    // empty id. A first empty result is therefore still told.
    if (toldOnce_ && active == told_) {
        return;
    }
    toldOnce_ = true;
    told_ = active;
    Tell(active, std::string());
}

void WaylandFocusReader::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
    auto* self = static_cast<WaylandFocusReader*>(data);
    // Only the first manager offered is bound.
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || self->manager_ != nullptr) {
        return;
    }
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener = {&WaylandFocusReader::OnToplevel,
                                                                              &WaylandFocusReader::OnFinished};
    // Binds the lower of the two versions: a compositor offering 3 is used at 1, so it sends only
    // events of that version.
    self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &managerListener, self);
}

void WaylandFocusReader::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                    zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusReader*>(data);
    // The entries must stand in the order of the protocol's events, because the library calls them
    // by position.
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
        &WaylandFocusReader::OnTitle,  &WaylandFocusReader::OnAppId, &WaylandFocusReader::OnOutputEnter,
        &WaylandFocusReader::OnOutputLeave, &WaylandFocusReader::OnState, &WaylandFocusReader::OnDone,
        &WaylandFocusReader::OnClosed, &WaylandFocusReader::OnParent};
    self->windows_[handle] = Window{};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, self);
}

void WaylandFocusReader::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<WaylandFocusReader*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
    // Cleared so that the destructor does not destroy the manager a second time.
    self->manager_ = nullptr;
}

void WaylandFocusReader::OnAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
    static_cast<WaylandFocusReader*>(data)->windows_[handle].pendingAppId = appId != nullptr ? appId : "";
}

void WaylandFocusReader::OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    bool activated = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    // The array's size is in bytes: 8 bytes hold two states. An empty array means the window is
    // not activated.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    static_cast<WaylandFocusReader*>(data)->windows_[handle].pendingActivated = activated;
}

void WaylandFocusReader::OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusReader*>(data);
    Window& window = self->windows_[handle];
    // The compositor sends this event after a group of changes, so a half-updated window is never
    // compared.
    window.appId = window.pendingAppId;
    window.activated = window.pendingActivated;
    self->TellChange();
}

void WaylandFocusReader::OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusReader*>(data);
    // The entry is removed before the comparison. If it was the only activated window, an empty id
    // is told.
    self->windows_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    self->TellChange();
}

}  // namespace kestrova
