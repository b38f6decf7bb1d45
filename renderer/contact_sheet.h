// Frames of a sequence in a grid, scaled down to fit a sheet of at most 8192 x 8192 pixels,
// each labelled with its frame number.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "standin_host/owned_image.h"

namespace mst {

constexpr int32_t MAX_SHEET_SIDE = 8192;

struct SheetLayout {
    int32_t columns = 0;  // 0: chosen to make the sheet about square
    int32_t rows = 0;
};

// Reads "COLSxROWS" ("8x4"), or "" for the automatic layout. Throws UsageError.
SheetLayout parseSheetLayout(const std::string& text);

class ContactSheet {
  public:
    // A sheet for `count` frames of `width` x `height` in `depth`. Throws UsageError when the
    // layout has fewer cells than frames, RunError when the sheet would need more memory than
    // one image may take.
    ContactSheet(int32_t count, int32_t width, int32_t height, PixelDepth depth,
                 SheetLayout layout);

    // Puts frame `index` (0-based, in the sheet's order) in its cell, labelled `label`.
    // Safe from several threads.
    void place(int32_t index, const OwnedImage& frame, const std::string& label);
    const OwnedImage& image() const { return sheet_; }

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t cellWidth() const { return cellWidth_; }
    int32_t cellHeight() const { return cellHeight_; }
    // The bytes the sheet takes.
    static uint64_t bytesFor(int32_t count, int32_t width, int32_t height, PixelDepth depth,
                             SheetLayout layout);

  private:
    int32_t count_;
    int32_t columns_ = 0;
    int32_t rows_ = 0;
    int32_t cellWidth_ = 0;
    int32_t cellHeight_ = 0;
    OwnedImage sheet_;
    std::mutex lock_;
};

}  // namespace mst
