#include "renderer/direct_render_host.h"

#include <cstring>
#include <new>

#include "pixel/bilinear_sampler.h"
#include "standin_host/hls_color.h"
#include "standin_host/samplers.h"
#include "standin_host/standin_host.h"

namespace mst {
namespace {

HostImage hostImageOf(const OwnedImage& image) {
    // The core reads the input and the layer only.
    return HostImage{const_cast<std::byte*>(image.bytes().data()), image.width(), image.height(),
                     image.rowBytes()};
}

PixelImage viewOf(const OwnedImage& image) {
    return viewOfRows(const_cast<std::byte*>(image.bytes().data()), image.width(), image.height(),
                      image.rowBytes(), image.depth());
}

template <class P>
int32_t sampleRow(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                  P* out) {
    for (int32_t k = 0; k < count; ++k)
        out[k] = sampleBilinear<P>(stamp, u[k], v[k]);
    return 0;
}

}  // namespace

DirectRenderHost::DirectRenderHost(const FrameRequest& frame, const FrameParams& record,
                                   BezierPath& mask, const MathFunctions& math,
                                   BandThreads& threads, const ProgressCallback& onProgress,
                                   uint64_t maxImageBytes)
    : frame_(frame),
      record_(record),
      mask_(mask),
      math_(math),
      threads_(threads),
      onProgress_(onProgress),
      maxImageBytes_(maxImageBytes) {}

int32_t DirectRenderHost::checkoutInput(HostImage& image) {
    image = hostImageOf(*frame_.input);
    return 0;
}

int32_t DirectRenderHost::checkoutOutput(HostImage& image) {
    const OwnedImage& input = *frame_.input;
    try {
        // Left unwritten here: the frame's copy or clear writes every byte, in bands on the
        // drawing threads, so that the image's pages are first touched there at once.
        output_ = OwnedImage(input.depth(), input.width(), input.height(), 0, Uninitialised{});
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    }
    image = output_.host();
    return 0;
}

int32_t DirectRenderHost::inputDepth(std::optional<PixelDepth>& depth) {
    depth = frame_.input->depth();
    return 0;
}

namespace {

// Rows of the output written a band at a time: copied from the input, or cleared when there
// is none to copy.
class FillRows final : public BandJob {
  public:
    FillRows(OwnedImage& output, const OwnedImage* input, int32_t bands)
        : output_(output), input_(input), bands_(bands) {}
    void run(int32_t band) override {
        const int32_t height = output_.height();
        const int32_t first = static_cast<int32_t>(int64_t{height} * band / bands_);
        const int32_t end = static_cast<int32_t>(int64_t{height} * (band + 1) / bands_);
        const auto rowBytes = static_cast<size_t>(output_.rowBytes());
        auto* out = static_cast<std::byte*>(output_.data());
        for (int32_t y = first; y < end; ++y) {
            std::byte* row = out + static_cast<size_t>(y) * rowBytes;
            if (input_ != nullptr) {
                // The input's rows may be padded: only its pixels are copied.
                std::memcpy(row,
                            input_->bytes().data() +
                                static_cast<size_t>(y) * static_cast<size_t>(input_->rowBytes()),
                            rowBytes);
            } else {
                std::memset(row, 0, rowBytes);
            }
        }
    }

