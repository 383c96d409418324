// Which application has the focus on a wlroots desktop (sway, Hyprland, labwc, Wayfire):
// the compositor's foreign toplevel list names each top-level window with its app id and
// says which one is activated. Desktops without the list (GNOME, Plasma) tell the owner
// of the mouse by their own script.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "service/focus_reader.h"

struct wl_array;
struct wl_display;
struct wl_output;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace kestrova {

class WaylandFocusReader final : public FocusReader {
public:
    // Connects to the compositor (WAYLAND_DISPLAY) and asks for its list of windows.
    WaylandFocusReader();
    ~WaylandFocusReader() override;
    WaylandFocusReader(const WaylandFocusReader&) = delete;
    WaylandFocusReader& operator=(const WaylandFocusReader&) = delete;

    bool Available() const override { return manager_ != nullptr && !gone_; }
    int PollDescriptor() const override;
    bool Dispatch() override;
    void TellFocus() override;

private:
    struct Window {
        std::string appId;
        bool activated = false;
        // What the last done said; the next done compares against it.
        std::string pendingAppId;
        bool pendingActivated = false;
    };
    // Tells the active window when it differs from what was told last.
    void TellChange();

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*);
    static void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId);
    static void OnOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states);
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    bool gone_ = false;
    std::map<zwlr_foreign_toplevel_handle_v1*, Window> windows_;
    bool toldOnce_ = false;
    std::string told_;
};

}  // namespace kestrova
