// QVStoreCatagoryTopSegmentControl: the bar of four sort buttons over a
// category's books: "销量" (type 0), "价格" (1 up, 4 down), "时间" (2) and
// "评论" (3). A tap on an unselected button selects it and sends
// value-changed; a tap on the selected price button turns its direction;
// a tap on any other selected button does nothing. The price button
// remembers its direction while another sort is chosen. The arrow on the
// price button shows the direction, or a neutral one when it is not
// selected.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/image_view.h"

class QVCatagoryButton : public pf::ui::Button {
 public:
  std::string className() const override { return "QVCatagoryButton"; }
  unsigned btnCatagoryType() const { return btnCatagoryType_; }
  void setBtnCatagoryType(unsigned type) { btnCatagoryType_ = type; }

 private:
  unsigned btnCatagoryType_ = 0;
};

class QVStoreCatagoryTopSegmentControl : public pf::ui::Control {
 public:
  static constexpr unsigned kSales = 0;
  static constexpr unsigned kPriceUp = 1;
  static constexpr unsigned kTime = 2;
  static constexpr unsigned kScore = 3;
  static constexpr unsigned kPriceDown = 4;
  static constexpr double kHeight = 40;
  static constexpr const char* kPriceUpImage = "IPHONE_PRICE_1";
  static constexpr const char* kPriceDownImage = "IPHONE_PRICE_2";
  static constexpr const char* kPriceImage = "IPHONE_PRICE_DEFAULT";

  std::string className() const override { return "QVStoreCatagoryTopSegmentControl"; }
  bool initWithFrame(const pf::Rect& frame) override;
  void layoutSubviews() override;
  void drawRect(const pf::Rect& rect) override;

  void segmentBtnClicked(pf::ui::Button* button);

  unsigned currentType() const { return currentType_; }
  const std::vector<pf::Ref<QVCatagoryButton>>& buttonsArray() const { return buttonsArray_; }
  const pf::Ref<pf::ui::ImageView>& priceImgview() const { return priceImgview_; }
  // The picture the price arrow shows now.
  const std::string& priceImageName() const { return priceImageName_; }

 private:
  void setPriceImage(const char* name);

  unsigned currentType_ = kSales;
  std::vector<pf::Ref<QVCatagoryButton>> buttonsArray_;
  pf::Ref<pf::ui::ImageView> priceImgview_;
  std::string priceImageName_;
};
