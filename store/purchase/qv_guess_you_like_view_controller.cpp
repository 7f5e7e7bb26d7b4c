/*
 * Builds two halves when the view loads, sends one GET for books, and lays the halves out again
 * when that request succeeds or fails. A reply's books go into booksArray_, from which updateBooks
 * builds the strip; each cover's tag carries the book's index, which leads a tap back to the same
 * array. The form has to be set before the view loads, because buildViews reads it for the lower
 * half's frame and updateBooks later changes only whether that half is hidden.
 */
#include "store/purchase/qv_guess_you_like_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/runtime/notification_center.h"
#include "platform/system/screen.h"
#include "platform/ui/navigation_controller.h"
#include "service/qv_http_client.h"
#include "store/store_reply.h"
#include "ui/qv_label.h"
#include "ui/qv_text_colors.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::gfx::Color;
using pf::ui::View;

namespace {

constexpr const char* kLog = "QVGuessYouLikeViewController";
// Holds one book's column: the cover ends at 80, the title runs from 90 to 120 and the author from
// 128 to 140, which leaves 10 points free.
constexpr double kStripHeight = 150;
constexpr double kBookStep = 80;
constexpr double kCoverWidth = 56;
constexpr double kCoverHeight = 80;
// Narrower than the cover and set 5 points further in, so both share a centre: 13 + 56 / 2 and 18
// + 46 / 2 are both 41.
constexpr double kTextWidth = 46;

// Takes a level from 0 to 255; the divisor is a double, since an integer division would turn every
// level below 255 into black.
Ref<Color> grey(int level) { return Color::colorWithWhite_alpha(level / 255.0, 1); }

double screenWidth() { return pf::Screen::mainScreen()->bounds().width(); }

Ref<pf::ui::Label> plainLabel(const Rect& frame, const Ref<pf::gfx::Font>& font, int level) {
  auto label = pf::make<pf::ui::Label>(&View::initWithFrame, frame);
  label->setFont(font);
  label->setTextColor(grey(level));
  label->setBackgroundColor(Color::clearColor());
  return label;
}

}  // namespace

// The handlers hold the controller weakly, so a late reply would do nothing; cancelling also ends
// a request nobody waits for.
QVGuessYouLikeViewController::~QVGuessYouLikeViewController() { cancelRequest(); }

bool QVGuessYouLikeViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // From iOS 7 on, content reaches under the bars and scroll views get automatic insets by
  // default. Both are switched off so that the fixed frames stay where they are set.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  return true;
}

// Compares pixels, not points: 320 by 568 points at scale 2 gives 640 by 1136. A larger screen is
// not "tall" here either, and neither is a missing one.
bool QVGuessYouLikeViewController::isTallScreen() {
  auto screen = pf::Screen::mainScreen();
  if (!screen) return false;
  const pf::Size size = screen->bounds().size;
  return size.width * screen->scale() == 640 && size.height * screen->scale() == 1136;
}

void QVGuessYouLikeViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  view()->setBackgroundColor(grey(247));
  // Has to come before the request, because updateBooks returns at once while topHalfView_ is
  // null.
  buildViews();
  requestBooks();
}

// The picture, the tip and the button get empty frames here; updateBooks gives them their places,
// pictures and texts once the request has ended, when it is known whether there are books.
void QVGuessYouLikeViewController::buildViews() {
  const double width = screenWidth();
  const bool tall = isTallScreen();
  topHalfView_ = View::viewWithFrame(makeRect(0, 0, width, tall ? 250 : 215));
  topHalfView_->setBackgroundColor(Color::clearColor());
  topTipImageView_ = pf::make<pf::ui::ImageView>(&View::initWithFrame, Rect{});
  topHalfView_->addSubview(topTipImageView_);
  // The shared quiet grey is neutral: its one channel is the level.
  topNoBookTipLabel_ = plainLabel(Rect{}, QVFont::systemFontOfSize(14), kQVSecondaryTextHex & 0xFF);
  topNoBookTipLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  topHalfView_->addSubview(topNoBookTipLabel_);
  topGotoShopBtn_ = pf::make<pf::ui::Button>(&View::initWithFrame, Rect{});
  topGotoShopBtn_->setTitle_forState(kGotoShopTitle, pf::ui::ControlStateNormal);
  topGotoShopBtn_->setTitleColor_forState(Color::whiteColor(), pf::ui::ControlStateNormal);
  topGotoShopBtn_->titleLabel()->setFont(QVFont::systemFontOfSize(16));
  topGotoShopBtn_->layer()->setCornerRadius(3);
  topGotoShopBtn_->setBackgroundColor(Color::colorWithRed_green_blue_alpha(46 / 255.0, 182 / 255.0, 170 / 255.0, 1));
  topGotoShopBtn_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVGuessYouLikeViewController::handleGotoShop), pf::ui::ControlEventTouchUpInside);
  topHalfView_->addSubview(topGotoShopBtn_);
  view()->addSubview(topHalfView_);

  const bool cart = isCartForm();
  // This is the only place that sets the lower half's frame. On the tall screen it starts at 260
  // for the cart and at 225 for the search result.
  const double top = cart ? (tall ? 260 : 215) : (tall ? 225 : 165);
  const double height = cart ? (tall ? 240 : 220) : (tall ? 220 : 200);
  bottonHalfView_ = View::viewWithFrame(makeRect(0, top, width, height));
  bottonHalfView_->setBackgroundColor(Color::clearColor());
  bottonHalfView_->setHidden(true);
  lineImgview_ = View::viewWithFrame(makeRect(13, 0, width - 26, 0.5));
  lineImgview_->setBackgroundColor(grey(233));
  lineImgview_->setHidden(true);
  bottonHalfView_->addSubview(lineImgview_);
  guessLabel_ = plainLabel(makeRect(15, 15.5, 150, 16), QVFont::boldSystemFontOfSize(14), 50);
  guessLabel_->setText(kGuessTitle);
  guessLabel_->setHidden(true);
  bottonHalfView_->addSubview(guessLabel_);
  // The heading ends at 31.5, so the strip runs from 46.5 to 196.5 and fits even the lowest form
  // of this half, 200 points.
  myScrollView_ = pf::make<pf::ui::ScrollView>(&View::initWithFrame,
                                               makeRect(0, guessLabel_->frame().maxY() + 15, width, kStripHeight));
  myScrollView_->setBackgroundColor(grey(247));
  myScrollView_->setShowsHorizontalScrollIndicator(false);
  myScrollView_->setScrollEnabled(false);
  bottonHalfView_->addSubview(myScrollView_);
  view()->addSubview(bottonHalfView_);
}

