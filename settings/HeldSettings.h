#pragma once

// The school's 16 settings values as the program holds them apart from the settings
// window: as start-up left them, or as the window had them at its last close. A settings
// window created again takes these, never older values or its design texts, where its
// file cannot be read or where the last close could not write them into it.

#include "common/SettingsRecord.h"

#include <optional>

namespace settings {

using common::kSettingsValues;
using common::SettingsRecord;

// Whether the settings file holds the values held: it is behind them after a close whose
// save failed, until a later close writes it.
enum class SettingsFile { HasThem, Behind };

void HoldSettings(const SettingsRecord& record, SettingsFile file = SettingsFile::HasThem);
// Back to the state before start-up, as for a new run.
void ForgetHeldSettings();
// nullopt until start-up has read the layout file (or a close could not save them).
const std::optional<SettingsRecord>& HeldSettings();
bool SettingsFileBehind();

}  // namespace settings
