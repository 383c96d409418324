// What the service has to tell the user (a low battery), through the desktop's
// notifications on the session bus, from a thread of its own so that no desktop that is
// slow to answer holds the mouse's work up.
#pragma once

#include <memory>
#include <string>

namespace kestrova {

class DesktopNotices {
public:
    // On the session bus at `address`, the user's when empty.
    explicit DesktopNotices(std::string address = {});
    ~DesktopNotices();
    DesktopNotices(const DesktopNotices&) = delete;
    DesktopNotices& operator=(const DesktopNotices&) = delete;

    // From any thread: shows the notice, replacing the one shown before; a critical one
    // stays until it is dismissed. When the desktop shows none, it is said on stderr.
    void Say(const std::string& title, const std::string& text, bool critical);

    class Sender;

private:
    std::unique_ptr<Sender> sender_;
};

}  // namespace kestrova
