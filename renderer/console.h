// The program's messages on standard error, and only them: the libraries it uses (libpng,
// FFmpeg ...) print their own diagnostics to the C library's stderr stream, which would add
// lines to the one message a failure gives (their errors reach us as return values anyway).
#pragma once

#include <cstdio>

namespace mst {

// Points the C library's stderr stream at /dev/null; the program's own messages keep the real
// standard error through console(). Call once, first thing in main.
void keepLibrariesQuiet();

// The program's standard error.
std::FILE* console();

}  // namespace mst
