// Covers of imported PDF books: the first page, drawn at the size of the
// image view that shows it and kept as a PNG per book and size in the PDF
// cover folder ("a.pdf-{70, 100}.png").
//
//   UIImageView_PDFCover    asks for a cover on any image view: the cached
//                           file when there is one, otherwise the placeholder
//                           and a render; a view reused for another book
//                           meanwhile ignores the first book's report.
//   QVPDFCoverManager       the one render queue, one cover at a time, with
//                           a PDF kernel of its own.
//   QVPDFCoverOperation     one render: open, draw page 0, write the PNG,
//                           report on the main thread.
//   QVPDFCoverCacheManager  the cover file names and their deletion.
//
// A render that writes no file (a locked, missing or damaged file, or a page
// that draws nothing) reports nothing: the view keeps its placeholder.
// Main thread, except the renders.
#pragma once

#include <string>

#include "kernel/qv_pdf_kernel.h"
#include "platform/core/geometry.h"
#include "platform/runtime/operation_queue.h"
#include "platform/ui/image_view.h"

class QVPdfCoverOparationProtocol {
 public:
  virtual ~QVPdfCoverOparationProtocol() = default;
  virtual void operationDidFinishWithBookName_imageSize(const std::string& bookName, pf::Size size) = 0;
};

class QVPDFCoverCacheManager {
 public:
  // "<book name>-{w, h}.png"; "" for a name that is empty or not one plain
  // file name (a path must not lead out of the cover folder).
  static std::string cacheImageNameForImportPDFBookName_imageSize(const std::string& bookName,
                                                                  pf::Size size);
  // Full path in the cover folder; "" where the name gives no file.
  static std::string cachePathForImportPDFBookName_imageSize(const std::string& bookName, pf::Size size);
  // Deletes every size of the book's cover, and nothing of another book
  // whose name merely begins with the same text.
  static void removeCachedImagesForBookName(const std::string& bookName);
};

class QVPDFCoverOperation : public pf::Operation {
 public:
  std::string className() const override { return "QVPDFCoverOperation"; }
  const std::string& bookName() const { return bookName_; }
  void setBookName(std::string name) { bookName_ = std::move(name); }
  pf::Size imageSize() const { return imageSize_; }
  void setImageSize(pf::Size size) { imageSize_ = size; }
  const pf::Weak<QVPdfCoverOparationProtocol>& delegate() const { return delegate_; }
  void setDelegate(pf::Weak<QVPdfCoverOparationProtocol> d) { delegate_ = std::move(d); }

  void main() override;
  // On the main thread: tells the delegate, when it is still there.
  void fetchImageCoverDidFinish();

 private:
  std::string bookName_;
  pf::Size imageSize_;
  pf::Weak<QVPdfCoverOparationProtocol> delegate_;
};

class QVPDFCoverManager : public pf::Object {
 public:
  std::string className() const override { return "QVPDFCoverManager"; }
  static pf::Ref<QVPDFCoverManager> defaultManager();
  bool init() override;

  const pf::Ref<pf::OperationQueue>& queue() const { return queue_; }
  const pf::Ref<QVPdfKernel>& pdfKernel() const { return pdfKernel_; }
  const pf::Weak<QVPdfCoverOparationProtocol>& delegate() const { return delegate_; }
  // The receiver of the next render's report.
  void setDelegate(pf::Weak<QVPdfCoverOparationProtocol> d) { delegate_ = std::move(d); }

  // Queues a render; asking twice renders twice.
  void fetchPDFCoverImageWithBookName_imageSize(const std::string& bookName, pf::Size size);

 private:
  pf::Ref<pf::OperationQueue> queue_;
  pf::Ref<QVPdfKernel> pdfKernel_;
  pf::Weak<QVPdfCoverOparationProtocol> delegate_;
};

namespace UIImageView_PDFCover {

void setImageWithPDFBookName_imageSize_placeHolderImage(pf::ui::ImageView& view, const std::string& bookName,
                                                        pf::Size size,
                                                        const pf::Ref<pf::gfx::Image>& placeholder);
// The book the view asked for last; "" when none.
std::string bookNameOf(const pf::ui::ImageView& view);

}  // namespace UIImageView_PDFCover
