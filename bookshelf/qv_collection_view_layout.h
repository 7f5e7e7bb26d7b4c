// The one layout of the shelf's grids (the shelf, an opened group, the group
// picker, a nearby reader's shelf) and their plain "add" tile.
//
// QVCollectionViewLayout is the platform's vertical flow layout; each
// screen gives the item size and insets as its layout delegate, so the grids
// look alike because their screens answer alike. A change of the grid's
// bounds never invalidates it by itself: a screen that resizes its grid
// relies on its next reload or batch update to place the items anew.
//
// QVCollectionViewBaseCell: a picture (the add-book picture at first) with
// a one-line caption 5 points under it. Main thread only.
#pragma once

#include <string>

#include "platform/ui/collection_view.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

class QVCollectionViewLayout : public pf::ui::CollectionViewFlowLayout {
 public:
  std::string className() const override { return "QVCollectionViewLayout"; }
  static pf::Ref<QVCollectionViewLayout> layout() { return pf::make<QVCollectionViewLayout>(); }

  bool shouldInvalidateLayoutForBoundsChange(const pf::Rect& newBounds) override { return false; }
  // Follows the shelf's edit mode: while it is set, the last item (the add
  // tile) keeps its place but is laid out transparent, so a relayout (the
  // grid sliding over the strip) does not bring it back.
  bool isHidenAddItem() const { return isHidenAddItem_; }
  void setIsHidenAddItem(bool hidden) { isHidenAddItem_ = hidden; }
  std::vector<pf::Ref<pf::ui::CollectionViewLayoutAttributes>> layoutAttributesForElementsInRect(
      const pf::Rect& rect) override;
  pf::Ref<pf::ui::CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(
      const pf::ui::IndexPath& path) override;

 private:
  pf::Ref<pf::ui::CollectionViewLayoutAttributes> hidingAddItem(
      const pf::Ref<pf::ui::CollectionViewLayoutAttributes>& attributes) const;
  bool isHidenAddItem_ = false;
};

// Whether `other` is `grid`'s own tap (its selection): a screen's tap on
// the grid recognizes together with it, or the grid's would keep it from
// ever recognizing.
bool QVIsGridOwnTap(const pf::ui::GestureRecognizer& other, const pf::ui::CollectionView* grid);

class QVCollectionViewBaseCell : public pf::ui::CollectionViewCell {
 public:
  static constexpr const char* kAddBookImageKey = "IPHONE_BOOKSHELF_ADD_BOOK";

  std::string className() const override { return "QVCollectionViewBaseCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVCollectionViewBaseCell> cellWithFrame(const pf::Rect& frame) {
    return pf::make<QVCollectionViewBaseCell>(&QVCollectionViewBaseCell::initWithFrame, frame);
  }

  void setBaseName(const pf::String& name);
  void setBackgroundImage(const pf::Ref<pf::gfx::Image>& image);
  const pf::Ref<pf::ui::ImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Label>& nameLabel() const { return nameLabel_; }

  // Picture: 6.5 points in from the left, the width less 13, the height
  // less 83; the caption 5 points under it, as wide, 20 high.
  void layoutSubviews() override;

 private:
  pf::Ref<pf::ui::ImageView> imageView_;
  pf::Ref<pf::ui::Label> nameLabel_;
};
