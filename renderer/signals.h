// Stopping a render from outside: Ctrl-C (SIGINT), and what schedulers send, SIGTERM and
// SIGHUP. The first stops the render cleanly (frames in progress are cancelled, every
// temporary file removed, finished frames kept); a second removes the temporary files and
// ends the program at once.
#pragma once

#include <atomic>
#include <stdexcept>

namespace mst {

// Set by the first signal while a StopSignals is alive.
extern std::atomic<bool> renderInterrupted;

// The signal that stopped the render, 0 while none has.
int stopSignal();

// Handlers installed for its lifetime.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
};

// Thrown when a signal stopped the render; the program exits with 128 + the signal.
class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int signal) : std::runtime_error("interrupted"), signal_(signal) {}
    int signal() const { return signal_; }

  private:
    int signal_;
};

}  // namespace mst
