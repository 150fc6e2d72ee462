#pragma once

#include <QString>

namespace app {

// The first step of start-up, before any stored file is read: every stored file that a
// write in place left cut off (the program killed, the machine stopped during the write)
// gets its old bytes back. What the user is to be told; empty when nothing was cut off.
QString RestoreInterruptedWrites();

}  // namespace app
