#include "engine/interface/application.h"

#include "engine/base/qv_fs_manager.h"
#include "engine/base/zl_zip_entry_cache.h"
#include "engine/document/engine_start.h"
#include "engine/document/reader_layout.h"
#include "engine/formats/book_cache.h"
#include "engine/formats/epub_book.h"
#include "engine/layout/block_layout.h"
#include "engine/layout/text_hyphenator.h"
#include "engine/layout/word_seg.h"
#include "engine/render/book_render.h"
#include "engine/render/font_engine.h"

namespace {

// The folders below start the engine through this on first use.
[[maybe_unused]] const bool kStarterSet = (setEngineStarter([] { Application::instance(); }), true);

}  // namespace

Application* Application::instance() {
  // Built once even when several threads ask first at the same moment, and
  // never destroyed: a render may still be running while the process exits.
  static Application* const application = new Application();
  return application;
}

Application::Application() {
  initMutex(&mutex_);
  QVFSManager::createInstance();
  bookRender_ = new CBookRender();
  // Fonts registered later are first selected at the page's base font size.
  bookRender_->fontEngine()->setBaseFontSizeSource([this] { return pageStyle()->fontSize(); });
  wordSeg_ = new WordSeg();
  // Readers size pictures with the renderer's decoder from now on.
  readerMeasure_ = new CBookRenderMeasure(bookRender_);
  setReaderMeasure(readerMeasure_);
  setEngineBookRender(bookRender_);
  setBlockLayoutFactory([](const ReaderLayoutRequest& request) -> IReaderLayout* {
    return new CReaderBlockLayout(request);
  });
  setStyleSheetShare(this);
  PageStyle::setBookCssSource([] { return Application::instance()->epubBook()->cssPath(); });
}

Application::~Application() {
  clear();
  QVFSManager::destroyInstance();
  if (readerMeasure() == readerMeasure_) setReaderMeasure(nullptr);
  if (engineBookRender() == bookRender_) setEngineBookRender(nullptr);
  if (styleSheetShare() == this) setStyleSheetShare(nullptr);
  PageStyle::setBookCssSource(nullptr);
  setBlockLayoutFactory(nullptr);
  delete readerMeasure_;
  readerMeasure_ = nullptr;
  delete bookRender_;
  bookRender_ = nullptr;
  delete wordSeg_;
  wordSeg_ = nullptr;
  CTextHyphenator::instance().releasePatterns();
  destroyMutex(&mutex_);
}

IBookRender* Application::bookRender() const {
  return bookRender_;
}

WordSeg* Application::wordSegmenter() const { return wordSeg_; }

int Application::setSegmentDictionary(const char* dictionaryPath, const char* rulesPath) {
  if (dictionaryPath == nullptr || rulesPath == nullptr) {
    return 0;
  }
  wordSeg_->setDictionary(dictionaryPath);
  wordSeg_->setRules(rulesPath);
  return 1;
}

PageStyle* Application::pageStyle() {
  return sharedPageStyle();
}

BookCache* Application::bookCache() {
  return bookCache_.get(&mutex_, [] { return new BookCache(); });
}

CEpubBook* Application::epubBook() {
  return epubBook_.get(&mutex_, [] { return new CEpubBook(); });
}

void Application::resetLayout() {
  // The cache takes its own lock; `mutex_` is not held here.
  bookCache()->invalidate();
}

void Application::applyColors() {
  bookCache()->applyColors();
}

void Application::clear() {
  // Lock order: `mutex_`, then (inside the cache's destructor) the cache's.
  ScopedLock lock(&mutex_);
  delete epubBook_.take();
  delete bookCache_.take();
  ZLZipEntryCache::clearCache();
}

int32_t Application::colorByName(const char* name) const {
  return cssColorByName(name);
}

qv_shared_ptr<CssParse> Application::cssParse(const char* path) {
  BookCache* cache = bookCache_.peek();
  if (path == nullptr || cache == nullptr) {
    return qv_shared_ptr<CssParse>();
  }
  return cache->cssParse(path);
}

int Application::putCssParse(const char* path, const qv_shared_ptr<CssParse>& parse) {
  BookCache* cache = bookCache_.peek();
  if (path == nullptr || !parse || cache == nullptr) {
    return 0;
  }
  return cache->putCssParse(path, parse);
}
