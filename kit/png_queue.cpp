/*
 * Hands images to worker threads that write them as PNG files. submit blocks while the bounded
 * queue is full, workers take jobs in order, and finish waits until nothing is queued or being
 * written. One condition variable serves all these waits, so each change wakes every waiter.
 */
#include "kit/png_queue.h"

#include <algorithm>

namespace mg {

PngQueue::PngQueue(unsigned workers) {
  // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
  // worker.
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  capacity_ = 2 * workers;
  for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

PngQueue::~PngQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngQueue::submit(std::string path, Image image) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.size() < capacity_; });
  jobs_.push_back({std::move(path), std::move(image)});
  changed_.notify_all();
}

bool PngQueue::finish(std::string* failed_path) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return jobs_.empty() && busy_ == 0; });
  if (failed_.empty()) return true;
  *failed_path = failed_;
  return false;
}

bool PngQueue::failed() {
  std::lock_guard lock(mutex_);
  return !failed_.empty();
}

void PngQueue::work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
      // Tests the queue, not stopping_, so jobs still queued at shutdown are written before the
      // worker leaves.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
    }
    changed_.notify_all();
    const bool ok = WritePng(job.path, job.image);
    {
      std::lock_guard lock(mutex_);
      --busy_;
      if (!ok && failed_.empty()) failed_ = job.path;
    }
    changed_.notify_all();
  }
}

}  // namespace mg
