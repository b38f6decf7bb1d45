#include "renderer/header_guards.h"

#include <zlib.h>
#include <cstdint>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "renderer/errors.h"
#include "renderer/image_reader.h"

namespace mst {
namespace {

using OIIO::Filesystem::IOProxy;

uint32_t bigEndian32(const unsigned char* b) {
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

// The pixels are one zlib stream holding at least height x stored row bytes (interlaced or
// not), and deflate packs at most 1032 bytes into one. A file too short for that is damaged.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;

[[noreturn]] void damagedPng(const std::string& name, const std::string& why) {
    throw RunError("cannot read '" + name + "': damaged PNG file (" + why + ")");
}

// Every chunk lies inside the file with its checksum right, up to IEND: a file cut short or
// corrupted in a copy is refused as such (the decoder, as OpenImageIO sets it up, would pass
// over a wrong checksum in the pixel data and draw what it decoded).
void checkPngChunks(const std::string& name, IOProxy& file, uint64_t fileSize) {
    uint64_t at = 8;
    std::vector<unsigned char> buffer(65536);
    for (;;) {
        unsigned char head[8];
        if (at + 12 > fileSize || file.pread(head, 8, static_cast<int64_t>(at)) != 8)
            damagedPng(name, "it is cut short before its end");
        const uint64_t length = bigEndian32(head);
        const std::string type(reinterpret_cast<const char*>(head + 4), 4);
        if (length > 0x7FFFFFFFu || at + 12 + length > fileSize) {
            damagedPng(name, "its " + type +
                                 " chunk runs past the end of the file; it is cut "
                                 "short");
        }
        uLong crc = crc32(0L, head + 4, 4);
        for (uint64_t done = 0; done < length;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
            if (file.pread(buffer.data(), n, static_cast<int64_t>(at + 8 + done)) != n)
                damagedPng(name, "it cannot be read to its end");
            crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
            done += n;
        }
        unsigned char stored[4];
        if (file.pread(stored, 4, static_cast<int64_t>(at + 8 + length)) != 4)
            damagedPng(name, "it is cut short before its end");
        if (bigEndian32(stored) != static_cast<uint32_t>(crc))
            damagedPng(name, "its " + type + " chunk fails its checksum");
        at += 12 + length;
        if (type == "IEND")
            return;
    }
}

void checkPng(const std::string& name, IOProxy& file, uint64_t fileSize) {
    // Signature, then the IHDR chunk: length, type, width, height, bit depth, colour type.
    unsigned char h[26];
    if (file.pread(h, sizeof h, 0) != sizeof h)
        damagedPng(name, "it is cut short before its end");
    // Every PNG starts with IHDR. The decoder's errors for a file it cannot read to its end are
    // raised by a long jump that leaks, so such a file must not reach it.
    if (std::memcmp(h + 12, "IHDR", 4) != 0)
        damagedPng(name, "it does not start with its IHDR chunk");
    const uint64_t width = bigEndian32(h + 16);
    const uint64_t height = bigEndian32(h + 20);
    const uint64_t bits = h[24];
    uint64_t channels = 0;
    switch (h[25]) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            break;  // libpng refuses it; the chunks are still checked
    }
    const uint64_t stored = height * ((width * channels * bits + 7) / 8 + 1);
    if (channels != 0 && fileSize < stored / DEFLATE_MAX_RATIO) {
        damagedPng(name, std::to_string(fileSize) + " bytes cannot hold the " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels its header declares");
    }
    checkPngChunks(name, file, fileSize);
}

[[noreturn]] void damagedExr(const std::string& name, const std::string& why) {
    throw RunError("cannot read '" + name + "' as OpenEXR: " + why);
}

int32_t littleEndian32(const unsigned char* b) {
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

// The header attributes OpenEXR sizes its buffers from, with the type and size each must have.
struct StandardAttribute {
    const char* name;
    const char* type;
    int32_t size;
};
constexpr StandardAttribute STANDARD[] = {
    {"compression", "compression", 1}, {"dataWindow", "box2i", 16}, {"displayWindow", "box2i", 16},
    {"lineOrder", "lineOrder", 1},     {"tiles", "tiledesc", 9},
};

// Checks one header's attribute values that decide how much memory a decoder takes: the data
// window within the host's limit, tiles within it, a known compression.
void checkExrValue(const std::string& name, const std::string& attribute,
                   const std::vector<unsigned char>& v) {
    if (attribute == "dataWindow") {
        const int64_t w = int64_t{littleEndian32(&v[8])} - littleEndian32(&v[0]) + 1;
        const int64_t h = int64_t{littleEndian32(&v[12])} - littleEndian32(&v[4]) + 1;
        const std::string problem = imageSizeProblem(w, h);
        if (!problem.empty())
            damagedExr(name, "its data window: " + problem);
    } else if (attribute == "tiles") {
        const int32_t tw = littleEndian32(&v[0]);
        const int32_t th = littleEndian32(&v[4]);
        if (tw < 1 || th < 1 || tw > MAX_IMAGE_SIDE || th > MAX_IMAGE_SIDE)
            damagedExr(name, "its tiles are " + std::to_string(tw) + " x " + std::to_string(th));
    } else if (attribute == "compression" && v[0] > 9) {
        damagedExr(name, "it names compression " + std::to_string(v[0]) + ", which does not exist");
    }
}

// OpenEXR reads these attribute types by their content rather than by their declared size: a
// channel list up to its empty name, a preview's pixels by its width and height, a string
// vector by each string's own length. Content that does not fill the declared size exactly
// would have the reader go on past the value, taking what follows for more attributes (a
// 266-byte file made it take 1.9 GB for a string read that way). This is how many bytes a value
// of these types takes by its content; nullopt where the content claims more than `v` holds.
std::optional<size_t> exrContentSize(const std::string& type, const std::vector<unsigned char>& v) {
    size_t used = 0;
    if (type == "chlist") {
        // Channels up to an empty name: a name, then pixel type, linear flag and reserved
        // bytes, x and y sampling.
        for (;;) {
            const auto end = std::find(v.begin() + static_cast<ptrdiff_t>(used), v.end(), 0);
            if (end == v.end())
                return std::nullopt;
            const size_t nameLength = static_cast<size_t>(end - v.begin()) - used;
            used += nameLength + 1;
            if (nameLength == 0)
                return used;
            used += 16;
            if (used > v.size())
                return std::nullopt;
        }
    }
    if (type == "preview") {
        if (v.size() < 8)
            return std::nullopt;
        const uint64_t w = static_cast<uint32_t>(littleEndian32(&v[0]));
        const uint64_t h = static_cast<uint32_t>(littleEndian32(&v[4]));
        return w * h * 4 <= v.size() - 8 ? std::optional<size_t>(8 + w * h * 4) : std::nullopt;
    }
    // A string vector: strings, each after its length, up to the value's declared end.
    while (used + 4 <= v.size()) {
        const int32_t length = littleEndian32(&v[used]);
        used += 4;
        if (length < 0 || static_cast<size_t>(length) > v.size() - used)
            return std::nullopt;
        used += static_cast<size_t>(length);
    }
    return used;
}

// OpenEXR reads a header attribute into memory of the size the file declares for it, up to
// 2 GB, before it finds the file too short for it, and sizes its line buffers from the data
// window (a 326-byte file asked for 2.4 GB). Every attribute of a sound file lies inside the
// file, each standard one once with its own type.
void checkExr(const std::string& name, IOProxy& file, uint64_t fileSize) {
    uint64_t at = 4;
    unsigned char version[4];
    if (file.pread(version, sizeof version, at) != sizeof version)
        return;
    at += 4;
    const bool multipart = (version[1] & 0x10) != 0;  // version flags, bit 12
    // A null-terminated name of at most 255 characters; false at the end of the file.
    auto readName = [&](std::string& text) {
        text.clear();
        unsigned char c = 0;
        while (file.pread(&c, 1, static_cast<int64_t>(at)) == 1) {
            ++at;
            if (c == 0)
                return true;
            if (text.size() == 255)
                return false;
            text += static_cast<char>(c);
        }
        return false;
    };
    std::string attribute, type;
    // One header, or a multipart file's several ended by an empty one; each is a list of
    // attributes ended by an empty name.
    while (readName(attribute) && !attribute.empty()) {
        std::vector<std::string> seen;
        do {
            unsigned char bytes[4];
            if (!readName(type) ||
                file.pread(bytes, sizeof bytes, static_cast<int64_t>(at)) != sizeof bytes)
                return;
            at += 4;
            const int32_t size = littleEndian32(bytes);
            if (size < 0 || static_cast<uint64_t>(size) > fileSize - at) {
                damagedExr(name, "its header attribute '" + attribute + "' declares " +
                                     std::to_string(size) + " bytes, more than the file holds");
            }
            if (type == "chlist" || type == "preview" || type == "stringvector") {
                std::vector<unsigned char> value(static_cast<size_t>(size));
                if (file.pread(value.data(), value.size(), static_cast<int64_t>(at)) !=
                    value.size())
                    return;
                if (exrContentSize(type, value) != value.size()) {
                    damagedExr(name, "its header attribute '" + attribute + "' does not fill the " +
                                         std::to_string(size) + " bytes it declares");
                }
            }
            for (const StandardAttribute& a : STANDARD) {
                if (attribute != a.name)
                    continue;
                if (std::find(seen.begin(), seen.end(), attribute) != seen.end())
                    damagedExr(name, "its header has the attribute '" + attribute + "' twice");
                seen.push_back(attribute);
                if (type != a.type || size != a.size) {
                    damagedExr(name, "its header attribute '" + attribute + "' is not a " + a.type +
                                         " of " + std::to_string(a.size) + " bytes");
                }
                std::vector<unsigned char> value(static_cast<size_t>(size));
                if (file.pread(value.data(), value.size(), static_cast<int64_t>(at)) !=
                    value.size())
                    return;
                checkExrValue(name, attribute, value);
            }
            at += static_cast<uint64_t>(size);
        } while (readName(attribute) && !attribute.empty());
        if (!multipart)
            return;
    }
}

// A DPX file's user data lies between its standard headers and its pixels; OpenImageIO takes
// memory for as much as the header declares before reading it (a 6 KB file declaring 4 GB
// ended the program). All-ones is DPX's "not set".
void checkDpx(const std::string& name, IOProxy& file, uint64_t fileSize, bool bigEndian) {
    unsigned char h[36];
    if (file.pread(h, sizeof h, 0) != sizeof h)
        return;
    const uint32_t userSize =
        bigEndian ? bigEndian32(h + 32) : static_cast<uint32_t>(littleEndian32(h + 32));
    if (userSize != 0xFFFFFFFFu && userSize > fileSize) {
        throw RunError("cannot read '" + name + "' as DPX: its user data declares " +
                       std::to_string(userSize) + " bytes, more than the file holds");
    }
}

}  // namespace

void checkHeaderAgainstFileSize(const std::string& name, IOProxy& file) {
    const uint64_t size = file.size();
    unsigned char magic[8] = {};
    if (file.pread(magic, sizeof magic, 0) != sizeof magic)
        return;
    static const unsigned char PNG_MAGIC[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const unsigned char EXR_MAGIC[4] = {0x76, 0x2F, 0x31, 0x01};
    if (std::memcmp(magic, PNG_MAGIC, 8) == 0)
        checkPng(name, file, size);
    else if (std::memcmp(magic, EXR_MAGIC, 4) == 0)
        checkExr(name, file, size);
    else if (std::memcmp(magic, "SDPX", 4) == 0 || std::memcmp(magic, "XPDS", 4) == 0)
        checkDpx(name, file, size, magic[0] == 'S');
}

}  // namespace mst
