// The threads that draw a frame's bands of rows at once (RenderHost::runBands): the calling
// thread and threads - 1 workers, started with the pool and joined when it goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/render_host.h"

namespace mst {

class BandThreads {
  public:
    // At least one thread. Throws std::system_error when a worker cannot be started (the ones
    // started are joined first).
    explicit BandThreads(int32_t threads);
    ~BandThreads();
    BandThreads(const BandThreads&) = delete;
    BandThreads& operator=(const BandThreads&) = delete;

    int32_t threads() const { return static_cast<int32_t>(workers_.size()) + 1; }
    // Runs job.run(0 ... count - 1), each once, on the workers and the calling thread, and
    // returns when every one has finished. One caller at a time.
    void run(int32_t count, BandJob& job);

    // Workers running in this process, in every pool: 0 once every pool is gone.
    static int32_t liveWorkers() { return liveWorkers_.load(); }

  private:
    void work();
    // Takes bands until none is left.
    void drawBands();
    void stopWorkers();

    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable wake_;  // a new job, or the end
    std::condition_variable done_;  // the job's last band finished
    uint64_t generation_ = 0;
    bool stopping_ = false;
    // The job and its band count are written under the lock while every worker waits, and read
    // by a worker after it has taken the lock to see the job's generation.
    BandJob* job_ = nullptr;
    int32_t count_ = 0;
    int32_t left_ = 0;  // workers yet to finish the current job
    std::atomic<int32_t> next_{0};
    static inline std::atomic<int32_t> liveWorkers_{0};
};

}  // namespace mst
