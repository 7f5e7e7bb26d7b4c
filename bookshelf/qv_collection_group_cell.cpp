/*
 * Shows a group of books as one grid cell. updateViewWithBSBook only stores the item and asks for
 * layout; layoutSubviews then builds the covers anew and places the name and the count. Edit mode
 * works beside this: setEditing makes the veil and the delete button, setBannerNumber hangs its
 * badge on that veil and so needs edit mode to be on, and hitTest_withEvent lets the button take
 * touches only while editing_ is set. prepareForReuse drops the edit views, the item and the
 * delegate, but keeps the panel and the labels made in initWithFrame.
 */
#include "bookshelf/qv_collection_group_cell.h"

#include <limits>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/format.h"
#include "reader/pdf/qv_pdf_cover.h"
#include "ui/uiimageview_web_cache.h"
#include "ui/qv_text_colors.h"

using pf::Ref;
using pf::makeRect;

namespace {

constexpr const char* kStoreCoverPlaceholderKey = "BOOKCOVER_70X100";
constexpr const char* kTxtCoverKey = "IPHONE_BOOKSHELF_TXT_BG";
constexpr const char* kTxtTagKey = "IPHONE_BOOKSHELF_TXT";
constexpr const char* kPdfTagKey = "IPHONE_BOOKSHELF_PDF";
constexpr const char* kDeleteKey = "IPHONE_BOOKSHELF_DELETE_BTN";
constexpr const char* kBadgeKey = "IPHONE_BOOKSHELF_GROUP_SELECTED_BG";

constexpr double kInset = 6.5;
// Height kept free under the panel for the name and the count. They need at most 10 + 30 + 4 + 11
// = 55 of it.
constexpr double kBelowPanel = 86;
constexpr double kCoverWidth = 35, kCoverHeight = 50;
constexpr double kMarkWidth = 16.5, kMarkHeight = 6.5;
constexpr double kNameGap = 10;
constexpr double kOneLineHeight = 17, kTwoLineHeight = 30;
constexpr double kCountGap = 4, kCountHeight = 11;
constexpr double kDeleteSide = 22;
// On a veil of 84 by 120 the badge starts at (54, 88), which leaves 8 points on its right and 10
// below.
constexpr double kBadgeSide = 22, kBadgeFromRight = 30, kBadgeFromBottom = 32;
constexpr double kEditFade = 0.25;

// The 3.0 matters: 2 / 3 in integers is 0, which would give black.
Ref<pf::gfx::Color> lightGrey(double alpha = 1) { return pf::gfx::Color::colorWithWhite_alpha(2 / 3.0, alpha); }

Ref<pf::ui::Label> clearLabel(const pf::Rect& frame, double fontSize) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setBackgroundColor(pf::gfx::Color::clearColor());
  label->setFont(QVFont::systemFontOfSize(fontSize));
  return label;
}

}  // namespace

bool QVCollectionGroupCell::initWithFrame(const pf::Rect& frame) {
  if (!CollectionViewCell::initWithFrame(frame)) return false;
  setBackgroundColor(pf::gfx::Color::clearColor());
  imageBackground_ = pf::ui::View::viewWithFrame(panelFrame());
  imageBackground_->setBackgroundColor(QVColorFromHexString(std::string("#e9e9e9")));
  imageBackground_->layer()->setCornerRadius(3);
  // Cuts whatever lies on the panel to its rounded corners.
  imageBackground_->setClipsToBounds(true);
  contentView()->addSubview(imageBackground_);

  // Both labels start with an empty frame, as their place depends on the measured height of the
  // name, which layoutSubviews finds.
  nameLabel_ = clearLabel(pf::Rect{}, 13);
  nameLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  nameLabel_->setNumberOfLines(2);
  contentView()->addSubview(nameLabel_);

  bookNumberLabel_ = clearLabel(pf::Rect{}, 11);
  bookNumberLabel_->setTextColor(QVSecondaryTextColor());
  bookNumberLabel_->setTextAlignment(pf::gfx::TextAlignment::Left);
  contentView()->addSubview(bookNumberLabel_);
  return true;
}

// Shared by layoutSubviews and setEditing, so that veil and button line up with the covers. A cell
// of 97 by 206 gives a panel of 84 by 120 at (6.5, 0).
pf::Rect QVCollectionGroupCell::panelFrame() const {
  return makeRect(kInset, 0, bounds().width() - 2 * kInset, bounds().height() - kBelowPanel);
}

void QVCollectionGroupCell::updateViewWithBSBook(const Ref<QVBSBook>& item) {
  bsBook_ = item;
  // A null item counts as an empty group: no covers, no name and a count of 0.
  booksArray_ = item ? item->booksArray() : QVBSBook::Books();
  setNeedsLayout();
}

