#include "cloud/qv_marks_reply_reader.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "cloud/qv_sync_marks.h"
#include "platform/core/logger.h"

namespace {

constexpr const char* kLog = "QVMarksReplyReader";
constexpr size_t kLoggedRefusals = 8;

// The file read a buffer at a time. The parser's events report back
// (eventSeen), and a stretch of more than kMaxTokenBytes without one reads
// as the end of the file: the parser then fails instead of gathering an
// endless text in memory.
class Source {
 public:
  explicit Source(std::FILE* file) : file_(file), buffer_(QVMarksReplyReader::kBufferBytes) {}

  bool atEnd() {
    if (position_ < length_) return tooLong();
    if (failed_) return true;
    position_ = 0;
    length_ = 0;
    // Bytes held back at the end of a read (an escape cut in two) come
    // first; a read that yields nothing whole is followed by another.
    while (length_ == 0) {
      const size_t held = carry_.size();
      std::copy(carry_.begin(), carry_.end(), buffer_.begin());
      carry_.clear();
      const size_t read = std::fread(buffer_.data() + held, 1, buffer_.size() - held, file_);
      if (read < buffer_.size() - held && std::ferror(file_)) failed_ = true;
      const bool end = read == 0;
      length_ = markLoneSurrogates(held + read, end);
      carry_.assign(buffer_.begin() + std::ptrdiff_t(length_), buffer_.begin() + std::ptrdiff_t(held + read));
      if (end || failed_) break;
    }
    return length_ == 0 || tooLong();
  }
  char current() const { return buffer_[position_]; }
  void advance() {
    ++position_;
    ++consumed_;
  }
  uint64_t consumed() const { return consumed_; }
  void eventSeen() { lastEvent_ = consumed_; }
  bool failed() const { return failed_ || stopped_; }

 private:
  bool tooLong() {
    if (consumed_ - lastEvent_ > QVMarksReplyReader::kMaxTokenBytes) stopped_ = true;
    return stopped_;
  }

  // A text holding "\\ud800" without its second half (or a second half
  // alone) is no JSON text: the parser would refuse the whole reply for
  // one item. Such an escape becomes "\\uffff", of the same length, a
  // character no text is made of, which no plausible mark holds
  // (QVSyncMarks::isPlausible), so its item alone is refused. Passes over the first `size` bytes of the buffer and
  // answers how many are done; the rest (an escape cut by the read) waits
  // for the next read, unless `end`.
  size_t markLoneSurrogates(size_t size, bool end) {
    static constexpr char kNoCharacter[] = "\\uffff";
    auto hex = [&](size_t at, unsigned* value) {
      unsigned v = 0;
      for (size_t k = at; k < at + 4; ++k) {
        const char c = buffer_[k];
        v <<= 4;
        if (c >= '0' && c <= '9') v |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
        else return false;
      }
      *value = v;
      return true;
    };
    size_t i = 0;
    while (i < size) {
      const char c = buffer_[i];
      if (!inString_) {
        inString_ = c == '"';
        ++i;
        continue;
      }
      if (c == '"') {
        inString_ = false;
        ++i;
        continue;
      }
      if (c != '\\') {
        ++i;
        continue;
      }
      // An escape: up to twelve bytes ("\\ud83d\\ude00") decide it.
      if (size - i < 12 && !end) return i;
      if (size - i < 2 || buffer_[i + 1] != 'u') {
        i += std::min<size_t>(2, size - i);
        continue;
      }
      unsigned first = 0;
      if (size - i < 6 || !hex(i + 2, &first)) {
        i += 2;
        continue;
      }
      bool lone = first >= 0xDC00 && first <= 0xDFFF;
      if (first >= 0xD800 && first <= 0xDBFF) {
        unsigned second = 0;
        lone = !(size - i >= 12 && buffer_[i + 6] == '\\' && buffer_[i + 7] == 'u' && hex(i + 8, &second) &&
                 second >= 0xDC00 && second <= 0xDFFF);
        if (!lone) {
          i += 12;
          continue;
        }
      }
      if (lone) std::copy(kNoCharacter, kNoCharacter + 6, buffer_.begin() + std::ptrdiff_t(i));
      i += 6;
    }
    return size;
  }

  std::FILE* file_;
  std::vector<char> buffer_;
  std::vector<char> carry_;
  bool inString_ = false;
  size_t position_ = 0;
  size_t length_ = 0;
  uint64_t consumed_ = 0;
  uint64_t lastEvent_ = 0;
  bool failed_ = false;
  bool stopped_ = false;
};

// The parser reads through this: one Source, the end being any iterator
// whose source has nothing left.
class SourceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  SourceIterator() = default;
  explicit SourceIterator(Source* source) : source_(source) {}
  char operator*() const { return source_->current(); }
  SourceIterator& operator++() {
    source_->advance();
    return *this;
  }
  bool operator==(const SourceIterator& other) const { return ended() == other.ended(); }
  bool operator!=(const SourceIterator& other) const { return !(*this == other); }

