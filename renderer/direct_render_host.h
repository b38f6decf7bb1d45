// The render core's host operations for the direct engine: the stand-in host's own pieces over
// plain memory (its paths, colour service, area sampler and image rules), without the host's
// records or callbacks, and the stamp sampled by the core itself (StampSampling::CoreBilinear:
// the stand-in's sub-pixel sampler is pixel/bilinear_sampler.h). Bands of rows are drawn on the
// engine's threads.
#pragma once

#include <cstdint>
#include <optional>

#include "core/render_host.h"
#include "renderer/band_threads.h"
#include "renderer/frame_engine.h"
#include "standin_host/bezier_path.h"
#include "standin_host/owned_image.h"

namespace mst {

class DirectRenderHost final : public RenderHost {
  public:
    // One frame: `record` as the pre-render builds it, `mask` the frame's path (checked out
    // for any path id), images as the request gives them. A stamp image larger than
    // `maxImageBytes` is refused as out of memory, as the stand-in refuses it.
    DirectRenderHost(const FrameRequest& frame, const FrameParams& record, BezierPath& mask,
                     const MathFunctions& math, BandThreads& threads,
                     const ProgressCallback& onProgress, uint64_t maxImageBytes);

    // The frame drawn (a new image of the input's size and depth, made at check-out).
    // The frame's output; transparent black where a failed frame never wrote it.
    OwnedImage takeOutput();

    StampSampling stampSampling() const override { return StampSampling::CoreBilinear; }
    int32_t drawingThreads() const override { return threads_.threads(); }
    void runBands(int32_t count, BandJob& job) override { threads_.run(count, job); }

    const MathFunctions& math() const override { return math_; }
    const FrameParams* frameParams() override { return &record_; }
    int32_t checkoutInput(HostImage& image) override;
    int32_t checkoutOutput(HostImage& image) override;
    int32_t acquireWorldService() override { return 0; }
    int32_t releaseWorldService() override { return 0; }
    int32_t inputDepth(std::optional<PixelDepth>& depth) override;
    int32_t copyInputToOutput() override;
    int32_t clearOutput() override;
    int32_t checkoutLayer(HostImage& image) override;
    int32_t checkinLayer() override { return 0; }
    int32_t pollAbort() override { return 0; }
    int32_t createStampImage(PixelDepth depth, int32_t width, int32_t height,
                             HostImage& image) override;
    int32_t disposeStampImage(HostImage& image) override;
    int32_t areaSample(const PixelImage& layer, int32_t x, int32_t y, int32_t radius,
                       Pixel8& out) override;
    int32_t areaSample(const PixelImage& layer, int32_t x, int32_t y, int32_t radius,
                       Pixel16& out) override;
    int32_t areaSample(const PixelImage& layer, int32_t x, int32_t y, int32_t radius,
                       PixelFloat& out) override;
    int32_t sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                        Pixel8* out) override;
    int32_t sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                        Pixel16* out) override;
    int32_t sampleStamp(const PixelImage& stamp, const int32_t* u, const int32_t* v, int32_t count,
                        PixelFloat* out) override;
    int32_t checkoutPath(uint32_t pathId, PathSource*& path) override;
    int32_t checkinPath(uint32_t) override { return 0; }
    int32_t acquireColorService() override { return 0; }
    int32_t releaseColorService() override { return 0; }
    int32_t rgbToHls(const PixelFloat& rgb, HlsPixel& hls) override;
    int32_t hlsToRgb(const HlsPixel& hls, PixelFloat& rgb) override;
    int32_t reportProgress(int32_t current, int32_t total) override;

  private:
    template <class P>
    int32_t areaSampleTyped(int32_t x, int32_t y, int32_t radius, P& out) const;
    // Writes every row of the output: the input's, or transparent black for null.
    void fillOutput(const OwnedImage* input);

    const FrameRequest& frame_;
    const FrameParams record_;
    BezierPath& mask_;
    const MathFunctions& math_;
    BandThreads& threads_;
    const ProgressCallback& onProgress_;
    uint64_t maxImageBytes_;
    OwnedImage output_;
    bool outputWritten_ = false;  // copied from the input or cleared
    // Area samples since the last look at the request's cancel.
    static constexpr int64_t CANCEL_CHECK_SAMPLES = 4096;
    mutable int64_t samplesSinceCancelCheck_ = 0;
    std::optional<OwnedImage> stamp_;
};

}  // namespace mst
