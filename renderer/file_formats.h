// The image and movie file types stamptrails writes, chosen by the output name's extension,
// and the channel types each can hold.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pixel/pixel_types.h"

namespace mst {

// A file's channel type.
enum class SampleType { U8, U16, Half, Float };

// "8", "16", "half", "float".
std::string sampleTypeName(SampleType type);
// The --out-depth word; nullopt for any other text.
std::optional<SampleType> sampleTypeFromWord(const std::string& word);

struct OutputFormat {
    const char* extension;  // ".png"
    const char* name;       // OpenImageIO's format name, or "mp4"/"mov" for movies
    bool movie;             // written through ffmpeg
    std::vector<SampleType> sampleTypes;
    bool alpha;          // keeps the alpha channel
    bool premultiplied;  // colour stored multiplied by alpha (OpenEXR)
    bool windows;        // keeps data and display windows
    bool compression;    // takes --compression
    bool quality;        // takes --quality
    // The channel type written when --out-depth does not say.
    SampleType defaultFor(PixelDepth depth) const;
    bool holds(SampleType type) const;
};

// The format for an output name, by its extension (any letter case); null when none fits.
const OutputFormat* outputFormatForName(const std::string& path);
// The extensions --out takes, as help and messages list them: ".png, .jpg, ...".
std::string outputExtensionList();

// The lower-case extension of the file name (".exr"), or "" when it has none.
std::string lowerExtension(const std::string& path);

// Movie files read through OpenImageIO's FFmpeg reader, by extension.
bool isMovieName(const std::string& path);

}  // namespace mst
