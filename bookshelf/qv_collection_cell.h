// QVCollectionCell: the shelf grid's cell of one book (97 x 206 points, the
// cover in the top 120): cover by kind of book, kind mark, reading bar,
// title, remaining borrowing time, and the download overlay (a ring on a
// dark veil with the percentage, or the pause mark); in the shelf's edit mode
// a dimmed cover, a check mark and a delete button overhanging the cover's
// corner. The cell never reads the database: the screen hands it the item
// and, for a running download, the download's handler.
//
// Progress. The cell observes the handler's "downloadProgress" through a
// QVDownloadProgressObserver (changes reach it on the main thread, only from
// the handler it holds by then). 102 shows the pause mark (the ring
// keeps its fraction); a value above 0.999999 ends the display and the
// observation.
//
// Main thread only, but for the observation's first hop.
#pragma once

#include <string>

#include "bookshelf/qv_bs_book.h"
#include "platform/core/observation.h"
#include "platform/gfx/color.h"
#include "platform/ui/button.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "service/qv_download_handler.h"
#include "service/qv_download_progress_observer.h"
#include "ui/qv_bs_circle_progress_view.h"

// Told when a shelf cell's delete mark is tapped (book and group cells).
class QVCollectionCellDelegate {
 public:
  virtual ~QVCollectionCellDelegate() = default;
  virtual void deleteCollectionCell(pf::ui::CollectionViewCell& /*cell*/) {}
};

class QVCollectionCell : public pf::ui::CollectionViewCell {
 public:
  // The cell's ring: its fraction only, in the shelf's green.
  static constexpr const char* kRingColor = "#2eb6aa";
  static constexpr double kRingLineWidth = 2;
  static constexpr double kRingSide = 42;
  // The download display ends above this fraction.
  static constexpr float kFinishedProgress = 0.999999f;

  ~QVCollectionCell() override;
  std::string className() const override { return "QVCollectionCell"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVCollectionCell> cellWithFrame(const pf::Rect& frame) {
    return pf::make<QVCollectionCell>(&QVCollectionCell::initWithFrame, frame);
  }

  // Keeps the item (its eBook is what is shown) and asks for layout.
  void updateViewWithEBook(const pf::Ref<QVBSBook>& item);
  const pf::Ref<QVBSBook>& bsBook() const { return bsBook_; }
  void setBsBook(const pf::Ref<QVBSBook>& item) { bsBook_ = item; }
  pf::Ref<QVCollectionCellDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const pf::Weak<QVCollectionCellDelegate>& d) { delegate_ = d; }

