/*
 * Shows the books bought along with a given one as a strip of covers that scrolls page by page,
 * with a heading above and page dots below. Loading the view sends one request; its reply fills
 * the book list, the strip is rebuilt from that list, and the delegate is told. A cover carries
 * its book's index as its tag, which leads a tap back to the list and on to the delegate. The dots
 * and the strip move each other, so both must use the strip's own width as the page width. The
 * delegate is held weakly and may be gone at any call.
 */
#include "store/qv_also_buy_view_controller.h"

#include <algorithm>
#include <cmath>

#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/logger.h"
#include "platform/gfx/color.h"
#include "platform/system/screen.h"
#include "platform/ui/image_view.h"
#include "service/qv_http_client.h"
#include "service/qv_service_classes.h"
#include "store/store_reply.h"
#include "ui/qv_label.h"

using pf::Rect;
using pf::Ref;
using pf::makeRect;
using pf::ui::View;

namespace {

constexpr const char* kLog = "QVAlsoBuyViewController";
constexpr const char* kShadowKey = "IPHONE_DETAIL_ALSOBUY_SHDOW";
constexpr const char* kPlaceholderKey = "IPHONE_DETAIL_ALSOBUY_126x180";
// The strip starts at 0 and ends at 191, so the heading lies within its area and the dots, placed
// at 205, fall below it.
constexpr double kStripHeight = 191;

// Takes a level from 0 to 255 and gives an opaque grey: 50 becomes about 0.2, a dark one.
Ref<pf::gfx::Color> grey(int level) { return pf::gfx::Color::colorWithWhite_alpha(level / 255.0, 1); }

double screenWidth() { return pf::Screen::mainScreen()->bounds().width(); }

}  // namespace

QVAlsoBuyViewController::~QVAlsoBuyViewController() { cancelRequest(); }

bool QVAlsoBuyViewController::init() {
  if (!QVBaseViewController::init()) return false;
  // From iOS 7 on, the system may shift scroll content and extend views under the bars, which
  // would move the strip away from its fixed positions.
  if (QVIsIOS7OrLater()) {
    setAutomaticallyAdjustsScrollViewInsets(false);
    setEdgesForExtendedLayout(0);
  }
  buildViews();
  return true;
}

// Can be called repeatedly: each view is made only if it is still missing. The width comes from
// the screen because init runs this before the view is loaded.
void QVAlsoBuyViewController::buildViews() {
  const double width = screenWidth();
  if (!titleLabel_) {
    titleLabel_ = pf::make<pf::ui::Label>(&View::initWithFrame, makeRect(10, 15, width - 50, 16));
    titleLabel_->setText(kTitle);
    titleLabel_->setFont(QVFont::boldSystemFontOfSize(16));
    titleLabel_->setTextColor(grey(50));
    titleLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  }
  if (!scrollView_) {
    // The strip is 40 narrower than the screen. Paging moves by this width, so on a 320 wide
    // screen a page is 280.
    scrollView_ = pf::make<pf::ui::ScrollView>(&View::initWithFrame,
                                               makeRect(0, 0, width - 40, kStripHeight));
    scrollView_->setPagingEnabled(true);
    scrollView_->setBackgroundColor(pf::gfx::Color::clearColor());
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setDelaysContentTouches(true);
    scrollView_->setDelegate(self<QVAlsoBuyViewController>());
  }
  if (!pageControl_) {
    pageControl_ = pf::make<pf::ui::PageControl>(&View::initWithFrame, makeRect(20, 205, width - 40, 10));
    pageControl_->setBackgroundColor(pf::gfx::Color::clearColor());
    pageControl_->setPageIndicatorTintColor(grey(200));
    pageControl_->setCurrentPageIndicatorTintColor(grey(50));
    pageControl_->addTarget_action_forControlEvents(
        self(), pf::ui::Action(&QVAlsoBuyViewController::handlePageControl),
        pf::ui::ControlEventValueChanged);
  }
}

void QVAlsoBuyViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  buildViews();
  view()->addSubview(titleLabel_);
  view()->addSubview(scrollView_);
  view()->addSubview(pageControl_);
  // Sent last, when the views a reply will fill are in place.
  requestOtherBooks();
}

void QVAlsoBuyViewController::cancelRequest() {
  if (otherBookRequest_) {
    otherBookRequest_->cancel();
    otherBookRequest_ = nullptr;
  }
}

