// PNG frames written by a few worker threads, so a capture is not held up by
// compression. The queue is bounded: submit waits when the workers fall
// behind, which keeps memory flat on long captures.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/image_io.h"

namespace mg {

class PngQueue {
 public:
  explicit PngQueue(unsigned workers = 0);  // 0: one per core, at most 8
  ~PngQueue();
  PngQueue(const PngQueue&) = delete;
  PngQueue& operator=(const PngQueue&) = delete;

  void submit(std::string path, Image image);
  // Waits for every submitted frame; false with *failed_path set when one
  // could not be written.
  bool finish(std::string* failed_path);
  // True once a frame could not be written (without waiting for the rest):
  // lets the owner stop early instead of filling a full disk to the end.
  bool failed();

 private:
  void work();

  struct Job {
    std::string path;
    Image image;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t busy_ = 0;
  bool stopping_ = false;
  std::string failed_;
  std::vector<std::thread> workers_;
  size_t capacity_ = 0;
};

}  // namespace mg
