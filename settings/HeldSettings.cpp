/*
 * Keeps one program-wide settings record, with whether the settings file lags behind it, in a
 * static made on first use.
 */
#include "settings/HeldSettings.h"

namespace settings {

namespace {

struct Held {
    std::optional<SettingsRecord> record;
    SettingsFile file = SettingsFile::HasThem;
};

Held& TheHeld() {
    static Held held;
    return held;
}

}  // namespace

void HoldSettings(const SettingsRecord& record, SettingsFile file) { TheHeld() = Held{record, file}; }

void ForgetHeldSettings() { TheHeld() = Held{}; }

const std::optional<SettingsRecord>& HeldSettings() { return TheHeld().record; }

// False whenever no record is held, whatever the file state.
bool SettingsFileBehind() { return TheHeld().record && TheHeld().file == SettingsFile::Behind; }

}  // namespace settings
