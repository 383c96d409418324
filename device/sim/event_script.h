// A timed script of events for the simulated devices, one event a line, the time in
// milliseconds since the start:
//   <ms> plug|unplug wired|dongle     <ms> sleep      <ms> wake      <ms> move
//   <ms> hold-buttons                 <ms> battery <0-100>
//   <ms> report <8 hex bytes>         # a comment, and blank lines
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "simulated_hid.h"

namespace kestrova::sim {

struct ScriptEvent {
    enum class Kind { Plug, Unplug, Sleep, Wake, Move, HoldButtons, Battery, Report };
    unsigned atMs = 0;
    Kind kind = Kind::Move;
    Device device = Device::Mouse;
    std::uint8_t level = 0;
    std::array<std::uint8_t, 8> report{};
};

struct EventScript {
    std::vector<ScriptEvent> events;
    // Empty when the whole script was understood; else "line N: what is wrong".
    std::string error;
};

EventScript ParseEventScript(const std::string& text);
void PlayEvent(SimulatedHid& sim, const ScriptEvent& event);

}  // namespace kestrova::sim
