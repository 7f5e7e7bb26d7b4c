/*
 * Runs one attempt at taking a book, as a chain of steps that each start the next. Loading the
 * view slides in a spinner panel and sends the request; its reply builds the details, keeps any
 * refusal for later and lays the looping picture on top. A tap on that picture swaps in the
 * one-shot picture, whose end picks the outcome and schedules the close. Requests and timers hold
 * the screen strongly, and a process-wide list holds overlays opened over a window. The random
 * source is process-wide too, so replacing it affects every screen.
 */
#include "bookshelf/nearby/qv_steal_view_controller.h"

#include <stdlib.h>

#include <algorithm>

#include "app/screens/qv_navigation.h"
#include "app/shell/qv_helper_view.h"
#include "bookshelf/nearby/qv_http_client_nearby.h"
#include "foundation/qv_bs_user_defaults.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/data.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/gfx/text_layout.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/bundle.h"
#include "platform/system/screen.h"
#include "platform/ui/indicators.h"
#include "service/qv_http_client.h"
#include "ui/qv_text_colors.h"

namespace {
// The book's author and description: the design's warm grey (#b3b0b0),
// darkened so the 13-point lines read over the white card.
constexpr uint32_t kDetailInk = 0x767474;

constexpr const char* kLog = "QVStealViewController";
// The animated pictures are small; anything larger is not ours.
constexpr size_t kMaxPictureBytes = size_t{8} << 20;
// Screens shorter than this put the guide's circle a little higher.
constexpr double kTallScreenHeight = 500;

// An empty draw means the system generator; getRandomNumber checks for it on each call, so a
// replacement takes effect at once.
struct Generator {
  QVStealViewController::RandomGenerator draw;
};

std::shared_ptr<Generator> generator() {
  return pf::Singleton::shared<Generator>("QVStealViewController.random",
                                          [] { return std::make_shared<Generator>(); });
}

pf::Ref<pf::ui::Label> detailLabel(const pf::Rect& frame, double fontSize, uint32_t colour) {
  auto label = pf::ui::Label::labelWithFrame(frame);
  label->setFont(QVFont::systemFontOfSize(fontSize));
  label->setTextColor(pf::gfx::Color::colorWithHex(colour));
  label->setTextAlignment(pf::gfx::TextAlignment::Left);
  return label;
}

// The overlays shown by openOverWindow, each kept while its view is shown.
struct Overlays {
  // Holds strong references, because nothing else need own a screen whose view was merely added to
  // another view.
  std::vector<pf::Ref<QVStealViewController>> shown;
};

std::shared_ptr<Overlays> overlays() {
  return pf::Singleton::shared<Overlays>("QVStealViewController.overlays", [] { return std::make_shared<Overlays>(); });
}

}  // namespace

// The product id has to be set before the first view() call, since loading the view runs
// viewDidLoad, which reads the id and sends the request. The frame is set only after that, so
// viewDidLoad works with the view's initial bounds.
pf::Ref<QVStealViewController> QVStealViewController::openOverWindow(const std::string& productId,
                                                                     const pf::Ref<pf::ui::Window>& window) {
  if (!window) return nullptr;
  auto held = overlays();
  // Screens whose view has left are dropped here, when the next one opens. isViewLoaded is asked
  // first, so that the check does not itself load a view.
  std::erase_if(held->shown, [](const pf::Ref<QVStealViewController>& steal) {
    return steal->isViewLoaded() && !steal->view()->superview();
  });
  auto steal = pf::make<QVStealViewController>();
  if (!steal) return nullptr;
  steal->setProductId(productId);
  auto root = window->rootViewController();
  const pf::Ref<pf::ui::View> host = root ? root->view() : window;
  steal->view()->setFrame(window->bounds());
  host->addSubview(steal->view());
  held->shown.push_back(steal);
  return steal;
}

// Tests the superview again instead of trusting the list, because a closed screen stays listed
// until the next openOverWindow.
std::vector<pf::Ref<QVStealViewController>> QVStealViewController::shownOverlays() {
  std::vector<pf::Ref<QVStealViewController>> out;
  for (const auto& steal : overlays()->shown) {
    if (steal->isViewLoaded() && steal->view()->superview()) out.push_back(steal);
  }
  return out;
}