 private:
  bool ended() const { return source_ == nullptr || source_->atEnd(); }
  Source* source_ = nullptr;
};

using Json = nlohmann::json;

// Where a value stands in the reply.
enum class Place { kEnvelope, kStatus, kData, kList, kItem, kElsewhere };

// Follows the reply's events: the envelope's few members, each list's items
// built into a dictionary one at a time (their nested values are not kept:
// a mark has none), every other value passed over.
class ReplyEvents : public nlohmann::json_sax<Json> {
 public:
  ReplyEvents(Source& source, std::string bookId, double now, std::function<void(pf::Ref<QVBookMark>, size_t)> item)
      : source_(source), bookId_(std::move(bookId)), now_(now), item_(std::move(item)) {}

  QVMarksReplyReader::Summary summary;
  size_t refused = 0;
  uint64_t bytesRead = 0;  // set once the file has been parsed
  bool refusedWhole = false;
  // Reading marks: items are made into marks (else only their chapters
  // are noted), and refused ones are logged.
  bool makeMarks = false;

  bool null() override { return scalar(pf::Value()); }
  bool boolean(bool b) override { return scalar(pf::Value(b)); }
  bool number_integer(number_integer_t i) override { return scalar(pf::Value(int64_t(i))); }
  bool number_unsigned(number_unsigned_t u) override { return scalar(pf::Value((unsigned long long)(u))); }
  bool number_float(number_float_t d, const string_t&) override { return scalar(pf::Value(d)); }
  bool string(string_t& s) override { return scalar(pf::Value(std::move(s))); }
  bool binary(binary_t&) override { return refuse("binary value"); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    source_.eventSeen();
    key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    if (!refusedWhole) pf::logWarning(kLog, "marks reply unreadable: %@", std::string(e.what()));
    return false;
  }

 private:
  struct Frame {
    Place place;
    std::vector<std::string> seen{};  // members of the envelope or the data met so far
  };

  bool refuse(const char* why) {
    refusedWhole = true;
    pf::logWarning(kLog, "marks reply refused: %@", std::string(why));
    return false;
  }

  Place parentPlace() const { return stack_.empty() ? Place::kElsewhere : stack_.back().place; }

  // Whether the envelope's or the data's member `key_` is met again.
  bool memberRepeated() {
    if (stack_.empty()) return false;
    Frame& parent = stack_.back();
    if (parent.place != Place::kEnvelope && parent.place != Place::kData) return false;
    if (std::find(parent.seen.begin(), parent.seen.end(), key_) != parent.seen.end()) return true;
    parent.seen.push_back(key_);
    return false;
  }

  bool isList() const { return key_ == "markInfo" || key_ == "noteInfo"; }

  bool scalar(pf::Value value) {
    source_.eventSeen();
    if (stack_.empty()) return refuse("not an object");
    if (memberRepeated()) return refuse("a member given twice");
    switch (parentPlace()) {
      case Place::kStatus:
        if (key_ == "code") summary.statusCode = value.integerValue();
        break;
      case Place::kData:
        if (key_ == "productId") summary.productId = std::move(value);
        if (key_ == "versionTime") summary.versionTime = std::move(value);
        if (key_ == "serverTime") summary.serverTime = std::move(value);
        break;
      case Place::kList:
        endItem(nullptr);
        break;
      case Place::kItem:
        setMember(std::move(value));
        break;
      default:
        break;
    }
    return true;
  }

  bool open(bool object) {
    source_.eventSeen();
    if (stack_.size() >= QVMarksReplyReader::kMaxDepth) return refuse("nested too deeply");
    if (stack_.empty()) {
      if (!object) return refuse("not an object");
      stack_.push_back({Place::kEnvelope});
      return true;
    }
    if (memberRepeated()) return refuse("a member given twice");
    Place place = Place::kElsewhere;
    switch (parentPlace()) {
      case Place::kEnvelope:
        if (object && key_ == "status") place = Place::kStatus;
        if (object && key_ == "data") {
          place = Place::kData;
          summary.hasData = true;
        }
        break;
      case Place::kData:
        if (!object && isList()) place = Place::kList;
        break;
      case Place::kList:
        if (object) {
          place = Place::kItem;
          itemStart_ = source_.consumed();
          itemOversized_ = false;
          itemFields_ = pf::Dictionary();
        } else {
          endItem(nullptr);
        }
        break;
      case Place::kItem:
        // A mark's members are plain values; one that holds more is kept
        // only as being there, empty.
        setMember(object ? pf::Value(pf::Dictionary()) : pf::Value(pf::Array()));
        break;
      default:
        break;
    }
    stack_.push_back({place});
    return true;
  }

  bool close() {
    source_.eventSeen();
    const Place place = stack_.back().place;
    stack_.pop_back();
    if (place != Place::kItem) return true;
    if (!makeMarks) {
      noteChapter();
      ++summary.items;
      return true;
    }
    if (itemOversized_) {
      endItem(nullptr);
      return true;
    }
    bool implausible = false;
    auto mark = QVSyncMarks::markOfReplyItem(pf::Value(itemFields_), bookId_, now_, &implausible);
    if (implausible && refused < kLoggedRefusals) {
      pf::logWarning(kLog, "mark refused: %@", pf::Value(itemFields_));
    }
    itemFields_ = pf::Dictionary();
    endItem(std::move(mark));
    return true;
  }

