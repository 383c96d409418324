// A timed script of events for the simulated devices, one event a line, the time in
// milliseconds since the start:
//   <ms> plug|unplug wired|dongle     <ms> sleep      <ms> wake      <ms> move
//   <ms> hold-buttons                 <ms> battery <0-100>
//   <ms> report <8 hex bytes>         # a comment, and blank lines
// and faults, each acting on the next transfers of the device in use (the wired mouse
// when plugged, else the dongle):
//   <ms> fail <n> <errno name>        the next n transfers fail with that error
//   <ms> busy <n>                     the next n answers say busy
//   <ms> short <bytes>                the next answer is cut to that length
//   <ms> reject <status>              the next command is refused with that status
//   <ms> unplug-during                the device goes away inside the next exchange
// A fault line may end in "after <n>": it then strikes once, n transfers later (sends
// for reject and unplug-during, reads for busy and short, either for fail).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <cstddef>
#include <vector>

#include "device/sim/simulated_hid.h"

namespace kestrova::sim {

struct ScriptEvent {
    enum class Kind { Plug, Unplug, Sleep, Wake, Move, HoldButtons, Battery, Report,
                      Fail, Busy, Short, Reject, UnplugDuring };
    unsigned atMs = 0;
    Kind kind = Kind::Move;
    Device device = Device::Mouse;
    std::uint8_t level = 0;  // a battery level, or a rejecting status
    int count = 0;           // transfers, busy answers, or bytes
    int error = 0;           // the errno of a failing transfer
    int after = -1;          // a fault striking once, this many transfers later
    std::array<std::uint8_t, 8> report{};
};

struct EventScript {
    std::vector<ScriptEvent> events;
    // Empty when the whole script was understood; else "line N: what is wrong".
    std::string error;
};

// The largest script taken; scripts are a few lines.
constexpr std::size_t kLargestEventsScript = 1024 * 1024;

EventScript ParseEventScript(const std::string& text);
void PlayEvent(SimulatedHid& sim, const ScriptEvent& event);

// One event without its time ("unplug wired"), to play at once; the error, when there is
// one, says what is wrong with it.
EventScript ParseOneEvent(const std::string& event);
// An owner's player of events asked for over the bus: from any thread, it parses the
// event and hands its playing on `sim` to `post` (which runs it on the owner's thread);
// what is wrong with the event, or empty.
std::function<std::string(const std::string&)> EventPlayer(SimulatedHid& sim,
                                                            std::function<void(std::function<void()>)> post);

}  // namespace kestrova::sim
