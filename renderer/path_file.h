// Mask path files: SVG path data as text, or an SVG document whose first <path> element's
// `d` attribute holds it.
#pragma once

#include <string>

namespace mst {

// The path data in the text of a path file named `name`: a UTF-8 byte-order mark is skipped,
// an SVG document gives its first <path>'s d. Throws UsageError for a NUL byte (binary data,
// not path data) or an SVG document without a <path d="...">.
std::string pathDataFromFileText(const std::string& text, const std::string& name);

// Reads the file and returns its path data. Throws RunError when it cannot be read,
// UsageError as above.
std::string readPathFile(const std::string& path);

}  // namespace mst
