/*
 * Turns lines of text into events and plays them on the simulated devices. Parsing touches no
 * simulator: a line becomes a ScriptEvent of plain values, and the first bad line replaces the
 * whole result with an error text. Playing comes later and chooses between two routes by the
 * event's after field: below 0 the simulator is called directly, from 0 up the fault is armed to
 * wait for its transfer. A single event sent without a time takes the same path, as a script of
 * one line at time 0.
 */
#include "device/sim/event_script.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <sstream>

namespace kestrova::sim {

namespace {

// Reads a whole unsigned number of the given base from the token; false when the token
// is anything else.
template <typename T>
bool ReadNumber(const std::string& token, T& value, int base = 10) {
    if (token.empty()) {
        return false;
    }
    const char* end = token.data() + token.size();
    // from_chars skips no spaces, takes no plus sign or 0x prefix, and stops at the first
    // character that does not fit. Comparing with the end is what refuses "12x", although 12 has
    // been stored in value by then; an overflowing number comes back as an error.
    const auto [parsed, error] = std::from_chars(token.data(), end, value, base);
    return error == std::errc() && parsed == end;
}

// The errors a failing transfer can report, by name; 0 for a name not known.
int ErrorNamed(const std::string& name) {
    const struct {
        const char* name;
        int code;
    } errors[] = {{"EIO", EIO},         {"EPIPE", EPIPE},   {"EPROTO", EPROTO},       {"EILSEQ", EILSEQ},
                  {"EAGAIN", EAGAIN},   {"EBUSY", EBUSY},   {"EINVAL", EINVAL},       {"ETIMEDOUT", ETIMEDOUT},
                  {"ETIME", ETIME},     {"ENODEV", ENODEV}, {"ESHUTDOWN", ESHUTDOWN}, {"EACCES", EACCES},
                  {"EPERM", EPERM},     {"ENXIO", ENXIO}};
    for (const auto& entry : errors) {
        if (name == entry.name) {
            return entry.code;
        }
    }
    return 0;
}

// One line's event; an error text when it is not one.
std::string ParseLine(std::istringstream& fields, ScriptEvent& event) {
    std::string time;
    std::string name;
    // Missing fields leave the strings empty: no time fails in ReadNumber, no name falls through
    // to the last return.
    fields >> time >> name;
    if (!ReadNumber(time, event.atMs)) {
        return "\"" + time + "\" is not a time in milliseconds";
    }
    std::vector<std::string> arguments;
    for (std::string argument; fields >> argument;) {
        arguments.push_back(argument);
    }
    const bool fault = name == "fail" || name == "busy" || name == "short" || name == "reject" || name == "unplug-during";
    // The suffix is taken off before the arguments are counted. "fail 2 EIO after 3" splits into
    // four arguments; after becomes 3 and the resize leaves "2" and "EIO" for expect(2). On other
    // events the two words stay among the arguments and are refused.
    if (fault && arguments.size() >= 2 && arguments[arguments.size() - 2] == "after") {
        if (!ReadNumber(arguments.back(), event.after)) {
            return "\"" + arguments.back() + "\" after \"after\" is not a number of transfers";
        }
        arguments.resize(arguments.size() - 2);
    }
    const auto expect = [&](std::size_t count) -> std::string {
        if (arguments.size() == count) {
            return {};
        }
        return "\"" + name + "\" takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s") +
               ", not " + std::to_string(arguments.size());
    };
    if (name == "plug" || name == "unplug") {
        event.kind = name == "plug" ? ScriptEvent::Kind::Plug : ScriptEvent::Kind::Unplug;
        if (std::string wrong = expect(1); !wrong.empty()) {
            return wrong;
        }
        if (arguments[0] != "wired" && arguments[0] != "dongle") {
            return "\"" + arguments[0] + "\" is neither \"wired\" nor \"dongle\"";
        }
        event.device = arguments[0] == "wired" ? Device::Mouse : Device::Dongle;
        return {};
    }
    const struct {
        const char* word;
        ScriptEvent::Kind kind;
    } plain[] = {{"sleep", ScriptEvent::Kind::Sleep},
                 {"wake", ScriptEvent::Kind::Wake},
                 {"move", ScriptEvent::Kind::Move},
                 {"hold-buttons", ScriptEvent::Kind::HoldButtons},
                 {"unplug-during", ScriptEvent::Kind::UnplugDuring}};
    for (const auto& entry : plain) {
        if (name == entry.word) {
            event.kind = entry.kind;
            return expect(0);
        }
    }
    if (name == "battery") {
        event.kind = ScriptEvent::Kind::Battery;
        if (std::string wrong = expect(1); !wrong.empty()) {
            return wrong;
        }
        unsigned level = 0;
        if (!ReadNumber(arguments[0], level) || level > 100) {
            return "the battery level \"" + arguments[0] + "\" is not a number from 0 to 100";
        }
        event.level = static_cast<std::uint8_t>(level);
        return {};
    }
    if (name == "fail") {
        event.kind = ScriptEvent::Kind::Fail;
        if (std::string wrong = expect(2); !wrong.empty()) {
            return wrong;
        }
        if (!ReadNumber(arguments[0], event.count) || event.count < 1) {
            return "\"" + arguments[0] + "\" is not a number of transfers";
        }
        event.error = ErrorNamed(arguments[1]);
        return event.error != 0 ? std::string() : "\"" + arguments[1] + "\" is not an error name such as EIO";
    }
    if (name == "busy" || name == "short") {
        event.kind = name == "busy" ? ScriptEvent::Kind::Busy : ScriptEvent::Kind::Short;
        if (std::string wrong = expect(1); !wrong.empty()) {
            return wrong;
        }
        if (!ReadNumber(arguments[0], event.count)) {
            return "\"" + arguments[0] + "\" is not a number";
        }
        return {};
    }
    if (name == "reject") {
        event.kind = ScriptEvent::Kind::Reject;
        if (std::string wrong = expect(1); !wrong.empty()) {
            return wrong;
        }
        unsigned status = 0;
        if (!ReadNumber(arguments[0], status) || status > 0xFF) {
            return "the status \"" + arguments[0] + "\" is not a number from 0 to 255";
        }
        event.level = static_cast<std::uint8_t>(status);
        return {};
    }
    if (name == "report") {
        event.kind = ScriptEvent::Kind::Report;
        if (std::string wrong = expect(8); !wrong.empty()) {
            return wrong;
        }
        for (std::size_t i = 0; i < 8; ++i) {
            unsigned byte = 0;
            // Without the length limit a padded "00F" would pass; "f" and "0F" both give 15.
            if (arguments[i].size() > 2 || !ReadNumber(arguments[i], byte, 16)) {
                return "\"" + arguments[i] + "\" is not a byte in hex";
            }
            event.report[i] = static_cast<std::uint8_t>(byte);
        }
        return {};
    }
    return name.empty() ? "an event is missing after the time" : "\"" + name + "\" is not an event";
}

}  // namespace

