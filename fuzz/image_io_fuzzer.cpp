// Our reading path through OpenImageIO on arbitrary file contents, for the formats a plate
// comes in: PNG, JPEG, TIFF, DPX and OpenEXR, held in memory as standard input is. Findings: a
// crash or sanitizer report, an exception other than the reader's run error, an image
// accepted outside the host's size limit or in a depth its channels do not give, and an 8- or
// 16-bit image that does not come back unchanged when written as PNG and read again.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "renderer/errors.h"
#include "renderer/image_reader.h"
#include "renderer/image_writer.h"

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "image_io fuzzer: %s\n", what);
    std::abort();
}

// Where the round trip's PNG is written; removed when the run ends.
const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "image_io_fuzzer_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            finding("mkdtemp failed");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchDir(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// The five formats by their first bytes; anything else is not our reading path's concern.
bool isPlateFormat(const uint8_t* data, size_t size) {
    auto is = [&](const char* magic, size_t n) {
        return size >= n && std::memcmp(data, magic, n) == 0;
    };
    return is("\x89PNG", 4) || is("\xff\xd8\xff", 3) || is("II*\0", 4) || is("MM\0*", 4) ||
           is("SDPX", 4) || is("XPDS", 4) || is("\x76\x2f\x31\x01", 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!isPlateFormat(data, size))
        return 0;
    mst::OwnedImage image;
    mst::PixelDepth natural = mst::PixelDepth::Depth8;
    try {
        mst::ImageReader reader("input", std::vector<unsigned char>(data, data + size));
        natural = reader.info().naturalDepth();
        image = reader.read(0, natural);
    } catch (const mst::RunError&) {
        return 0;
    }
    if (image.width() < 1 || image.height() < 1 || image.width() > mst::MAX_IMAGE_SIDE ||
        image.height() > mst::MAX_IMAGE_SIDE) {
        finding("an image outside the host's size limit was accepted");
    }
    if (image.depth() != natural)
        finding("the image's depth does not follow its file's channels");
    if (image.depth() == mst::PixelDepth::DepthFloat)
        return 0;

    const std::string copy = (scratchDir() / "copy.png").string();
    mst::writeImage(copy, image);
    const mst::OwnedImage back = mst::readImage(copy);
    if (back.depth() != image.depth() || back.width() != image.width() ||
        back.height() != image.height() || back.bytes() != image.bytes()) {
        finding("an image does not survive being written as PNG and read again");
    }
    return 0;
}
