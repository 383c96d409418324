/*
 * Sends notices to the desktop over D-Bus from a worker thread. Say() puts a notice in a queue
 * under the mutex and wakes the worker, which takes them out in order and makes the blocking call
 * with the lock released, so a caller does not wait for the desktop. The connection, the proxy and
 * the last notice's id are used by the worker alone and need no lock.
 */
#include "service/desktop_notices.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace kestrova {

namespace {

// A desktop that has not answered in this time is not waited for.
constexpr std::uint64_t kNotifyTimeoutUs = 5'000'000;

}  // namespace

class DesktopNotices::Sender {
public:
    struct Notice {
        std::string title;
        std::string text;
        bool critical;
    };

    explicit Sender(std::string address) : address_(std::move(address)), thread_([this] { Run(); }) {}

    // The flag is set under the lock so that the worker cannot miss it between its check and its
    // wait. The join waits for a call in progress to end or time out.
    ~Sender() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    void Say(Notice notice) {
        {
            const std::lock_guard lock(mutex_);
            notices_.push_back(std::move(notice));
        }
        wake_.notify_one();
    }

private:
    void Run() {
        for (;;) {
            Notice notice;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !notices_.empty(); });
                // Stopping comes before the queue: notices still waiting are dropped.
                if (stopping_) {
                    return;
                }
                notice = std::move(notices_.front());
                notices_.pop_front();
            }
            Send(notice);
        }
    }

    void Send(const Notice& notice) {
        try {
            // The bus is first contacted for the first notice, inside the try, so a failed
            // connection ends in the message on stderr. The pointer then stays null and the next
            // notice tries again.
            if (!connection_) {
                connection_ = address_.empty() ? sdbus::createSessionBusConnection()
                                               : sdbus::createSessionBusConnectionWithAddress(address_);
                notifications_ = sdbus::createProxy(*connection_, "org.freedesktop.Notifications",
                                                    "/org/freedesktop/Notifications");
            }
            // Normal at the first mark; critical at the last, which stays until dismissed.
            const std::map<std::string, sdbus::Variant> hints = {
                {"urgency", sdbus::Variant(static_cast<std::uint8_t>(notice.critical ? 2 : 1))},
                {"desktop-entry", sdbus::Variant(std::string("kestrova-config"))}};
            std::uint32_t id = 0;
            // An id of 0 asks for a new notice, and a later one replaces the notice with that id.
            // The -1 leaves the display time to the desktop.
            notifications_->callMethod("Notify")
                .onInterface("org.freedesktop.Notifications")
                .withTimeout(kNotifyTimeoutUs)
                .withArguments(std::string("kestrova-config"), shownId_, std::string("kestrova-config"), notice.title,
                               notice.text, std::vector<std::string>{}, hints, std::int32_t{-1})
                .storeResultsTo(id);
            shownId_ = id;
        } catch (const sdbus::Error& error) {
            std::cerr << "kestrova-service: " << notice.title << ": " << notice.text << " (no notice shown: "
                      << error.getMessage() << ")\n";
        }
    }

    std::string address_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> notifications_;
    std::uint32_t shownId_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Notice> notices_;
    bool stopping_ = false;
    // Declared last so that the thread starts only once the members it uses are constructed.
    std::thread thread_;
};

DesktopNotices::DesktopNotices(std::string address) : sender_(std::make_unique<Sender>(std::move(address))) {}

// Defined here, where Sender is a complete type, as unique_ptr needs for deleting it.
DesktopNotices::~DesktopNotices() = default;

void DesktopNotices::Say(const std::string& title, const std::string& text, bool critical) {
    sender_->Say({title, text, critical});
}

}  // namespace kestrova
