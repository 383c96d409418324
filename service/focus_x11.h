// Which application has the focus on an X11 desktop: the window manager names the active
// window in _NET_ACTIVE_WINDOW on the root window, and that window's WM_CLASS and
// _NET_WM_PID say which application it is. Changes come as property events; nothing is
// polled.
#pragma once

#include <cstdint>
#include <string>

#include "service/focus_reader.h"

struct xcb_connection_t;

namespace kestrova {

class X11FocusReader final : public FocusReader {
public:
    // Connects to `display` (DISPLAY when empty).
    explicit X11FocusReader(const std::string& display = {});
    ~X11FocusReader() override;
    X11FocusReader(const X11FocusReader&) = delete;
    X11FocusReader& operator=(const X11FocusReader&) = delete;

    bool Available() const override { return connection_ != nullptr && !gone_; }
    int PollDescriptor() const override;
    bool Dispatch() override;
    void TellFocus() override;

private:
    // Reads the active window and tells it when it differs from what was told.
    void ReadActiveWindow();

    xcb_connection_t* connection_ = nullptr;
    bool gone_ = false;
    std::uint32_t root_ = 0;
    std::uint32_t activeWindowAtom_ = 0;
    std::uint32_t pidAtom_ = 0;
    // The window last told, and what it was told as.
    std::uint32_t active_ = 0;
    bool toldOnce_ = false;
    std::string told_;
};

}  // namespace kestrova
