#include "focus_wayland.h"

#include <QSocketNotifier>
#include <wayland-client.h>

#include <cstring>

#include "wlr-foreign-toplevel-client.h"

namespace kestrova {

namespace {

// The first version of the list has all the window needs.
constexpr std::uint32_t kManagerVersion = 1;

}  // namespace

WaylandFocusSource::WaylandFocusSource(QObject* parent) : QObject(parent) {
    display_ = wl_display_connect(nullptr);
    if (display_ == nullptr) {
        problem_ = QStringLiteral("no Wayland compositor");
        return;
    }
    static const wl_registry_listener registryListener = {&WaylandFocusSource::OnGlobal,
                                                          &WaylandFocusSource::OnGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // The globals, then the windows there are now.
    wl_display_roundtrip(display_);
    if (manager_ == nullptr) {
        problem_ = QStringLiteral("the compositor does not list its windows to other programs");
        return;
    }
    wl_display_roundtrip(display_);
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WaylandFocusSource::ReadEvents);
    SayChange();
}

WaylandFocusSource::~WaylandFocusSource() {
    delete notifier_;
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

void WaylandFocusSource::ReadEvents() {
    // Events another read already queued are handled first; then what the socket holds.
    while (wl_display_prepare_read(display_) != 0) {
        wl_display_dispatch_pending(display_);
    }
    wl_display_flush(display_);
    if (wl_display_read_events(display_) != 0 || wl_display_dispatch_pending(display_) < 0) {
        // The compositor went away: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    wl_display_flush(display_);
}

void WaylandFocusSource::SayFocus() {
    saidOnce_ = false;
    SayChange();
}

void WaylandFocusSource::SayChange() {
    QString active;
    for (const auto& [handle, window] : windows_) {
        if (window.activated) {
            active = QString::fromStdString(window.appId);
        }
    }
    if (saidOnce_ && active == said_) {
        return;
    }
    saidOnce_ = true;
    said_ = active;
    emit focusChanged(active, QString());
}

void WaylandFocusSource::OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
    auto* self = static_cast<WaylandFocusSource*>(data);
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 || self->manager_ != nullptr) {
        return;
    }
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener = {&WaylandFocusSource::OnToplevel,
                                                                              &WaylandFocusSource::OnFinished};
    self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &managerListener, self);
}

void WaylandFocusSource::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                    zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusSource*>(data);
    static const zwlr_foreign_toplevel_handle_v1_listener handleListener = {
        &WaylandFocusSource::OnTitle,  &WaylandFocusSource::OnAppId, &WaylandFocusSource::OnOutputEnter,
        &WaylandFocusSource::OnOutputLeave, &WaylandFocusSource::OnState, &WaylandFocusSource::OnDone,
        &WaylandFocusSource::OnClosed, &WaylandFocusSource::OnParent};
    self->windows_[handle] = Window{};
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, self);
}

void WaylandFocusSource::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
    auto* self = static_cast<WaylandFocusSource*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
    self->manager_ = nullptr;
}

void WaylandFocusSource::OnAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
    static_cast<WaylandFocusSource*>(data)->windows_[handle].pendingAppId = appId != nullptr ? appId : "";
}

void WaylandFocusSource::OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
    bool activated = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        activated = activated || values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    static_cast<WaylandFocusSource*>(data)->windows_[handle].pendingActivated = activated;
}

void WaylandFocusSource::OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusSource*>(data);
    Window& window = self->windows_[handle];
    window.appId = window.pendingAppId;
    window.activated = window.pendingActivated;
    self->SayChange();
}

void WaylandFocusSource::OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WaylandFocusSource*>(data);
    self->windows_.erase(handle);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    self->SayChange();
}

}  // namespace kestrova
