/*
 * Finds a frame-number pattern in a file name, builds the name for any frame, and recognises names
 * it built. find records the text before and after the number and its padding; name and matches
 * both work from those three. matches checks a candidate by building the name again and comparing.
 */
#include "renderer/frame_pattern.h"

#include <cctype>

namespace mst {

std::optional<FramePattern> FramePattern::find(const std::string& name) {
    // Only the part after the last '/' is searched, so a '#' or '%' in a directory name is
    // ignored.
    const size_t slash = name.find_last_of('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    FramePattern p;
    p.text_ = name;
    const size_t run = name.find_first_of("#@", base);
    if (run != std::string::npos) {
        const char c = name[run];
        size_t end = run;
        // The run is one repeated character: in "a##@@.exr" the padding is 2 and "@@.exr" stays in
        // the suffix.
        while (end < name.size() && name[end] == c)
            ++end;
        p.before_ = name.substr(0, run);
        p.after_ = name.substr(end);
        p.padding_ = static_cast<int32_t>(end - run);
        return p;
    }
    // printf style: %d or %0Nd.
    for (size_t at = name.find('%', base); at != std::string::npos; at = name.find('%', at + 1)) {
        size_t i = at + 1;
        int32_t width = 0;
        if (i < name.size() && name[i] == '0') {
            ++i;
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) &&
                   width < 100) {
                width = width * 10 + (name[i] - '0');
                ++i;
            }
        }
        // A '%' not followed by d or 0…d, such as "%4d" or "%s", is passed over for the next '%'.
        if (i < name.size() && name[i] == 'd') {
            p.before_ = name.substr(0, at);
            p.after_ = name.substr(i + 1);
            p.padding_ = width;
            return p;
        }
    }
    return std::nullopt;
}

std::string FramePattern::name(int64_t frame) const {
    std::string digits = std::to_string(frame < 0 ? -frame : frame);
    // E.g. with padding 4, frame 7 gives "0007", frame 12345 gives "12345" and frame -7 gives
    // "-0007".
    if (static_cast<int32_t>(digits.size()) < padding_)
        digits.insert(0, static_cast<size_t>(padding_) - digits.size(), '0');
    return before_ + (frame < 0 ? "-" : "") + digits + after_;
}

bool FramePattern::matches(const std::string& file, int64_t* frame) const {
    if (file.size() <= before_.size() + after_.size() ||
        file.compare(0, before_.size(), before_) != 0 ||
        file.compare(file.size() - after_.size(), after_.size(), after_) != 0)
        return false;
    std::string middle = file.substr(before_.size(), file.size() - before_.size() - after_.size());
    const bool negative = !middle.empty() && middle[0] == '-';
    if (negative)
        middle.erase(0, 1);
    // At most 18 digits, so stoll cannot overflow int64.
    if (middle.empty() || middle.size() > 18)
        return false;
    for (char c : middle) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    // The name this pattern makes for the number must be the file's: 7 is not "0007"'s
    // match under a padding of 4, nor is "07" under a padding of 4.
    const int64_t n = std::stoll(middle) * (negative ? -1 : 1);
    if (name(n) != file)
        return false;
    if (frame != nullptr)
        *frame = n;
    return true;
}

}  // namespace mst