// A new request cancels the one before it, so at most one is held at a time.
void QVAlsoBuyViewController::requestOtherBooks() {
  cancelRequest();
  pf::Dictionary params{{"action", kAction},
                        {"productId", pf::String(QVHTTPClient::parameterText(productId_))},
                        {"pageno", "1"},
                        {"pagesize", pf::String(std::to_string(kPageSize))}};
  // The screen holds the request and the request holds its handlers; a strong reference here would
  // close that circle and keep the screen alive.
  pf::Weak<QVAlsoBuyViewController> weak = self<QVAlsoBuyViewController>();
  otherBookRequest_ = QVHTTPClient::defaultClient()->GET_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [weak](pf::net::Request& request, const pf::Value& result, const pf::Value&) {
        auto me = weak.lock();
        if (!me) return;
        // Cleared only if it is still this request, so that a late answer to an earlier one cannot
        // drop the hold on its successor.
        if (me->otherBookRequest_.get() == &request) me->otherBookRequest_ = nullptr;
        me->handleReply(result);
      },
      [weak](pf::net::Request& request, const pf::Dictionary& error) {
        auto me = weak.lock();
        if (!me) return;
        if (me->otherBookRequest_.get() == &request) me->otherBookRequest_ = nullptr;
        // A failure is only logged: the strip stays as it was and the delegate is not told.
        pf::logInfo(kLog, "also-bought list failed: %@", pf::Value(error).description());
      });
}

// The books sit two levels down, at data.data.ebookList. A refused reply or one without that list
// ends here without telling the delegate, while an empty list still goes on to updateBooks.
void QVAlsoBuyViewController::handleReply(const pf::Value& result) {
  const pf::Dictionary* reply = result.dictionary();
  if (reply == nullptr || store_reply::refused(*reply)) return;
  // Values are held while their containers are read.
  const pf::Value outer = reply->get("data");
  // A missing level gives an empty value, which is no dictionary either, so a gap at any depth
  // ends up in the single list check below.
  const pf::Value inner = outer.dictionary() ? outer.dictionary()->get("data") : pf::Value();
  const pf::Value books = inner.dictionary() ? inner.dictionary()->get("ebookList") : pf::Value();
  const pf::Array* list = books.array();
  if (list == nullptr) return;
  // The server was asked for one page; more than that is not shown.
  for (size_t i = 0; i < list->count() && otherBooksArray_.size() < size_t(kPageSize); ++i) {
    const pf::Value element = list->at(i);
    if (element.dictionary() == nullptr) continue;
    if (auto book = QVObject::withDictionary<QVBook>(element)) otherBooksArray_.push_back(book);
  }
  updateBooks();
}

std::string QVAlsoBuyViewController::coverURLForImageURL(const std::string& imgUrl) {
  return store_reply::replacingLastCoverSize(imgUrl, "cover_d_");
}

// The division is done in whole numbers before the conversion, so every book of a page gets the
// same page offset. With a width of 280 the first book starts at 20, the first of the second page
// at 300, and the gap between covers is (280 - 189) / 3, about 30.3.
double QVAlsoBuyViewController::coverLeftForIndex_stripWidth(size_t index, double width) {
  const double page = static_cast<double>(index / kBooksPerPage);
  const double column = static_cast<double>(index % kBooksPerPage);
  return 20 + page * width + column * ((width - 189) / 3 + kCoverWidth);
}

