// The temporary files of outputs being written, known to the signal handler: whatever ends
// the program, none is left behind.
#pragma once

#include <string>

namespace mst {

// Records `path` as a temporary file in progress and returns its slot, or -1 when every slot
// is taken (the file is then still removed on every ordinary way out, only not by a second
// signal). Safe from any thread.
int registerTempFile(const std::string& path);
// The file of `slot` is renamed into place or removed.
void unregisterTempFile(int slot);
// Removes every registered temporary file. Async-signal-safe: for the handler of a second
// signal, which ends the program at once.
void removeTempFilesNow();

}  // namespace mst