// Safe to call with nothing running. A null request_ means that no request is pending, which
// callers can watch through request().
void QVGuessYouLikeViewController::cancelRequest() {
  if (request_) {
    request_->cancel();
    request_ = nullptr;
  }
}

void QVGuessYouLikeViewController::requestBooks() {
  // Drops the earlier request first, so request_ refers to one running request at a time.
  cancelRequest();
  const pf::Dictionary params{
      {"action", kAction}, {"pageNum", "1"}, {"pageSize", pf::String(std::to_string(kPageSize))}};
  pf::Weak<QVGuessYouLikeViewController> weak = self<QVGuessYouLikeViewController>();
  request_ = QVHTTPClient::defaultClient()->GET_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (!me) return;
        // Clears the field only if it still names this request; otherwise a handler of an earlier
        // request would wipe the reference to its successor, which could then no longer be
        // cancelled.
        if (me->request_.get() == &request) me->request_ = nullptr;
        me->handleReply(result);
      },
      [weak](pf::net::Request& request, const pf::Dictionary& error) {
        auto me = weak.lock();
        if (!me) return;
        if (me->request_.get() == &request) me->request_ = nullptr;
        pf::logInfo(kLog, "guess-you-like list failed: %@", pf::Value(error).description());
        // A failure needs the layout too: without it the upper half would have neither picture nor
        // tip.
        me->updateBooks();
      });
}

// A reply that is not an object, is refused or has no list adds no book, yet updateBooks runs in
// every case, so the empty state appears whatever came back.
void QVGuessYouLikeViewController::handleReply(const pf::Value& result) {
  const pf::Dictionary* reply = result.dictionary();
  if (reply != nullptr && !store_reply::refused(*reply)) {
    // Values are held while their containers are read.
    const pf::Value data = reply->get("data");
    const pf::Value books = data.dictionary() ? data.dictionary()->get("ebookList") : pf::Value();
    if (const pf::Array* list = books.array()) {
      for (size_t i = 0; i < list->count(); ++i) {
        const pf::Value element = list->at(i);
        // A malformed element is passed over without losing the rest of the list. Null books are
        // left out as well, which updateBooks relies on when it dereferences each entry.
        if (element.dictionary() == nullptr) continue;
        if (auto book = QVObject::withDictionary<QVBook>(element)) booksArray_.push_back(book);
      }
    }
  }
  updateBooks();
}

std::string QVGuessYouLikeViewController::coverURLForImageURL(const std::string& imgUrl) {
  return store_reply::replacingLastCoverSize(imgUrl, "cover_e_");
}

