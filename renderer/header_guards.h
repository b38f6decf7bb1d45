// Checks on a file's header made before a decoder sees it, for damage that would make the
// decoder take memory for data the file does not hold (a few bytes can claim gigabytes).
#pragma once

#include <OpenImageIO/filesystem.h>

#include <string>

namespace mst {

// Throws RunError naming `name` when the file in `file` is a PNG, OpenEXR or DPX file whose
// header claims more than the file can hold. Other files, and anything else wrong, are left for the
// decoder to report. Reads through pread, leaving the position alone.
void checkHeaderAgainstFileSize(const std::string& name, OIIO::Filesystem::IOProxy& file);

}  // namespace mst
