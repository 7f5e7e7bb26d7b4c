/*
 * Holds laid-out pages and answers which line, element range or page something falls on. Lines
 * come from lineAt() and get their ranges from the caller, so the look-ups rely on those ranges
 * being set in ascending order. Gallery look-ups go through currentGallery_, which setGalleryBox()
 * advances and clearGalleries() resets. sortRects() orders only the rectangles added so far, so it
 * has to follow the last addRect(). PageInfo keeps its anchors in a list and derives a name index
 * from it on demand.
 */
#include "engine/document/page_model.h"

#include <algorithm>
#include <cmath>

#include "engine/document/elements.h"

// ---------------------------------------------------------------------------
// ListMarker and PageLine

void ListMarker::build(const unsigned short* text, size_t length, BaseLabel* label, bool addDot) {
  // Without this return an empty text would still leave a dot or a space behind. With addDot, "12"
  // becomes the four elements 1, 2, dot, space.
  if (length == 0) {
    return;
  }
  for (size_t k = 0; k < length; ++k) elements_.appendCharacter(text[k])->setLabel(label);
  if (addDot) {
    elements_.appendCharacter(u'.')->setLabel(label);
  }
  elements_.appendCharacter(u' ')->setLabel(label);
}

void ListMarker::buildPicture(ImageElement* picture) {
  // Read before the picture is handed to elements_, which owns it from then on. The picture must
  // be non-null and already carry its label.
  BaseLabel* const label = picture->label();
  elements_.appendPicture(picture);
  elements_.appendCharacter(u' ')->setLabel(label);
}

PageLine::~PageLine() {
  delete marker_;
}

void PageLine::setMarker(ListMarker* marker) {
  // Setting the marker the line already has must not delete it, or marker_ would dangle. A null
  // marker just drops the current one.
  if (marker != marker_) {
    delete marker_;
    marker_ = marker;
  }
}

// ---------------------------------------------------------------------------
// BasePage

BasePage::BasePage() {
  lines_.reserve(32);
}

BasePage::~BasePage() {
  clearGalleries();
}

qv_shared_ptr<PageLine> BasePage::lineAt(int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < lines_.size()) {
    return lines_[static_cast<size_t>(index)];
  }
  lines_.push_back(qv_shared_ptr<PageLine>(new PageLine()));
  return lines_.back();
}

int32_t BasePage::lineOfElement(int32_t element, qv_shared_ptr<PageLine>* line) const {
  if (lines_.empty() || element < lines_.front()->startIndex() ||
      element > lines_.back()->endIndex()) {
    return -1;
  }
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i]->endIndex() >= element) {
      if (line != nullptr)
        *line = lines_[i];
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t BasePage::lineIndexOfElement(int32_t element, bool* inGallery) const {
  if (inGallery != nullptr)
    *inGallery = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i]->startIndex() <= element && element <= lines_[i]->endIndex()) {
      return static_cast<int32_t>(i);
    }
  }
  const CGallaryPage* gallery = currentGalleryPage();
  if (gallery == nullptr) {
    return -1;
  }
  bool nested = false;
  const int32_t index = gallery->lineIndexOfElement(element, &nested);
  if (index >= 0 && inGallery != nullptr)
    *inGallery = true;
  return index;
}

int BasePage::elementRange(int32_t* first, int32_t* last) const {
  if (lines_.empty()) {
    return 0;
  }
  int32_t from = lines_.front()->startIndex();
  int32_t to = lines_.back()->endIndex();
  // Only the first and last sub-pages are consulted, and one without lines leaves the page's own
  // bound. A page of 10-19 whose last sub-page ends at 35 answers 10 to 35.
  if (kind_ == KindGallery && !galleryPages_.empty()) {
    const auto& firstLines = galleryPages_.front()->lines();
    if (!firstLines.empty())
      from = std::min(from, firstLines.front()->startIndex());
    const auto& lastLines = galleryPages_.back()->lines();
    if (!lastLines.empty())
      to = std::max(to, lastLines.back()->endIndex());
  }
  if (first != nullptr)
    *first = from;
  if (last != nullptr)
    *last = to;
  return 1;
}