  // -- Edit mode: dimmed cover, check mark, delete button (0.25 s).
  bool editing() const { return editing_; }
  void setEditing(bool editing);
  // Marked for a group operation. The platform cell's own selection
  // (isSelected of the base) is another thing.
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected);

  // -- Download display.
  // Puts the overlay with the ring at the book's stored fraction on the
  // cover (built on the first call) and shows the percentage.
  void setDownloadProgress();
  bool isPaused() const { return isPaused_; }
  // YES: the pause mark in place of the percentage; NO: the percentage of
  // the book's stored fraction.
  void setIsPaused(bool paused);
  // Stores the fraction in the book and shows it; above kFinishedProgress
  // the overlay leaves and the observation ends.
  void setProgress(float fraction);
  const pf::Ref<QVDownloadHandler>& handler() const { return progressObserver_.handler(); }
  // Observes the handler's progress, once however often it is set; a
  // different handler replaces the one observed before.
  void setHandler(const pf::Ref<QVDownloadHandler>& handler);
  // Stops observing and forgets the handler.
  void clearProgressObservers();

  // YES hides the reading bar; NO changes nothing.
  void collectionCellHidenReadProgress(bool hide);
  void hidenShadowImage(bool hide);
  // Nil: black.
  const pf::Ref<pf::gfx::Color>& bookNameColor() const { return bookNameColor_; }
  void setBookNameColor(const pf::Ref<pf::gfx::Color>& color);
  // Nil: light grey.
  const pf::Ref<pf::gfx::Color>& expiredLabelColor() const { return expiredLabelColor_; }
  void setExpiredLabelColor(const pf::Ref<pf::gfx::Color>& color);

  // The delete button's action.
  void deleteItem(pf::ui::Control* sender);

  void layoutSubviews() override;
  void prepareForReuse() override;
  // In edit mode the delete button takes touches also where it overhangs.
  pf::Ref<pf::ui::View> hitTest_withEvent(pf::Point point, const pf::ui::Event* event) override;

  // -- Views, for the screens and tests.
  const pf::Ref<pf::ui::ImageView>& shadowImage() const { return shadowImage_; }
  const pf::Ref<pf::ui::ImageView>& coverImage() const { return coverImage_; }
  const pf::Ref<pf::ui::ImageView>& iconImage() const { return iconImage_; }
  const pf::Ref<pf::ui::Button>& deleteButton() const { return deleteButton_; }
  const pf::Ref<pf::ui::View>& selectedView() const { return selectedView_; }
  const pf::Ref<pf::ui::ImageView>& selectedImageView() const { return selectedImageView_; }
  const pf::Ref<pf::ui::View>& readPercentView() const { return readPercentView_; }
  const pf::Ref<pf::ui::View>& readPercent() const { return readPercent_; }
  const pf::Ref<pf::ui::Label>& bookNameLabel() const { return bookNameLabel_; }
  // Made on demand; null until then and after reuse.
  const pf::Ref<pf::ui::ImageView>& typeImage() const { return typeImage_; }
  const pf::Ref<pf::ui::Label>& nameLabel() const { return nameLabel_; }
  const pf::Ref<pf::ui::Label>& bookExpiredLabel() const { return bookExpiredLabel_; }
  const pf::Ref<pf::ui::ImageView>& pauseImage() const { return pauseImage_; }
  const pf::Ref<pf::ui::Label>& percentLabel() const { return percentLabel_; }
  const pf::Ref<pf::ui::View>& downloadView() const { return downloadView_; }
  const pf::Ref<QVBSCircleProgressView>& progressView() const { return progressView_; }

 private:
  pf::Rect coverFrame() const;
  // The pause mark in the middle of the cover, by the cell's size now.
  void placePauseImage();
  void layoutCover(const QVEBook& book, const pf::Rect& cover);
  void downloadProgressChanged(float value);
  // The book the cell shows, or null.
  QVEBook* book() const;

  pf::Ref<QVBSBook> bsBook_;
  pf::Weak<QVCollectionCellDelegate> delegate_;
  QVDownloadProgressObserver progressObserver_;
  bool editing_ = false;
  bool isSelected_ = false;
  bool isPaused_ = false;
  pf::Ref<pf::gfx::Color> bookNameColor_;
  pf::Ref<pf::gfx::Color> expiredLabelColor_;

  pf::Ref<pf::ui::ImageView> shadowImage_;
  pf::Ref<pf::ui::ImageView> coverImage_;
  pf::Ref<pf::ui::ImageView> iconImage_;
  pf::Ref<pf::ui::Button> deleteButton_;
  pf::Ref<pf::ui::View> selectedView_;
  pf::Ref<pf::ui::ImageView> selectedImageView_;
  pf::Ref<pf::ui::View> readPercentView_;
  pf::Ref<pf::ui::View> readPercent_;
  pf::Ref<pf::ui::Label> bookNameLabel_;
  pf::Ref<pf::ui::ImageView> typeImage_;
  pf::Ref<pf::ui::Label> nameLabel_;
  pf::Ref<pf::ui::Label> bookExpiredLabel_;
  pf::Ref<pf::ui::ImageView> pauseImage_;
  pf::Ref<pf::ui::Label> percentLabel_;
  pf::Ref<pf::ui::View> downloadView_;
  pf::Ref<QVBSCircleProgressView> progressView_;
};

// "%d%%" of the whole per cent of a fraction, 0 to 100. The fraction is a
// float: 0.45f times 100 lands just below 45, which is still 45 per cent.
std::string QVBSPercentText(float fraction);
