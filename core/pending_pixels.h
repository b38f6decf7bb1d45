// Output pixels waiting to be composited together, each with the stamp sample that paints it:
// the stamp's edges, where every sample differs, are gathered so that compositeBatch's vector
// lanes take them at once. Each output pixel is added at most once before a flush.
#pragma once

#include <cstdint>

#include "core/composite_batch.h"
#include "core/stamp_compositing.h"

namespace mst {

template <CompositeRule RULE, class P>
class PendingPixels {
  public:
    static constexpr int32_t CAPACITY = 256;

    PendingPixels(const ColorState<P>& colors, double colorOpacity, bool noTransparentDestination)
        : colors_(colors),
          colorOpacity_(colorOpacity),
          noTransparentDestination_(noTransparentDestination) {}
    PendingPixels(const PendingPixels&) = delete;
    PendingPixels& operator=(const PendingPixels&) = delete;

    // *out becomes compositeByRule(sample, *out), now or at the next flush.
    void add(const P& sample, P* out) {
        samples_[count_] = sample;
        outs_[count_] = out;
        if (++count_ == CAPACITY)
            flush();
    }
    void flush() {
        if (count_ == 0)
            return;
        for (int32_t i = 0; i < count_; ++i)
            bottoms_[i] = *outs_[i];
        compositeBatch(RULE, colors_, colorOpacity_, noTransparentDestination_, samples_, bottoms_,
                       count_, bottoms_);
        for (int32_t i = 0; i < count_; ++i)
            *outs_[i] = bottoms_[i];
        count_ = 0;
    }

  private:
    const ColorState<P>& colors_;
    double colorOpacity_;
    bool noTransparentDestination_;
    int32_t count_ = 0;
    P samples_[CAPACITY];
    P bottoms_[CAPACITY];
    P* outs_[CAPACITY];
};

}  // namespace mst
