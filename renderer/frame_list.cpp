/*
 * Reads user-typed frame lists into ascending, duplicate-free frame numbers, and writes such
 * numbers back as compact range text. parseFrameList either expands a lone count N to 1..N, or
 * splits the text at commas into single frames, ranges and stepped ranges. It checks each number
 * through number() and the running total against MAX_FRAME_COUNT. The stored text always comes
 * from frameListText, not from what was typed.
 */
#include "renderer/frame_list.h"

#include <algorithm>
#include <charconv>

#include "renderer/errors.h"

namespace mst {
namespace {

// Strips spaces and tabs only; an all-blank string becomes empty.
std::string trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    const size_t last = s.find_last_not_of(" \t");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// from_chars must consume all of `text`, so "12a" and "" fail as not a range; a value outside
// 0..MAX_FRAME_NUMBER fails as out of range.
int64_t number(const std::string& text, const std::string& where, const std::string& part) {
    int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end) {
        throw UsageError(where + ": '" + part +
                         "' is not a frame range; give frames as 1001-1100, 1001-1100x2, "
                         "1001,1005,1010-1020 or N for 1 to N");
    }
    if (v < 0 || v > MAX_FRAME_NUMBER) {
        throw UsageError(where + ": frame " + text + " is out of range: frames are 0 to " +
                         std::to_string(MAX_FRAME_NUMBER));
    }
    return v;
}

}  // namespace

FrameList parseFrameList(const std::string& text, const std::string& where) {
    FrameList list;
    const std::string all = trimmed(text);
    if (all.empty())
        throw UsageError(where + ": no frames given");
    // A lone number: frames 1 to N.
    if (all.find_first_not_of("0123456789") == std::string::npos) {
        const int64_t n = number(all, where, all);
        if (n < 1)
            throw UsageError(where + ": " + all + " frames is no frame; give at least 1");
        if (n > MAX_FRAME_COUNT) {
            throw UsageError(where + ": " + all + " frames is more than the " +
                             std::to_string(MAX_FRAME_COUNT) + " one render takes");
        }
        for (int64_t f = 1; f <= n; ++f)
            list.frames.push_back(f);
        list.text = frameListText(list.frames);
        return list;
    }
    size_t begin = 0;
    while (begin <= all.size()) {
        const size_t comma = all.find(',', begin);
        const std::string part = trimmed(all.substr(begin, comma - begin));
        begin = comma == std::string::npos ? all.size() + 1 : comma + 1;
        if (part.empty()) {
            // So "1,2," reads as 1,2, while ",1", "1,,2" and a lone "," are errors.
            if (comma == std::string::npos && !list.frames.empty())
                break;  // a trailing comma
            throw UsageError(where + ": an empty entry in '" + all + "'");
        }
        const size_t x = part.find('x');
        const std::string range = part.substr(0, x);
        int64_t step = 1;
        if (x != std::string::npos) {
            step = number(part.substr(x + 1), where, part);
            if (step < 1)
                throw UsageError(where + ": '" + part + "' steps by 0; give a step of 1 or more");
        }
        // The dash after the first character: a range, not a sign.
        const size_t dash = range.find('-', 1);
        // Searching from index 1 keeps a leading '-' with the first number, which number() then
        // rejects as below 0.
        const int64_t first = number(range.substr(0, dash), where, part);
        const int64_t last =
            dash == std::string::npos ? first : number(range.substr(dash + 1), where, part);
        if (last < first)
            throw UsageError(where + ": '" + part + "' runs backwards; give the first frame first");
        // Counted before expanding: 1001-1100x2 adds 99 / 2 + 1 = 50 frames; overlapping parts
        // count twice here because duplicates are removed only afterwards.
        if ((last - first) / step + 1 + static_cast<int64_t>(list.frames.size()) >
            MAX_FRAME_COUNT) {
            throw UsageError(where + ": '" + all + "' is more than the " +
                             std::to_string(MAX_FRAME_COUNT) + " frames one render takes");
        }
        for (int64_t f = first; f <= last; f += step)
            list.frames.push_back(f);
    }
    // Parts may overlap or come unordered: "10-12,11,1" becomes 1,10,11,12.
    std::sort(list.frames.begin(), list.frames.end());
    list.frames.erase(std::unique(list.frames.begin(), list.frames.end()), list.frames.end());
    list.text = frameListText(list.frames);
    return list;
}

// Takes from each frame the longest run with one step, e.g. 1,3,5,6 gives "1-5x2,6-6"; a lone
// frame is written "N-N" because a bare N would read back as frames 1 to N.
std::string frameListText(const std::vector<int64_t>& frames) {
    std::string text;
    size_t i = 0;
    while (i < frames.size()) {
        // The longest run from frames[i] with one step.
        size_t j = i + 1;
        const int64_t step = j < frames.size() ? frames[j] - frames[i] : 1;
        while (j < frames.size() && frames[j] - frames[j - 1] == step)
            ++j;
        std::string part;
        // Two frames one apart form "7-8"; two frames further apart are written separately, e.g.
        // 1,5 gives "1-1,5-5".
        if (j - i >= 3 || (j - i == 2 && step == 1)) {
            part = std::to_string(frames[i]);
            part += '-';
            part += std::to_string(frames[j - 1]);
            if (step != 1) {
                part += 'x';
                part += std::to_string(step);
            }
        } else {
            j = i + 1;
            part = std::to_string(frames[i]);
            part += '-';
            part += std::to_string(frames[i]);
        }
        if (!text.empty())
            text += ',';
        text += part;
        i = j;
    }
    return text;
}

}  // namespace mst
