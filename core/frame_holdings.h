// What a frame has taken from the host, and the one place it is taken and given back. Every
// stage of the frame takes through it; release() gives back, in the clean-up order, whatever is
// still held: the Layer parameter, the colour service, the stamp image, the path, the world
// service. The destructor does the same when a thrown code unwinds through the frame.
#pragma once

#include <cstdint>

#include "core/render_host.h"

namespace mst {

class FrameHoldings {
  public:
    explicit FrameHoldings(RenderHost& host) : host_(host) {}
    ~FrameHoldings();
    FrameHoldings(const FrameHoldings&) = delete;
    FrameHoldings& operator=(const FrameHoldings&) = delete;

    // Each take is made only while `err` is 0; its failure becomes `err` and nothing is held.
    void acquireWorldService(int32_t& err);
    void checkoutLayer(HostImage& layer, int32_t& err);
    void createStampImage(PixelDepth depth, int32_t width, int32_t height, int32_t& err);
    void checkoutPath(uint32_t pathId, PathSource*& path, int32_t& err);
    void acquireColorService(int32_t& err);

    // Gives the Layer parameter back as soon as the stamp is built; its result is not examined.
    void checkinLayer();
    // Gives back everything still held. A failure becomes the result only when `err` is 0.
    int32_t release(int32_t err);

    // The stamp image while it is held; empty before.
    const HostImage& stampImage() const { return stampImage_; }
    bool holdsPath() const { return pathCheckedOut_; }
    bool holdsColorService() const { return colorServiceHeld_; }

  private:
    RenderHost& host_;
    bool worldServiceHeld_ = false;
    bool layerCheckedOut_ = false;
    bool stampCreated_ = false;
    HostImage stampImage_;
    bool pathCheckedOut_ = false;
    uint32_t pathId_ = 0;  // the checked-out path's, for its check-in
    bool colorServiceHeld_ = false;
};

}  // namespace mst
