#include "app/shell/qv_app_recommend_view_controller.h"

#include "foundation/qv_functions.h"
#include "platform/gfx/font.h"
#include "platform/net/image_cache.h"

namespace {
pf::Ref<pf::gfx::Color> grey(double white) { return pf::gfx::Color::colorWithWhite_alpha(white, 1); }
}  // namespace

QVAppRecommendViewController::~QVAppRecommendViewController() {
  // No late page may reach a screen that is gone.
  if (mTableView_) {
    mTableView_->setLoadDelegate({});
    mTableView_->removeFromSuperview();
  }
}

void QVAppRecommendViewController::viewDidLoad() {
  QVBaseViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setTitle_withColor("精彩推荐", pf::gfx::Color::whiteColor());
  view()->setBackgroundColor(QVColorFromHexString("#ebebeb"));
  setupTableView();
  setupLoadingWaitView();
  mTableView_->requestFirstPageInBackground();
}

pf::Rect QVAppRecommendViewController::contentFrame() {
  const pf::Rect b = view()->bounds();
  const double top = subViewLayoutFrame().minY();
  return pf::makeRect(0, top, b.width(), b.height() - top);
}

void QVAppRecommendViewController::setupTableView() {
  mTableView_ = pf::make<QVAppRecommendTableView>(
      &QVAppRecommendTableView::initWithFrame_style_appKey_slotId_controller, contentFrame(),
      pf::ui::TableViewStyle::Plain, std::string(kAppKey), std::nullopt, self<pf::ui::ViewController>());
  mTableView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  mTableView_->setRowHeight(kRowHeight);
  mTableView_->setSeparatorStyle(pf::ui::TableViewCellSeparatorStyle::SingleLine);
  mTableView_->setBackgroundColor(pf::gfx::Color::clearColor());
  mTableView_->setDelegate(self<QVAppRecommendViewController>());
  mTableView_->setDataSource(self<QVAppRecommendViewController>());
  mTableView_->setLoadDelegate(self<QVAppRecommendViewController>());
  view()->addSubview(mTableView_);
}

void QVAppRecommendViewController::setupLoadingWaitView() {
  const pf::Rect b = contentFrame();
  mLoadingWaitView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, b);
  mLoadingWaitView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                                         pf::ui::ViewAutoresizingFlexibleHeight);
  mLoadingWaitView_->setBackgroundColor(grey(245.0 / 255));
  mLoadingStatusLabel_ = pf::make<pf::ui::Label>(&pf::ui::Label::initWithFrame,
                                                 pf::makeRect((b.width() - 300) / 2, 210, 300, 21));
  mLoadingStatusLabel_->setTextAlignment(pf::gfx::TextAlignment::Center);
  mLoadingStatusLabel_->setBackgroundColor(pf::gfx::Color::clearColor());
  mLoadingStatusLabel_->setTextColor(grey(0.41));
  mLoadingStatusLabel_->setFont(pf::gfx::Font::systemFontOfSize(15));
  mLoadingStatusLabel_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                            pf::ui::ViewAutoresizingFlexibleRightMargin);
  mLoadingStatusLabel_->setText(kWaitingText);
  mLoadingWaitView_->addSubview(mLoadingStatusLabel_);
  mLoadingActivityIndicator_ =
      pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
  mLoadingActivityIndicator_->setFrame(pf::makeRect((b.width() - 30) / 2, 170, 30, 30));
  mLoadingActivityIndicator_->startAnimating();
  mLoadingWaitView_->addSubview(mLoadingActivityIndicator_);
  view()->insertSubview_aboveSubview(mLoadingWaitView_, mTableView_);
}

void QVAppRecommendViewController::removeLoadingMaskView() {
  if (mLoadingWaitView_) mLoadingWaitView_->removeFromSuperview();
}

void QVAppRecommendViewController::loadDataFailed() {
  mLoadingActivityIndicator_->setHidden(true);
  if (!mNoNetworkImageView_) {
    auto picture = QVAppRecommendTableView::noNetworkImage();
    mNoNetworkImageView_ = picture ? pf::ui::ImageView::imageViewWithImage(picture)
                                   : pf::make<pf::ui::ImageView>(&pf::ui::ImageView::initWithFrame, pf::Rect{});
    pf::Rect f = mNoNetworkImageView_->frame();
    f.origin = pf::Point{(mLoadingWaitView_->frame().width() - f.width()) / 2, 80};
    mNoNetworkImageView_->setFrame(f);
    mNoNetworkImageView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin |
                                              pf::ui::ViewAutoresizingFlexibleRightMargin);
  }
  if (mNoNetworkImageView_->superview() != mLoadingWaitView_.get()) mLoadingWaitView_->addSubview(mNoNetworkImageView_);
  mLoadingStatusLabel_->setText(kFailedText);
}

