// QVActivitySheet: the panel from which the user picks where to share: a
// dimmed layer over the whole screen and a dark panel sliding up from the
// bottom with an optional title, picture buttons three to a row with a
// caption under each, and an optional cancel button.
//
// Buttons carry the order they were made in as their tag (the picture
// buttons first, the cancel button last). A tap on a picture button tells
// the delegate its index, a tap on the cancel button tells the delegate it
// was cancelled; either way the sheet then slides away and removes itself.
// A tap on the dimmed layer closes the sheet without a word to the delegate;
// a tap on the panel between the buttons does nothing. Once closing, the
// sheet takes no more taps, so a quick second tap never shares twice.
//
// The sheet does not keep its delegate: the delegate must outlive it.
// Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/gfx/color.h"
#include "platform/gfx/image.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "ui/qv_dimmed_sheet.h"

class QVActivitySheetDelegate {
 public:
  virtual ~QVActivitySheetDelegate() = default;
  virtual void didClickOnImageIndex(int64_t index) = 0;
  virtual void didClickOnCancelButton() {}
};

class QVActivitySheet : public QVDimmedSheet {
 public:
  static constexpr double kButtonSide = 50;
  static constexpr double kRowHeight = 85;
  static constexpr double kColumnWidth = 92.5;
  static constexpr double kFirstColumnX = 42.5;

  std::string className() const override { return "QVActivitySheet"; }

  // Lays the sheet out over the screen and starts the panel's slide-in;
  // show it with showInView right away. Any text or list may be missing.
  bool initWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName(
      const std::optional<pf::String>& title, const pf::Weak<QVActivitySheetDelegate>& delegate,
      const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<std::vector<pf::String>>& shareButtonTitles,
      const std::optional<std::vector<std::string>>& shareButtonImagesName);
  static pf::Ref<QVActivitySheet> sheetWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName(
      const std::optional<pf::String>& title, const pf::Weak<QVActivitySheetDelegate>& delegate,
      const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<std::vector<pf::String>>& shareButtonTitles,
      const std::optional<std::vector<std::string>>& shareButtonImagesName) {
    return pf::make<QVActivitySheet>(
        &QVActivitySheet::initWithTitle_delegate_cancelButtonTitle_ShareButtonTitles_withShareButtonImagesName,
        title, delegate, cancelButtonTitle, shareButtonTitles, shareButtonImagesName);
  }

  // Puts the sheet on the application's main window; `view` is not used.
  void showInView(const pf::Ref<pf::ui::View>& view);

  pf::Weak<QVActivitySheetDelegate> delegate() const { return delegate_; }
  void setDelegate(const pf::Weak<QVActivitySheetDelegate>& delegate) { delegate_ = delegate; }
  int64_t postionIndexNumber() const { return postionIndexNumber_; }
  bool isHadTitle() const { return isHadTitle_; }
  bool isHadShareButton() const { return isHadShareButton_; }
  bool isHadCancelButton() const { return isHadCancelButton_; }
  double QVActivitySheetHeight() const { return QVActivitySheetHeight_; }
  // The title label, the picture buttons, their captions and the cancel
  // button, for tests and pictures.
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  const std::vector<pf::Ref<pf::ui::Button>>& shareButtons() const { return shareButtons_; }
  const std::vector<pf::Ref<pf::ui::Label>>& shareLabels() const { return shareLabels_; }
  const pf::Ref<pf::ui::Button>& cancelButton() const { return cancelButton_; }

  void creatButtonsWithTitle_cancelButtonTitle_shareButtonTitles_withShareButtonImagesName(
      const std::optional<pf::String>& title, const std::optional<pf::String>& cancelButtonTitle,
      const std::optional<std::vector<pf::String>>& shareButtonTitles,
      const std::optional<std::vector<std::string>>& shareButtonImagesName);
  pf::Ref<pf::ui::Label> creatTitleLabelWith(const pf::String& title);
  // Row and column count from 1.
  pf::Ref<pf::ui::Button> creatShareButtonWithColumn_andLine(int64_t row, int64_t column);
  pf::Ref<pf::ui::Label> creatShareLabelWithColumn_andLine(int64_t row, int64_t column);
  pf::Ref<pf::ui::Button> creatCancelButtonWith(const pf::String& title);

  void didClickOnImageIndex(pf::ui::Button* button);

 private:
  pf::Weak<QVActivitySheetDelegate> delegate_;
  int64_t postionIndexNumber_ = 0;
  bool isHadTitle_ = false;
  bool isHadShareButton_ = false;
  bool isHadCancelButton_ = false;
  double QVActivitySheetHeight_ = 0;
  pf::Ref<pf::ui::Label> titleLabel_;
  std::vector<pf::Ref<pf::ui::Button>> shareButtons_;
  std::vector<pf::Ref<pf::ui::Label>> shareLabels_;
  pf::Ref<pf::ui::Button> cancelButton_;
};

// One-colour pictures.
namespace UIImage_custom {
// 1 x 1 point filled with the colour.
pf::Ref<pf::gfx::Image> imageWithColor(const pf::Ref<pf::gfx::Color>& color);
}  // namespace UIImage_custom