// ---- Edit mode

void QVCollectionGroupCell::setEditing(bool editing) {
  // Set before any fade, so that hitTest_withEvent follows the new mode at once and not when the
  // animation ends.
  editing_ = editing;
  const pf::Rect panel = panelFrame();
  if (editing) {
    // Made once and kept when edit mode ends; later rounds only change its alpha. Calling with
    // true twice adds no second button or veil.
    if (!deleteButton_) {
      deleteButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
      deleteButton_->setFrame(
          makeRect(panel.minX() - kDeleteSide / 2, panel.minY() - kDeleteSide / 2, kDeleteSide, kDeleteSide));
      deleteButton_->setImage_forState(QVUtility::getImage(kDeleteKey), pf::ui::ControlStateNormal);
      deleteButton_->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVCollectionGroupCell::deleteGroupItem),
                                                       pf::ui::ControlEventTouchUpInside);
      // Starts invisible, so that the animation below has something to fade in.
      deleteButton_->setAlpha(0);
      // On the cell itself, so that it may stick out of the content.
      addSubview(deleteButton_);
    }
    if (!editView_) {
      editView_ = pf::ui::View::viewWithFrame(panel);
      editView_->setBackgroundColor(lightGrey(0.5));
      editView_->setAlpha(0);
      contentView()->addSubview(editView_);
    }
    pf::ui::View::animateWithDuration_animations(kEditFade, [this] {
      deleteButton_->setAlpha(1);
      editView_->setAlpha(1);
    });
    return;
  }
  if (editView_) editView_->removeFromSuperview();
  editView_ = nullptr;
  // The badge and its number are children of the veil and leave the screen with it. The pointers
  // must be cleared too, or setBannerNumber would later write to a badge that is no longer shown.
  bannerView_ = nullptr;
  selectedLabel_ = nullptr;
  if (deleteButton_) {
    pf::ui::View::animateWithDuration_animations(kEditFade, [this] { deleteButton_->setAlpha(0); });
  }
}

void QVCollectionGroupCell::setBannerNumber(int number) {
  if (number <= 0) {
    if (bannerView_) bannerView_->removeFromSuperview();
    bannerView_ = nullptr;
    selectedLabel_ = nullptr;
    return;
  }
  // The number is not kept for later: a caller has to turn edit mode on first and then pass the
  // number.
  if (!editView_) return;
  if (!bannerView_) {
    const pf::Rect veil = editView_->bounds();
    bannerView_ = pf::ui::ImageView::imageViewWithImage(nullptr);
    bannerView_->setFrame(
        makeRect(veil.width() - kBadgeFromRight, veil.height() - kBadgeFromBottom, kBadgeSide, kBadgeSide));
    selectedLabel_ = clearLabel(makeRect(0, 0, kBadgeSide, kBadgeSide), 13);
    selectedLabel_->setTextColor(pf::gfx::Color::whiteColor());
    selectedLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
    bannerView_->addSubview(selectedLabel_);
    editView_->addSubview(bannerView_);
  }
  bannerView_->setImage(QVUtility::getImage(kBadgeKey));
  selectedLabel_->setText(pf::format("%d", number));
}

void QVCollectionGroupCell::deleteGroupItem(pf::ui::Control*) {
  // The delegate is held weakly; if it is gone, the tap does nothing.
  if (auto d = delegate_.lock()) d->deleteCollectionCell(*this);
}

Ref<pf::ui::View> QVCollectionGroupCell::hitTest_withEvent(pf::Point point, const pf::ui::Event* event) {
  // Only a mark that shows takes touches: after edit mode it stays in place,
  // invisible, and a tap on the group's corner must not delete the group.
  if (editing_ && deleteButton_ && !isHidden() && isUserInteractionEnabled()) {
    // The button is asked before the normal search because it reaches beyond the cell's bounds.
    // With its frame starting at (-4.5, -11), the point (0, -7) of the cell becomes (4.5, 4) in
    // the button, which is a hit.
    const pf::Point inButton = convertPoint_toView(point, deleteButton_.get());
    if (deleteButton_->pointInside_withEvent(inButton, event)) return deleteButton_;
  }
  return CollectionViewCell::hitTest_withEvent(point, event);
}

void QVCollectionGroupCell::prepareForReuse() {
  CollectionViewCell::prepareForReuse();
  if (editView_) editView_->removeFromSuperview();
  // Removed at once, without a fade, so that the next group does not start with the old group's
  // button.
  if (deleteButton_) deleteButton_->removeFromSuperview();
  editView_ = nullptr;
  deleteButton_ = nullptr;
  bannerView_ = nullptr;
  selectedLabel_ = nullptr;
  editing_ = false;
  bsBook_ = nullptr;
  booksArray_.clear();
  // Whoever takes the cell up again must set the delegate as well as the item, or its delete
  // button reaches nobody.
  delegate_.reset();
}

