// The book detail's plain row kinds, each a piece of a card (see
// QVStoreBookDetailCell): the favourite/share/cart row, a card's title, the
// foldable description, the catalogue and review entries, the also-bought
// strip and the book's publishing facts. The review rows are in
// qv_store_bd_review_cells.h. Main thread only.
#pragma once

#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "store/qv_store_book_detail_cell.h"
#include "store/qv_store_book_info_model.h"
#include "ui/qv_label.h"

// Favourite, share and cart over a band picture; no card of its own.
class QVStoreBDShareCell : public QVStoreBookDetailCell {
 public:
  static constexpr double kHeight = 75;
  static constexpr double kButtonHeight = 60;

  std::string className() const override { return "QVStoreBDShareCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return kHeight; }

  // YES: favourite and share only, half the row each; NO: three buttons.
  // The dividers of the former layout go first.
  void hideShoppingCarBtn(bool hide);
  // The row's state for the book as the page shows it: the cart hidden for a
  // free or bought book, the favourite and cart marks of the reader.
  void updateWithModel(const pf::Ref<QVStoreBookInfoModel>& model);

  const pf::Ref<pf::ui::Button>& collectBtn() const { return collectBtn_; }
  const pf::Ref<pf::ui::Button>& shareBtn() const { return shareBtn_; }
  const pf::Ref<pf::ui::Button>& shoppingCarBtn() const { return shoppingCarBtn_; }
  const pf::Ref<pf::ui::Label>& collectLabel() const { return collectLabel_; }
  const pf::Ref<pf::ui::Label>& shareLabel() const { return shareLabel_; }
  const pf::Ref<pf::ui::Label>& shoppingCarLabel() const { return shoppingCarLabel_; }
  const std::vector<pf::Ref<pf::ui::View>>& dividers() const { return dividers_; }

 private:
  pf::Ref<pf::ui::ImageView> bandView_;
  pf::Ref<pf::ui::Button> collectBtn_;
  pf::Ref<pf::ui::Button> shareBtn_;
  pf::Ref<pf::ui::Button> shoppingCarBtn_;
  pf::Ref<pf::ui::Label> collectLabel_;
  pf::Ref<pf::ui::Label> shareLabel_;
  pf::Ref<pf::ui::Label> shoppingCarLabel_;
  std::vector<pf::Ref<pf::ui::View>> dividers_;
};

// A row of one line of text: the base of the title and entry rows.
class QVStoreBDLabelCell : public QVStoreBookDetailCell {
 public:
  std::string className() const override { return "QVStoreBDLabelCell"; }
  void setTitle(const pf::String& title) { titleLabel_->setText(title); }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }

 protected:
  pf::Ref<pf::ui::Label> titleLabel_;
};

// Opens a card with its title.
class QVStoreBDTitleStyleCell : public QVStoreBDLabelCell {
 public:
  static constexpr double kHeight = 47;
  std::string className() const override { return "QVStoreBDTitleStyleCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return kHeight; }
};

// The book's description, closing the card its title opened. A text taller
// than kFoldHeight is cut there, with a button that shows it whole and
// folds it again. A new row starts folded.
class QVStoreBDDescriptionCell : public QVStoreBookDetailCell {
 public:
  static constexpr double kFoldHeight = 185;
  static constexpr double kHeightLimit = 1500;
  static constexpr double kLineSpacing = 7;
  static constexpr double kFontSize = 14;
  static constexpr double kLeft = 30;
  static constexpr double kTop = 15;

  std::string className() const override { return "QVStoreBDDescriptionCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override;

  // Measures the text and lays the row out.
  void setDesc(const pf::String& desc);
  double descHeight() const { return descHeight_; }
  bool isFolded() const { return !foldButton_->isSelected(); }
  // The text's height as shown, for a measured height and the fold.
  static double shownHeightFor(double measured, bool folded);
  static bool foldsAt(double measured) { return measured > kFoldHeight; }

  // Flips folded and unfolded, lays out, reloads the table and redraws both
  // backgrounds a tenth of a second later.
  void foldButtonClicked();

  const pf::Ref<QVLabel>& descLabel() const { return descLabel_; }
  const pf::Ref<pf::ui::Button>& foldButton() const { return foldButton_; }

 private:
  void layoutDesc();

  double descHeight_ = 0;
  pf::Ref<QVLabel> descLabel_;
  pf::Ref<pf::ui::Button> foldButton_;
};

// A whole card reading "查看目录"; a tap opens the catalogue.
class QVStoreBDEnterCatalogCell : public QVStoreBDLabelCell {
 public:
  static constexpr double kHeight = 60;
  std::string className() const override { return "QVStoreBDEnterCatalogCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return kHeight; }
};

// Closes a card of reviews with an entry to all of them; the page sets what
// a tap opens.
class QVStoreBDEnterReviewCell : public QVStoreBDLabelCell {
 public:
  static constexpr double kHeight = 60;
  std::string className() const override { return "QVStoreBDEnterReviewCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return kHeight; }
};

// A whole card holding the also-bought strip's view, which the page places.
class QVStoreBDAlsoBuyCell : public QVStoreBookDetailCell {
 public:
  static constexpr double kHeight = 245;
  std::string className() const override { return "QVStoreBDAlsoBuyCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override { return kHeight; }
  // Takes the strip's view into the row, leaving any former one.
  void setAlsoBuyView(const pf::Ref<pf::ui::View>& view);
  const pf::Ref<pf::ui::View>& alsoBuyView() const { return alsoBuyView_; }

 private:
  pf::Ref<pf::ui::View> alsoBuyView_;
};

// Publisher, publication date, ISBN and word count, each line only when
// the book has it.
class QVStoreBDMoreBookInfoCell : public QVStoreBookDetailCell {
 public:
  static constexpr double kLineHeight = 15;
  static constexpr double kLineGap = 6;
  static constexpr double kTop = 15;

  std::string className() const override { return "QVStoreBDMoreBookInfoCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  double heightOfCell() const override;
  // The same model again changes nothing.
  void setBookMoreInfoModel(const pf::Ref<QVStoreBookInfoModel>& model);
  const pf::Ref<QVStoreBookInfoModel>& bookMoreInfoModel() const { return model_; }
  // Publisher, date, ISBN, words: in that order.
  const std::vector<pf::Ref<pf::ui::Label>>& lines() const { return lines_; }

 private:
  pf::Ref<QVStoreBookInfoModel> model_;
  std::vector<pf::Ref<pf::ui::Label>> lines_;
  int shownLines_ = 0;
};
