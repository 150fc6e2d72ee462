/*
 * One settings record held for the whole run, empty until set; the three functions below set,
 * clear and read it.
 */
#include "settings/SettingsRecord.h"

namespace settings {

namespace {
std::optional<SettingsRecord>& Held() {
    // Built on the first call, so every caller shares this one copy.
    static std::optional<SettingsRecord> record;
    return record;
}
}  // namespace

void HoldSettings(const SettingsRecord& record) { Held() = record; }

void ForgetHeldSettings() { Held().reset(); }

const std::optional<SettingsRecord>& HeldSettings() { return Held(); }

}  // namespace settings
