// The whole settings record as JSON, every field including the bytes the tool only
// carries, for export and import.
#pragma once

#include <string>

#include "device/settings.h"

namespace kestrova::ctl {

std::string RecordToJson(const SettingsRecord& record);
// Reads a record written by RecordToJson; an error text (naming the field) when the
// text is not one.
std::string RecordFromJson(const std::string& text, SettingsRecord& record);

}  // namespace kestrova::ctl
