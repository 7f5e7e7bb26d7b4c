// QVSBPersonalViewController: a nearby reader's shelf ("TA的书架"). In
// reader mode (info set) a header shows the reader's avatar, the book the
// reader is reading and how far the reader is, over a grid of the reader's
// books and groups asked from the server; in group mode (booksArray set) the
// grid shows the books of one of those groups, titled with its name.
//
// A book opens the take-a-book overlay over the window; a group opens this
// screen again in group mode. Without a network the screen tells so and
// leaves after a second. A shelf that could not be had says why over the
// empty grid (the server's words, or that the connection failed). Timers
// and reply handlers hold the screen weakly; the delayed leave pops it only
// while it is on top. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "bookshelf/nearby/qv_nearby_info.h"
#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_collection_view_layout.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/gestures.h"
#include "platform/ui/label.h"

class QVSBPersonalViewController : public QVBaseViewController,
                                   public pf::ui::CollectionViewDataSource,
                                   public pf::ui::CollectionViewDelegateFlowLayout,
                                   public pf::ui::GestureRecognizerDelegate {
 public:
  static constexpr const char* kTitle = "TA的书架";
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr const char* kGroupCellIdentifier = "GroupCell";
  static constexpr const char* kNoNetworkTip = "无网络连接，请稍后重试。";
  static constexpr const char* kFailedText = "网络连接失败";
  static constexpr const char* kReadingFormat = "TA正在读《%@》";
  static constexpr const char* kStealClickAction = "stealBookInTaShelf";
  static constexpr double kNoNetworkCloseDelay = 1.0;
  static constexpr double kHeaderHeight = 80;
  static constexpr double kReadingWidth = 230;
  static constexpr double kReadingOneLineHeight = 20;
  static constexpr double kReadingTwoLinesHeight = 30;
  static constexpr pf::Size kItemSize{97, 206};

  // Shelf items: single books and groups.
  using Items = std::vector<pf::Ref<QVBSBook>>;

  std::string className() const override { return "QVSBPersonalViewController"; }
  static void registerClass();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  const pf::Ref<QVNearbyInfo>& info() const { return info_; }
  void setInfo(const pf::Ref<QVNearbyInfo>& info) { info_ = info; }
  const std::optional<Items>& booksArray() const { return booksArray_; }
  void setBooksArray(std::optional<Items> items) { booksArray_ = std::move(items); }
  const pf::String& groupName() const { return groupName_; }
  void setGroupName(const pf::String& name) { groupName_ = name; }

  void getOtherBooksInfoFromNetwork();
  void initInfoView();
  void initCollectionView();
  void handlerTap(pf::ui::TapGestureRecognizer* tap);
  // Pushes this screen in group mode for the books of `group`.
  void openGroupItem(const pf::Ref<QVBSBook>& group);
  // Pops this screen when it is on top.
  void removeSelf();

  int64_t collectionView_numberOfItemsInSection(pf::ui::CollectionView& view, int64_t section) override;
  pf::Ref<pf::ui::CollectionViewCell> collectionView_cellForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                            const pf::ui::IndexPath& path) override;
  std::optional<pf::Size> collectionView_layout_sizeForItemAtIndexPath(pf::ui::CollectionView& view,
                                                                       pf::ui::CollectionViewLayout& layout,
                                                                       const pf::ui::IndexPath& path) override;
  std::optional<pf::EdgeInsets> collectionView_layout_insetForSectionAtIndex(pf::ui::CollectionView& view,
                                                                             pf::ui::CollectionViewLayout& layout,
                                                                             int64_t section) override;
  std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
      pf::ui::GestureRecognizer& recognizer, pf::ui::GestureRecognizer& other) override;

  // -- Views, for tests and the tour.
  const pf::Ref<pf::ui::View>& infoView() const { return infoView_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::Label>& readingLabel() const { return readingLabel_; }
  const pf::Ref<pf::ui::Label>& distanceLabel() const { return distanceLabel_; }
  const pf::Ref<pf::ui::Label>& failureLabel() const { return failureLabel_; }
  const pf::Ref<pf::ui::CollectionView>& collectionView() const { return collectionView_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

 private:
  double barOffset();
  void showFailure(const pf::String& text);
  const Items& items() const;

  pf::Ref<QVNearbyInfo> info_;
  std::optional<Items> booksArray_;
  pf::String groupName_;
  pf::Ref<pf::ui::View> infoView_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::Label> readingLabel_;
  pf::Ref<pf::ui::Label> distanceLabel_;
  pf::Ref<pf::ui::Label> failureLabel_;
  pf::Ref<QVCollectionViewLayout> layout_;
  pf::Ref<pf::ui::CollectionView> collectionView_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
};
