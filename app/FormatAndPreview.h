#pragma once

namespace app {

// The Click of the main window's FormatAndPreviewButton (Image1): the stored text format
// into the text format window's boxes and onto all 38 preview fields, then the preview
// shown with the school-name field of the ticked language. Neither box ticked: nothing
// is shown. It never shows the text format window and writes no file.
void ApplyFormatAndShowPreview(bool russianTicked, bool kazakhTicked);

}  // namespace app
