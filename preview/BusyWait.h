#pragma once

// Waiting for an outside service without freezing the program: the work runs on a thread
// of its own while the windows keep painting, show the busy cursor and take no input (a
// click, a key or a close is dropped, as behind a modal dialog), for at most a given time.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace preview {

// The busy cursor over every window of the program while it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Runs work and waits for it at most `limit`. True when it ended in time; otherwise the
// work is left to end on its own, and whatever it touches must be its own (shared) data.
bool WaitWhileBusy(std::function<void()> work, std::chrono::milliseconds limit);

// The same for a work with a result: nothing when it did not end in time.
template <typename R>
std::optional<R> RunWhileBusy(std::function<R()> work, std::chrono::milliseconds limit) {
    auto result = std::make_shared<std::optional<R>>();
    if (!WaitWhileBusy([result, work = std::move(work)] { *result = work(); }, limit))
        return std::nullopt;
    return std::move(*result);
}

}  // namespace preview
