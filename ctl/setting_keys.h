// The settings as kestrova-ctl names them: one key each, read and written in the words
// and units of the window, under the window's rules.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/connection_state.h"
#include "device/settings.h"

namespace kestrova::ctl {

struct SettingKey {
    std::string name;
    std::string allowed;  // the values it takes, for --help-keys
    std::function<std::string(const SettingsRecord&)> get;
    // Writes the value into the record; an error text when the value is not allowed.
    std::function<std::string(SettingsRecord&, const std::string& value, ConnectionKind kind)> set;
};

const std::vector<SettingKey>& SettingKeys();
const SettingKey* FindKey(const std::string& name);

// A button action in the window's words ("NEXT", "CTRL+Alt+F5", "X: 800, Y: 1600",
// "fixed:800x1600", "DISABLE"): into the binding, or an error text.
std::string ParseAction(const std::string& text, ButtonBinding& binding);

}  // namespace kestrova::ctl
