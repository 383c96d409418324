// Backups of the whole configuration as JSON. A backup is keyed by the names of get and
// set, with values in their words, and keeps the bytes the tool does not interpret as
// hex, so that export then import gives the same block. Backups of the first format,
// keyed by the record's fields, still import.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "device/protocol/connection_state.h"
#include "device/protocol/settings.h"

namespace kestrova {

struct SettingKey;

// More than any backup can be: a larger file is refused before it is read.
constexpr std::size_t kLargestBackup = 64 * 1024;

struct Backup {
    int version = 0;
    // The first format: the whole record.
    SettingsRecord record;
    // The current one: key and value, and the uninterpreted bytes by their field.
    std::vector<std::pair<const SettingKey*, std::string>> values;
    std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> bytes;
};

std::string RecordToJson(const SettingsRecord& record);
// Reads a backup; an error text naming the field when the text is not one. Every value
// is checked here, so that a backup that reads is one the mouse can hold.
std::string ParseBackup(const std::string& text, Backup& backup);
// What the mouse should hold after the import, on top of what it holds now (`record`);
// an error text when a value cannot be set on this connection.
std::string ApplyBackup(const Backup& backup, SettingsRecord& record, ConnectionKind kind);
// The names of the uninterpreted byte groups (as a backup keys them) that differ between
// the two records, comma-separated; empty when none does.
std::string DifferingUninterpretedBytes(const SettingsRecord& first, const SettingsRecord& second);

}  // namespace kestrova
