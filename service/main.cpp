// kestrova-service: the owner of the mouse for the user's session, on the session bus as
// io.kestrova.Config1. The desktop's bus starts it on demand (or systemd, for the user),
// and kestrova-ctl starts it when it finds no owner; the window takes the mouse over
// while it runs.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <CLI/CLI.hpp>

#include "device/files/bounded_file.h"
#include "device/files/udev_rule.h"
#include "device/link/clock.h"
#include "device/link/hid_log.h"
#include "device/session/device_context.h"
#include "device/sim/event_script.h"
#include "device/sim/simulated_hid.h"
#include "service/desktop_notices.h"
#include "service/focus_wayland.h"
#include "service/focus_x11.h"
#include "service/mouse_service.h"

namespace {

kestrova::MouseService* running = nullptr;

void OnSignal(int) {
    if (running != nullptr) {
        running->Stop();
    }
}

int Fail(const std::string& message) {
    std::cerr << "kestrova-service: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova;
    CLI::App app{"Owns the Kestrova mouse for this user's session and offers it on the session bus "
                 "(io.kestrova.Config1); started on demand.",
                 "kestrova-service"};
    std::string scenario;
    std::string eventsPath;
    std::string logPath;
    std::string clockName = "real";
    app.add_option("--simulate", scenario, "Run on a simulated device: SCENARIO as kestrova-config takes it")
        ->check(CLI::IsMember(sim::ScenarioNames()));
    app.add_option("--simulate-events", eventsPath, "Play the timed events of FILE on the simulated devices");
    app.add_option("--hid-log", logPath, "Write every HID exchange to FILE");
    // For tests: the simulated devices' waits pass at once; stepped, the service's own
    // waits too pass only as a client moves their clock over the bus.
    app.add_option("--simulate-clock", clockName)->check(CLI::IsMember({"real", "virtual", "stepped"}))->group("");
    app.set_version_flag("--version", "kestrova-service 1.03");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    sim::EventScript events;
    if (!eventsPath.empty()) {
        if (scenario.empty()) {
            return Fail("--simulate-events plays on the simulated devices: give --simulate as well");
        }
        std::string text;
        if (const std::string wrong = ReadBoundedFile(eventsPath, sim::kLargestEventsScript, text); !wrong.empty()) {
            return Fail(eventsPath + " " + wrong);
        }
        events = sim::ParseEventScript(text);
        if (!events.error.empty()) {
            return Fail(eventsPath + ": " + events.error);
        }
    }
    if (clockName != "real" && scenario.empty()) {
        return Fail("--simulate-clock is for the simulated devices: give --simulate as well");
    }
    TestClock virtualClock;
    Clock& clock = clockName != "real" ? static_cast<Clock&>(virtualClock) : RealTime();
    TestClock steppedWaits;
    std::unique_ptr<HidLog> log;
    if (!logPath.empty()) {
        log = std::make_unique<HidLog>(logPath, clock);
        if (!log->Valid()) {
            return Fail("cannot write the HID log \"" + logPath + "\": " + log->OpenError());
        }
        log->Truncate();
        log->SetFailureHandler([](const std::string& message) { std::cerr << "kestrova-service: " << message << "\n"; });
    }
    // A closed standard stream is nobody's business but the service's own.
    std::signal(SIGPIPE, SIG_IGN);
    const std::unique_ptr<DeviceContext> devices = DeviceContext::Build({scenario, log.get(), true});
    DesktopNotices notices;
    // On X11 and wlroots desktops the service follows the focus itself.
    std::unique_ptr<FocusReader> focus;
    if (std::getenv("WAYLAND_DISPLAY") != nullptr) {
        focus = std::make_unique<WaylandFocusReader>();
    }
    if ((!focus || !focus->Available()) && std::getenv("DISPLAY") != nullptr) {
        focus = std::make_unique<X11FocusReader>();
    }
    if (focus && !focus->Available()) {
        focus.reset();
    }
    MouseService::Setup setup;
    setup.focus = focus.get();
    setup.devices = devices.get();
    setup.clock = &clock;
    if (clockName == "stepped") {
        setup.waits = &steppedWaits;
        setup.moveWaits = [&steppedWaits](std::uint32_t milliseconds) { steppedWaits.Advance(milliseconds); };
    }
    // The simulated devices stand on a simulated machine: this one's rule is not theirs.
    setup.installedRule = scenario.empty() ? InstalledUdevRule() : std::string();
    setup.events = std::move(events.events);
    setup.notify = [&notices](const std::string& title, const std::string& text, bool critical) {
        notices.Say(title, text, critical);
    };
    MouseService service(std::move(setup));
    if (!service.Problem().empty()) {
        std::cerr << "kestrova-service: " << service.Problem() << "\n";
        return 1;
    }
    running = &service;
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    const int status = service.Run();
    running = nullptr;
    return status;
}
