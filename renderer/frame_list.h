// The frames a render is asked for, in the shot's own numbers, as farm managers and
// compositors write them: "1001-1100", "1001-1100x2", "1001,1005,1010-1020", or "N" for 1 to N.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mst {

// The largest frame number and the most frames one render takes.
constexpr int64_t MAX_FRAME_NUMBER = 99999999;
constexpr int64_t MAX_FRAME_COUNT = 1000000;

struct FrameList {
    std::vector<int64_t> frames;  // ascending, each once
    std::string text;             // as a range list, for messages and shot files
};

// Reads a frame list. A lone whole number N means frames 1 to N (a single frame is "N-N").
// Ranges run forwards, steps are at least 1; numbers are 0 to MAX_FRAME_NUMBER. Throws
// UsageError naming `where` and what is wrong.
FrameList parseFrameList(const std::string& text, const std::string& where);

// The frames as the shortest list of ranges ("1-10", "1001-1100x2,1200").
std::string frameListText(const std::vector<int64_t>& frames);

}  // namespace mst
