// A row of the people-nearby list: the reader's avatar, how far the reader
// is, the way to the reader's shelf and the covers of the first four books
// on it (QVShareBookCell holding a QVShareBookContentView, one
// QVShareBookCellItem a book).
//
// A tap on a cover fades it a little and back, then posts
// kQVShareBookTapItemNotification with the item as object (its bookInfo()
// is the book's dictionary as the server sent it: "title", "coverPic",
// "productId"). Main thread only.
#pragma once

#include <string>

#include "bookshelf/nearby/qv_nearby_info.h"
#include "platform/core/value.h"
#include "platform/ui/gestures.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/view.h"

inline constexpr const char* kQVShareBookTapItemNotification = "kQVShareBookTapItemNotification";

// How far a reader is, as the list and the reader's shelf tell it: the
// kilometres rounded up (0 counted as 1) "以内" below 6, else "5 公里以上".
std::string QVNearbyDistanceText(double kilometres);
// The title in the bar of the nearby screens: 200 by 44, centred, font 17.
pf::Ref<pf::ui::Label> QVNearbyTitleLabel(const pf::String& text);

class QVShareBookCellItem : public pf::ui::View {
 public:
  static constexpr double kWidth = 56;
  static constexpr double kHeight = 112;
  static constexpr double kTapAlpha = 0.89;
  static constexpr double kTapDuration = 0.25;
  static constexpr const char* kShadowImageKey = "QV_BOOK_SHADOW_112X160";
  static constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_70X100";

  std::string className() const override { return "QVShareBookCellItem"; }
  bool initWithFrame_withData(const pf::Rect& frame, const pf::Dictionary& bookInfo);
  static pf::Ref<QVShareBookCellItem> itemWithFrame(const pf::Rect& frame, const pf::Dictionary& bookInfo) {
    return pf::make<QVShareBookCellItem>(&QVShareBookCellItem::initWithFrame_withData, frame, bookInfo);
  }

  const pf::Dictionary& bookInfo() const { return bookInfo_; }
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::ImageView>& shadowImage() const { return shadowImage_; }
  const pf::Ref<pf::ui::Label>& text() const { return text_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

  void handlerTap(pf::ui::TapGestureRecognizer* tap);

 private:
  pf::Dictionary bookInfo_;
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::ImageView> shadowImage_;
  pf::Ref<pf::ui::Label> text_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
};

class QVShareBookContentView : public pf::ui::View {
 public:
  static constexpr double kWidth = 320;
  // As tall as the row: the covers and their titles reach below the top
  // 120 points, and a tap there has to find them.
  static constexpr double kHeight = 183;
  // Covers in a row: as many as fit.
  static constexpr size_t kItemsShown = 4;
  static constexpr double kItemsLeft = 35;
  static constexpr double kItemsStep = 71;
  static constexpr double kItemsTop = 45.5;
  static constexpr const char* kShelfHint = "TA的书架";
  static constexpr const char* kShelfHintColor = "#01856a";
  static constexpr const char* kAvatarPlaceholderKey = "QV_USER_2";
  static constexpr const char* kDistanceImageKey = "IPHONE_BOOKSHELF_SHARE_NEARBY";
  static constexpr const char* kArrowImageKey = "IPHONE_BOOKSHELF_SHARE_OTHER";

  std::string className() const override { return "QVShareBookContentView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVShareBookContentView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVShareBookContentView>(&QVShareBookContentView::initWithFrame, frame);
  }

  void updateContentWithNearbyInfo(const pf::Ref<QVNearbyInfo>& info);
  // Takes the book items away; the next fill makes them anew.
  void prepareReuse();

  const pf::Ref<QVNearbyInfo>& info() const { return info_; }
  const pf::Ref<pf::ui::ImageView>& thumbnailImage() const { return thumbnailImage_; }
  const pf::Ref<pf::ui::ImageView>& distanceImage() const { return distanceImage_; }
  const pf::Ref<pf::ui::Label>& distanceLabel() const { return distanceLabel_; }
  const pf::Ref<pf::ui::ImageView>& otherImage() const { return otherImage_; }
  const pf::Ref<pf::ui::Label>& otherLabel() const { return otherLabel_; }
  const pf::Ref<pf::ui::View>& imageBackground() const { return imageBackground_; }
  std::vector<pf::Ref<QVShareBookCellItem>> items() const;

 private:
  pf::Ref<QVNearbyInfo> info_;
  pf::Ref<pf::ui::ImageView> thumbnailImage_;
  pf::Ref<pf::ui::ImageView> distanceImage_;
  pf::Ref<pf::ui::Label> distanceLabel_;
  pf::Ref<pf::ui::ImageView> otherImage_;
  pf::Ref<pf::ui::Label> otherLabel_;
  pf::Ref<pf::ui::View> imageBackground_;
};

class QVShareBookCell : public pf::ui::TableViewCell {
 public:
  std::string className() const override { return "QVShareBookCell"; }
  bool initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style, const std::string& identifier) override;
  static pf::Ref<QVShareBookCell> cellWithIdentifier(const std::string& identifier) {
    return pf::make<QVShareBookCell>(&QVShareBookCell::initWithStyle_reuseIdentifier,
                                     pf::ui::TableViewCellStyle::Default, identifier);
  }

  void updateCellContentViewWithNearbyInfo(const pf::Ref<QVNearbyInfo>& info);
  void prepareForReuse() override;
  const pf::Ref<QVShareBookContentView>& cellContent() const { return cellContent_; }

 private:
  pf::Ref<QVShareBookContentView> cellContent_;
};
