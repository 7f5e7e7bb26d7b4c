// Zooming PDF pages: the page controller as the page views' zooming delegate.
//
// A zoom lays the page out at once at the size the kernel fits to the new
// scale (so the reader sees the old image stretched) and queues a sharp
// redraw at that scale; the neighbours follow so that turning pages keeps
// the zoom. The kernel calls run off the main thread and hold the page views
// only weakly: a page dropped meanwhile is simply not laid out.
#include <algorithm>

#include "kernel/qv_pdf_kernel_protocol.h"
#include "kernel/qv_render_operation.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/operation_queue.h"
#include "platform/system/screen.h"
#include "reader/controller/qv_pdf_content_controller.h"

namespace {

constexpr double kZoomLayoutDuration = 0.27;

double pointsPerPixel() {
  auto screen = pf::Screen::mainScreen();
  return screen && screen->scale() > 0 ? screen->scale() : 1.0;
}

}  // namespace

void QVPDFContentController::layOutPageImage(QVPageView& pageView, pf::Size fitted, float scale) {
  // The page view zooms its image view by a transform; the image view's own
  // size is the fitted size divided by that, so that it shows at `fitted`.
  pageView.setZoomScale(scale);
  const double zoom = pageView.zoomScale() > 0 ? pageView.zoomScale() : 1.0;
  const pf::Size extent = pageView.bounds().size;
  const double x = extent.width > fitted.width ? (extent.width - fitted.width) / 2 : 0;
  const double y = extent.height > fitted.height ? (extent.height - fitted.height) / 2 : 0;
  const auto& imageView = pageView.contentImageView();
  imageView->setBounds(pf::makeRect(0, 0, fitted.width / zoom, fitted.height / zoom));
  imageView->setCenter(pf::Point{x + fitted.width / 2, y + fitted.height / 2});
  pageView.setContentSize(pf::Size{std::max(extent.width, fitted.width),
                                   std::max(extent.height, fitted.height)});
}

void QVPDFContentController::shouldZoomPageView_withNumber_atScale(QVPageView& pageView,
                                                                   uint32_t number, float scale) {
  shouldZoomPageView_withNumber_atScale_animated(pageView, number, scale, nullptr);
}

void QVPDFContentController::shouldZoomPageView_withNumber_atScale_animated(
    QVPageView& pageView, uint32_t number, float scale, std::function<void()> completion) {
  auto zoomed = pageView.self<QVPageView>();
  if (!zoomed) return;
  _loadZoomPageView_withNumber_atScale_animation_isRenderImage(zoomed, number, scale,
                                                                std::move(completion), true);
  for (const auto& other : loadedPageViews()) {
    if (other == zoomed) continue;
    const int32_t otherNumber = other->page() ? other->page()->pageNumber() : -1;
    if (otherNumber < 0) continue;
    _loadZoomPageView_withNumber_atScale_animation_isRenderImage(other, uint32_t(otherNumber), scale,
                                                                  nullptr, false);
    if (uint32_t(otherNumber) < number) {
      // A page before the current one goes on at its right edge; its content
      // size is the one of its new layout only once that is applied, which
      // the layout step takes care of as well.
      const pf::Size content = other->contentSize();
      const pf::Size extent = other->bounds().size;
      other->scrollRectToVisible_animated(
          pf::makeRect(content.width - extent.width, 0, extent.width, extent.height), false);
    }
  }
}

