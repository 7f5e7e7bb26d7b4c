// Application: the engine's one process-wide object.
//
// It owns the engine's long-lived parts and every engine part reaches them
// through it: the page style (made on first use, kept for the process), the
// page renderer and the word segmenter (made with the object), and the book
// cache and the open EPUB book, which are made on first use and released by
// clear() when a book is closed. It also holds the table of CSS colour names.
//
// The parts below this folder cannot reach it: when it is made it installs
// what they use through their own seams (the page renderer for layout and
// measuring, the block layout for readers, the book cache for sharing style
// sheets, the colour names for style sheets, the open book's sheet for the
// page style).
//
// Threads. instance() is safe from any thread. Members made on first use are
// published through atomics: a reader either sees a fully built member or
// takes `mutex_` and builds it once. The page style never takes `mutex_`, so
// a book cache holding its own mutex may ask for it without a lock-order
// cycle. clear() frees members other threads might still use: the kernels
// serialise it with every other engine call.
//
// Lock order: `mutex_` before a member's own mutex (the book cache's), never
// the reverse.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/scoped_lock.h"
#include "engine/document/page_style.h"
#include "engine/formats/css_parse.h"
#include "engine/formats/sheet_share.h"

class CssParse;
// FIXME: the members below arrive with their own parts of the engine.
class CBookRender;
class CBookRenderMeasure;
class IBookRender;
class WordSeg;
class BookCache;
class CEpubBook;

// A member made on first use and released on clear(). Reads of a published
// member take no lock; creation and release happen under the owner's mutex.
template <typename T>
class LazyMember {
 public:
  // The member, built by `make` under `mutex` when there is none yet.
  template <typename Make>
  T* get(pthread_mutex_t* mutex, Make make) {
    T* member = member_.load(std::memory_order_acquire);
    if (member != nullptr) {
      return member;
    }
    ScopedLock lock(mutex);
    member = member_.load(std::memory_order_relaxed);
    if (member == nullptr) {
      member = make();
      member_.store(member, std::memory_order_release);
    }
    return member;
  }
  // The member if it exists; never creates it.
  T* peek() const { return member_.load(std::memory_order_acquire); }
  // Hands the member over for deletion (the caller holds the owner's mutex).
  T* take() { return member_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  std::atomic<T*> member_{nullptr};
};

class Application : public IStyleSheetShare {
 public:
  // The one object, made on the first call from whichever thread comes first.
  // It lives until the process ends: the render queue may use it up to then.
  static Application* instance();

  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application() override;

  // The engine's page style, made with its defaults on first use. Never null.
  PageStyle* pageStyle();

  // The page renderer (owning the font engine), made by the constructor and
  // never replaced, so it is read without a lock. Never null.
  IBookRender* bookRender() const;

  // The word segmenter, made by the constructor and never replaced, so it is
  // read without a lock (it guards its own iterator). Never null.
  WordSeg* wordSegmenter() const;
  // Hands the shipped dictionary and rules files to the segmenter, in that
  // order. 1; 0 (and nothing set) when either path is null.
  int setSegmentDictionary(const char* dictionaryPath, const char* rulesPath);

  // The book cache and the open EPUB book, made on first use (under
  // `mutex_`) and released by clear(). Never null.
  BookCache* bookCache();
  CEpubBook* epubBook();

  // After a page-style change: every cached reader is laid out again on use.
  void resetLayout();
  // After a colour change: every cached reader takes the page colours again.
  void applyColors();
  // When a book is closed: releases the book, the book cache (readers,
  // paginations, style sheets) and the archive directories. The page style,
  // renderer, segmenter and colour table stay.
  void clear();

  // 0xRRGGBB of a CSS colour name, matched exactly and case-sensitively; -1
  // when the table does not hold it or the name is null.
  int32_t colorByName(const char* name) const;
  size_t colorNameCount() const { return colors_.size(); }

  // The book cache's parsed style sheet for a path; empty (and no cache
  // made) while there is no cache. Takes no application lock.
  qv_shared_ptr<CssParse> cssParse(const char* path) override;
  // Shares a parsed sheet with the book cache: 1; 0 (and no cache made)
  // while there is no cache. Takes no application lock.
  int putCssParse(const char* path, const qv_shared_ptr<CssParse>& parse) override;

 private:
  Application();
  void addColorName(const char* name, int32_t color);

  // Guards creation and release of the members below.
  pthread_mutex_t mutex_;
  CBookRender* bookRender_ = nullptr;  // owned; made by the constructor
  CBookRenderMeasure* readerMeasure_ = nullptr;  // owned; installed by the constructor
  WordSeg* wordSeg_ = nullptr;         // owned; made by the constructor
  LazyMember<BookCache> bookCache_;    // created by bookCache(), freed by clear()
  LazyMember<CEpubBook> epubBook_;     // created by epubBook(), freed by clear()
  // Filled by the constructor, read-only afterwards: lookups take no lock.
  std::map<std::string, int32_t, std::less<>> colors_;
};
