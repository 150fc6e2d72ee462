#pragma once

// The settings window's one picture button, as data for common::HoverPictureSwap. Having
// no other button, it resets nothing, and the background resets nothing either.

#include "common/HoverPictureSwap.h"

#include <array>

namespace settings {

inline constexpr int kInstallSupportButton = 0;

// clang-format off
inline constexpr std::array<common::PictureButtonSpec, 1> kSettingsButtons{{
    {"Image1", 11400, 3720, "",
     common::PictureId::InstallNormal, "Image2", common::PictureId::InstallHover, "Image3",
     {}},
}};
// clang-format on

inline constexpr common::ResetSet kSettingsBackgroundResetSet{};

static_assert(common::IsValidButtonTable(kSettingsButtons, kSettingsBackgroundResetSet));

}  // namespace settings
