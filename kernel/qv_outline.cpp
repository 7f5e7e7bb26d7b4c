/*
 * Holds one outline entry's strings and numbers, saves and restores them through a keyed archive,
 * and copies them into a fresh entry. Archiving goes through the getters and loading through the
 * setters, with the same key for a field on both sides, so the two lists have to change together.
 * The strings are read and written under the entry's mutex, while the numbers are atomics used
 * without it. A new field needs a line in the encoder, the loader and the copy, because each names
 * the fields one by one.
 */
#include "kernel/qv_outline.h"

#include "platform/core/format.h"

namespace {

// The decoded value stays in a local while its string is read, so the pointer is not used after a
// temporary has gone. A null pointer from string() gives an empty string.
std::string stringField(pf::KeyedUnarchiver& coder, std::string_view key) {
  const pf::Value value = coder.decodeObject(key);
  const pf::String* text = value.string();
  return text ? text->utf8() : std::string();
}

// Undoes the signed cast made when encoding: a stored -16 comes back as 4294967280, which is
// 0xFFFFFFF0.
uint32_t unsignedField(const pf::KeyedUnarchiver& coder, std::string_view key) {
  return static_cast<uint32_t>(coder.decodeInt32(key));
}

}  // namespace

// Only isExist is set here; the other fields rely on their member initialisers, so calling this on
// a filled entry does not clear them.
bool QVOutline::init() {
  setIsExist(true);
  return true;
}

// The only failure reported is that of init(); absent keys do not make the load fail.
bool QVOutline::initWithCoder(pf::KeyedUnarchiver& coder) {
  if (!init())
    return false;
  setText(stringField(coder, "text"));
  setLevel(unsignedField(coder, "level"));
  setPageNumber(unsignedField(coder, "pageNumber"));
  setOrderIndex(unsignedField(coder, "orderIndex"));
  setParentIndex(unsignedField(coder, "parentIndex"));
  setStartByte(unsignedField(coder, "startByte"));
  setEndByte(unsignedField(coder, "endByte"));
  setStartPageCount(unsignedField(coder, "startPageCount"));
  setPageCount(unsignedField(coder, "pageCount"));
  // Overwrites the true that init() has just set, so the archive alone decides this flag.
  setIsExist(coder.decodeBool("isExist"));
  setOutlineIndex(unsignedField(coder, "outlineIndex"));
  setChapterIndex(unsignedField(coder, "chapterIndex"));
  setAnchorLabel(stringField(coder, "anchorLabel"));
  setDocumentPath(stringField(coder, "documentPath"));
  setPageIndex(unsignedField(coder, "pageIndex"));
  return true;
}

void QVOutline::encodeWithCoder(pf::KeyedArchiver& coder) const {
  // The archive has a signed 32-bit slot, so values above INT32_MAX are stored as negatives with
  // the same bits: 0xFFFFFFF0 goes in as -16.
  const auto asInt32 = [](uint32_t v) { return static_cast<int32_t>(v); };
  // Fields are fetched one at a time, so numbers changed by another thread meanwhile may be stored
  // partly old and partly new.
  coder.encodeObject(text(), "text");
  coder.encodeInt32(asInt32(level()), "level");
  coder.encodeInt32(asInt32(pageNumber()), "pageNumber");
  coder.encodeInt32(asInt32(orderIndex()), "orderIndex");
  coder.encodeInt32(asInt32(parentIndex()), "parentIndex");
  coder.encodeInt32(asInt32(startByte()), "startByte");
  coder.encodeInt32(asInt32(endByte()), "endByte");
  coder.encodeInt32(asInt32(startPageCount()), "startPageCount");
  coder.encodeInt32(asInt32(pageCount()), "pageCount");
  coder.encodeBool(isExist(), "isExist");
  coder.encodeInt32(asInt32(outlineIndex()), "outlineIndex");
  coder.encodeInt32(asInt32(chapterIndex()), "chapterIndex");
  coder.encodeObject(anchorLabel(), "anchorLabel");
  coder.encodeObject(documentPath(), "documentPath");
  coder.encodeInt32(asInt32(pageIndex()), "pageIndex");
}

pf::Ref<QVOutline> QVOutline::copy() const {
  auto entry = pf::make<QVOutline>();
  // The new entry is nobody else's yet: its fields are set directly, and
  // this one's strings are read under one hold of their lock (a TXT book's
  // list is copied whole, thousands of entries, for storing it).
  {
    std::lock_guard<std::mutex> lock(mutex_);
    entry->text_ = text_;
    entry->anchorLabel_ = anchorLabel_;
    entry->documentPath_ = documentPath_;
  }
  // Relaxed order keeps each number whole but orders nothing between them. A setter running at the
  // same time can land between two of these reads, and the strings were taken earlier under the
  // lock.
  constexpr auto relaxed = std::memory_order_relaxed;
  entry->level_.store(level(), relaxed);
  entry->pageNumber_.store(pageNumber(), relaxed);
  entry->orderIndex_.store(orderIndex(), relaxed);
  entry->parentIndex_.store(parentIndex(), relaxed);
  entry->startByte_.store(startByte(), relaxed);
  entry->endByte_.store(endByte(), relaxed);
  entry->startPageCount_.store(startPageCount(), relaxed);
  entry->pageCount_.store(pageCount(), relaxed);
  entry->isExist_.store(isExist(), relaxed);
  entry->outlineIndex_.store(outlineIndex(), relaxed);
  entry->chapterIndex_.store(chapterIndex(), relaxed);
  entry->pageIndex_.store(pageIndex(), relaxed);
  return entry;
}

// Uses numbers only, so it takes no lock.
std::string QVOutline::description() const {
  return pf::format(
      "outlineIndex :%lu, chapterIndex :%lu, orderIndex :%lu, startPageCount :%lu, pageCount :%lu",
      outlineIndex(), chapterIndex(), orderIndex(), startPageCount(), pageCount());
}

// Returns a copy made under the lock; a reference would let setText() change the string while the
// caller reads it.
std::string QVOutline::text() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}
// The parameter is the setter's own string, so the lock covers only a move and not the copying of
// characters.
void QVOutline::setText(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = std::move(text);
}
std::string QVOutline::anchorLabel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return anchorLabel_;
}
void QVOutline::setAnchorLabel(std::string label) {
  std::lock_guard<std::mutex> lock(mutex_);
  anchorLabel_ = std::move(label);
}
bool QVOutline::hasAnchorLabel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !anchorLabel_.empty();
}
std::string QVOutline::documentPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return documentPath_;
}
void QVOutline::setDocumentPath(std::string path) {
  std::lock_guard<std::mutex> lock(mutex_);
  documentPath_ = std::move(path);
}
// An exact comparison: case counts, and an empty path matches an entry whose path was never set.
bool QVOutline::hasDocumentPath(std::string_view path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return documentPath_ == path;
}
