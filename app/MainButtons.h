#pragma once

// The main window's five picture buttons and their reset sets, as data for
// common::HoverPictureSwap.

#include "common/HoverPictureSwap.h"

#include <array>

namespace app {

// Indices into kMainButtons.
inline constexpr int kFormatAndPreviewButton = 0;
inline constexpr int kOpenDataButton = 1;
inline constexpr int kPreviewButton = 2;
inline constexpr int kSettingsButton = 3;
inline constexpr int kHelpButton = 4;

using common::DoubleClick;
using common::PictureId;

// The buttons that show a window take a double click as two clicks, so that the window comes
// out on top; the OpenDataButton's dialog opens once.
// clang-format off
inline constexpr std::array<common::PictureButtonSpec, 5> kMainButtons{{
    {"Image1", 7920, 600, "Обновление списка",
     PictureId::FormatAndPreviewNormal, "Image3", PictureId::FormatAndPreviewHover, "Image4",
     {kOpenDataButton, kSettingsButton}, DoubleClick::TwoClicks},
    {"Image23", 9000, 1080, "",
     PictureId::OpenDataNormal, "Image24", PictureId::OpenDataHover, "Image25",
     {kSettingsButton, kFormatAndPreviewButton}},
    {"Image7", 12120, 120, "Предварительный просмотр",
     PictureId::PreviewNormal, "Image11", PictureId::PreviewHover, "Image12",
     {kHelpButton, kSettingsButton}, DoubleClick::TwoClicks},
    {"Image17", 12720, 120, "Настройки текста и Каз язык",
     PictureId::SettingsNormal, "Image18", PictureId::SettingsHover, "Image19",
     {kHelpButton, kPreviewButton, kOpenDataButton, kFormatAndPreviewButton}, DoubleClick::TwoClicks},
    {"Image8", 13320, 120, "Системные требования и авторское право",
     PictureId::HelpNormal, "Image9", PictureId::HelpHover, "Image10",
     {kSettingsButton, kPreviewButton}, DoubleClick::TwoClicks},
}};
// clang-format on

// The background never puts the PreviewButton or the HelpButton back.
inline constexpr common::ResetSet kMainBackgroundResetSet{kOpenDataButton, kSettingsButton, kFormatAndPreviewButton};

// The disabled empty box whose pointer moves count as moves over the background.
inline constexpr const char* kMainBackgroundControl = "Text4";

static_assert(common::IsValidButtonTable(kMainButtons, kMainBackgroundResetSet));
static_assert(!kMainBackgroundResetSet.contains(kPreviewButton) && !kMainBackgroundResetSet.contains(kHelpButton));

}  // namespace app