void QVGuessYouLikeViewController::updateBooks() {
  if (!topHalfView_) return;
  const bool cart = isCartForm();
  const bool tall = isTallScreen();
  const bool hasBooks = !booksArray_.empty();
  const double width = screenWidth();

  // With books the upper half moves up to make room: the cart on the tall screen sits at 30 with
  // books and at 120 without.
  double top = 0, height = 0;
  if (hasBooks) {
    if (cart) {
      top = tall ? 30 : 10;
      height = 220;
    } else {
      top = tall ? 30 : 5;
      height = tall ? 220 : 165;
    }
  } else {
    top = cart ? (tall ? 120 : 80) : (tall ? 120 : 90);
    height = tall ? 180 : 215;
  }
  topHalfView_->setFrame(makeRect(0, top, width, height));
  auto picture = QVUtility::imageNamed(cart ? kCartImageKey : kSearchImageKey);
  topTipImageView_->setImage(picture);
  // A missing picture counts as zero by zero, so the tip then starts at the gap itself.
  const pf::Size pictureSize = picture ? picture->size() : pf::Size{};
  topTipImageView_->setFrame(makeRect((width - pictureSize.width) / 2, 0, pictureSize.width, pictureSize.height));
  const double gap = hasBooks ? 18 : 20;
  topNoBookTipLabel_->setText(cart ? kCartTip : kSearchTip);
  // Each frame is measured from the one above it, so picture, tip and button have to be placed in
  // this order.
  topNoBookTipLabel_->setFrame(makeRect(0, topTipImageView_->frame().maxY() + gap, width, cart ? 14 : 16));
  topGotoShopBtn_->setFrame(makeRect(100, topNoBookTipLabel_->frame().maxY() + gap, 120, 30));
  topGotoShopBtn_->setHidden(!cart);

  bottonHalfView_->setHidden(!hasBooks);
  guessLabel_->setHidden(!hasBooks);
  lineImgview_->setHidden(!hasBooks);
  // The strip is left as it is, out of sight under its hidden parent.
  if (!hasBooks) return;

  // Takes down what the previous call built, so repeated layouts do not stack views. The covers
  // are in bookViews_ too and need no pass of their own.
  for (const auto& v : bookViews_) v->removeFromSuperview();
  bookViews_.clear();
  coverButtons_.clear();
  const size_t n = booksArray_.size();
  // One step per book plus 4: two books give 164, four give 324. The height is kept as it was.
  myScrollView_->setContentSize(pf::Size{kBookStep * double(n) + 4, myScrollView_->contentSize().height});
  auto placeholder = QVUtility::imageNamed(kCoverPlaceholderKey);
  auto textFont = QVFont::systemFontOfSize(10);
  for (size_t i = 0; i < n; ++i) {
    const QVBook& book = *booksArray_[i];
    const double x = kBookStep * double(i);
    auto cover = QVWebImageView::viewWithFrame(makeRect(13 + x, 0, kCoverWidth, kCoverHeight));
    // The tag is the base plus the index, so the second cover has 801; handleCoverButton subtracts
    // the base again.
    cover->setTag(kCoverTagBase + int64_t(i));
    cover->setImageURLString_withDefaultImage(coverURLForImageURL(book.imgUrl_.stringValue().utf8()), placeholder);
    cover->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVGuessYouLikeViewController::handleCoverButton),
                                             pf::ui::ControlEventTouchUpInside);
    myScrollView_->addSubview(cover);

    auto title = QVLabel::labelWithFrame(makeRect(18 + x, cover->frame().maxY() + 10, kTextWidth, 30));
    title->setNumberOfLines(2);
    title->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
    title->setFont(textFont);
    title->setILineSpacing(6);
    title->setTextAlignment(pf::gfx::TextAlignment::Center);
    title->setTextColor(grey(50));
    title->setBackgroundColor(Color::clearColor());
    title->setText(book.bookName_.stringValue());
    myScrollView_->addSubview(title);

    auto author = plainLabel(makeRect(18 + x, title->frame().maxY() + 8, kTextWidth, 12), textFont, 100);
    author->setNumberOfLines(1);
    author->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
    author->setTextAlignment(pf::gfx::TextAlignment::Center);
    author->setText(book.author_.stringValue());
    myScrollView_->addSubview(author);

    // Three views per book go here for removal, while coverButtons_ gets one, so its indexes match
    // those of booksArray_.
    bookViews_.insert(bookViews_.end(), {cover, title, author});
    coverButtons_.push_back(cover);
  }
}

// Tag 802 stands for index 2. Tags below the base or past the last book are ignored, so no index
// reaches outside the array.
void QVGuessYouLikeViewController::handleCoverButton(pf::ui::Control* sender) {
  if (sender == nullptr || sender->tag() < kCoverTagBase) return;
  const size_t index = size_t(sender->tag() - kCoverTagBase);
  if (index >= booksArray_.size()) return;
  const std::string productId = QVHTTPClient::parameterText(booksArray_[index]->productId_);
  auto detail = QVNavigation::openDetailViewControllerWithProductId_From(productId, kEntryCode);
  if (!detail) return;
  pf::ui::NavigationController* navigation = navigationController();
  // The host is held weakly and may be unset or gone, so it is locked before it is asked for its
  // navigation controller.
  auto host = fathViewController_.lock();
  if (!navigation && host) navigation = host->navigationController();
  if (navigation) {
    navigation->pushViewController_animated(detail, true);
  } else {
    // The detail screen travels as the notification's object, for the receiver to push.
    pf::NotificationCenter::defaultCenter()->postNotificationName(kPushNotification, detail);
  }
}

void QVGuessYouLikeViewController::handleGotoShop(pf::ui::Control*) { QVNavigation::gotoBookCity(); }