void QVStealViewController::setRandomGenerator(RandomGenerator generatorBlock) {
  generator()->draw = std::move(generatorBlock);
}

void QVStealViewController::registerClass() {
  pf::ClassBuilder<QVStealViewController, QVBaseViewController>("QVStealViewController")
      .property(
          "productId", [](const QVStealViewController& c) { return pf::Value(c.productId_); },
          [](QVStealViewController& c, const pf::Value& value) {
            // Nil becomes the empty string, which viewDidLoad takes as having no book to ask for.
            c.productId_ = value.isNil() ? std::string() : value.stringValue().utf8();
          },
          {.type = "NSString", .copy = true})
      .commit();
}

// Computed from the current bounds on each call: a 320 by 568 view gives (0, 284, 320, 284). The
// details panel and both pictures use it, so they cover the same area.
pf::Rect QVStealViewController::lowerHalf() {
  const pf::Rect bounds = view()->bounds();
  return pf::makeRect(0, bounds.height() / 2, bounds.width(), bounds.height() / 2);
}

// The dimmed backdrop goes in first so that everything added later lies above it. The network is
// checked before the product id, so an offline screen shows its tip even when the id is empty.
void QVStealViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(pf::gfx::Color::clearColor());
  auto screen = pf::Screen::mainScreen();
  // Sized from the screen because the opener may set this view's frame only after loading; the
  // flexible mask then follows later size changes.
  backgroundView_ = pf::ui::View::viewWithFrame(screen ? screen->bounds() : view()->bounds());
  backgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  backgroundView_->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.3, 0.5));
  view()->addSubview(backgroundView_);
  showIndicatorView();
  if (!QVHTTPClient::isConnected()) {
    showTips(pf::String(kNoNetworkTip));
    // The strong reference keeps the screen alive until the delayed close has run.
    auto me = self<QVStealViewController>();
    pf::MainLoop::main().schedule(kNoNetworkCloseDelay, [me] { me->removeSelf(); });
    return;
  }
  if (productId_.empty()) {
    // Nothing to ask for: a spinner that nothing ends would hold the window.
    pf::logWarning(kLog, "opened without a product id");
    removeSelf();
    return;
  }
  getOtherBookInfoWithProductId(productId_);
}

// The panel starts with no height on the bottom edge and grows up into the lower half, for example
// from (0, 568, 320, 0) to (0, 284, 320, 284). A second call does nothing while a panel exists.
void QVStealViewController::showIndicatorView() {
  if (indicatorView_) return;
  const pf::Rect bounds = view()->bounds();
  indicatorView_ = pf::ui::View::viewWithFrame(pf::makeRect(0, bounds.height(), bounds.width(), 0));
  indicatorView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  view()->addSubview(indicatorView_);
  pf::Weak<QVStealViewController> weak = weakSelf<QVStealViewController>();
  const pf::Rect target = lowerHalf();
  pf::ui::View::animateWithDuration_animations_completion(
      kSlideDuration, [panel = indicatorView_, target] { panel->setFrame(target); },
      [weak](bool) {
        auto me = weak.lock();
        // The reply can arrive before the slide ends, and removeIndicatorView has then cleared the
        // panel, so there is nothing left to put a spinner in.
        if (!me || !me->indicatorView_) return;
        auto spinner = pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
        const pf::Rect panel = me->indicatorView_->bounds();
        // Centred in the panel's final size: in 320 by 284 the 40-point spinner sits at (140,
        // 122).
        spinner->setFrame(pf::makeRect((panel.width() - kIndicatorSide) / 2, (panel.height() - kIndicatorSide) / 2,
                                       kIndicatorSide, kIndicatorSide));
        me->indicatorView_->addSubview(spinner);
        spinner->startAnimating();
      });
}

void QVStealViewController::removeIndicatorView() {
  if (!indicatorView_) return;
  indicatorView_->removeFromSuperview();
  // Clearing the field matters as much as removing the view: the slide's completion and the guard
  // in showIndicatorView both read it.
  indicatorView_ = nullptr;
}

