#include "renderer/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace mst {
namespace {

// Fixed slots, so a signal handler reads them without a lock or an allocation. A slot is
// free (0), being filled (1) or live (2).
constexpr int SLOTS = 128;
constexpr size_t PATH_BYTES = 4096;

struct Slot {
    std::atomic<int> state{0};
    char path[PATH_BYTES];
};
Slot slots[SLOTS];

}  // namespace

int registerTempFile(const std::string& path) {
    if (path.size() >= PATH_BYTES)
        return -1;
    for (int i = 0; i < SLOTS; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void unregisterTempFile(int slot) {
    if (slot >= 0 && slot < SLOTS)
        slots[slot].state.store(0);
}

void removeTempFilesNow() {
    for (Slot& s : slots) {
        if (s.state.load() == 2)
            unlink(s.path);
    }
}

}  // namespace mst
