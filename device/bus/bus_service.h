// The owner of the mouse on the user's session bus: it owns the well-known name, serves
// the interface of io.kestrova.Config1.xml, hands each call to the owner as a plain
// request, and sends PropertiesChanged whenever what it publishes changes. Everything
// that touches the bus runs on one thread of its own; the owner's thread only posts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/files/focus_rules.h"
#include "device/session/client_request.h"
#include "device/session/device_state.h"

namespace sdbus {
class IProxy;
}

namespace kestrova {

// What the interface's properties show.
struct BusProperties {
    std::string connection = "none";
    bool mouseAnswers = false;
    std::int32_t batteryLevel = -1;
    bool charging = false;
    std::string mouseFirmware;
    std::string dongleFirmware;
    bool busy = false;
    // The dongle waits for a mouse to pair, for a client's Pair.
    bool pairing = false;
    std::vector<std::string> configurations;
    // Switching by application: each rule's pattern and configuration, the configuration
    // while no rule matches (empty: none), and whether switching is paused.
    std::vector<std::pair<std::string, std::string>> rules;
    std::string defaultConfiguration;
    bool switchingPaused = false;

    friend bool operator==(const BusProperties&, const BusProperties&) = default;
};

BusProperties PropertiesOf(const DeviceState& state, bool busy, std::vector<std::string> configurations);
// Puts the rules of switching by application into what the properties show.
void ShowRules(BusProperties& properties, const FocusRules& rules);

// Who holds the name: the window takes it over from the service and gives it back when
// it ends; the service yields it to a window and has it again after.
enum class NameHolder { Window, Service };

// What became of the service's hold on the name, told on the bus's thread.
enum class NameEvent { Lost, Regained, Disconnected };

// What a client may do to an owner on the simulated devices: each is called on the bus's
// thread and returns what is wrong, or nothing once it is on its way.
struct SimulationHandler {
    // Plays one event of the events script ("unplug wired").
    std::function<std::string(const std::string& event)> play;
    // Moves the clock of the owner's own waits (a pairing's end, the focus settling) by
    // `milliseconds`; empty while they run on real time.
    std::function<std::string(std::uint32_t milliseconds)> advance;
};

class BusService {
public:
    // Connects to the session bus (`address`, or the user's when empty), takes the name
    // and starts serving; Problem() says why not when it could not (another owner that
    // does not yield it, or no bus).
    // `simulation`, given by an owner on the simulated devices: what clients may ask of
    // them (served when it plays events).
    BusService(ClientRequestHandler handler, const std::string& address = {}, NameHolder holder = NameHolder::Window,
               std::function<void(NameEvent)> nameEvents = {}, SimulationHandler simulation = {});
    ~BusService();
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    bool Serving() const;
    const std::string& Problem() const;
    // From any thread: the properties now; those that differ are announced.
    void Publish(const BusProperties& properties);
    // From any thread: a flow of the owner's own has ended (WindowFlowEnded with 0).
    void Announce(std::vector<std::uint8_t> outcome);

    class Loop;

private:
    std::unique_ptr<Loop> loop_;
    std::string problem_;
};

// Tells when the owner of the mouse's name leaves it, so that a program waiting for the
// name takes it at once instead of at its next try. `freed` runs on the watch's own
// thread; nothing is told when the bus cannot be reached.
class NameFreedWatch {
public:
    NameFreedWatch(std::function<void()> freed, const std::string& address = {});
    ~NameFreedWatch();
    NameFreedWatch(const NameFreedWatch&) = delete;
    NameFreedWatch& operator=(const NameFreedWatch&) = delete;

private:
    std::unique_ptr<sdbus::IProxy> daemon_;
};

}  // namespace kestrova
