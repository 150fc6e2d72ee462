#pragma once

// The preview window's two picture buttons and their reset sets, as data for
// common::HoverPictureSwap.

#include "common/HoverPictureSwap.h"

#include <array>

namespace preview {

// Indices into kPreviewButtons.
inline constexpr int kPrintButton = 0;
inline constexpr int kFormatButton = 1;

// A double click prints one page; on the FormatButton it is two clicks, so that the text
// format window comes out on top.
// clang-format off
inline constexpr std::array<common::PictureButtonSpec, 2> kPreviewButtons{{
    {"Image1", 120, 120, "",
     common::PictureId::PrintNormal, "Image5", common::PictureId::PrintHover, "Image6",
     {kFormatButton}},
    {"Image2", 720, 120, "",
     common::PictureId::FormatNormal, "Image7", common::PictureId::FormatHover, "Image8",
     {kPrintButton}, common::DoubleClick::TwoClicks},
}};
// clang-format on

inline constexpr common::ResetSet kPreviewBackgroundResetSet{kFormatButton, kPrintButton};

static_assert(common::IsValidButtonTable(kPreviewButtons, kPreviewBackgroundResetSet));

}  // namespace preview