  private:
    OwnedImage& output_;
    const OwnedImage* input_;
    int32_t bands_;
};

}  // namespace

void DirectRenderHost::fillOutput(const OwnedImage* input) {
    const int32_t bands = std::min(output_.height(), threads_.threads() * 4);
    if (bands <= 0)
        return;
    FillRows fill(output_, input, bands);
    threads_.run(bands, fill);
    outputWritten_ = true;
}

int32_t DirectRenderHost::copyInputToOutput() {
    fillOutput(frame_.input);
    return 0;
}

int32_t DirectRenderHost::clearOutput() {
    // Transparent black is all zero bytes in every depth.
    fillOutput(nullptr);
    return 0;
}

OwnedImage DirectRenderHost::takeOutput() {
    // A frame that ended before its copy or clear never returns its output; should one be
    // taken, it is transparent rather than whatever the memory held.
    if (!outputWritten_)
        fillOutput(nullptr);
    return std::move(output_);
}

int32_t DirectRenderHost::checkoutLayer(HostImage& image) {
    image = frame_.layer != nullptr ? hostImageOf(*frame_.layer) : HostImage{};
    return 0;
}

int32_t DirectRenderHost::createStampImage(PixelDepth depth, int32_t width, int32_t height,
                                           HostImage& image) {
    // The stand-in's rules for a new world: a size that cannot be one is a bad argument; a
    // row beyond 32-bit row bytes, or an image beyond the memory bound or this process, is out
    // of memory, checked before anything is allocated.
    if (width <= 0 || height <= 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const uint64_t rowBytes =
        static_cast<uint64_t>(width) * static_cast<uint64_t>(pixelSize(depth));
    const uint64_t bytes = rowBytes * static_cast<uint64_t>(height);
    if (rowBytes > static_cast<uint64_t>(INT32_MAX) || bytes > maxImageBytes_ ||
        bytes > static_cast<uint64_t>(PTRDIFF_MAX))
        return PF_Err_OUT_OF_MEMORY;
    try {
        stamp_.emplace(depth, width, height);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    }
    image = stamp_->host();
    return 0;
}

int32_t DirectRenderHost::disposeStampImage(HostImage&) {
    stamp_.reset();
    return 0;
}

template <class P>
int32_t DirectRenderHost::areaSampleTyped(int32_t x, int32_t y, int32_t radius, P& out) const {
    // The layer as the stand-in hands it out, in its own depth: one of another depth than the
    // frame's is refused, as the stand-in's sampler refuses it.
    const PixelImage layer = frame_.layer != nullptr ? viewOf(*frame_.layer) : PixelImage{};
    if (layer.depth != depthOf<P>())
        return PF_Err_BAD_CALLBACK_PARAM;
    // A layer stamp can take minutes of samples: a cancel is answered between them, as the
    // stand-in answers it.
    if (frame_.cancelled && ++samplesSinceCancelCheck_ >= CANCEL_CHECK_SAMPLES) {
        samplesSinceCancelCheck_ = 0;
        if (frame_.cancelled())
            return STANDIN_CANCEL_CODE;
    }
    out = sampleArea<P>(layer, x, y, radius);
    return 0;
}

int32_t DirectRenderHost::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                     Pixel8& out) {
    return areaSampleTyped(x, y, radius, out);
}
int32_t DirectRenderHost::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                     Pixel16& out) {
    return areaSampleTyped(x, y, radius, out);
}
int32_t DirectRenderHost::areaSample(const PixelImage&, int32_t x, int32_t y, int32_t radius,
                                     PixelFloat& out) {
    return areaSampleTyped(x, y, radius, out);
}

int32_t DirectRenderHost::sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v,
                                      int32_t count, Pixel8* out) {
    return sampleRow(stamp, u, v, count, out);
}
int32_t DirectRenderHost::sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v,
                                      int32_t count, Pixel16* out) {
    return sampleRow(stamp, u, v, count, out);
}
int32_t DirectRenderHost::sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v,
                                      int32_t count, PixelFloat* out) {
    return sampleRow(stamp, u, v, count, out);
}

int32_t DirectRenderHost::checkoutPath(uint32_t, PathSource*& path) {
    path = &mask_;
    return 0;
}

int32_t DirectRenderHost::rgbToHls(const PixelFloat& rgb, HlsPixel& hls) {
    return mst::rgbToHls(rgb, hls);
}

int32_t DirectRenderHost::hlsToRgb(const HlsPixel& hls, PixelFloat& rgb) {
    return mst::hlsToRgb(hls, rgb);
}

int32_t DirectRenderHost::reportProgress(int32_t current, int32_t total) {
    return onProgress_ && onProgress_(current, total) ? STANDIN_CANCEL_CODE : PF_Err_NONE;
}

}  // namespace mst
