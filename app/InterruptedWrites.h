#pragma once

#include <QString>

namespace app {

// The first step of start-up, before any stored file is read, once no other copy of the
// program runs on the data folder: every stored file that a write in place left cut off
// (the program killed, the machine stopped during the write) gets its old bytes back,
// and the temporary files of replacements killed before they took their names are
// removed. What the user is to be told; empty when nothing was cut off.
QString RestoreInterruptedWrites();

}  // namespace app
