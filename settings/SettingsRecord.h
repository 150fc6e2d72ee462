#pragma once

// The school's 16 settings values as the program last held them: as start-up left them or
// as the settings window had them at its last close. A settings window created again when
// its file can no longer be read takes these, never its design texts.

#include <QString>

#include <array>
#include <optional>

namespace settings {

inline constexpr int kSettingsValues = 16;   // Text1..Text10, then Combo1..Combo6

using SettingsRecord = std::array<QString, kSettingsValues>;

void HoldSettings(const SettingsRecord& record);
// Back to the state before start-up, as for a new run.
void ForgetHeldSettings();
// nullopt until start-up has read the layout file.
const std::optional<SettingsRecord>& HeldSettings();

}  // namespace settings
