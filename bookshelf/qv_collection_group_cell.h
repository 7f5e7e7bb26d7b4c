// QVCollectionGroupCell: the shelf grid's cell of a group (and the group
// picker's): the group's first four covers on a grey panel, its name and its
// number of books; in the shelf's edit mode a grey veil, a delete mark
// overhanging the panel's corner and a badge with the number of the group's
// books chosen. Main thread only.
#pragma once

#include <string>

#include "bookshelf/qv_bs_book.h"
#include "bookshelf/qv_collection_cell.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class QVCollectionGroupCell : public pf::ui::CollectionViewCell {
 public:
  static constexpr size_t kCoversShown = 4;

  std::string className() const override { return "QVCollectionGroupCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVCollectionGroupCell> cellWithFrame(const pf::Rect& frame) {
    return pf::make<QVCollectionGroupCell>(&QVCollectionGroupCell::initWithFrame, frame);
  }

  // Keeps the group item and its books, and asks for layout.
  void updateViewWithBSBook(const pf::Ref<QVBSBook>& item);
  const pf::Ref<QVBSBook>& bsBook() const { return bsBook_; }
  const QVBSBook::Books& booksArray() const { return booksArray_; }
  pf::Ref<QVCollectionCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const pf::Weak<QVCollectionCellDelegate>& d) { delegate_ = d; }

  bool editing() const { return editing_; }
  // YES fades in the veil and the delete mark (made when missing); NO drops
  // the veil and the badge and fades the mark out, leaving it in place.
  void setEditing(bool editing);
  // The badge on the veil: n > 0 shows n, 0 removes it. Without the veil
  // (outside edit mode) there is nothing to put it on.
  void setBannerNumber(int number);
  // The delete mark's action.
  void deleteGroupItem(pf::ui::Control* sender);

  void layoutSubviews() override;
  void prepareForReuse() override;
  pf::Ref<pf::ui::View> hitTest_withEvent(pf::Point point, const pf::ui::Event* event) override;

  const pf::Ref<pf::ui::View>& imageBackground() const { return imageBackground_; }
  const pf::Ref<pf::ui::Label>& nameLabel() const { return nameLabel_; }
  const pf::Ref<pf::ui::Label>& bookNumberLabel() const { return bookNumberLabel_; }
  const pf::Ref<pf::ui::View>& editView() const { return editView_; }
  const pf::Ref<pf::ui::Button>& deleteButton() const { return deleteButton_; }
  const pf::Ref<pf::ui::ImageView>& bannerView() const { return bannerView_; }
  const pf::Ref<pf::ui::Label>& selectedLabel() const { return selectedLabel_; }

 private:
  pf::Rect panelFrame() const;
  pf::Ref<pf::ui::ImageView> coverViewForBook(const QVEBook& book, const pf::Rect& frame);

  pf::Ref<QVBSBook> bsBook_;
  QVBSBook::Books booksArray_;
  pf::Weak<QVCollectionCellDelegate> delegate_;
  bool editing_ = false;
  pf::Ref<pf::ui::View> imageBackground_;
  pf::Ref<pf::ui::Label> nameLabel_;
  pf::Ref<pf::ui::Label> bookNumberLabel_;
  pf::Ref<pf::ui::View> editView_;
  pf::Ref<pf::ui::Button> deleteButton_;
  pf::Ref<pf::ui::ImageView> bannerView_;
  pf::Ref<pf::ui::Label> selectedLabel_;
};
