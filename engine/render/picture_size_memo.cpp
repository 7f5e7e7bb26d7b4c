/*
 * Keeps picture sizes in a map by path, with a queue of the same paths in the order they were
 * first kept. Both change together under one mutex, so eviction can take the queue's front and
 * find it in the map.
 */
#include "engine/render/picture_size_memo.h"

// A capacity of 0 becomes 1, so keep() has an entry to evict whenever the map is full.
PictureSizeMemo::PictureSizeMemo(int64_t settledSeconds, size_t capacity)
    : settledSeconds_(settledSeconds), capacity_(capacity < 1 ? 1 : capacity) {}

PictureSizeMemo& PictureSizeMemo::shared() {
  static PictureSizeMemo* memo = new PictureSizeMemo();  // used until the process ends
  return *memo;
}

std::optional<PictureSizeMemo::Size> PictureSizeMemo::find(const std::string& path,
                                                           const FileStamp& holder) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(path);
  if (found == entries_.end() || found->second.holder != holder)
    return std::nullopt;
  return found->second.size;
}

void PictureSizeMemo::keep(const std::string& path, const FileStamp& holder,
                           const timespec& readStart, Size size) {
  if (!holder.isSettled(readStart, settledSeconds_))
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = entries_.find(path);
  if (found != entries_.end()) {
    // The path keeps its old place in the queue: with capacity 2, keeping a, b, a, c drops a.
    found->second = Entry{holder, size};
    return;
  }
  if (entries_.size() >= capacity_) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  entries_.emplace(path, Entry{holder, size});
  order_.push_back(path);
}

size_t PictureSizeMemo::size() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}
