// Image comparisons whose failure says where: the first differing pixel with its coordinates
// and both values, and how many pixels differ in all.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pixel_printing.h"
#include "standin_host/owned_image.h"

namespace mst::test {

// Pixel bytes without row padding, for comparing images of any origin.
inline std::vector<std::byte> pixelBytes(const OwnedImage& image) {
    std::vector<std::byte> bytes;
    const size_t row = static_cast<size_t>(image.width()) * pixelSize(image.depth());
    for (int32_t y = 0; y < image.height(); ++y) {
        const std::byte* r = image.bytes().data() + static_cast<size_t>(y) * image.rowBytes();
        bytes.insert(bytes.end(), r, r + row);
    }
    return bytes;
}

// A pixel's channels {alpha, red, green, blue} as text.
inline std::string pixelText(const OwnedImage& image, int32_t x, int32_t y) {
    std::ostringstream s;
    switch (image.depth()) {
        case PixelDepth::Depth8:
            PrintTo(image.at<Pixel8>(x, y), &s);
            break;
        case PixelDepth::Depth16:
            PrintTo(image.at<Pixel16>(x, y), &s);
            break;
        case PixelDepth::DepthFloat:
            PrintTo(image.at<PixelFloat>(x, y), &s);
            break;
    }
    return s.str();
}

// The largest difference between the channels of two pixels of one depth, in channel units.
inline double largestChannelDifference(const OwnedImage& a, const OwnedImage& b, int32_t x,
                                       int32_t y) {
    auto largest = [](const auto& p, const auto& q) {
        double d = 0;
        for (auto [u, v] : {std::pair{p.alpha, q.alpha}, std::pair{p.red, q.red},
                            std::pair{p.green, q.green}, std::pair{p.blue, q.blue}})
            d = std::max(d, std::abs(static_cast<double>(u) - static_cast<double>(v)));
        return d;
    };
    switch (a.depth()) {
        case PixelDepth::Depth8:
            return largest(a.at<Pixel8>(x, y), b.at<Pixel8>(x, y));
        case PixelDepth::Depth16:
            return largest(a.at<Pixel16>(x, y), b.at<Pixel16>(x, y));
        case PixelDepth::DepthFloat:
            break;
    }
    return largest(a.at<PixelFloat>(x, y), b.at<PixelFloat>(x, y));
}

// Equal depth, size and pixels (row padding aside), bit for bit: -0 is not +0 in float.
inline ::testing::AssertionResult sameImage(const OwnedImage& actual, const OwnedImage& expected) {
    if (actual.depth() != expected.depth() || actual.width() != expected.width() ||
        actual.height() != expected.height()) {
        return ::testing::AssertionFailure()
               << "depth " << depthName(actual.depth()) << ", " << actual.width() << " x "
               << actual.height() << " against depth " << depthName(expected.depth()) << ", "
               << expected.width() << " x " << expected.height();
    }
    const size_t size = static_cast<size_t>(pixelSize(actual.depth()));
    int64_t differing = 0;
    int32_t firstX = 0, firstY = 0;
    double largest = 0;
    for (int32_t y = 0; y < actual.height(); ++y) {
        const std::byte* a = actual.bytes().data() + static_cast<size_t>(y) * actual.rowBytes();
        const std::byte* e = expected.bytes().data() + static_cast<size_t>(y) * expected.rowBytes();
        for (int32_t x = 0; x < actual.width(); ++x) {
            if (std::memcmp(a + x * size, e + x * size, size) == 0)
                continue;
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
            largest = std::max(largest, largestChannelDifference(actual, expected, x, y));
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differing << " of " << int64_t{actual.width()} * actual.height()
           << " pixels differ, a channel by at most " << largest << "; the first at (" << firstX
           << ", " << firstY << "): " << pixelText(actual, firstX, firstY) << " where "
           << pixelText(expected, firstX, firstY) << " was expected";
}

// sameImage, and the row padding too: for images that share their layout, where a write past
// a row's end is a fault of its own.
inline ::testing::AssertionResult sameBytes(const OwnedImage& actual, const OwnedImage& expected) {
    ::testing::AssertionResult pixels = sameImage(actual, expected);
    if (!pixels)
        return pixels;
    if (actual.bytes() != expected.bytes()) {
        return ::testing::AssertionFailure()
               << "every pixel is equal but the row padding differs (row bytes "
               << actual.rowBytes() << " and " << expected.rowBytes() << ")";
    }
    return ::testing::AssertionSuccess() << "every byte is equal";
}

}  // namespace mst::test
