/*
 * Keeps a private copy of standard error for the program's messages and points the stdio stderr
 * stream at /dev/null.
 */
#include "renderer/console.h"

#include <fcntl.h>
#include <unistd.h>

namespace mst {
namespace {

std::FILE* ours = nullptr;

}  // namespace

void keepLibrariesQuiet() {
    if (ours != nullptr)
        return;
    // A descriptor above 2, closed across exec so child programs do not inherit it.
    const int fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ours = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (ours == nullptr) {
        ours = stderr;
        return;
    }
    // Unbuffered, as standard error is.
    std::setvbuf(ours, nullptr, _IONBF, 0);
    if (std::FILE* quiet = std::fopen("/dev/null", "w"))
        stderr = quiet;
}

std::FILE* console() {
    return ours != nullptr ? ours : stderr;
}

}  // namespace mst