EventScript ParseEventScript(const std::string& text) {
    EventScript script;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank and comment lines count too, so the number in an error matches the text's own
        // lines.
        ++number;
        // The carriage return is in the set so that an empty line ending in CR LF counts as blank;
        // on other lines the field reader skips it as white space.
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::istringstream fields(line);
        ScriptEvent event;
        if (std::string wrong = ParseLine(fields, event); !wrong.empty()) {
            script.events.clear();
            script.error = "line " + std::to_string(number) + ": " + wrong;
            return script;
        }
        // Events stay in the order of the text; their times are neither compared nor sorted.
        script.events.push_back(event);
    }
    return script;
}

namespace {

// An armed fault strikes once, so the count of fail and busy is not handed over. The last argument
// changes its meaning with the kind: an errno, a length in bytes or a status, and 0 where none is
// needed.
void PlayLaterFault(SimulatedHid& sim, const ScriptEvent& event) {
    using Fault = SimulatedHid::Fault;
    switch (event.kind) {
        case ScriptEvent::Kind::Fail: sim.ArmFault(Fault::Fail, event.after, event.error); break;
        case ScriptEvent::Kind::Busy: sim.ArmFault(Fault::Busy, event.after, 0); break;
        case ScriptEvent::Kind::Short: sim.ArmFault(Fault::Short, event.after, event.count); break;
        case ScriptEvent::Kind::Reject: sim.ArmFault(Fault::Reject, event.after, event.level); break;
        case ScriptEvent::Kind::UnplugDuring: sim.ArmFault(Fault::UnplugDuring, event.after, 0); break;
        default: break;
    }
}

}  // namespace

