// A program's way to the owner of the mouse over the session bus (kestrova-ctl uses it
// when the window or the tray runs): each request as a call, answered as the owner's
// handler answers it, and the properties, once or at every change.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "device/bus/bus_service.h"
#include "device/session/client_request.h"

namespace kestrova {

class BusClient {
public:
    // The owner on the session bus (`address`, or the user's when empty); null when no
    // owner runs or there is no bus.
    static std::unique_ptr<BusClient> FindOwner(const std::string& address = {});
    // The owner, started when none runs: by the bus (the installed service file), else
    // by starting `service` (the service's executable; none when empty) and waiting for
    // it to take the name. Null when there is no bus or no owner came.
    // The service's executable beside `executable` (installed, both in one folder), or in
    // the build tree's folder beside its folder; empty when there is none.
    static std::string ServiceBeside(const std::string& executable);
    static std::unique_ptr<BusClient> FindOrStartOwner(const std::string& service, const std::string& address = {});
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    // Waits for the owner's answer; a failed call (the owner went away) is "no device"
    // with the bus's reason, and an owner that does not answer within the longest wait
    // for its kind of request is said to have not answered.
    ClientAnswer Ask(const ClientRequest& request);
    // The longest wait for the answer to a read (10 s unless set): requests that read, and
    // every read of the properties, also after a write's longer wait.
    void SetLongestRead(std::chrono::milliseconds wait);
    BusProperties Properties();
    // Calls `shown` with the properties now and again at every change, until it returns
    // false, the reader of `output` (a descriptor, -1 for none) hangs up, or the owner
    // goes away or leaves a read unanswered for the longest wait (false then).
    bool Follow(const std::function<bool(const BusProperties&)>& shown, int output = -1);

    class Proxy;

private:
    explicit BusClient(std::unique_ptr<Proxy> proxy);
    std::chrono::microseconds LongestWaitFor(const ClientRequest& request) const;

    std::unique_ptr<Proxy> proxy_;
    std::chrono::microseconds longestRead_;
};

}  // namespace kestrova
