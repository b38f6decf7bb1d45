#include "renderer/band_threads.h"

namespace mst {

BandThreads::BandThreads(int32_t threads) {
    try {
        for (int32_t i = 1; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        stopWorkers();
        throw;
    }
}

BandThreads::~BandThreads() {
    stopWorkers();
}

void BandThreads::stopWorkers() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
}

void BandThreads::drawBands() {
    for (int32_t band = next_++; band < count_; band = next_++)
        job_->run(band);
}

void BandThreads::run(int32_t count, BandJob& job) {
    if (count <= 0)
        return;
    if (workers_.empty() || count == 1) {
        for (int32_t band = 0; band < count; ++band)
            job.run(band);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        job_ = &job;
        count_ = count;
        next_ = 0;
        left_ = static_cast<int32_t>(workers_.size());
        ++generation_;
    }
    wake_.notify_all();
    drawBands();
    // Every worker takes part in every job, if only to find no band left, so when the last
    // one is out none can still reach this job, nor read the next one's fields half written.
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return left_ == 0; });
    job_ = nullptr;
}

void BandThreads::work() {
    ++liveWorkers_;
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            wake_.wait(guard, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                break;
            seen = generation_;
        }
        drawBands();
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (--left_ == 0)
                done_.notify_all();
        }
    }
    --liveWorkers_;
}

}  // namespace mst