// Both callbacks capture the screen strongly, so it outlives the request even if its opener lets
// go. A refusal counts as a reply: the details and the picture still appear, and the message waits
// until the taking picture has played.
void QVStealViewController::getOtherBookInfoWithProductId(const std::string& productId) {
  auto me = self<QVStealViewController>();
  QVHTTPClient_Nearby::getOtherBookInfoWithProductId_completion_failed(
      *QVHTTPClient::defaultClient(), productId,
      [me](pf::net::Request&, const pf::Dictionary& info, const QVHTTPClient_Nearby::ErrorDictionary& error) {
        me->removeIndicatorView();
        // What the server said when it refused; a reply without the book
        // cannot be taken either.
        if (error || !info.get(QVHTTPClient_Nearby::kInfoEBookKey).object<QVEBook>()) {
          // The message can be absent, empty or not a string, and a reply that merely lacks the
          // book has no error at all; each of these falls back to the fixed tip.
          const pf::Value message = error ? error->get("message") : pf::Value();
          const pf::String* text = message.string();
          me->refusal_ = text && !text->isEmpty() ? *text : pf::String(kServerFaultTip);
        }
        me->initContentView(info);
        me->addGifAnimationForBeforeSteal();
      },
      [me](pf::net::Request&, const pf::Dictionary&) {
        // Failed or cancelled (the nearby shelf cancels the shared key).
        me->removeIndicatorView();
        // Removed directly, without the fade that removeSelf gives.
        me->view()->removeFromSuperview();
      });
}

// Stacks the labels from the top, each placed from the frame of the one before, so the order of
// creation matters. A missing book leaves the name, author and description empty, and a missing
// share reads as 0.
void QVStealViewController::initContentView(const pf::Dictionary& info) {
  eBook_ = info.get(QVHTTPClient_Nearby::kInfoEBookKey).object<QVEBook>();
  const pf::Value share = info.get(QVHTTPClient_Nearby::kInfoProbationKey);

  contentView_ = pf::ui::View::viewWithFrame(lowerHalf());
  contentView_->setBackgroundColor(pf::gfx::Color::whiteColor());
  view()->addSubview(contentView_);
  const double width = contentView_->bounds().width();
  const double height = contentView_->bounds().height();

  // The share on offer, in the brand teal's shade for text.
  stealLabel_ = detailLabel(pf::makeRect(10, 10, width, 20), 15, kQVTealTextHex);
  stealLabel_->setText(pf::String(pf::format(kShareFormat, share.intValue())));
  contentView_->addSubview(stealLabel_);

  const pf::String name = eBook_ ? eBook_->name() : pf::String();
  auto measured = pf::gfx::TextLayout::layoutWithString_font_size_maximumLines(
      name, QVFont::systemFontOfSize(15), pf::Size{kNameWidth, 0}, 0);
  // A height of up to 30 is used as measured; anything taller becomes exactly 60. A name that
  // would need three lines therefore also gets 60, and the two-line limit below cuts it.
  const double nameHeight = measured->usedSize().height > kNameOneLineHeight ? kNameTwoLinesHeight
                                                                                : measured->usedSize().height;
  nameLabel_ = detailLabel(pf::makeRect(stealLabel_->frame().minX(), stealLabel_->frame().maxY() + 5, kNameWidth,
                                        nameHeight),
                           15, 0x323232);
  nameLabel_->setNumberOfLines(2);
  nameLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  nameLabel_->setText(name);
  contentView_->addSubview(nameLabel_);

  authorLabel_ = detailLabel(pf::makeRect(nameLabel_->frame().minX(), nameLabel_->frame().maxY() + 5, width, 20), 13,
                             kDetailInk);
  authorLabel_->setText(eBook_ ? eBook_->author() : pf::String());
  contentView_->addSubview(authorLabel_);

  const double descTop = authorLabel_->frame().maxY() + 5;
  // The label ends 55 points above the panel's bottom. In a 284-point panel with the author ending
  // at 78, it starts at 83 and is 284 - 88 - 50 = 146 high, ending at 229. The floor of 0 keeps a
  // short panel from giving a negative height.
  const double descHeight = std::max(0.0, height - (authorLabel_->frame().maxY() + 10) - 50);
  descLabel_ = detailLabel(pf::makeRect(authorLabel_->frame().minX(), descTop, width - 20, descHeight), 13,
                           kDetailInk);
  descLabel_->setNumberOfLines(6);
  descLabel_->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  descLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  const pf::String desc = eBook_ ? eBook_->desc() : pf::String();
  // Only the literal text "null" brings the placeholder; an empty description stays empty.
  descLabel_->setText(desc == pf::String(kNullDesc) ? pf::String(kDescPlaceholder) : desc);
  contentView_->addSubview(descLabel_);

  tapGesture_ = pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(self<QVStealViewController>(),
                                                                      pf::ui::Action(&QVStealViewController::handlerTap));
  tapGesture_->setNumberOfTapsRequired(1);
  tapGesture_->setNumberOfTouchesRequired(1);
  // Attached only now, so taps on the dimmed half do nothing while the book loads.
  backgroundView_->addGestureRecognizer(tapGesture_);
}

