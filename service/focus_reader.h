// Which application has the focus, as the desktop itself tells it, read on a connection of
// its own that becomes readable when something changed: the service waits on its
// descriptor beside its other work, and the window does so on its event loop.
#pragma once

#include <functional>
#include <string>

namespace kestrova {

class FocusReader {
public:
    // The application now focused: its id (WM_CLASS, or the Wayland app id) and its
    // executable's name where the desktop names its process; both empty when no window is
    // active.
    using Handler = std::function<void(const std::string& applicationId, const std::string& executable)>;

    virtual ~FocusReader() = default;
    // Whether the desktop could be reached and offers what is read; Problem() says why not.
    virtual bool Available() const = 0;
    const std::string& Problem() const { return problem_; }
    // Readable when Dispatch() has something to read; -1 when nothing will come.
    virtual int PollDescriptor() const = 0;
    // Reads what is there and tells a change of the focus; false once the desktop has
    // gone and nothing more will come.
    virtual bool Dispatch() = 0;
    // Tells the focus now, even when it was told before (as at the start).
    virtual void TellFocus() = 0;
    void SetHandler(Handler handler) { handler_ = std::move(handler); }

protected:
    void Tell(const std::string& applicationId, const std::string& executable) const {
        if (handler_) {
            handler_(applicationId, executable);
        }
    }
    std::string problem_;

private:
    Handler handler_;
};

}  // namespace kestrova
