// QVShoppingCarTableViewCell: one book of the cart: its cover over a shadow,
// title, author and price, a favourite button and a delete button apart by
// a hairline, a buy button, and a line along the bottom. The favourite and
// buy buttons hand the book's product id to the delegate; the row changes
// nothing itself (the screen reloads after the server's answer). The delete
// button's target is the screen's. Main thread only.
#pragma once

#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "store/qv_store_ebook_info.h"
#include "ui/qv_web_image_view.h"

class QVShoppingCarTableViewCellDelegate {
 public:
  virtual ~QVShoppingCarTableViewCellDelegate() = default;
  virtual void addCollectionWithProductId(const std::string& productId) = 0;
  virtual void deleteCollectionWithProductId(const std::string& productId) = 0;
  virtual void buyProductWithProductId(const std::string& productId) = 0;
};

class QVShoppingCarTableViewCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "shopCarCellIndentifier";
  static constexpr double kRowHeight = 91;
  static constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_84X120";
  static constexpr const char* kShadowKey = "QV_BOOK_SHADOW_84X120";
  static constexpr const char* kCollectKey = "IPHONE_COLLECT_2";
  static constexpr const char* kCollectSelectedKey = "IPHONE_COLLECT_4";
  static constexpr const char* kDeleteKey = "IPHONE_DELETE";
  static constexpr const char* kBuyTitle = "购买";

  std::string className() const override { return "QVShoppingCarTableViewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;

  // Fills the row with the book and its favourite state.
  void setShopCarModel(const pf::Ref<QVStoreEbookInfo>& model);
  const pf::Ref<QVStoreEbookInfo>& iShopCarModel() const { return iShopCarModel_; }
  pf::Weak<QVShoppingCarTableViewCellDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVShoppingCarTableViewCellDelegate>& d) { iDelegate_ = d; }

  const pf::Ref<pf::ui::Button>& deleteBtn() const { return deleteBtn_; }
  const pf::Ref<pf::ui::Button>& collectBtn() const { return collectBtn_; }
  const pf::Ref<pf::ui::Button>& buyBtn() const { return buyBtn_; }
  const pf::Ref<pf::ui::View>& segLineImgView() const { return segLineImgView_; }
  const pf::Ref<QVWebImageView>& coverView() const { return coverView_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::Label>& authorLabel() const { return authorLabel_; }
  const pf::Ref<pf::ui::Label>& priceLabel() const { return priceLabel_; }

  // "￥%.2f" of a price in fen, as the store sends it (number or text).
  static pf::String priceText(const pf::Value& iosPrice);
  // The title as the row shows it: every "(电子书)" taken out.
  static pf::String titleText(const pf::Value& bookName);

 private:
  void handleCollect(pf::ui::Control* sender);
  void handleBuy(pf::ui::Control* sender);
  std::string productId() const;

  pf::Ref<QVStoreEbookInfo> iShopCarModel_;
  pf::Weak<QVShoppingCarTableViewCellDelegate> iDelegate_;
  pf::Ref<pf::ui::ImageView> shadowView_;
  pf::Ref<QVWebImageView> coverView_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::Label> authorLabel_;
  pf::Ref<pf::ui::Label> priceLabel_;
  pf::Ref<pf::ui::Button> collectBtn_;
  pf::Ref<pf::ui::View> buttonLine_;
  pf::Ref<pf::ui::Button> deleteBtn_;
  pf::Ref<pf::ui::Button> buyBtn_;
  pf::Ref<pf::ui::View> segLineImgView_;
};
