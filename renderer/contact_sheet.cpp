/*
 * Lays the frames of a sequence out as a grid of equal cells in one image. gridFor decides
 * columns, rows and cell size from the frame count, frame size and requested layout, and both
 * bytesFor and the constructor use it, so they agree. The constructor checks that the grid holds
 * every frame and fits in memory, then allocates the sheet. place may be called for frames in any
 * order: it scales one frame into its cell, labels it and copies it in, holding the lock only for
 * the copy.
 */
#include "renderer/contact_sheet.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/errors.h"
#include "renderer/image_ops.h"
#include "renderer/image_reader.h"
#include "renderer/panel.h"

namespace mst {
namespace {

struct Grid {
    int32_t columns, rows, cellWidth, cellHeight;
};

// With no layout, columns are ceil(sqrt(count*height/width)), capped at count. The scale, never
// above 1, shrinks cells until neither sheet side exceeds MAX_SHEET_SIDE. For example, 100 frames
// of 1024x1024 give 10 columns and 10 rows; the scale is 8192/10240 = 0.8, so cells are 819x819
// and the sheet is 8190x8190.
Grid gridFor(int32_t count, int32_t width, int32_t height, SheetLayout layout) {
    Grid g{layout.columns, layout.rows, 0, 0};
    if (g.columns == 0 && g.rows == 0) {
        // About square: as many columns as make the sheet as wide as it is tall.
        g.columns = std::max<int32_t>(
            1, static_cast<int32_t>(
                   std::ceil(std::sqrt(static_cast<double>(count) * height / std::max(1, width)))));
        g.columns = std::min(g.columns, count);
    }
    // With only one side given, the other is the ceiling of count over it: 10 frames in 4 rows
    // take 3 columns.
    if (g.columns == 0)
        g.columns = (count + g.rows - 1) / g.rows;
    if (g.rows == 0)
        g.rows = (count + g.columns - 1) / g.columns;
    const double scale = std::min(
        {1.0, static_cast<double>(MAX_SHEET_SIDE) / (static_cast<double>(g.columns) * width),
         static_cast<double>(MAX_SHEET_SIDE) / (static_cast<double>(g.rows) * height)});
    // Cells stay at least one pixel each way, however small the scale.
    g.cellWidth = std::max<int32_t>(1, static_cast<int32_t>(std::floor(width * scale)));
    g.cellHeight = std::max<int32_t>(1, static_cast<int32_t>(std::floor(height * scale)));
    return g;
}

// The font the labels are drawn in (Debian's fonts-dejavu-core).
constexpr const char* LABEL_FONT = "DejaVuSans";

}  // namespace

// Empty text means the automatic layout; otherwise both sides must be whole numbers from 1 to
// MAX_SHEET_SIDE, split by x or X.
SheetLayout parseSheetLayout(const std::string& text) {
    if (text.empty())
        return {};
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) {
        throw UsageError("--contact-sheet: '" + text +
                         "' is not a layout; give COLUMNSxROWS, as 8x4, or nothing");
    }
    SheetLayout l;
    l.columns = parseWholeIn("--contact-sheet columns", text.substr(0, x), 1, MAX_SHEET_SIDE);
    l.rows = parseWholeIn("--contact-sheet rows", text.substr(x + 1), 1, MAX_SHEET_SIDE);
    return l;
}

uint64_t ContactSheet::bytesFor(int32_t count, int32_t width, int32_t height, PixelDepth depth,
                                SheetLayout layout) {
    const Grid g = gridFor(count, width, height, layout);
    return uint64_t{static_cast<uint32_t>(g.columns * g.cellWidth)} *
           static_cast<uint32_t>(g.rows * g.cellHeight) * static_cast<uint32_t>(pixelSize(depth));
}

ContactSheet::ContactSheet(int32_t count, int32_t width, int32_t height, PixelDepth depth,
                           SheetLayout layout)
    : count_(count) {
    const Grid g = gridFor(count, width, height, layout);
    // Only a typed layout can fall short, as 8x4 for 40 frames; the automatic grid derives its
    // rows to cover every frame.
    if (static_cast<int64_t>(g.columns) * g.rows < count) {
        throw UsageError("--contact-sheet " + std::to_string(layout.columns) + "x" +
                         std::to_string(layout.rows) + " has " +
                         std::to_string(g.columns * g.rows) + " cells for " +
                         std::to_string(count) + " frames");
    }
    const uint64_t bytes = bytesFor(count, width, height, depth, layout);
    if (bytes > MAX_IMAGE_BYTES) {
        throw RunError("the contact sheet would take " + std::to_string(bytes >> 20) +
                       " MiB, more than the " + std::to_string(MAX_IMAGE_BYTES >> 30) +
                       " GiB one image may");
    }
    columns_ = g.columns;
    rows_ = g.rows;
    cellWidth_ = g.cellWidth;
    cellHeight_ = g.cellHeight;
    sheet_ = OwnedImage(depth, columns_ * cellWidth_, rows_ * cellHeight_);
}