void QVAlsoBuyViewController::updateBooks() {
  const size_t n = otherBooksArray_.size();
  if (n > 0) {
    // The strip holds these views too, so they must be taken out of it before the lists forget
    // them; otherwise old covers would stay under the new ones.
    for (const auto& v : bookViews_) v->removeFromSuperview();
    bookViews_.clear();
    coverButtons_.clear();
    const double width = scrollView_->bounds().width();
    // Rounds up: a single book makes one page, and one book more than a full page makes a second.
    const int pages = static_cast<int>((n + kBooksPerPage - 1) / kBooksPerPage);
    scrollView_->setContentSize(pf::Size{width * pages, scrollView_->contentSize().height});
    pageControl_->setNumberOfPages(pages);
    pageControl_->setCurrentPage(0);
    pageControl_->setHidden(pages == 1);

    auto titleFont = QVFont::systemFontOfSize(12);
    auto authorFont = QVFont::systemFontOfSize(10);
    auto placeholder = QVUtility::imageNamed(kPlaceholderKey);
    auto shadowImage = QVUtility::imageNamed(kShadowKey);
    for (size_t u = 0; u < n; ++u) {
      const QVBook& book = *otherBooksArray_[u];
      const double x = coverLeftForIndex_stripWidth(u, width);
      const Rect cover = makeRect(x, kCoverTop, kCoverWidth, kCoverHeight);

      auto shadow = pf::make<pf::ui::ImageView>(&View::initWithFrame, Rect{});
      shadow->setImage(shadowImage);
      // Without the image the shadow keeps its zero size and simply does not show.
      if (shadowImage) {
        shadow->setBounds(makeRect(0, 0, shadowImage->size().width, shadowImage->size().height));
      }
      shadow->setCenter(pf::Point{cover.minX() + cover.width() / 2, cover.minY() + cover.height() / 2});
      // The shadow goes in before the cover button, which therefore lies on top of it.
      scrollView_->addSubview(shadow);

      const pf::String title = book.bookName_.stringValue();
      // A title that fits on one line gets a height of 17, a longer one 35. The author line is
      // placed 5 below the title's end, so it moves up to 22 or down to 40 below the title's top.
      const bool oneLine = QVSingleLineTextSize(title, titleFont).width <= kCoverWidth;
      auto titleLabel = QVLabel::labelWithFrame(makeRect(x, kTitleTop, kCoverWidth, oneLine ? 17 : 35));
      titleLabel->setNumberOfLines(2);
      titleLabel->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
      titleLabel->setFont(titleFont);
      titleLabel->setILineSpacing(5);
      titleLabel->setTextAlignment(pf::gfx::TextAlignment::Left);
      titleLabel->setTextColor(grey(50));
      titleLabel->setBackgroundColor(pf::gfx::Color::clearColor());
      titleLabel->setText(title);
      scrollView_->addSubview(titleLabel);

      auto author = pf::make<pf::ui::Label>(
          &View::initWithFrame, makeRect(x, titleLabel->frame().maxY() + 5, kCoverWidth, 12));
      author->setFont(authorFont);
      author->setNumberOfLines(1);
      author->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
      author->setTextAlignment(pf::gfx::TextAlignment::Left);
      author->setTextColor(grey(100));
      author->setBackgroundColor(pf::gfx::Color::clearColor());
      author->setText(book.author_.stringValue());
      scrollView_->addSubview(author);

      auto button = QVWebImageView::viewWithFrame(cover);
      // The index into otherBooksArray_, which handleCoverButton reads back.
      button->setTag(static_cast<int64_t>(u));
      button->setImageURLString_withDefaultImage(
          coverURLForImageURL(book.imgUrl_.stringValue().utf8()), placeholder);
      button->addTarget_action_forControlEvents(self(),
                                                pf::ui::Action(&QVAlsoBuyViewController::handleCoverButton),
                                                pf::ui::ControlEventTouchUpInside);
      scrollView_->addSubview(button);

      bookViews_.insert(bookViews_.end(), {shadow, titleLabel, author, button});
      coverButtons_.push_back(button);
    }
  }
  // Stands outside the check for books, so the delegate also learns of a list that came back
  // empty.
  if (auto d = iAlsoBuyDelegate_.lock()) d->alsoBuyDataUpdated();
}

void QVAlsoBuyViewController::handleCoverButton(pf::ui::Control* sender) {
  // A negative tag has to be turned away before the conversion to an unsigned index, which would
  // make it a huge number.
  if (sender == nullptr || sender->tag() < 0) return;
  const size_t index = static_cast<size_t>(sender->tag());
  if (index >= otherBooksArray_.size()) return;
  if (auto d = iAlsoBuyDelegate_.lock()) d->aBookClicked(otherBooksArray_[index]->productId_);
}

void QVAlsoBuyViewController::handlePageControl(pf::ui::PageControl* sender) {
  if (sender == nullptr) return;
  const double width = scrollView_->bounds().width();
  // Page 2 of a 280 wide strip scrolls to 560.
  scrollView_->setContentOffset_animated(pf::Point{sender->currentPage() * width, 0}, true);
}

void QVAlsoBuyViewController::scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) {
  const double width = scrollView.bounds().width();
  // Avoids dividing by zero while the strip has no width. Otherwise an offset of 560 at a width of
  // 280 selects page 2.
  if (width <= 0) return;
  pageControl_->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / width));
}
