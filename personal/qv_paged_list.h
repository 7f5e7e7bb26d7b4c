// QVPagedList: the request state the personal tab's lists share whose rows
// the server hands out a page at a time (the notes, a book's notes, the
// favourites; the reading history, which pages by record time, uses its
// request and return parts only).
//
// One list request at a time: starting or cancelling one begins a new
// generation, and a reply of an older generation is dropped. A load-more
// that fails or is cancelled steps its page back, so that the same page is
// asked next time. A screen left while its first page was on the way asks
// page 1 again when it comes back to a list still empty. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QVLoadMoreControl;

class QVPagedList {
 public:
  int page() const { return page_; }
  bool isRunning() const { return running_; }

  // Page 1 is asked next (a first load, a pull, a retry).
  void firstPage() { page_ = 1; }
  // A load-more: NO when the `loaded` rows are all of `total` (the footer
  // then ends as complete); YES with the next page to ask.
  bool nextPage(QVLoadMoreControl& control, size_t loaded, int total);

  // A request starts: the generation its replies carry.
  uint64_t begin(bool loadMore);
  // YES while a reply of `generation` is awaited (not replaced or cancelled).
  bool isCurrent(uint64_t generation) const { return generation == generation_; }
  // The awaited reply came.
  void end();
  // Drops the running request's reply and cancels the HTTP client's
  // request `key`; YES when a request was running (a load-more then steps
  // its page back on `control`).
  bool cancel(const std::string& key, QVLoadMoreControl* control);
  // The page asked for never came: the same one next time, the footer ready.
  void stepBack(QVLoadMoreControl& control);

  // The screen leaves with its list `empty`.
  void screenWillDisappear(bool empty);
  // The screen comes back: YES (and page 1 next) when its list, left empty
  // while it loaded, is to be asked again.
  bool screenWillAppearWantsReload(bool empty);

 private:
  int page_ = 1;
  uint64_t generation_ = 0;
  bool running_ = false;
  bool loadingMore_ = false;
  bool reloadOnReturn_ = false;
};
