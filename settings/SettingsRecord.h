#pragma once

// The school's 16 settings values as the program last held them: as start-up left them or
// as the settings window had them at its last close. A settings window created again when
// its file can no longer be read takes these, never its design texts.

#include "common/SettingsRecord.h"

#include <optional>

namespace settings {

using common::kSettingsValues;
using common::SettingsRecord;

void HoldSettings(const SettingsRecord& record);
// Back to the state before start-up, as for a new run.
void ForgetHeldSettings();
// nullopt until start-up has read the layout file.
const std::optional<SettingsRecord>& HeldSettings();

}  // namespace settings
