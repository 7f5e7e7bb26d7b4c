// QVAppRecommendTableView: the app-recommendation service's list, in place
// of the outside client library that has no counterpart here. It loads the
// promoted entries in pages from a JSON file under the home,
//   Library/AppRecommend/entries.json: {"pageSize": 10, "entries": [
//     {"title": ..., "ad_words": ..., "icon": ...}, ...]}
// answers a failure while the service is switched "offline", and records
// every page request it sends and every entry handed over to it, so the
// screen around it runs and can be checked. A next-page request is ignored
// while one runs or when every entry is loaded. Main thread only; the file
// is read on a background queue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/error.h"
#include "platform/gfx/image.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

class QVAppRecommendTableView;

class QVAppRecommendLoadDelegate {
 public:
  virtual ~QVAppRecommendLoadDelegate() = default;
  // `entries` are the ones this load added (possibly none).
  virtual void appRecommendTableView_didFinishLoading(QVAppRecommendTableView& table,
                                                     const pf::Array& entries) {}
  virtual void appRecommendTableView_didFailLoadingWithError(QVAppRecommendTableView& table,
                                                            const pf::Error& error) {}
};

// What the stand-in service was asked, and its switch.
struct QVAppRecommendServiceState {
  bool offline = false;
  double latencySeconds = 0;  // how long an answer takes, on the main loop's clock
  std::vector<std::string> requests;  // "page <n>", in order
  std::vector<std::pair<int64_t, pf::Dictionary>> handedOver;
};

class QVAppRecommendTableView : public pf::ui::TableView {
 public:
  static constexpr const char* kEntriesFile = "AppRecommend/entries.json";
  static constexpr int64_t kDefaultPageSize = 10;
  static constexpr const char* kErrorDomain = "QVAppRecommend";
  // Longer than this the entries file is not read.
  static constexpr size_t kMaxFileBytes = size_t{1} << 20;

  static QVAppRecommendServiceState& service();
  static std::string entriesFilePath();
  // The service's picture for a missing network.
  static pf::Ref<pf::gfx::Image> noNetworkImage();

  std::string className() const override { return "QVAppRecommendTableView"; }
  bool initWithFrame_style_appKey_slotId_controller(const pf::Rect& frame, pf::ui::TableViewStyle style,
                                                    const std::string& appKey,
                                                    const std::optional<std::string>& slotId,
                                                    const pf::Ref<pf::ui::ViewController>& controller);

  const std::string& appKey() const { return appKey_; }
  const pf::Array& entries() const { return entries_; }
  bool isAllLoaded() const { return allLoaded_; }
  bool isLoading() const { return loading_; }
  pf::Weak<QVAppRecommendLoadDelegate> loadDelegate() const { return loadDelegate_; }
  void setLoadDelegate(const pf::Weak<QVAppRecommendLoadDelegate>& delegate) { loadDelegate_ = delegate; }

  void requestFirstPageInBackground();
  void requestNextPageInBackground();
  void handOverEntry_atIndex(const pf::Dictionary& entry, int64_t index);

 private:
  void requestPage(int64_t page);

  std::string appKey_;
  pf::Weak<pf::ui::ViewController> controller_;
  pf::Weak<QVAppRecommendLoadDelegate> loadDelegate_;
  pf::Array entries_;
  int64_t nextPage_ = 0;
  bool allLoaded_ = false;
  bool loading_ = false;
};
