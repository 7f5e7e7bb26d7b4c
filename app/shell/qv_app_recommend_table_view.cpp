#include "app/shell/qv_app_recommend_table_view.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "foundation/qv_utility.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/system/sandbox.h"

namespace {

constexpr const char* kLog = "QVAppRecommend";

struct Page {
  std::optional<pf::Error> error;
  pf::Array entries;
  bool last = true;
};

// Reads one page of the file; runs on a background queue.
Page readPage(const std::string& path, int64_t page) {
  Page result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = pf::Error{QVAppRecommendTableView::kErrorDomain, 1, "no entries file"};
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > QVAppRecommendTableView::kMaxFileBytes) {
    result.error = pf::Error{QVAppRecommendTableView::kErrorDomain, 2, "entries file too large"};
    return result;
  }
  const auto root = pf::jsonParse(text.str());
  const pf::Dictionary* dictionary = root ? root->dictionary() : nullptr;
  const pf::Value entries = dictionary ? dictionary->get("entries") : pf::Value();
  const pf::Array* all = entries.array();
  if (all == nullptr) {
    result.error = pf::Error{QVAppRecommendTableView::kErrorDomain, 3, "entries file unreadable"};
    return result;
  }
  int64_t size = dictionary->get("pageSize").integerValue();
  if (size <= 0) size = QVAppRecommendTableView::kDefaultPageSize;
  const auto count = static_cast<int64_t>(all->count());
  const int64_t begin = std::min(count, page * size);
  const int64_t end = std::min(count, begin + size);
  for (int64_t i = begin; i < end; ++i) {
    if (all->at(static_cast<size_t>(i)).dictionary()) result.entries.add(all->at(static_cast<size_t>(i)));
  }
  result.last = end >= count;
  return result;
}

}  // namespace

QVAppRecommendServiceState& QVAppRecommendTableView::service() {
  static constexpr const char* kSlot = "QVAppRecommendTableView.service";
  return *pf::Singleton::shared<QVAppRecommendServiceState>(
      kSlot, [] { return std::make_shared<QVAppRecommendServiceState>(); });
}

std::string QVAppRecommendTableView::entriesFilePath() {
  return pf::Sandbox::libraryPath() + "/" + kEntriesFile;
}

pf::Ref<pf::gfx::Image> QVAppRecommendTableView::noNetworkImage() {
  return QVUtility::getImage("iPhone_Network_No_Connection");
}

bool QVAppRecommendTableView::initWithFrame_style_appKey_slotId_controller(
    const pf::Rect& frame, pf::ui::TableViewStyle style, const std::string& appKey,
    const std::optional<std::string>&, const pf::Ref<pf::ui::ViewController>& controller) {
  if (!initWithFrame_style(frame, style)) return false;
  appKey_ = appKey;
  controller_ = controller;
  return true;
}

void QVAppRecommendTableView::requestFirstPageInBackground() {
  entries_ = pf::Array();
  nextPage_ = 0;
  allLoaded_ = false;
  loading_ = false;
  requestPage(0);
}

void QVAppRecommendTableView::requestNextPageInBackground() {
  if (loading_ || allLoaded_) return;
  requestPage(nextPage_);
}

void QVAppRecommendTableView::requestPage(int64_t page) {
  loading_ = true;
  service().requests.push_back("page " + std::to_string(page));
  const bool offline = service().offline;
  const double latency = service().latencySeconds;
  const std::string path = entriesFilePath();
  pf::Weak<QVAppRecommendTableView> weak = self<QVAppRecommendTableView>();
  pf::DispatchQueue::global()->async([weak, offline, latency, path, page] {
    Page result;
    if (offline) {
      result.error = pf::Error{kErrorDomain, -1009, "offline"};
    } else {
      result = readPage(path, page);
    }
    pf::DispatchQueue::main()->after(latency, [weak, result, page] {
      auto table = weak.lock();
      if (!table) return;
      table->loading_ = false;
      auto delegate = table->loadDelegate_.lock();
      if (result.error) {
        pf::logInfo(kLog, "page %@ failed: %@", page, result.error->domain);
        if (delegate) delegate->appRecommendTableView_didFailLoadingWithError(*table, *result.error);
        return;
      }
      for (const auto& entry : result.entries) table->entries_.add(entry);
      table->allLoaded_ = result.last;
      table->nextPage_ = page + 1;
      if (delegate) delegate->appRecommendTableView_didFinishLoading(*table, result.entries);
    });
  });
}

void QVAppRecommendTableView::handOverEntry_atIndex(const pf::Dictionary& entry, int64_t index) {
  service().handedOver.emplace_back(index, entry);
}
