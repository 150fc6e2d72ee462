#pragma once

// A program started by a test as another user than the test's own (root), for what the
// system refuses to others: a folder that takes no new files of theirs, the descriptors
// and the executable of another user's processes.

#include <functional>
#include <sys/resource.h>
#include <sys/types.h>

namespace testsupport {

// For a child's set-up between fork and exec: the user, with the group of the same number
// and no others; files limited to `fileSizeLimit` bytes, a write beyond it ending the
// child with SIGXFSZ, the signal's own way, without a core. The child ends with 120
// where it cannot become the user; the test's own user stays as it is.
std::function<void()> AsUser(uid_t user, rlim_t fileSizeLimit = RLIM_INFINITY);

}  // namespace testsupport
