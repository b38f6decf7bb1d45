/*
 * Each take runs only while err is 0 and sets its held flag from the host's result, so a failed
 * take leaves nothing to give back. release keeps the first failure as its result, and the
 * destructor calls it with no error and discards its result and any thrown code.
 */
#include "core/frame_holdings.h"

namespace mst {

FrameHoldings::~FrameHoldings() {
    try {
        release(ERR_NONE);
    } catch (...) {
        // Nothing more can be given back; the thrown code is already on its way out.
    }
}

void FrameHoldings::acquireWorldService(int32_t& err) {
    if (err != 0)
        return;
    err = host_.acquireWorldService();
    worldServiceHeld_ = err == 0;
}

void FrameHoldings::checkoutLayer(HostImage& layer, int32_t& err) {
    if (err != 0)
        return;
    err = host_.checkoutLayer(layer);
    layerCheckedOut_ = err == 0;
}

void FrameHoldings::createStampImage(PixelDepth depth, int32_t width, int32_t height,
                                     int32_t& err) {
    if (err != 0)
        return;
    err = host_.createStampImage(depth, width, height, stampImage_);
    stampCreated_ = err == 0;
}

void FrameHoldings::checkoutPath(uint32_t pathId, PathSource*& path, int32_t& err) {
    if (err != 0)
        return;
    err = host_.checkoutPath(pathId, path);
    pathCheckedOut_ = err == 0;
    // Kept even when the check-out fails; only pathCheckedOut_ decides whether it is checked in.
    pathId_ = pathId;
}

void FrameHoldings::acquireColorService(int32_t& err) {
    if (err != 0)
        return;
    err = host_.acquireColorService();
    colorServiceHeld_ = err == 0;
}

void FrameHoldings::checkinLayer() {
    if (layerCheckedOut_) {
        // The flag is cleared before the host call, so a later release, or the destructor after a
        // throw, never gives the layer back twice.
        layerCheckedOut_ = false;
        host_.checkinLayer();
    }
}

int32_t FrameHoldings::release(int32_t err) {
    // Only the first failure is kept: from err 0, a colour release failing with 5 and then a path
    // check-in failing with 7 returns 5.
    auto record = [&err](int32_t rc) {
        if (err == 0)
            err = rc;
    };
    checkinLayer();
    if (colorServiceHeld_) {
        colorServiceHeld_ = false;
        record(host_.releaseColorService());
    }
    if (stampCreated_) {
        stampCreated_ = false;
        record(host_.disposeStampImage(stampImage_));
    }
    if (pathCheckedOut_) {
        pathCheckedOut_ = false;
        record(host_.checkinPath(pathId_));
    }
    if (worldServiceHeld_) {
        worldServiceHeld_ = false;
        record(host_.releaseWorldService());
    }
    return err;
}

}  // namespace mst
