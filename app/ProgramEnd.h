#pragma once

namespace app {

// Program end destroys every window without running any window's close handler. Only
// the windows that nothing else owns are deleted: a drop-down list's popup is a window
// of its own but belongs to its box, which deletes it.
void DestroyAllWindows();

}  // namespace app