void BasePage::addRect(const __QV_BOX& box, CssStyle* style, int32_t depth) {
  rects_.push_back({box, style, depth});
}

void BasePage::sortRects() {
  // Index each rectangle by insertion so the last tie-break is well defined.
  std::vector<std::pair<RectInfo, size_t>> order;
  order.reserve(rects_.size());
  for (size_t i = 0; i < rects_.size(); ++i)
    order.emplace_back(rects_[i], i);
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    // The absolute value lets a box with reversed edges, such as left 100 and right 0, count as
    // 100 wide.
    const double wa = std::fabs(a.first.box.right - a.first.box.left);
    const double wb = std::fabs(b.first.box.right - b.first.box.left);
    if (wa != wb)
      return wa > wb;
    const double ha = std::fabs(a.first.box.bottom - a.first.box.top);
    const double hb = std::fabs(b.first.box.bottom - b.first.box.top);
    if (ha != hb)
      return ha > hb;
    if (a.first.depth != b.first.depth)
      return a.first.depth < b.first.depth;
    // Insertion positions are unique, so no two entries tie and the unstable std::sort still gives
    // one fixed order.
    return a.second > b.second;
  });
  for (size_t i = 0; i < order.size(); ++i)
    rects_[i] = order[i].first;
}

CGallaryPage* BasePage::currentGalleryPage() const {
  // Covers both -1 and a counter that setGalleryBox() has moved past the last sub-page.
  if (currentGallery_ < 0 || static_cast<size_t>(currentGallery_) >= galleryPages_.size()) {
    return nullptr;
  }
  return galleryPages_[static_cast<size_t>(currentGallery_)];
}

void BasePage::AddGallaryPage(CGallaryPage* page) {
  if (page != nullptr)
    galleryPages_.push_back(page);
}

int BasePage::clearGalleries() {
  for (CGallaryPage* page : galleryPages_)
    delete page;
  galleryPages_.clear();
  kind_ = KindOrdinary;
  currentGallery_ = -1;
  return 1;
}

void BasePage::setGalleryBox(const __QV_BOX& box, int32_t index) {
  galleryBox_ = box;
  ++currentGallery_;
}

// ---------------------------------------------------------------------------
// PageInfo

AnchorPoint::AnchorPoint(const char* name, int32_t startIndex, int32_t endIndex)
    : startIndex_(startIndex), endIndex_(endIndex), name_(name != nullptr ? name : "") {}

PageInfo::~PageInfo() {
  for (AnchorPoint* anchor : anchors_)
    delete anchor;
}

void PageInfo::addAnchor(const char* name, int32_t first, int32_t last, int32_t pageIndex) {
  auto* anchor = new AnchorPoint(name, first, last);
  anchor->setPageIndex(pageIndex);
  anchors_.push_back(anchor);
  std::lock_guard<std::mutex> lock(anchorIndexMutex_);
  // Dropping the whole index makes the next pageOfAnchor() rebuild it with the new anchor
  // included.
  anchorIndexMade_ = false;
  anchorPages_.clear();
}

int32_t PageInfo::pageOfAnchor(const std::string& name) const {
  if (name.empty()) return -1;
  std::lock_guard<std::mutex> lock(anchorIndexMutex_);
  if (!anchorIndexMade_) {
    anchorPages_.reserve(anchors_.size());
    for (const AnchorPoint* anchor : anchors_) {
      // emplace keeps the first anchor of a name.
      if (anchor != nullptr && !anchor->name().empty()) anchorPages_.emplace(anchor->name(), anchor->pageIndex());
    }
    // A flag rather than a test for an empty map, so a list without named anchors is not scanned
    // again on every look-up.
    anchorIndexMade_ = true;
  }
  const auto found = anchorPages_.find(name);
  return found != anchorPages_.end() ? found->second : -1;
}