// Each step runs only if the one before gave something, so a missing path, an unreadable file and
// undecodable bytes all end in null with the same warning. Callers must handle null.
pf::Ref<QVAnimatedGIFImage> QVStealViewController::packagePicture(const std::string& name) {
  const std::string path = pf::Bundle::mainBundle()->pathForResource(name, "gif");
  auto bytes = path.empty() ? std::nullopt : pf::Data::contentsOfFile(path, kMaxPictureBytes);
  auto picture = bytes ? QVAnimatedGIFImage::animatedImageWithGIFData(*bytes) : nullptr;
  if (!picture) pf::logWarning(kLog, "no picture %@.gif in the package", name);
  return picture;
}

pf::Ref<QVAnimatedGIFImageView> QVStealViewController::pictureView() {
  auto picture = QVAnimatedGIFImageView::viewWithFrame(lowerHalf());
  picture->setBackgroundColor(pf::gfx::Color::clearColor());
  picture->setClipsToBounds(true);
  return picture;
}

// The picture view and its button are built once and reused if this runs again; only the image is
// loaded anew.
void QVStealViewController::addGifAnimationForBeforeSteal() {
  if (!beforeImageView_) {
    beforeImageView_ = pictureView();
    // The button is a subview of the picture, so the picture has to accept touches for a tap to
    // reach it.
    beforeImageView_->setUserInteractionEnabled(true);
    const pf::Rect zone = beforeImageView_->bounds();
    stealButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
    // In a 320 by 284 picture the spot is (130, 234, 60, 50). A picture narrower than 260 points
    // would give a negative width, hence the floor of 0.
    stealButton_->setFrame(pf::makeRect(kTapZoneInset, zone.height() - kTapZoneHeight,
                                        std::max(0.0, zone.width() - 2 * kTapZoneInset), kTapZoneHeight));
    stealButton_->setBackgroundColor(pf::gfx::Color::clearColor());
    stealButton_->addTarget_action_forControlEvents(self<QVStealViewController>(),
                                                    pf::ui::Action(&QVStealViewController::buttonClicked),
                                                    pf::ui::ControlEventTouchUpInside);
    beforeImageView_->addSubview(stealButton_);
  }
  view()->addSubview(beforeImageView_);
  // The loop count the file gives: the waiting picture plays until a tap.
  beforeImageView_->setAnimatedImage(packagePicture(kBeforeStealPicture));
  // The flag reads true once the guide has been shown, so the guide appears only while it is
  // false.
  if (!QVBSUserDefaults::isShowStealBookNewcomerGuide()) showStealBookNewcomerGuide();
}

