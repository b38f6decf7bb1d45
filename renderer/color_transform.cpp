#include "renderer/color_transform.h"

#include <OpenImageIO/color.h>

#include <cstdlib>
#include <mutex>

#include "renderer/errors.h"
#include "renderer/image_ops.h"

namespace mst {
namespace {

// One configuration for the program: reading $OCIO and parsing its file happens once.
OIIO::ColorConfig& colorConfig() {
    static OIIO::ColorConfig config;
    return config;
}
std::mutex configLock;

std::string knownSpaces(const OIIO::ColorConfig& config) {
    std::string list;
    for (int i = 0; i < config.getNumColorSpaces(); ++i) {
        list += (i == 0 ? "" : ", ") + std::string(config.getColorSpaceNameByIndex(i));
    }
    return list;
}

}  // namespace

struct ColorTransform::Impl {
    OIIO::ColorProcessorHandle processor;
};

ColorTransform::ColorTransform(const std::string& from, const std::string& to,
                               const std::string& option)
    : impl_(std::make_unique<Impl>()) {
    std::lock_guard<std::mutex> lock(configLock);
    OIIO::ColorConfig& config = colorConfig();
    // Without $OCIO the built-in configuration is used, and the missing file is no error.
    if (config.has_error()) {
        const std::string error = config.geterror();
        if (std::getenv("OCIO") != nullptr) {
            throw UsageError(option + ": the colour configuration $OCIO names cannot be read (" +
                             error + ")");
        }
    }
    impl_->processor = config.createColorProcessor(from, to);
    if (!impl_->processor) {
        config.geterror();
        throw UsageError(option + ": no conversion from '" + from + "' to '" + to + "' in the " +
                         (std::getenv("OCIO") != nullptr ? "$OCIO" : "built-in") +
                         " colour configuration; it knows " + knownSpaces(config));
    }
}

ColorTransform::~ColorTransform() = default;

OwnedImage ColorTransform::apply(const OwnedImage& image) const {
    OwnedImage f = image.depth() == PixelDepth::DepthFloat
                       ? image
                       : convertDepth(image, PixelDepth::DepthFloat);
    if (!impl_->processor->isNoOp()) {
        // Red, green and blue of each pixel, alpha stepped over: channels a float apart,
        // pixels 16 bytes apart.
        auto* first = &f.at<PixelFloat>(0, 0).red;
        impl_->processor->apply(first, f.width(), f.height(), 3, sizeof(float), sizeof(PixelFloat),
                                static_cast<OIIO::stride_t>(f.rowBytes()));
    }
    return image.depth() == PixelDepth::DepthFloat ? f : convertDepth(f, image.depth());
}

}  // namespace mst
