// QVBSShowView: the strip of three store panels above the shelf, each the
// covers of up to four books on a white tile with its caption below:
// recommended ("为你推荐"), free today ("今日免费") and lent for a short
// time ("限时借阅"). A tap on a panel tells the delegate its number (1, 2,
// 3). The creator sets the three lists; each goes to its panel, which keeps
// showing its remembered covers while the list is empty.
//
// QVBSHeaderView: a collection view's header that hosts a strip of its own
// and fetches its three lists once (failures are ignored).
//
// Main thread only.
#pragma once

#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_bs_group_view.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

class QVBSShowView;

class QVBSShowViewDelegate {
 public:
  virtual ~QVBSShowViewDelegate() = default;
  // 1 recommended, 2 free today, 3 short lending.
  virtual void showViewClickWithIndex(int index) {}
};

class QVBSShowView : public pf::ui::View {
 public:
  enum Panel : int { kRecommendPanel = 1, kFreePanel = 2, kBorrowPanel = 3 };
  static constexpr const char* kBackgroundImageKey = "IPHONE_BOOKSHELF_ RECOMMEND_BG";
  static constexpr double kPanelY = 12.5;
  static constexpr double kPanelWidth = 84;
  static constexpr double kPanelHeight = 120;
  static constexpr double kCaptionGap = 8;
  static constexpr double kCaptionHeight = 20;
  static constexpr double kCaptionFontSize = 14;

  std::string className() const override { return "QVBSShowView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBSShowView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBSShowView>(&QVBSShowView::initWithFrame, frame);
  }

  const QVBSBook::Books& recommendArray() const { return recommendArray_; }
  const QVBSBook::Books& freeArray() const { return freeArray_; }
  const QVBSBook::Books& borrowArray() const { return borrowArray_; }
  void setRecommendArray(const QVBSBook::Books& books);
  void setFreeArray(const QVBSBook::Books& books);
  void setBorrowArray(const QVBSBook::Books& books);

  pf::Weak<QVBSShowViewDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVBSShowViewDelegate>& delegate) { delegate_ = delegate; }

  // The action of the three panel buttons: the delegate hears the tag.
  void btnClick(pf::ui::Control* sender);

  const pf::Ref<QVBSGroupView>& left() const { return left_; }
  const pf::Ref<QVBSGroupView>& middle() const { return middle_; }
  const pf::Ref<QVBSGroupView>& right() const { return right_; }
  const pf::Ref<pf::ui::Label>& leftLabel() const { return leftLabel_; }
  const pf::Ref<pf::ui::Label>& middleLabel() const { return middleLabel_; }
  const pf::Ref<pf::ui::Label>& rightLabel() const { return rightLabel_; }
  // The transparent button over the panel of that number, or null.
  pf::Ref<pf::ui::Button> panelButton(int index) const;

 private:
  void buildPanel(int index, double x, const char* caption, pf::Ref<QVBSGroupView>* panel,
                  pf::Ref<pf::ui::Label>* label);
  static void showBooks(const pf::Ref<QVBSGroupView>& panel, const QVBSBook::Books& books, int type);

  QVBSBook::Books recommendArray_;
  QVBSBook::Books freeArray_;
  QVBSBook::Books borrowArray_;
  pf::Weak<QVBSShowViewDelegate> delegate_;
  pf::Ref<QVBSGroupView> left_, middle_, right_;
  pf::Ref<pf::ui::Label> leftLabel_, middleLabel_, rightLabel_;
};

class QVBSHeaderView : public pf::ui::CollectionReusableView {
 public:
  std::string className() const override { return "QVBSHeaderView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  // Makes the strip and asks for its lists; nothing once it exists.
  void initShowView();
  const pf::Ref<QVBSShowView>& showView() const { return showView_; }

 private:
  pf::Ref<QVBSShowView> showView_;
};
