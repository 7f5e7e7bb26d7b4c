// QVPdfKernel: the kernel for PDF books, over our PDF layer (kernel/pdf).
//
// A PDF book has fixed pages, so there is no pagination, page style or layout
// cache here: the page count is known once the document opens, the outline is
// the document's own, and a page image is drawn at whatever size the screen
// asks for, fitted to the page's proportions. The reading screen and the cover
// maker each keep one kernel; the cover maker loads one book after another
// into the same kernel, so the PDF context (MuPDF, fonts, CMaps) is made once
// by init() and survives every load and unload.
//
// Page images hold 4-byte pixels in the order red, green, blue, ignored (the
// opposite of the EPUB and TXT page images), rows top to bottom without
// padding, made into images at scale 1. The PDF layer paints every pixel of
// the buffer, so the kernel sets no background of its own.
//
// Threads: loading runs on the caller's thread (main thread, or the cover
// maker's); page images on the render queue's thread; outlines, fitting and
// the password question on the main thread. Every call into the PDF layer
// holds the kernel mutex, except cancel(), which only raises the layer's
// atomic abort flag and so can stop a draw that holds the mutex, and the
// resource-path hand-over right after the context is made. Nothing here
// starts a thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "kernel/pdf/pdf_api.h"
#include "kernel/qv_kernel.h"
#include "kernel/qv_pdf_kernel_protocol.h"
#include "platform/core/error.h"
#include "platform/core/geometry.h"
#include "platform/gfx/image.h"

class QVPdfKernel : public QVKernel, public QVPdfKernelProtocol {
 public:
  // Errors of this kernel; the only one is a missing PDF context.
  static constexpr const char* kErrorDomain = "com.quorvina.kernel.pdf";
  static constexpr int kErrorNoContext = 100;
  // The PDF layer's resource store and the pages it keeps loaded. The pages
  // in the slots hold their own fonts and pictures whatever the store's
  // size, so the store only keeps what pages no longer loaded used; it
  // counts a font as its file's bytes, about half of what the font takes,
  // and at 16 MB drawing a book whose parts each embed their fonts grew by
  // 30 MB over its first pages.
  static constexpr size_t kResourceStoreBytes = 4u * 1024 * 1024;
  static constexpr int kCachedPages = 10;

  // Makes the PDF context and hands it the resources folder; the system's
  // CJK faces (systemCjkFaces) are looked up when a page first asks for a
  // CJK font that is not embedded. False (pf::make gives null) when the context
  // cannot be made.
  bool init() override;
  ~QVPdfKernel() override;
  std::string className() const override { return "QVPdfKernel"; }

  // The resources folder whose fonts/ the PDF layer may read (standard
  // fonts and fallbacks that MuPDF would otherwise take from its own copies);
  // the application's resources folder (qvResourcesFolder) unless set. Read
  // by init(), so a change reaches kernels made afterwards.
  static void setResourcePath(std::string path);
  static std::string resourcePath();

  // The system faces that non-embedded CJK fonts are drawn with, by Adobe
  // collection (CNS, GB, Japan, Korea) and style (sans, serif): Noto Sans and
  // Noto Serif CJK of the collection's script. Looked up once per process; an
  // empty file where a face is missing.
  struct CjkFace {
    std::string file;
    int index = 0;
  };
  using CjkFaces = std::array<std::array<CjkFace, 2>, 4>;
  static const CjkFaces& systemCjkFaces();
  // Makes the factory open ".pdf" files with this kernel. Idempotent.
  static void registerWithKernelFactory();

  // The page fitted into a target of targetWidth x targetHeight pixels (both
  // truncated to whole pixels first), keeping the page's proportions: by
  // height when the page is narrower than the target, otherwise (equal
  // proportions too) by width; then times `scale`, truncated again. Nullopt
  // for an empty page or target, a scale that is not positive, a result
  // below one pixel, or one larger than the PDF layer will draw.
  static std::optional<pf::Size> fitPageSize(int pageWidth, int pageHeight, double targetWidth,
                                             double targetHeight, float scale);