  // A scan keeps only the item's chapter, read as its mark will read it (a
  // text "4" is chapter 4, a missing one 0), so that every mark's chapter is
  // asked of the book. Chapters past the bound make no plausible mark, which
  // bounds the flags kept.
  void noteChapter() {
    const int32_t index = itemFields_.get("chaptersIndex").intValue();
    itemFields_ = pf::Dictionary();
    if (index < 0 || index > QVSyncMarks::kMaxChapterIndex) return;
    if (size_t(index) >= chapters.size()) chapters.resize(size_t(index) + 1);
    chapters[size_t(index)] = true;
  }

  void setMember(pf::Value value) {
    if (!makeMarks) {
      if (key_ == "chaptersIndex") itemFields_.set(key_, std::move(value));
      return;
    }
    if (itemOversized_) return;
    if (source_.consumed() - itemStart_ > QVMarksReplyReader::kMaxItemBytes) {
      itemOversized_ = true;
      itemFields_ = pf::Dictionary();
      return;
    }
    itemFields_.set(key_, std::move(value));
  }

  void endItem(pf::Ref<QVBookMark> mark) {
    ++summary.items;
    if (!mark) {
      ++refused;
      return;
    }
    item_(std::move(mark), size_t(source_.consumed() - itemStart_));
  }

 public:
  std::vector<bool> chapters;  // a scan's chapters met

 private:

  Source& source_;
  const std::string bookId_;
  const double now_;
  std::function<void(pf::Ref<QVBookMark>, size_t)> item_;
  std::vector<Frame> stack_;
  std::string key_;
  uint64_t itemStart_ = 0;
  bool itemOversized_ = false;
  pf::Dictionary itemFields_;
};

// Parses the file at `path` through the events made for its source; false
// when it cannot be opened, read or parsed, or the events refused it.
bool parseFile(const std::string& path, const std::function<ReplyEvents&(Source&)>& eventsFor) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    pf::logWarning(kLog, "marks reply %@ not opened", path);
    return false;
  }
  Source source(file.get());
  ReplyEvents& events = eventsFor(source);
  bool parsed = false;
  try {
    parsed = Json::sax_parse(SourceIterator(&source), SourceIterator(), &events);
  } catch (const std::exception& e) {
    pf::logWarning(kLog, "marks reply unreadable: %@", std::string(e.what()));
    parsed = false;
  }
  events.bytesRead = source.consumed();
  return parsed && !source.failed() && !events.refusedWhole;
}

}  // namespace

std::optional<QVMarksReplyReader::Summary> QVMarksReplyReader::scan(const std::string& path) {
  std::unique_ptr<ReplyEvents> events;
  const bool parsed = parseFile(path, [&](Source& source) -> ReplyEvents& {
    events = std::make_unique<ReplyEvents>(source, std::string(), 0, [](pf::Ref<QVBookMark>, size_t) {});
    return *events;
  });
  if (!parsed) return std::nullopt;
  Summary summary = std::move(events->summary);
  for (size_t c = 0; c < events->chapters.size(); ++c) {
    if (events->chapters[c]) summary.chapterIndexes.push_back(int(c));
  }
  return summary;
}

QVMarksReplyReader::Reading QVMarksReplyReader::readMarks(const std::string& path, const std::string& bookId,
                                                          double now, size_t batchSize, const Batch& batch) {
  Reading reading;
  batchSize = std::max<size_t>(batchSize, 1);
  std::vector<pf::Ref<QVBookMark>> pending;
  size_t pendingBytes = 0;
  bool stopped = false;
  const auto handOver = [&] {
    if (pending.empty() || stopped) return;
    reading.peakHeldBytes = std::max(reading.peakHeldBytes, kBufferBytes + pendingBytes);
    reading.marks += pending.size();
    ++reading.batches;
    if (!batch(pending)) stopped = true;
    pending.clear();
    pendingBytes = 0;
  };
  std::unique_ptr<ReplyEvents> events;
  const bool parsed = parseFile(path, [&](Source& source) -> ReplyEvents& {
    events = std::make_unique<ReplyEvents>(source, bookId, now, [&](pf::Ref<QVBookMark> mark, size_t bytes) {
      if (stopped) return;
      pending.push_back(std::move(mark));
      pendingBytes += bytes;
      if (pending.size() >= batchSize) handOver();
    });
    events->makeMarks = true;
    return *events;
  });
  if (parsed) handOver();
  reading.refused = events ? events->refused : 0;
  reading.bytes = events ? events->bytesRead : 0;
  if (reading.refused > 0) pf::logWarning(kLog, "%d downloaded marks of %@ refused", int(reading.refused), bookId);
  reading.complete = parsed && !stopped;
  return reading;
}
