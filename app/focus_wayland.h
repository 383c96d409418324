// Which application has the focus on a wlroots desktop (sway, Hyprland, labwc, Wayfire):
// the compositor's foreign toplevel list names each top-level window with its app id and
// says which one is activated. Read on a Wayland connection of its own; nothing is
// polled. Desktops without the list (GNOME, Plasma) tell the window by their own script.
#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <string>

class QSocketNotifier;
struct wl_array;
struct wl_display;
struct wl_output;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace kestrova {

class WaylandFocusSource : public QObject {
    Q_OBJECT
public:
    // Connects to the compositor (WAYLAND_DISPLAY) and asks for its list of windows.
    explicit WaylandFocusSource(QObject* parent = nullptr);
    ~WaylandFocusSource() override;

    // Whether the compositor offers the list; Problem() says why not.
    bool Available() const { return manager_ != nullptr && notifier_ != nullptr; }
    const QString& Problem() const { return problem_; }
    // Says the window active now, even when it was said before (as at the start).
    void SayFocus();

signals:
    // The app id of the window now activated; empty when none is.
    void focusChanged(const QString& applicationId, const QString& executable);

private:
    struct Window {
        std::string appId;
        bool activated = false;
        // What the last done said; the next done compares against it.
        std::string pendingAppId;
        bool pendingActivated = false;
    };
    void ReadEvents();
    // Says the active window when it differs from what was said last.
    void SayChange();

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
    QSocketNotifier* notifier_ = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1*, Window> windows_;
    bool saidOnce_ = false;
    QString said_;
    QString problem_;
};

}  // namespace kestrova
