#include "renderer/header_guards.h"

#include <zlib.h>
#include <cstdint>

#include <algorithm>
#include <cstring>
#include <vector>

#include "renderer/errors.h"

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
    if (file.pread(h, sizeof h, 0) != sizeof h || std::memcmp(h + 12, "IHDR", 4) != 0)
        return;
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
            return;
    }
    const uint64_t stored = height * ((width * channels * bits + 7) / 8 + 1);
    if (fileSize < stored / DEFLATE_MAX_RATIO) {
        damagedPng(name, std::to_string(fileSize) + " bytes cannot hold the " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels its header declares");
    }
    checkPngChunks(name, file, fileSize);
}

// OpenEXR reads a header attribute into memory of the size the file declares for it, up to
// 2 GB, before it finds the file too short for it. Every attribute of a sound file lies
// inside the file.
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
        do {
            unsigned char bytes[4];
            if (!readName(type) ||
                file.pread(bytes, sizeof bytes, static_cast<int64_t>(at)) != sizeof bytes)
                return;
            at += 4;
            const int32_t size =
                static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 |
                                     uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24);
            if (size < 0 || static_cast<uint64_t>(size) > fileSize - at) {
                throw RunError("cannot read '" + name + "' as OpenEXR: its header attribute '" +
                               attribute + "' declares " + std::to_string(size) +
                               " bytes, more than the file holds");
            }
            at += static_cast<uint64_t>(size);
        } while (readName(attribute) && !attribute.empty());
        if (!multipart)
            return;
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
}

}  // namespace mst