void QVPDFContentController::_loadZoomPageView_withNumber_atScale_animation_isRenderImage(
    const pf::Ref<QVPageView>& pageView, uint32_t number, float scale,
    std::function<void()> animation, bool renderImage) {
  if (!pageView) return;
  const pf::Size frameSize = pageView->frame().size;
  const double screen = pointsPerPixel();
  const pf::Size pixels{frameSize.width * screen, frameSize.height * screen};
  setZoomScale(scale);
  auto pdf = QVPdfKernelProtocol::of(kernel_);
  if (!pdf) return;

  pf::Weak<QVPDFContentController> weakSelf = self<QVPDFContentController>();
  pf::Weak<QVPageView> weakPage = pageView;
  auto kernel = kernel_;
  pf::DispatchQueue::global()->async([=] {
    pf::Error ignored;
    const pf::Size fittedPixels = pdf->fitPageNumber_withSize_atScale_error(number, pixels, scale, &ignored);
    const pf::Size fitted{fittedPixels.width / screen, fittedPixels.height / screen};
    pf::DispatchQueue::main()->async([=] {
      auto self = weakSelf.lock();
      auto pv = weakPage.lock();
      if (!self || !pv || fitted.width <= 0 || fitted.height <= 0) return;
      const bool before = number < self->currentPageNumber();
      pf::ui::View::animateWithDuration_animations_completion(
          kZoomLayoutDuration,
          [&] {
            layOutPageImage(*pv, fitted, scale);
            if (before && pv != self->contentScrollView_->curContentPageView()) {
              const pf::Size content = pv->contentSize();
              const pf::Size extent = pv->bounds().size;
              pv->setContentOffset(pf::Point{std::max(0.0, content.width - extent.width), 0});
            }
            if (animation) animation();
          },
          [](bool) {});
    });
  });

  // The image view's picture is read here, on the main thread, and handed on.
  auto kept = pageView->contentImageView()->image();
  const bool draw = renderImage || !kept;
  const std::string bookId = readBook_ ? readBook_->bookId().utf8() : std::string();
  const std::string identifier = pf::format("zoom:%@,%u", bookId, number);
  auto operation = QVRenderOperation::renderWithIdentifier(identifier);
  operation->setOperationBlock([=](const pf::Ref<QVRenderOperation>& op) {
    auto opKernel = op->kernel();
    auto p = QVPdfKernelProtocol::of(opKernel);
    if (!p) return;
    pf::Ref<pf::gfx::Image> image = kept;
    pf::Size fitted;
    if (draw) {
      image = p->imageOfPageNumber_withSize_atScale(number, pixels, scale);
      if (image) fitted = pf::Size{image->pixelWidth() / screen, image->pixelHeight() / screen};
    } else {
      pf::Error ignored;
      const pf::Size f = p->fitPageNumber_withSize_atScale_error(number, pixels, scale, &ignored);
      fitted = pf::Size{f.width / screen, f.height / screen};
    }
    pf::DispatchQueue::main()->async([=] {
      auto self = weakSelf.lock();
      auto pv = weakPage.lock();
      if (!self || !pv || !self->holdsPageView(pv.get())) return;
      const auto page = pv->page();
      if (!page || page->pageNumber() != int32_t(number)) return;
      pv->hideWaitingView();
      // A drawing that failed keeps whatever the page showed.
      if (!image) return;
      pv->contentImageView()->setImage(image);
      if (fitted.width > 0 && fitted.height > 0) layOutPageImage(*pv, fitted, scale);
    });
  });
  operation->setKernel(kernel);
  pf::Error error;
  if (!QVRenderOperation::addRender_error(operation, &error)) {
    pf::logError("reader", "zoom render of page %u not queued", number);
    return;
  }
  if (contentScrollView_ && pageView == contentScrollView_->curContentPageView()) {
    // The page being read is drawn before its neighbours, when the request
    // has reached the queue already (adding is asynchronous).
    QVRenderOperation::pauseQueue();
    for (const auto& waiting : QVRenderOperation::workingQueue()->operations()) {
      auto render = std::dynamic_pointer_cast<QVRenderOperation>(waiting);
      if (render && render->identifier() == identifier && !render->isExecuting()) {
        render->setQueuePriority(pf::Operation::kPriorityVeryHigh);
        break;
      }
    }
    QVRenderOperation::resumeQueue();
  }
}