  // Answers true at once when `path` is the document already open; otherwise
  // unloads and opens `path` with no password. A book that needs a password
  // fails here; isNeedPassword() then says so.
  bool loadDocumentWithFilePath(const std::string& path) override;
  // Closes the document; the path, page count and outline lists are cleared.
  void unloadDocument() override;

  // The outline down to three levels (0, 1, 2) in document order: title,
  // level, the page it points to, `orderIndex` and `outlineIndex` both the
  // entry's position, `parentIndex` the position of its nearest listed
  // ancestor (0xFFFFFFFF for a top entry). Entries that lead outside the
  // document or have no title are left out. Empty without an outline;
  // nullopt without a context.
  std::optional<QVOutlineList> outlinesOfDocument() override;
  // `orderIndex` of the last outline entry whose page is not after
  // `pageNumber`; kNotFound when there is none.
  uint32_t outlineIdWhichContainsPageNumber(uint32_t pageNumber) override;

  // Page `pageNumber` (0-based) drawn at the size fitPageSize gives for
  // `size` (pixels) and `scale`. Null without a context or when the size
  // fits to nothing. A page that does not exist or fails to load, or a draw
  // that was cancelled, still gives an image of what the layer left in the
  // buffer (white where nothing was drawn); lastDrawResult() tells which.
  pf::Ref<pf::gfx::Image> imageOfPageNumber_withSize_atScale(uint32_t pageNumber, pf::Size size,
                                                             float scale) override;
  // At the main screen's size in pixels, scale 1; null without a screen.
  pf::Ref<pf::gfx::Image> imageOfPageNumber(uint32_t pageNumber) override;
  // The chapter is not read: pages of a PDF are numbered through the book.
  pf::Ref<pf::gfx::Image> imageOfPageNumber_inChapterNumber(uint32_t pageNumber,
                                                            uint32_t chapterNumber) override;
  // The size the page image would have. Zero without a context, with
  // `error` (when given) set to kErrorDomain / kErrorNoContext; zero also when
  // the size fits to nothing (then `error` is left alone).
  pf::Size fitPageNumber_withSize_atScale_error(uint32_t pageNumber, pf::Size size, float scale,
                                                pf::Error* error) override;

  // Whether the document last given to the PDF layer needs a password (asked
  // once, when it was opened); false when none is held. Never waits.
  bool isNeedPassword() const override { return needsPassword_.load(); }
  // Asks a draw in progress to stop; any thread, never waits for the draw.
  // A cancel that arrives when no draw runs does not affect the next one.
  void cancel() override;

  // The PDF layer's answer to the last draw (kPdfDrawOk, kPdfDrawFailed,
  // kPdfDrawCanceled); kPdfDrawFailed before any draw.
  int lastDrawResult() const { return lastDrawResult_.load(); }

 protected:
  // Initialises the record; the default is pdf_init with the store size.
  // Tests override it to stand for a context that cannot be made.
  virtual bool makeContext(pdf_context_s* pdf);

  std::optional<QVOutlineList> makeOutlines() override { return outlinesOfDocument(); }
  // The chapters are the outline entries themselves.
  std::optional<QVOutlineList> makeChapters() override { return outlines(); }

 private:
  bool openDocument(const std::string& path, const char* password, int cachedPages);
  static pf::Error noContextError(std::string message);
  static void provideSystemCjkFaces(pdf_context_s* pdf);

  // Written only under the kernel mutex; cancel() touches nothing but the
  // cookie's abort flag, atomically.
  pdf_context_s pdf_;
  // Whether pdf_ is initialised; read without the mutex by cancel().
  std::atomic<bool> hasContext_{false};
  std::atomic<bool> needsPassword_{false};
  std::atomic<int> lastDrawResult_{kPdfDrawFailed};
};
