// File names with a frame number in them, as compositing tools write them: a run of '#' or
// '@' (one digit each, zero-padded), or printf's %d / %04d.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mst {

class FramePattern {
  public:
    // The pattern in `name`'s file name part, or nullopt when it has none.
    static std::optional<FramePattern> find(const std::string& name);

    // The name of frame `frame`: the number padded with zeros to the pattern's width (a wider
    // number is written in full; a negative one gets its sign before the digits).
    std::string name(int64_t frame) const;
    // True when `file` is a name this pattern makes for some frame; the frame in `frame`.
    bool matches(const std::string& file, int64_t* frame = nullptr) const;
    const std::string& text() const { return text_; }
    int32_t padding() const { return padding_; }

  private:
    std::string text_;
    std::string before_;
    std::string after_;
    int32_t padding_ = 0;
};

}  // namespace mst