void ContactSheet::place(int32_t index, const OwnedImage& frame, const std::string& label) {
    // Scaled in float on premultiplied colour, so transparent pixels lend no colour.
    OwnedImage f = frame.depth() == PixelDepth::DepthFloat
                       ? frame
                       : convertDepth(frame, PixelDepth::DepthFloat);
    for (int32_t y = 0; y < f.height(); ++y) {
        for (int32_t x = 0; x < f.width(); ++x) {
            PixelFloat& p = f.at<PixelFloat>(x, y);
            p.red *= p.alpha;
            p.green *= p.alpha;
            p.blue *= p.alpha;
        }
    }
    // Channels in our order (alpha first): the filter treats each alike.
    const OIIO::ImageSpec spec(f.width(), f.height(), 4, OIIO::TypeDesc::FLOAT);
    const OIIO::ImageBuf source(spec, f.data());
    OIIO::ImageBuf cell;
    // A frame already at cell size is copied without resampling; otherwise OIIO resizes all four
    // channels to the cell with its default filter.
    if (cellWidth_ == f.width() && cellHeight_ == f.height()) {
        cell.copy(source);
    } else {
        cell = OIIO::ImageBufAlgo::resize(source, "", 0.0f,
                                          OIIO::ROI(0, cellWidth_, 0, cellHeight_, 0, 1, 0, 4));
    }
    // The number in white with a dark shadow, in the cell's bottom-left corner.
    const int size = std::clamp(cellHeight_ / 8, 9, 48);
    // Alpha comes first, so this is opaque black.
    const float shadow[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    OIIO::ImageBufAlgo::render_text(cell, size / 3 + 1, cellHeight_ - size / 3 + 1, label, size,
                                    LABEL_FONT, shadow);
    OIIO::ImageBufAlgo::render_text(cell, size / 3, cellHeight_ - size / 3, label, size, LABEL_FONT,
                                    white);
    OwnedImage scaled(PixelDepth::DepthFloat, cellWidth_, cellHeight_);
    cell.get_pixels(OIIO::ROI(0, cellWidth_, 0, cellHeight_, 0, 1, 0, 4), OIIO::TypeDesc::FLOAT,
                    scaled.data());
    // Back to straight colour; pixels with zero alpha keep their resampled values, avoiding a
    // division by zero.
    for (int32_t y = 0; y < cellHeight_; ++y) {
        for (int32_t x = 0; x < cellWidth_; ++x) {
            PixelFloat& p = scaled.at<PixelFloat>(x, y);
            if (p.alpha != 0.0f) {
                p.red /= p.alpha;
                p.green /= p.alpha;
                p.blue /= p.alpha;
            }
        }
    }
    const OwnedImage tile =
        sheet_.depth() == PixelDepth::DepthFloat ? scaled : convertDepth(scaled, sheet_.depth());
    // Cells fill row by row: with 8 columns, index 9 lands in column 1 of row 1.
    const int32_t left = (index % columns_) * cellWidth_;
    const int32_t top = (index / columns_) * cellHeight_;
    const size_t rowBytes = static_cast<size_t>(cellWidth_) * pixelSize(tile.depth());
    // Only the copy into the shared sheet is locked, so conversion and resampling for several
    // frames run at once.
    std::lock_guard<std::mutex> lock(lock_);
    for (int32_t y = 0; y < cellHeight_; ++y) {
        const auto* from = tile.bytes().data() + static_cast<size_t>(y) * tile.rowBytes();
        auto* to = static_cast<std::byte*>(sheet_.data()) +
                   static_cast<size_t>(top + y) * sheet_.rowBytes() +
                   static_cast<size_t>(left) * pixelSize(tile.depth());
        std::memcpy(to, from, rowBytes);
    }
    (void)count_;
}

}  // namespace mst