void PlayEvent(SimulatedHid& sim, const ScriptEvent& event) {
    // "after 0" counts as later too: the fault is armed and strikes at the first transfer that
    // counts for it.
    if (event.after >= 0) {
        PlayLaterFault(sim, event);
        return;
    }
    switch (event.kind) {
        case ScriptEvent::Kind::Plug: sim.Plug(event.device); break;
        case ScriptEvent::Kind::Unplug: sim.Unplug(event.device); break;
        case ScriptEvent::Kind::Sleep: sim.PutMouseToSleep(); break;
        case ScriptEvent::Kind::Wake: sim.WakeMouse(); break;
        case ScriptEvent::Kind::Move: sim.MoveMouse(); break;
        case ScriptEvent::Kind::HoldButtons: sim.HoldThreeButtons(); break;
        case ScriptEvent::Kind::Battery: sim.ReportBattery(event.level); break;
        case ScriptEvent::Kind::Report: sim.SendMouseReport(event.report); break;
        // The device is looked up when the event is played, so a fault goes to what is plugged
        // then and not to what was plugged at parsing.
        case ScriptEvent::Kind::Fail: sim.FailTransfers(sim.DeviceInUse(), event.count, event.error); break;
        case ScriptEvent::Kind::Busy: sim.AnswerBusy(sim.DeviceInUse(), event.count); break;
        case ScriptEvent::Kind::Short: sim.CutNextAnswer(sim.DeviceInUse(), event.count); break;
        case ScriptEvent::Kind::Reject: sim.RejectNextCommand(sim.DeviceInUse(), event.level); break;
        case ScriptEvent::Kind::UnplugDuring: sim.UnplugDuringNextExchange(sim.DeviceInUse()); break;
    }
}

EventScript ParseOneEvent(const std::string& event) {
    EventScript one;
    // A line break would let one request carry several lines, while only the first gets a time put
    // in front.
    if (event.size() > 200 || event.find_first_of("\n\r") != std::string::npos) {
        one.error = "one event, on one line";
        return one;
    }
    // Caught here because behind the added time a "#" would no longer start the line, and a blank
    // text would be reported as missing after a time the caller did not write.
    if (const std::size_t first = event.find_first_not_of(" \t"); first == std::string::npos || event[first] == '#') {
        one.error = "no event";
        return one;
    }
    // With the time supplied, "5 move" becomes "0 5 move" and is refused, since "5" is not an
    // event.
    one = ParseEventScript("0 " + event);
    if (const std::string prefix = "line 1: "; one.error.rfind(prefix, 0) == 0) {
        one.error.erase(0, prefix.size());
    }
    return one;
}

std::function<std::string(const std::string&)> EventPlayer(SimulatedHid& sim,
                                                            std::function<void(std::function<void()>)> post) {
    // The simulator is held by reference and has to outlive both this function and what it posts.
    return [&sim, post = std::move(post)](const std::string& event) {
        const EventScript one = ParseOneEvent(event);
        if (!one.error.empty()) {
            return one.error;
        }
        // No error means exactly one event, so front() is there. It is copied into the task, as
        // the parsed script ends with this call; the empty text returned says the event was
        // accepted, not that it has been played.
        post([&sim, played = one.events.front()] { PlayEvent(sim, played); });
        return std::string();
    };
}

}  // namespace kestrova::sim
