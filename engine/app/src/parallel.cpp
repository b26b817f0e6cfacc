#include "engine/app/parallel.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
namespace {

// The machine is shared with the rest of the program (asset loading, the renderer's own
// threads), so the workers stay few.
constexpr std::size_t MAX_WORKERS = 3;

thread_local bool inside_piece = false;

// One call's pieces. A worker that wakes late may still hold the last call's: by then every
// piece of it is taken, so it only finds nothing left to do.
struct Job {
  const std::function<void(std::size_t)>* piece = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
};

class Pool {
 public:
  Pool() : owner_(::getpid()) {
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t workers = std::min(MAX_WORKERS, cores - 1);
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { serve(); });
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  std::size_t threads() const { return threads_.size() + 1; }

  void run(std::size_t count, const std::function<void(std::size_t)>& piece) {
    std::unique_lock busy(running_, std::try_to_lock);
    if (!busy || inside_piece || threads_.empty() || count < 2 || ::getpid() != owner_) {
      serial(count, piece);
      return;
    }
    auto job = std::make_shared<Job>();
    job->piece = &piece;
    job->count = count;
    {
      std::lock_guard lock(mutex_);
      job_ = job;
      ++generation_;
    }
    wake_.notify_all();
    // The caller takes pieces too and waits only for pieces already begun, never for a worker
    // that has not woken yet (on a busy machine it may not for a while).
    work(*job);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return job->done.load() == count; });
    job_.reset();
  }

 private:
  static void serial(std::size_t count, const std::function<void(std::size_t)>& piece) {
    const bool outer = !inside_piece;
    inside_piece = true;
    for (std::size_t i = 0; i < count; ++i) piece(i);
    if (outer) inside_piece = false;
  }

  void work(Job& job) {
    inside_piece = true;
    for (std::size_t i; (i = job.next.fetch_add(1)) < job.count;) {
      (*job.piece)(i);
      if (job.done.fetch_add(1) + 1 == job.count) {
        std::lock_guard lock(mutex_);
        done_.notify_all();
      }
    }
    inside_piece = false;
  }

  void serve() {
    std::uint64_t seen = 0;
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        job = job_;
      }
      if (job) work(*job);
    }
  }

  const pid_t owner_;
  std::vector<std::thread> threads_;
  std::mutex running_;  // one parallel run at a time
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::shared_ptr<Job> job_;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

Pool& pool() {
  static Pool p;
  return p;
}

}  // namespace

void parallel_for(std::size_t count, const std::function<void(std::size_t)>& piece) {
  pool().run(count, piece);
}

std::size_t parallel_threads() {
  return pool().threads();
}

}  // namespace engine