// Places the circle over the tap spot by offsets from the picture's centre. On a 568-point screen
// the centre is (160, 426), giving a circle at (135, 526) and the text at (35, 426).
void QVStealViewController::showStealBookNewcomerGuide() {
  if (!beforeImageView_) return;
  const pf::Point centre = beforeImageView_->center();
  auto screen = pf::Screen::mainScreen();
  const double screenHeight = screen ? screen->bounds().height() : view()->bounds().height();
  // On a 480-point screen the centre is at y 360, so 80 puts the 40-point circle at 440 to 480,
  // just inside; 100 would push it past the bottom edge.
  const double below = screenHeight < kTallScreenHeight ? 80 : 100;
  const pf::Rect circle = pf::makeRect(centre.x - 25, centre.y + below, 40, 40);
  const pf::Rect text = pf::makeRect(circle.minX() + circle.width() / 2 - 120, circle.minY() - 100, 200, 110);
  auto guide = pf::make<QVHelperView>(
      &QVHelperView::initWithImages_frames_backgroundColor,
      std::vector<pf::Ref<pf::gfx::Image>>{QVUtility::imageNamed(kCircleImageKey), QVUtility::imageNamed(kGuideImageKey)},
      std::vector<pf::Rect>{circle, text}, pf::gfx::Color::colorWithWhite_alpha(0, 0.7));
  if (!guide) return;
  guide->setAutoDismiss(false);
  guide->showInView(view());
  // Recorded only after the guide is up, so if it could not be made the next attempt tries again.
  QVBSUserDefaults::setHasShowStealBookNewcomerGuide();
}

void QVStealViewController::buttonClicked(pf::ui::Control*) {
  // This takes the button away along with the picture, so a second tap cannot start the taking
  // again.
  if (beforeImageView_) beforeImageView_->removeFromSuperview();
  addGifAnimationForSteal();
}

void QVStealViewController::addGifAnimationForSteal() {
  if (!imageView_) {
    imageView_ = pictureView();
    // Set before any image is given, because the delegate call at the end of the picture is what
    // leads to the outcome.
    imageView_->setDelegate(weakSelf<QVStealViewController>());
  }
  view()->addSubview(imageView_);
  auto picture = packagePicture(kStealPicture);
  if (!picture) {
    // Without the picture there is nothing to wait for.
    animatedImageViewFinishedAnimated();
    return;
  }
  // A single loop gives the animation an end to report, whatever count the file carries.
  picture->setLoopCount(1);
  imageView_->setAnimatedImage(picture);
}

// The order of the cases decides. A book already on the shelf wins over a refusal, and a refusal
// comes before the draw, so a refused reply never reaches the download. The random number is drawn
// only when neither applies.
void QVStealViewController::animatedImageViewFinishedAnimated() {
  if (imageView_) imageView_->removeFromSuperview();
  if (QVNavigation::eBookFromBookShelfWithProductId(productId_)) {
    showTips(pf::String(kAlreadyOnShelfTip));
  } else if (refusal_) {
    showTips(*refusal_);
  } else if (getRandomNumber() == 1) {
    showTips(pf::String(kNoticedTip));
  } else {
    showTips(pf::String(kTakenTip));
    if (eBook_) {
      // Set before the call below, so the download is handed a book already marked with its type.
      eBook_->setType(3);
      QVNavigation::downloadBookWithReadBook(eBook_);
    }
  }
  auto me = self<QVStealViewController>();
  pf::MainLoop::main().schedule(kOutcomeCloseDelay, [me] { me->removeSelf(); });
}

int QVStealViewController::getRandomNumber() const {
  const auto& draw = generator()->draw;
  // Only the last decimal digit counts: 1, 11 and 21 give 1, while 10 and 12 give 0.
  const uint32_t r = (draw ? draw() : ::arc4random()) % 10;
  return r == 1 ? 1 : 0;
}

void QVStealViewController::removeSelf(const pf::Value&) {
  // Makes repeated closes harmless. The flag is never reset, so a screen that has closed this way
  // cannot be reused.
  if (closing_) return;
  closing_ = true;
  auto me = self<QVStealViewController>();
  pf::ui::View::animateWithDuration_animations_completion(
      kFadeDuration, [me] { me->view()->setAlpha(0); }, [me](bool) { me->view()->removeFromSuperview(); });
}

void QVStealViewController::handlerTap(pf::ui::TapGestureRecognizer* tap) {
  if (tap == nullptr || !contentView_) return;
  const pf::Point at = tap->locationInView(view().get());
  const pf::Rect panel = contentView_->frame();
  // The panel's left and top edges count as inside, its right and bottom edges as outside. With a
  // panel of (0, 284, 320, 284), a tap at y 283 closes the overlay and one at y 284 does not.
  if (at.x >= panel.minX() && at.x < panel.maxX() && at.y >= panel.minY() && at.y < panel.maxY()) return;
  view()->removeFromSuperview();
}
