// QVListTableViewCell: one row of the store's book lists: the cover with its
// shadow, the title (two lines at most), the author, the editor's
// recommendation, for the rankings that count something a count line with
// its icon, and on the right the two prices (the paper one crossed out), or
// the word of a free or a borrowable book.
//
// The page sets the list style first, then the book; the same book set
// again leaves the row as it is. Main thread only.
#pragma once

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "service/qv_book.h"
#include "ui/qv_label.h"
#include "ui/qv_web_image_view.h"

class QVListTableViewCell : public pf::ui::TableViewCell {
 public:
  static constexpr const char* kReuseIdentifier = "BookStoreListCell_ID";
  static constexpr const char* kCoverPlaceholderKey = "BOOKCOVER_112X160";
  static constexpr const char* kCoverShadowKey = "QV_BOOK_SHADOW_112X160";
  static constexpr const char* kFreeWord = "免费";
  static constexpr const char* kBorrowWord = "借阅";
  static constexpr const char* kDefaultRecommend = "书是人的精神食粮，这本书将会升华你的灵魂";
  static constexpr double kTitleWidth = 142;

  std::string className() const override { return "QVListTableViewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  void layoutSubviews() override;

  unsigned cellListStyle() const { return cellListStyle_; }
  void setCellListStyle(unsigned style) { cellListStyle_ = style; }
  const pf::Ref<QVBook>& listBookModel() const { return listBookModel_; }
  void setListBookModel(const pf::Ref<QVBook>& book);

  const pf::Ref<QVWebImageView>& coverView() const { return coverView_; }
  const pf::Ref<pf::ui::ImageView>& coverShadowView() const { return coverShadowView_; }
  const pf::Ref<QVLabel>& titleLabel() const { return titleLabel_; }
  const pf::Ref<pf::ui::Label>& authorLabel() const { return authorLabel_; }
  const pf::Ref<QVLabel>& recommendLabel() const { return recommendLabel_; }
  const pf::Ref<pf::ui::ImageView>& countIconView() const { return countIconView_; }
  const pf::Ref<pf::ui::Label>& countLabel() const { return countLabel_; }
  const pf::Ref<pf::ui::Label>& currentPriceLabel() const { return currentPriceLabel_; }
  const pf::Ref<QVLabel>& paperPriceLabel() const { return paperPriceLabel_; }
  const pf::Ref<pf::ui::Label>& freeOrBorrowLabel() const { return freeOrBorrowLabel_; }
  const pf::Ref<pf::ui::View>& segLineImgView() const { return segLineImgView_; }

  // The cover a row loads: the list cover's last "cover_c_" becomes
  // "cover_e_", the smaller size.
  static std::string coverURLForImageURL(const std::string& imgUrl);
  // The title a list shows: the book name without any "(电子书)".
  static pf::String displayTitle(const pf::String& bookName);
  // Whether `text` takes two lines of `font` in the title's width with the
  // spacing given: taller than `limit`, and taller than one line of the
  // face, whose line may already be higher than the limit.
  static bool takesTwoLines(const pf::String& text, const pf::Ref<pf::gfx::Font>& font, double lineSpacing,
                            double limit);
  // The count line of a list style: its icon's image key and the text for
  // the book; no icon key for a style without one.
  struct CountLine {
    const char* iconKey = nullptr;
    pf::String text;
  };
  static CountLine countLineForStyle(unsigned style, const QVBook& book);

 private:
  void showPrices(const QVBook& book);

  unsigned cellListStyle_ = 0;
  pf::Ref<QVBook> listBookModel_;
  pf::Ref<QVWebImageView> coverView_;
  pf::Ref<pf::ui::ImageView> coverShadowView_;
  pf::Ref<QVLabel> titleLabel_;
  pf::Ref<pf::ui::Label> authorLabel_;
  pf::Ref<QVLabel> recommendLabel_;
  pf::Ref<pf::ui::ImageView> countIconView_;
  pf::Ref<pf::ui::Label> countLabel_;
  pf::Ref<pf::ui::Label> currentPriceLabel_;
  pf::Ref<QVLabel> paperPriceLabel_;
  pf::Ref<pf::ui::Label> freeOrBorrowLabel_;
  pf::Ref<pf::ui::View> segLineImgView_;
};