int64_t QVAppRecommendViewController::tableView_numberOfRowsInSection(pf::ui::TableView&, int64_t) {
  const auto count = static_cast<int64_t>(mTableView_->entries().count());
  if (mTableView_->isAllLoaded()) return count;
  return count > 0 ? count + 1 : 0;
}

pf::Ref<pf::ui::TableViewCell> QVAppRecommendViewController::tableView_cellForRowAtIndexPath(
    pf::ui::TableView& table, const pf::ui::IndexPath& path) {
  const auto count = static_cast<int64_t>(mTableView_->entries().count());
  if (path.row >= count) {
    auto cell = table.dequeueReusableCellWithIdentifier(kLoadingCellId);
    if (!cell) {
      cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Default, kLoadingCellId);
      auto spinner = pf::ui::ActivityIndicatorView::activityIndicatorWithStyle(pf::ui::ActivityIndicatorViewStyle::Gray);
      spinner->setFrame(pf::makeRect(20, (kRowHeight - 20) / 2, 20, 20));
      spinner->setTag(1);
      cell->contentView()->addSubview(spinner);
    }
    cell->setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(kLoadingRowText);
    cell->textLabel()->setTextAlignment(pf::gfx::TextAlignment::Center);
    if (auto spinner = pf::cast<pf::ui::ActivityIndicatorView>(cell->contentView()->viewWithTag(1))) {
      spinner->startAnimating();
    }
    return cell;
  }
  auto cell = table.dequeueReusableCellWithIdentifier(kEntryCellId);
  if (!cell) cell = pf::ui::TableViewCell::cellWithStyle(pf::ui::TableViewCellStyle::Subtitle, kEntryCellId);
  const pf::Value entry = mTableView_->entries().at(static_cast<size_t>(path.row));
  const pf::Dictionary* fields = entry.dictionary();
  cell->textLabel()->setText(fields ? fields->get("title").stringValue() : pf::String());
  cell->detailTextLabel()->setText(fields ? fields->get("ad_words").stringValue() : pf::String());
  cell->imageView()->setImage(nullptr);
  const std::string icon = fields ? fields->get("icon").stringValue().utf8() : std::string();
  if (!icon.empty()) {
    pf::Weak<pf::ui::TableViewCell> weakCell = cell;
    pf::net::ImageCache::shared()->imageForURL(icon, [weakCell, icon, this_table = pf::Weak<QVAppRecommendTableView>(mTableView_), row = path.row](pf::Ref<pf::gfx::Image> image) {
      auto c = weakCell.lock();
      auto t = this_table.lock();
      if (!c || !t || !image) return;
      // The cell may show another entry by now.
      auto shown = t->indexPathForCell(*c);
      if (shown && shown->row == row) {
        c->imageView()->setImage(image);
        c->setNeedsLayout();
      }
    });
  }
  return cell;
}

void QVAppRecommendViewController::tableView_didSelectRowAtIndexPath(pf::ui::TableView& table,
                                                                     const pf::ui::IndexPath& path) {
  table.deselectRowAtIndexPath_animated(path, true);
  const auto count = static_cast<int64_t>(mTableView_->entries().count());
  if (path.row >= count) return;
  const pf::Value entry = mTableView_->entries().at(static_cast<size_t>(path.row));
  if (const pf::Dictionary* fields = entry.dictionary()) mTableView_->handOverEntry_atIndex(*fields, path.row);
}

void QVAppRecommendViewController::scrollViewDidScroll(pf::ui::ScrollView& scrollView) {
  if (&scrollView != mTableView_.get()) return;
  const double height = scrollView.contentSize().height;
  const double bottom = scrollView.contentOffset().y + scrollView.bounds().height() - scrollView.contentInset().bottom;
  if (height - 30 < bottom) mTableView_->requestNextPageInBackground();
}

void QVAppRecommendViewController::appRecommendTableView_didFinishLoading(QVAppRecommendTableView& table,
                                                                         const pf::Array& entries) {
  if (entries.count() > 0) {
    removeLoadingMaskView();
    table.reloadData();
  } else if (table.entries().count() > 0) {
    table.reloadData();
  } else {
    loadDataFailed();
  }
}

void QVAppRecommendViewController::appRecommendTableView_didFailLoadingWithError(QVAppRecommendTableView& table,
                                                                                const pf::Error&) {
  if (table.entries().count() > 0) {
    table.reloadData();
  } else {
    loadDataFailed();
  }
}

void QVAppRecommendViewController::willAnimateRotationToInterfaceOrientation_duration(pf::InterfaceOrientation,
                                                                                     double) {
  mTableView_->setFrame(contentFrame());
  if (mLoadingWaitView_ && mLoadingWaitView_->superview()) mLoadingWaitView_->setFrame(contentFrame());
}
