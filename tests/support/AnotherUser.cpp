/*
 * Builds a between-fork-and-exec callback that limits core and file sizes, restores SIGXFSZ's
 * default action and changes user.
 */
#include "tests/support/AnotherUser.h"

#include <csignal>
#include <grp.h>
#include <unistd.h>

namespace testsupport {

std::function<void()> AsUser(uid_t user, rlim_t fileSizeLimit) {
    return [user, fileSizeLimit] {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit fileSize{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        std::signal(SIGXFSZ, SIG_DFL);
        // Groups and gid are changed before setuid, since afterwards the child could no longer
        // change them.
        if (user != geteuid() && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0))
            _exit(120);
    };
}

}  // namespace testsupport
