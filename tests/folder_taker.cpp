// Takes a data folder's lock first, as any other program of any user could, for the tests
// of a start that finds it taken. Holds it until its standard input closes.
//   folder_taker bind NAME         binds the abstract socket name and listens on nothing
//   folder_taker listen NAME       listens on the name and never takes a connection
//   folder_taker answer NAME TEXT  answers every connection with TEXT and a line end
//   folder_taker flock FOLDER      holds an exclusive flock on the folder
// Writes "taken" and a line end once it holds the lock; ends with 2 where it cannot.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Bind(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || name.size() >= sizeof address.sun_path - 1)
        return -1;
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 ? fd : -1;
}

// Until the standard input closes; with `answer`, each connection to `listening` is
// answered with it meanwhile.
void Hold(int listening, const std::string& answer) {
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {answer.empty() ? -1 : listening, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[0].revents != 0) {
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) <= 0)
                return;
        }
        if (waits[1].revents & POLLIN) {
            const int peer = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                [[maybe_unused]] const ssize_t sent = ::send(peer, answer.data(), answer.size(), MSG_NOSIGNAL);
                ::close(peer);
            }
        }
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    int fd = -1;
    std::string answer;
    if (mode == "flock") {
        fd = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return 2;
    } else {
        fd = Bind(argv[2]);
        if (fd < 0)
            return 2;
        if (mode == "answer") {
            if (argc < 4)
                return 2;
            answer = std::string(argv[3]) + '\n';
        }
        if ((mode == "listen" || mode == "answer") && ::listen(fd, 16) != 0)
            return 2;
    }
    if (::write(STDOUT_FILENO, "taken\n", 6) != 6)
        return 2;
    Hold(fd, answer);
    return 0;
}