// ---- Layout

Ref<pf::ui::ImageView> QVCollectionGroupCell::coverViewForBook(const QVEBook& book, const pf::Rect& frame) {
  auto cover = pf::ui::ImageView::imageViewWithImage(nullptr);
  cover->setFrame(frame);
  // Tested first, so a preset book gets its bundled picture and no tag, whatever its imported flag
  // says.
  if (book.importType() == QVEBook::kImportTypePreset) {
    cover->setImage(QVUtility::getImage(book.cover().utf8()));
    return cover;
  }
  auto mark = pf::ui::ImageView::imageViewWithImage(nullptr);
  // Lower left corner of the cover: for a height of 50 it starts at 50 - 6.5 = 43.5. A store book
  // keeps this view without a picture, so nothing shows there.
  mark->setFrame(makeRect(0, frame.height() - kMarkHeight, kMarkWidth, kMarkHeight));
  cover->addSubview(mark);
  if (book.imported() != 1) {
    UIImageView_WebCache::setImageWithURL_placeholderImage(*cover, book.cover().utf8(),
                                                           QVUtility::getImage(kStoreCoverPlaceholderKey));
    return cover;
  }
  switch (book.importType()) {
    case QVEBook::kImportTypeTxt: {
      cover->setImage(QVUtility::getImage(kTxtCoverKey));
      auto title = clearLabel(makeRect(0, 0, frame.width(), frame.height()), 9);
      title->setTextColor(pf::gfx::Color::whiteColor());
      title->setTextAlignment(pf::gfx::TextAlignment::Center);
      title->setNumberOfLines(4);
      title->setText(book.name());
      // The title covers the whole picture, so it goes beneath the tag, which would otherwise lie
      // under it.
      cover->insertSubview_belowSubview(title, mark);
      mark->setImage(QVUtility::getImage(kTxtTagKey));
      break;
    }
    case QVEBook::kImportTypePdf:
      // At the panel's size, the size the book's own cell asks for, so both
      // share one rendered file.
      UIImageView_PDFCover::setImageWithPDFBookName_imageSize_placeHolderImage(
          *cover, book.importPath().utf8(), imageBackground_->bounds().size, QVUtility::getImage(kTxtCoverKey));
      mark->setImage(QVUtility::getImage(kPdfTagKey));
      break;
    // An import type not handled above leaves both the cover and its tag without a picture.
    default:
      break;
  }
  return cover;
}

void QVCollectionGroupCell::layoutSubviews() {
  CollectionViewCell::layoutSubviews();
  const pf::Rect panel = panelFrame();
  // Must come before the covers are built: coverViewForBook reads the panel's size for PDF covers.
  imageBackground_->setFrame(panel);
  // Goes through a copy, since removing a view changes the list of subviews. Without the removal
  // each layout would stack new covers on the old ones.
  for (const auto& view : std::vector<Ref<pf::ui::View>>(imageBackground_->subviews())) view->removeFromSuperview();
  for (size_t i = 0; i < booksArray_.size() && i < kCoversShown; ++i) {
    // A null entry leaves its place empty, since positions follow the index, and it still counts
    // in the total below.
    if (!booksArray_[i]) continue;
    // Two columns, 40 apart, and two rows, 55 apart. Index 3 lands at (45, 62) and ends at (80,
    // 112), inside a panel of 84 by 120.
    const pf::Rect frame = makeRect(5 + 40.0 * (i % 2), 7 + 55.0 * (i / 2), kCoverWidth, kCoverHeight);
    imageBackground_->addSubview(coverViewForBook(*booksArray_[i], frame));
  }

  const pf::String name = bsBook_ && bsBook_->groupName() ? *bsBook_->groupName() : pf::String();
  const pf::Size measured = QVUtility::sizeOfString_withFont_constaintSize(
      name, nameLabel_->font(), pf::Size{panel.width(), std::numeric_limits<double>::max()});
  // A name higher than one line gets the fixed height for two; a shorter one keeps its measured
  // height, so the count below moves up with it.
  nameLabel_->setFrame(makeRect(panel.minX(), panel.maxY() + kNameGap, panel.width(),
                                measured.height > kOneLineHeight ? kTwoLineHeight : measured.height));
  nameLabel_->setText(name);
  const pf::Rect nameFrame = nameLabel_->frame();
  bookNumberLabel_->setFrame(makeRect(nameFrame.minX(), nameFrame.maxY() + kCountGap, nameFrame.width(), kCountHeight));
  // Counts the whole group, not just the covers shown. The cast gives %d the int it expects.
  bookNumberLabel_->setText(pf::format("共%d本", static_cast<int>(booksArray_.size())));
}
