/*
 * Maps an output file name's extension to a fixed table of format descriptions and answers which
 * channel types each format holds. Lookup lowercases the extension after the last dot of the last
 * path component. It compares that extension with .mov first, then with the table entries in
 * order, and gives null when none matches. defaultFor picks the channel type used when none is
 * asked for, and sampleTypeFromWord inverts sampleTypeName by trying each type in turn.
 * isMovieName recognises a wider set of movie extensions for reading than the two that can be
 * written.
 */
#include "renderer/file_formats.h"

#include <algorithm>
#include <array>

namespace mst {
namespace {

using S = SampleType;

// Every output type. JPEG, TGA and WebP hold 8 bits only; OpenEXR holds half and float;
// TIFF everything. The movie types are encoded by ffmpeg from 8-bit (H.264) or 16-bit
// (ProRes 4444) frames.
const std::array<OutputFormat, 10> FORMATS = {{
    {".png", "png", false, {S::U8, S::U16}, true, false, false, true, false},
    {".jpg", "jpeg", false, {S::U8}, false, false, false, false, true},
    {".jpeg", "jpeg", false, {S::U8}, false, false, false, false, true},
    {".tif", "tiff", false, {S::U8, S::U16, S::Half, S::Float}, true, false, true, true, false},
    {".tiff", "tiff", false, {S::U8, S::U16, S::Half, S::Float}, true, false, true, true, false},
    {".dpx", "dpx", false, {S::U8, S::U16}, true, false, true, false, false},
    {".exr", "openexr", false, {S::Half, S::Float}, true, true, true, true, false},
    {".tga", "targa", false, {S::U8}, true, false, false, true, false},
    {".webp", "webp", false, {S::U8}, true, false, false, false, true},
    {".mp4", "mp4", true, {S::U8}, false, false, false, false, true},
}};
// Held apart from FORMATS but checked before it in outputFormatForName; its only channel type is
// 16-bit.
const OutputFormat MOV = {".mov", "mov", true, {S::U16}, true, false, false, false, false};

}  // namespace

std::string sampleTypeName(SampleType type) {
    switch (type) {
        case SampleType::U8:
            return "8";
        case SampleType::U16:
            return "16";
        case SampleType::Half:
            return "half";
        case SampleType::Float:
            return "float";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

std::optional<SampleType> sampleTypeFromWord(const std::string& word) {
    for (SampleType t : {S::U8, S::U16, S::Half, S::Float}) {
        if (word == sampleTypeName(t))
            return t;
    }
    return std::nullopt;
}

bool OutputFormat::holds(SampleType type) const {
    return std::find(sampleTypes.begin(), sampleTypes.end(), type) != sampleTypes.end();
}

SampleType OutputFormat::defaultFor(PixelDepth depth) const {
    // Only OpenEXR is premultiplied, so this branch picks between its two types: an 8-bit or
    // 16-bit frame gives Half, a float frame gives Float.
    if (premultiplied)  // OpenEXR: half holds 8 and 16-bit frames exactly enough, float frames
                        // keep their precision
        return depth == PixelDepth::DepthFloat ? S::Float : S::Half;
    // Example: a 16-bit frame to .png gives U16, while the same frame to .jpg falls through to U8,
    // its first and only type.
    if (depth != PixelDepth::Depth8 && holds(S::U16))
        return S::U16;
    return sampleTypes.front();
}

std::string lowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot that appears only in a folder name, as in "out.d/frame", gives no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

const OutputFormat* outputFormatForName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    if (ext == MOV.extension)
        return &MOV;
    for (const OutputFormat& f : FORMATS) {
        if (ext == f.extension)
            return &f;
    }
    return nullptr;
}

std::string outputExtensionList() {
    // Kept by hand; it lists one spelling each for JPEG and TIFF and must be changed along with
    // FORMATS and MOV.
    return ".png, .jpg, .tif, .dpx, .exr, .tga, .webp, .mp4 or .mov";
}

bool isMovieName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    for (const char* e : {".mp4", ".mov", ".mkv", ".avi", ".m4v", ".qt", ".webm"}) {
        if (ext == e)
            return true;
    }
    return false;
}

}  // namespace mst
