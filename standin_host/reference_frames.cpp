/*
 * Defines the fixed list of reference frames and everything needed to render one: the source
 * image, the Layer image, the three masks and math that gives the same bits on every platform.
 * renderReferenceFrame loads these into a fresh StandinHost, runs its setUp, applies the frame's
 * panel values and renders through the given entry point. Frames are saved and loaded in a small
 * binary format with a magic tag, a little-endian header and unpadded rows. The frame list is
 * built once, on the first call to referenceFrames().
 */
#include "standin_host/reference_frames.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <utility>

#include "core/param_table.h"
#include "standin_host/portable_math.h"

namespace mst {
namespace {

// Exactly four bytes with no terminator, so it is compared with memcmp and never used as a C
// string.
constexpr char FRAME_MAGIC[4] = {'M', 'S', 'T', 'F'};

// A blend mode as frame names write it: its popup label in lower case, "color_dodge".
std::string nameOf(BlendMode mode) {
    std::string name(popupChoiceLabel(COLOR_BLEND_MODE, popupValue(mode)));
    for (char& c : name)
        c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

template <class Pattern>
OwnedImage imageFrom8(PixelDepth depth, int32_t width, int32_t height, Pattern pattern) {
    OwnedImage image(depth, width, height);
    fillFrom8(image, pattern);
    return image;
}

// Each depth gives two backgrounds × three shapes plus one layer frame per blend mode, so the list
// holds 3 × (6 + BLEND_MODE_COUNT) frames. The blend loop runs from 1 through BLEND_MODE_COUNT
// inclusive.
std::vector<ReferenceFrame> buildFrames() {
    std::vector<ReferenceFrame> frames;
    for (PixelDepth depth : {PixelDepth::Depth8, PixelDepth::Depth16, PixelDepth::DepthFloat}) {
        const std::string d = depthName(depth);
        for (BackgroundMode background :
             {BackgroundMode::OnOriginal, BackgroundMode::OnTransparent}) {
            const std::string b =
                background == BackgroundMode::OnOriginal ? "original" : "transparent";

            // Circles with a lightened edge ring and a hole, around the square.
            PanelValues circle;
            // The path id is the mask's enum value, the same key renderReferenceFrame stores the
            // mask under in host.masks.
            circle.path = static_cast<uint32_t>(ReferenceMask::Square);
            circle.shape = ShapeKind::Circle;
            circle.number = 9;
            circle.width = 9.5;
            circle.inner = 25;
            circle.edgeThickness = 2;
            circle.edgeMode = EdgeMode::Lightness;
            circle.edgeLightness = 1.5;
            circle.length = 80;
            circle.time = 55;
            circle.offset = 30;
            circle.background = background;
            frames.push_back({"circle_" + d + "_" + b, depth, ReferenceMask::Square, circle});

            // Pentagons with a fixed edge colour, turned with the curve of the circle mask.
            PanelValues polygon;
            polygon.path = static_cast<uint32_t>(ReferenceMask::Circle);
            polygon.shape = ShapeKind::Polygon;
            polygon.sides = 5;
            polygon.number = 8;
            polygon.width = 12.25;
            polygon.angle = 20;
            polygon.inner = 30;
            polygon.edgeThickness = 1;
            polygon.edgeMode = EdgeMode::Color;
            polygon.edgeColor = {255, 40, 200, 90};
            polygon.offset = 45;
            polygon.background = background;
            frames.push_back({"polygon_" + d + "_" + b, depth, ReferenceMask::Circle, polygon});

            // Layer copies along an open zigzag, at a fixed angle.
            PanelValues layer;
            layer.path = static_cast<uint32_t>(ReferenceMask::Zigzag);
            layer.shape = ShapeKind::Layer;
            layer.number = 6;
            layer.width = 14.5;
            layer.fixedAngle = true;
            layer.angle = -35;
            layer.blendMode = BlendMode::Screen;
            layer.colorOpacity = 70;
            layer.background = background;
            frames.push_back({"layer_" + d + "_" + b, depth, ReferenceMask::Zigzag, layer});
        }
        // Each blend mode on layer stamps turned with the circle mask.
        for (int32_t blend = 1; blend <= BLEND_MODE_COUNT; ++blend) {
            PanelValues layer;
            layer.path = static_cast<uint32_t>(ReferenceMask::Circle);
            layer.shape = ShapeKind::Layer;
            layer.number = 7;
            layer.width = 13;
            layer.angle = 10;
            layer.blendMode = static_cast<BlendMode>(blend);
            layer.colorOpacity = 65;
            layer.background = BackgroundMode::OnOriginal;
            frames.push_back({"layer_" + d + "_" + nameOf(layer.blendMode), depth,
                              ReferenceMask::Circle, layer});
        }
    }
    return frames;
}

void putU32(unsigned char* p, uint32_t v) {
    // Least significant byte first, whatever the machine's byte order: 64 is written as 40 00 00
    // 00 (hex).
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint32_t getU32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

const std::vector<ReferenceFrame>& referenceFrames() {
    // A function-local static, built on the first call and shared after that; C++ guarantees that
    // initialisation runs once even across threads.
    static const std::vector<ReferenceFrame> frames = buildFrames();
    return frames;
}

OwnedImage referenceSource(PixelDepth depth) {
    // Smooth ramps in every channel, with a band of partial alpha across the middle.
    return imageFrom8(depth, REFERENCE_WIDTH, REFERENCE_HEIGHT, [](int32_t x, int32_t y) {
        // Rows 20 through 27 get an alpha that rises with x, for example 96 + 4 × 10 = 136 at x =
        // 10; every other row is opaque.
        const auto alpha = static_cast<uint8_t>(y >= 20 && y < 28 ? 96 + 4 * x : 255);
        return Pixel8{alpha, static_cast<uint8_t>(x * 4 + 3), static_cast<uint8_t>(y * 5 + 10),
                      static_cast<uint8_t>((x + 2 * y) * 2)};
    });
}

OwnedImage referenceLayer(PixelDepth depth) {
    // A small layer with a transparent corner, so tinting and over both see partial alpha.
    return imageFrom8(depth, 11, 7, [](int32_t x, int32_t y) {
        // The six pixels with x + y < 3 are fully transparent; alpha elsewhere grows with the row,
        // from 135 at y = 1 to 210 at y = 6.
        const auto alpha = static_cast<uint8_t>(x + y < 3 ? 0 : 120 + 15 * y);
        return Pixel8{alpha, static_cast<uint8_t>(250 - 20 * x), static_cast<uint8_t>(30 * y),
                      static_cast<uint8_t>(90 + 13 * x)};
    });
}

std::unique_ptr<BezierPath> referenceMask(ReferenceMask mask) {
    switch (mask) {
        case ReferenceMask::Square:
            // A closed rectangle from (10, 8) to (54, 40).
            return makePolylinePath({{10, 8}, {54, 8}, {54, 40}, {10, 40}}, true);
        case ReferenceMask::Circle:
            return makeCirclePath(32, 24, 15);
        case ReferenceMask::Zigzag:
        default:
            // Any other mask value also gets the open zigzag.
            return makePolylinePath({{4, 40}, {18, 10}, {32, 38}, {46, 9}, {60, 30}}, false);
    }
}

const MathFunctions& referenceMath() {
    // The C libraries disagree in the last bit of atan2, cos, sin and pow now and then; math
    // that gives the same bits everywhere leaves the plug-in's own code as the only thing
    // compared. (fmod, ceil, floor and sqrt are exact in every IEEE library.)
    static const MathFunctions math = [] {
        MathFunctions m = standardMath();
        m.atan2 = portableAtan2;
        m.cos = portableCos;
        m.sin = portableSin;
        m.pow = portablePow;
        return m;
    }();
    return math;
}

PF_Err renderReferenceFrame(PF_EntryPointFunc entry, const ReferenceFrame& frame,
                            OwnedImage& output) {
    // The math pointers are copied into the host's function table before setUp, so the plug-in
    // sees the portable versions from its first call.
    StandinHost host(entry);
    const MathFunctions& math = referenceMath();
    host.ansi().atan2 = math.atan2;
    host.ansi().cos = math.cos;
    host.ansi().sin = math.sin;
    host.ansi().pow = math.pow;
    host.input = referenceSource(frame.depth);
    host.layer = referenceLayer(frame.depth);
    for (ReferenceMask mask : {ReferenceMask::Square, ReferenceMask::Circle, ReferenceMask::Zigzag})
        host.masks[static_cast<uint32_t>(mask)] = referenceMask(mask);
    // On a setUp error the panel values are never applied and nothing is rendered.
    if (PF_Err err = host.setUp())
        return err;
    applyPanelValues(host, frame.values);
    return host.renderFrame(output);
}

bool writeFrameFile(const std::string& path, const OwnedImage& image, std::string& error) {
    unsigned char header[16];
    std::memcpy(header, FRAME_MAGIC, 4);
    putU32(header + 4, static_cast<uint32_t>(image.depth()));
    putU32(header + 8, static_cast<uint32_t>(image.width()));
    putU32(header + 12, static_cast<uint32_t>(image.height()));
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // Only width × pixel size bytes of each row are written, so any row padding in memory stays
    // out of the file.
    const size_t rowBytes = static_cast<size_t>(image.width()) * pixelSize(image.depth());
    for (int32_t y = 0; y < image.height(); ++y) {
        const std::byte* row = image.bytes().data() + static_cast<size_t>(y) * image.rowBytes();
        out.write(reinterpret_cast<const char*>(row), static_cast<std::streamsize>(rowBytes));
    }
    out.close();
    // The stream is checked only after close, so a failure in the open, any write or the final
    // flush all show up here.
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

std::optional<OwnedImage> readFrameFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[16];
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        error = "cannot read the header of " + path;
        return std::nullopt;
    }
    const uint32_t depth = getU32(header + 4);
    const uint32_t width = getU32(header + 8);
    const uint32_t height = getU32(header + 12);
    // Frames are small: a size beyond a few megapixels means a damaged file.
    if (std::memcmp(header, FRAME_MAGIC, 4) != 0 || depth > 2 || width == 0 || height == 0 ||
        width > 4096 || height > 4096) {
        error = path + " is not a frame file";
        return std::nullopt;
    }
    OwnedImage image(static_cast<PixelDepth>(depth), static_cast<int32_t>(width),
                     static_cast<int32_t>(height));
    // The pixels are read in one block the size of the image's buffer, and peek must then hit end
    // of file, so a short file and one with trailing bytes are both rejected.
    if (!in.read(static_cast<char*>(image.data()),
                 static_cast<std::streamsize>(image.bytes().size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        error = path + " does not hold exactly one " + std::to_string(width) + "x" +
                std::to_string(height) + " frame";
        return std::nullopt;
    }
    return image;
}

}  // namespace mst
