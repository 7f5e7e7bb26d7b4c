/*
 * Hides the grid's last tile without moving anything, and lays out the picture and caption of the
 * plain tile. Both attribute queries of the layout take the flow layout's answer and pass it
 * through hidingAddItem(), so a query for a rectangle and one for a single item agree on the
 * tile's alpha. The cell makes its views once in initWithFrame() and places them from its bounds
 * at each layout pass.
 */
#include "bookshelf/qv_collection_view_layout.h"

#include "platform/ui/gestures.h"

#include "foundation/qv_font.h"
#include "foundation/qv_utility.h"

using pf::makeRect;

namespace {
constexpr double kPictureInset = 6.5;
// Taken off the tile's height, so the picture grows with the tile while the space below stays
// fixed: a tile 206 high gets a picture of 123 and a caption from 128 to 148.
constexpr double kBelowPicture = 83;
constexpr double kCaptionGap = 5;
constexpr double kCaptionHeight = 20;
constexpr double kCaptionFontSize = 13;
}  // namespace

pf::Ref<pf::ui::CollectionViewLayoutAttributes> QVCollectionViewLayout::hidingAddItem(
    const pf::Ref<pf::ui::CollectionViewLayoutAttributes>& attributes) const {
  // Attributes are tested for null before their category is read, and a layout not yet attached to
  // a grid has no item count to ask for. Supplementary views pass unchanged.
  if (!isHidenAddItem_ || !attributes || !collectionView() ||
      attributes->category != pf::ui::CollectionElementCategory::Cell) {
    return attributes;
  }
  const auto& path = attributes->indexPath;
  // The last row is counted per section: with 4 items, row 3 is the one hidden.
  if (path.row != collectionView()->numberOfItemsInSection(path.section) - 1) return attributes;
  // A copy: the flow layout keeps its own for when the tile shows again.
  auto hidden = attributes->copy();
  // Only the alpha changes; the frame stays, so the other tiles keep their places.
  hidden->alpha = 0;
  return hidden;
}

std::vector<pf::Ref<pf::ui::CollectionViewLayoutAttributes>> QVCollectionViewLayout::layoutAttributesForElementsInRect(
    const pf::Rect& rect) {
  auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
  for (auto& attributes : all) attributes = hidingAddItem(attributes);
  return all;
}

pf::Ref<pf::ui::CollectionViewLayoutAttributes> QVCollectionViewLayout::layoutAttributesForItemAtIndexPath(
    const pf::ui::IndexPath& path) {
  return hidingAddItem(CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(path));
}

bool QVCollectionViewBaseCell::initWithFrame(const pf::Rect& frame) {
  if (!CollectionViewCell::initWithFrame(frame)) return false;
  imageView_ = pf::ui::ImageView::imageViewWithImage(QVUtility::getImage(kAddBookImageKey));
  imageView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  nameLabel_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  nameLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  nameLabel_->setFont(QVFont::systemFontOfSize(kCaptionFontSize));
  nameLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  nameLabel_->setNumberOfLines(1);
  nameLabel_->setText(pf::String(""));
  contentView()->addSubview(imageView_);
  contentView()->addSubview(nameLabel_);
  return true;
}

void QVCollectionViewBaseCell::setBaseName(const pf::String& name) {
  nameLabel_->setText(name);
  setNeedsLayout();
}

void QVCollectionViewBaseCell::setBackgroundImage(const pf::Ref<pf::gfx::Image>& image) {
  imageView_->setImage(image);
  setNeedsLayout();
}

void QVCollectionViewBaseCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const pf::Rect b = bounds();
  const pf::Rect picture =
      makeRect(b.minX() + kPictureInset, b.minY(), b.width() - 2 * kPictureInset, b.height() - kBelowPicture);
  imageView_->setFrame(picture);
  nameLabel_->setFrame(makeRect(picture.minX(), picture.maxY() + kCaptionGap, picture.width(), kCaptionHeight));
}

// The view is compared by identity, so a tap on a cell inside the grid does not count, nor does
// another kind of gesture on the grid itself.
bool QVIsGridOwnTap(const pf::ui::GestureRecognizer& other, const pf::ui::CollectionView* grid) {
  return grid != nullptr && other.view().get() == grid &&
         dynamic_cast<const pf::ui::TapGestureRecognizer*>(&other) != nullptr;
}
