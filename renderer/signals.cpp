/*
 * While a StopSignals lives, one handler serves SIGINT, SIGTERM and SIGHUP: the first signal only
 * records itself and raises renderInterrupted, and any later one removes temporary files and exits
 * at once.
 */
#include "renderer/signals.h"

#include <signal.h>
#include <unistd.h>

#include "renderer/temp_files.h"

namespace mst {

std::atomic<bool> renderInterrupted{false};

namespace {

std::atomic<int> caught{0};
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

extern "C" void onStopSignal(int signal) {
    int expected = 0;
    // Only the first signal swaps 0 for its number; a second SIGINT (2) exits with status 130.
    if (caught.compare_exchange_strong(expected, signal)) {
        renderInterrupted = true;
        return;
    }
    // A second signal: no more waiting, but nothing half-written stays behind.
    removeTempFilesNow();
    _exit(128 + signal);
}

}  // namespace

int stopSignal() {
    return caught.load();
}

StopSignals::StopSignals() {
    // Reset so that each new StopSignals starts with no signal caught.
    caught = 0;
    renderInterrupted = false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        sigaction(STOP_SIGNALS[i], &action, &previous[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i)
        sigaction(STOP_SIGNALS[i], &previous[i], nullptr);
}

}  // namespace mst
