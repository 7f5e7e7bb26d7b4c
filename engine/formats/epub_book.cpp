#include "engine/formats/epub_book.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/log/log.h"
#include "engine/base/book_paths.h"
#include "engine/base/text_utils.h"
#include "engine/base/zl_dir.h"
#include "engine/base/zl_file.h"

namespace {

constexpr const char* kLog = "epub";
constexpr const char* kContainerEntry = "META-INF/container.xml";
constexpr const char* kMarkerEntry = "quorvina";
// The marker holds one short "key=value" line.
constexpr int kMaxMarkerBytes = 4096;
// More spine files of one name than this are not told apart by folder.
constexpr size_t kMaxSameNamedFiles = 256;
// A package's spine is given room for this many files before it is read;
// beyond them its table grows as it fills.
constexpr size_t kPresizedSpineItems = 16384;
// A content file's first heading is looked for in its first bytes before
// the whole file is read.
constexpr size_t kHeadingPrefixBytes = 64 * 1024;

// "a.xhtml#sec" -> {"a.xhtml", "sec"}, views into `href`: split at the first
// '#', before any %XX decoding, so an escaped "%23" stays part of the file
// name.
std::pair<std::string_view, std::string_view> splitFragment(std::string_view href) {
  const size_t hash = href.find('#');
  if (hash == std::string_view::npos) {
    return {href, std::string_view()};
  }
  return {href.substr(0, hash), href.substr(hash + 1)};
}

std::string lowerCase(const char* text) {
  std::string out = text != nullptr ? text : "";
  toLowerInPlace(out);
  return out;
}

// Whether `tag` is `lower` in any case (ASCII letters only), without making
// a copy of it: a package names thousands of items.
bool isTag(const char* tag, std::string_view lower) {
  for (const char c : lower) {
    const char t = *tag++;
    if (t == '\0' || (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t) != c) {
      return false;
    }
  }
  return *tag == '\0';
}

// The values of the attributes named in `names` (null where absent), in one
// pass over them: a package asks several of each of thousands of items. The
// first of each name counts, as findAttribute takes it.
template <size_t N>
std::array<const char*, N> attributeValues(const char** attributes,
                                           const std::array<const char*, N>& names) {
  std::array<const char*, N> values{};
  for (const char** pair = attributes; pair != nullptr && pair[0] != nullptr && pair[1] != nullptr;
       pair += 2) {
    for (size_t k = 0; k < N; ++k) {
      if (values[k] == nullptr && std::strcmp(pair[0], names[k]) == 0) {
        values[k] = pair[1];
        break;
      }
    }
  }
  return values;
}

// The tag without any namespace prefix: everything after the last ':'.
const char* localName(const char* tag) {
  const char* colon = std::strrchr(tag, ':');
  return colon != nullptr ? colon + 1 : tag;
}

// Reads a content file up to the end of its first heading (h1 to h6) that
// holds some text.
class HeadingReader : public XMLReader {
 public:
  // The heading's text with its white space collapsed; empty until found.
  const std::string& heading() const { return heading_; }

 protected:
  void onStartTag(const char* tag, const char**) override {
    if (depth_ > 0) {
      ++depth_;
      return;
    }
    const std::string name = lowerCase(localName(tag));
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') depth_ = 1;
  }
  void onEndTag(const char*) override {
    if (depth_ == 0 || --depth_ > 0) return;
    // A heading without text (a picture, an empty anchor) names nothing;
    // the next one may.
    if (!heading_.empty()) {
      stopped = 1;
    }
  }
  void onCharacterData(const char* data, int length) override {
    if (depth_ == 0) return;
    for (int i = 0; i < length && heading_.size() < kMaxHeadingBytes; ++i) {
      const char c = data[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        pendingSpace_ = !heading_.empty();
        continue;
      }
      if (pendingSpace_) heading_ += ' ';
      pendingSpace_ = false;
      heading_ += c;
    }
    // Never end inside a UTF-8 sequence.
    if (heading_.size() >= kMaxHeadingBytes) {
      size_t end = heading_.size();
      while (end > 0 && (static_cast<unsigned char>(heading_[end - 1]) & 0xC0) == 0x80) --end;
      if (end > 0 && static_cast<unsigned char>(heading_[end - 1]) >= 0xC0) --end;
      heading_.resize(end);
      stopped = 1;
    }
  }

 private:
  static constexpr size_t kMaxHeadingBytes = 256;

  std::string heading_;
  int depth_ = 0;
  bool pendingSpace_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// Container

void ContainerFileReader::onStartTag(const char* tag, const char** attributes) {
  if (lowerCase(tag) != "rootfile") {
    return;
  }
  const char* fullPath = findAttribute(attributes, "full-path");
  if (fullPath != nullptr) {
    rootfilePath = fullPath;
    stopped = 1;
  }
}

// ---------------------------------------------------------------------------
// Package

void COpfReader::clear() {
  opfDirectory.clear();
  clearResults();
}

void COpfReader::onFastReadAbandoned() { clearResults(); }

void COpfReader::clearResults() {
  section = kOutside;
  cssPath.clear();
  cssPaths.clear();
  itemPaths.clear();
  spine.clear();
  nonLinear.clear();
  ncxPath.clear();
  spineSlots_.clear();
  itemCount_ = 0;
}

void COpfReader::placeSpineIn(size_t slots) {
  const StringViewHash hash;
  spineSlots_.assign(slots, 0);
  for (size_t k = 0; k < spine.size(); ++k) {
    size_t slot = hash(spine[k]) & (slots - 1);
    while (spineSlots_[slot] != 0) slot = (slot + 1) & (slots - 1);
    spineSlots_[slot] = static_cast<uint32_t>(k + 1);
  }
}

bool COpfReader::addToSpine(const std::string& path) {
  if ((spine.size() + 1) * 2 > spineSlots_.size()) {
    placeSpineIn(std::max<size_t>(64, spineSlots_.size() * 2));
  }
  const size_t mask = spineSlots_.size() - 1;
  size_t slot = StringViewHash()(path) & mask;
  while (spineSlots_[slot] != 0) {
    if (spine[spineSlots_[slot] - 1] == path) return false;
    slot = (slot + 1) & mask;
  }
  spineSlots_[slot] = static_cast<uint32_t>(spine.size() + 1);
  spine.push_back(path);
  return true;
}

int COpfReader::read(const std::string& path, const std::string& bookRoot) {
  clear();
  bookRoot_ = bookRoot;
  opfDirectory = directoryPrefix(path);
  const int result = readXml(path);
  std::vector<uint32_t>().swap(spineSlots_);  // only needed while reading
  return result;
}

void COpfReader::onStartTag(const char* tag, const char** attributes) {
  if (section == kOutside) {
    if (isTag(tag, "manifest")) {
      section = kManifest;
    } else if (isTag(tag, "spine")) {
      // The manifest is read by now: slots for every item at once (up to a
      // long book's worth), rather than growing and placing every path again
      // as the spine does.
      if (spine.empty()) {
        const size_t items = std::min<size_t>(itemPaths.size(), kPresizedSpineItems);
        size_t slots = 64;
        while (slots < (items + 1) * 2) slots *= 2;
        if (slots > spineSlots_.size()) placeSpineIn(slots);
        // So is the list itself: grown by doubling, it would take fresh
        // memory for every size on the way, twice what it ends with.
        spine.reserve(items);
      }
      const char* toc = findAttribute(attributes, "toc");
      if (toc != nullptr) {
        const auto item = itemPaths.find(std::string_view(toc));
        ncxPath = item != itemPaths.end() ? item->second : std::string();
      }
      section = kSpine;
    } else if (isTag(tag, "guide")) {
      section = kGuide;
    } else if (isTag(tag, "tour")) {
      section = kTour;
    }
    return;
  }

  if (section == kManifest && isTag(tag, "item")) {
    const auto [href, mediaType, id] = attributeValues<3>(attributes, {"href", "media-type", "id"});
    if (href == nullptr) {
      return;
    }
    if (itemCount_ >= kMaxManifestItems) {
      if (itemCount_++ == kMaxManifestItems) {
        QV_LOG_WARN(kLog, "manifest cut off after %d items", kMaxManifestItems);
      }
      return;
    }
    ++itemCount_;
    // Some producers put "#fragment" on manifest items; the file is what counts.
    const std::string file = percentDecode(splitFragment(href).first);
    std::string path = resolveBookPath(bookRoot_, opfDirectory, file);
    if (path.empty()) {
      QV_LOG_WARN(kLog, "manifest item '%s' does not name a file of the book; skipped", href);
      return;
    }
    if (mediaType != nullptr && std::strcmp(mediaType, "text/css") == 0) {
      cssPath = path;
      cssPaths.push_back(path);
    }
    if (id != nullptr) {
      itemPaths.insert_or_assign(id, std::move(path));
    }
    return;
  }

  if (section == kSpine && isTag(tag, "itemref")) {
    const auto [idref, linear] = attributeValues<2>(attributes, {"idref", "linear"});
    if (idref == nullptr) {
      return;
    }
    const auto item = itemPaths.find(std::string_view(idref));
    if (item == itemPaths.end() || item->second.empty()) {
      return;
    }
    const std::string& path = item->second;
    // "paytip" files are the store's purchase prompts, not part of the text.
    if (path.find("paytip") != std::string::npos || !addToSpine(path)) {
      return;
    }
    if (linear != nullptr && std::strcmp(linear, "no") == 0) {
      nonLinear.insert(path);
    }
  }
}

void COpfReader::onEndTag(const char* rawTag) {
  static const char* const kSectionNames[] = {"", "manifest", "spine", "guide", "tour"};
  if (section != kOutside && isTag(rawTag, kSectionNames[section])) {
    section = kOutside;
  }
}

// ---------------------------------------------------------------------------
// Table of contents

void NCXReader::clear() {
  navPoints.clear();
  openPoints.clear();
  section = 0;
  nextOrder = 0;
}

void NCXReader::onStartTag(const char* rawTag, const char** attributes) {
  const char* tag = localName(rawTag);
  switch (section) {
    case 0:
      if (std::strcmp(tag, "navMap") == 0) {
        section = 1;
      }
      break;
    case 1:
    case 2:
      if (std::strcmp(tag, "navPoint") == 0) {
        if (nextOrder >= kMaxNavPoints) {
          QV_LOG_WARN(kLog, "table of contents cut off after %d entries", kMaxNavPoints);
          stopped = 1;
          break;
        }
        const int32_t level = std::min(static_cast<int32_t>(openPoints.size()), kMaxNavLevel);
        __NavPoint& point = openPoints.emplace_back();
        point.playOrder = nextOrder++;
        point.level = level;
        section = 2;
      } else if (section == 2 && std::strcmp(tag, "navLabel") == 0) {
        section = 3;
      } else if (section == 2 && std::strcmp(tag, "content") == 0) {
        const char* src = findAttribute(attributes, "src");
        if (src != nullptr && !openPoints.empty()) {
          const auto [file, fragment] = splitFragment(src);
          openPoints.back().src = percentDecode(file);
          openPoints.back().fragment = percentDecode(fragment);
        }
      }
      break;
    case 3:
      if (std::strcmp(tag, "text") == 0) {
        section = 4;
      }
      break;
    default:
      break;
  }
}

void NCXReader::onEndTag(const char* rawTag) {
  const char* tag = localName(rawTag);
  if (section == 1 && std::strcmp(tag, "navMap") == 0) {
    section = 0;
  } else if (section == 2 && std::strcmp(tag, "navPoint") == 0 && !openPoints.empty()) {
    closeInnermostPoint();
    section = openPoints.empty() ? 1 : 2;
  } else if (section == 3 && std::strcmp(tag, "navLabel") == 0) {
    section = 2;
  } else if (section == 4 && std::strcmp(tag, "text") == 0) {
    section = 3;
  }
}

void NCXReader::closeInnermostPoint() {
  __NavPoint& point = openPoints.back();
  if (point.label.length == 0) {
    appendUtf8AsUtf16("...", point.label);
  }
  // Kept at its length and zero-terminated: appends left room for more, or
  // filled the room to its last unit.
  if (point.label.capacity != point.label.length + 1) {
    point.label.assignExact(point.label.data, point.label.length);
  }
  navPoints[point.playOrder] = std::move(point);  // the label's buffer changes hands
  openPoints.pop_back();
}

void NCXReader::closeOpenPoints() {
  while (!openPoints.empty()) {
    closeInnermostPoint();
  }
  section = 0;
}

void NCXReader::onCharacterData(const char* text, int length) {
  if (section == 4 && !openPoints.empty() && length > 0) {
    DynamicArray<unsigned short>& label = openPoints.back().label;
    if (label.length > 0) {
      appendUtf8AsUtf16(text, static_cast<size_t>(length), label);
      return;
    }
    // A label nearly always comes in one piece: it is decoded aside and
    // kept at its size at once, not grown in the entry and cut down again
    // when the entry closes.
    labelText_.clear();
    appendUtf8AsUtf16(text, static_cast<size_t>(length), labelText_);
    label.assignExact(labelText_.data, labelText_.length);
  }
}

// ---------------------------------------------------------------------------
// Book

CEpubBook::CEpubBook()
    : containerReader(new ContainerFileReader()),
      opfReader(new COpfReader()),
      ncxReader(new NCXReader()) {}

CEpubBook::~CEpubBook() {
  delete ncxReader;
  delete opfReader;
  delete containerReader;
}

const std::vector<std::string>& CEpubBook::spine() const { return opfReader->spine; }
const std::string& CEpubBook::opfDirectory() const { return opfReader->opfDirectory; }
const std::string& CEpubBook::cssPath() const { return opfReader->cssPath; }
const std::vector<std::string>& CEpubBook::cssPaths() const { return opfReader->cssPaths; }
const std::map<int32_t, __NavPoint>& CEpubBook::navPoints() const { return ncxReader->navPoints; }

std::string CEpubBook::firstHeadingOf(const std::string& path) const {
  if (bookRoot_.empty() || path.empty() || !staysInBook(path)) {
    return std::string();
  }
  // Nearly every file names itself near its start: a long chapter is not
  // read and unpacked whole for a heading in its first lines.
  {
    HeadingReader reader;
    if (reader.readXmlPrefix(path, kHeadingPrefixBytes)) {
      return reader.heading();
    }
  }
  HeadingReader reader;
  reader.readXml(path);
  return reader.heading();
}

bool CEpubBook::isLinear(const std::string& spinePath) const {
  return opfReader->nonLinear.count(spinePath) == 0;
}

void CEpubBook::reset() {
  containerReader->rootfilePath.clear();
  opfReader->clear();
  ncxReader->clear();
  opfPath_.clear();
  bookPath_.clear();
  ncxPath_.clear();
  formatVersion_.clear();
  bookRoot_.clear();
  realFolder_.clear();
  navTargetFiles_.reset();
}

std::unique_ptr<ZLFileExistence> CEpubBook::takeNavTargetFiles() {
  return std::move(navTargetFiles_);
}

int CEpubBook::open(const char* path) {
  // Nothing of a previous book may leak into this one.
  reset();
  if (path == nullptr) {
    return 0;
  }
  bookPath_ = path;

  if (!readContainer()) {
    return 0;
  }
  readMarker();

  if (!opfPath_.empty() && staysInBook(opfPath_)) {
    opfReader->read(opfPath_, bookRoot_);
    // The manifest by id served the reading order alone: its memory goes to
    // the table of contents read next (thousands of paths in a long book).
    decltype(opfReader->itemPaths)().swap(opfReader->itemPaths);
  }
  ncxPath_ = opfReader->ncxPath;
  if (!ncxPath_.empty() && staysInBook(ncxPath_)) {
    ncxReader->readXml(ncxPath_);
    ncxReader->closeOpenPoints();
  }
  resolveNavPoints();

  // Links in an unpacked book can only be checked on disk, so the package
  // reader's lexical check is completed here.
  if (!realFolder_.empty()) {
    std::vector<std::string>& spine = opfReader->spine;
    for (auto it = spine.begin(); it != spine.end();) {
      it = staysInBook(*it) ? it + 1 : spine.erase(it);
    }
    if (!opfReader->cssPath.empty() && !staysInBook(opfReader->cssPath)) {
      opfReader->cssPath.clear();
    }
    std::vector<std::string>& css = opfReader->cssPaths;
    for (auto it = css.begin(); it != css.end();) {
      it = staysInBook(*it) ? it + 1 : css.erase(it);
    }
  }

  if (opfReader->spine.empty()) {
    QV_LOG_WARN(kLog, "%s: no reading order (container %s, package %s)", bookPath_.c_str(),
                containerReader->rootfilePath.empty() ? "without rootfile" : "read",
                opfPath_.empty() ? "missing" : opfPath_.c_str());
    return 0;
  }
  return 1;
}

int CEpubBook::openContainer(const char* path) {
  reset();
  if (path == nullptr) {
    return 0;
  }
  bookPath_ = path;
  return readContainer() ? 1 : 0;
}

bool CEpubBook::readContainer() {
  const ZLFile book(bookPath_);
  const qv_shared_ptr<ZLDir> directory = book.openDirectory(false);
  if (directory.isNull()) {
    QV_LOG_WARN(kLog, "%s is neither an EPUB archive nor a folder", bookPath_.c_str());
    return false;
  }
  if (book.isDirectory()) {
    bookRoot_ = directory->path() == "/" ? "/" : directory->path() + "/";
    realFolder_ = realBookFolder(bookRoot_);
    if (realFolder_.empty()) {
      return false;
    }
  } else {
    bookRoot_ = directory->path() + ":";
  }

  const std::string container = bookRoot_ + kContainerEntry;
  if (ZLFile(container).exists() && staysInBook(container)) {
    containerReader->readXml(container);
    // The rootfile path is relative to the book's root.
    opfPath_ = resolveBookPath(bookRoot_, bookRoot_, percentDecode(containerReader->rootfilePath));
    if (opfPath_.empty() && !containerReader->rootfilePath.empty()) {
      QV_LOG_WARN(kLog, "rootfile '%s' does not name a file of the book",
                  containerReader->rootfilePath.c_str());
    }
  }
  return true;
}

void CEpubBook::readMarker() {
  const std::string marker = bookRoot_ + kMarkerEntry;
  if (!ZLFile(marker).exists() || !staysInBook(marker)) {
    return;
  }
  qv_shared_ptr<ZLInputStream> stream = ZLFile(marker).openInputStream();
  if (stream.isNull() || !stream->open()) {
    return;
  }
  char buffer[kMaxMarkerBytes + 1] = {};
  int filled = 0;
  while (filled < kMaxMarkerBytes) {
    const int count = stream->read(buffer + filled, kMaxMarkerBytes - filled);
    if (count <= 0) {
      break;
    }
    filled += count;
  }
  stream->close();
  const std::string text(buffer, std::strlen(buffer));
  const size_t equals = text.find('=');
  if (equals == std::string::npos) {
    formatVersion_.clear();
    return;
  }
  formatVersion_ = text.substr(equals + 1);
  trimLine(formatVersion_);
}

void CEpubBook::resolveNavPoints() {
  // Entries are relative to the NCX file itself, which in nearly every book
  // sits in the package's folder. Some producers write them relative to
  // another folder: the package's, or one the content files sit in. A target
  // found under none of these stays as the NCX names it (missing).
  const std::string ncxFolder = directoryPrefix(ncxPath_);
  const std::string& packageFolder = opfReader->opfDirectory;
  std::map<int32_t, __NavPoint>& points = ncxReader->navPoints;
  spineByName_.clear();
  // Made for the first target not found where it is named: most books
  // never need it.
  bool spineIndexed = false;
  const auto indexSpine = [&] {
    const std::vector<std::string>& spine = opfReader->spine;
    for (size_t i = 0; i < spine.size(); ++i) {
      const size_t cut = spine[i].find_last_of("/:");
      spineByName_[cut == std::string::npos ? spine[i] : spine[i].substr(cut + 1)].push_back(i);
    }
    spineIndexed = true;
  };
  navTargetFiles_ = std::make_unique<ZLFileExistence>();
  ZLFileExistence& files = *navTargetFiles_;
  // A target depends on its reference alone, and most books name each file
  // many times over, once for each of its sections, one after the other: a
  // reference the same as the one before is not resolved again. (A table of
  // every reference kept thousands of paths twice over for books whose
  // entries each name a file of their own.)
  std::string lastSource;  // never empty once set: entries without a target are passed over
  std::string lastPath;
  auto resolve = [&](const std::string& src) {
    std::string path = resolveBookPath(bookRoot_, ncxFolder, src);
    if (!path.empty() && !staysInBook(path)) path.clear();
    if (path.empty() || !files.exists(path)) {
      std::string inPackage = resolveBookPath(bookRoot_, packageFolder, src);
      if (!inPackage.empty() && staysInBook(inPackage) && files.exists(inPackage)) {
        path = std::move(inPackage);
      } else {
        if (!spineIndexed) indexSpine();
        if (std::string found = spineFileEndingWith(src); !found.empty()) path = std::move(found);
      }
    }
    return path;
  };
  for (auto it = points.begin(); it != points.end();) {
    __NavPoint& point = it->second;
    if (point.src.empty()) {
      ++it;  // a heading without a target of its own
      continue;
    }
    if (point.src != lastSource) {
      lastPath = resolve(point.src);
      lastSource = point.src;
    }
    std::string path = lastPath;
    if (path.empty()) {
      QV_LOG_WARN(kLog, "table of contents entry '%s' leaves the book; skipped",
                  point.src.c_str());
      it = points.erase(it);
      continue;
    }
    point.src = std::move(path);
    ++it;
  }
  spineByName_.clear();
}

std::string CEpubBook::spineFileEndingWith(const std::string& reference) const {
  // Only the reference's own path counts, without any climbing out of the
  // folder it was written for.
  std::string tail = reference;
  while (tail.rfind("../", 0) == 0 || tail.rfind("./", 0) == 0) {
    tail.erase(0, tail[0] == '.' && tail[1] == '/' ? 2 : 3);
  }
  normalizePath(tail);
  if (tail.empty() || tail.find("..") != std::string::npos || tail.front() == '/') {
    return std::string();
  }
  const size_t slash = tail.rfind('/');
  const auto named = spineByName_.find(slash == std::string::npos ? tail : tail.substr(slash + 1));
  // Hundreds of files of one name tell nothing apart; nor should a hostile
  // book make every entry scan them.
  if (named == spineByName_.end() || named->second.size() > kMaxSameNamedFiles) {
    return std::string();
  }
  std::string only;
  std::string onlyLinear;
  int matches = 0;
  int linearMatches = 0;
  for (const size_t index : named->second) {
    const std::string& file = opfReader->spine[index];
    if (file.size() <= tail.size() ||
        file.compare(file.size() - tail.size(), tail.size(), tail) != 0) {
      continue;
    }
    const char before = file[file.size() - tail.size() - 1];
    if (before != '/' && before != ':') {
      continue;  // "xchapter1.xhtml" does not end with the file "chapter1.xhtml"
    }
    if (!staysInBook(file)) {
      continue;  // the spine's own links out of an unpacked book go later
    }
    ++matches;
    only = file;
    if (isLinear(file)) {
      ++linearMatches;
      onlyLinear = file;
    }
    if (linearMatches > 1) {
      return std::string();
    }
  }
  if (matches == 1) return only;
  return linearMatches == 1 ? onlyLinear : std::string();
}

std::string CEpubBook::resolvePath(const std::string& fromFile, const std::string& href) const {
  if (bookRoot_.empty()) {
    return std::string();  // no book open: nothing is inside it
  }
  std::string path = resolveBookPath(bookRoot_, directoryPrefix(fromFile), href);
  if (path.empty() || !staysInBook(path)) {
    return std::string();
  }
  return path;
}

bool CEpubBook::staysInBook(const std::string& path) const {
  // Zipped books have no real folder: entry names are only names.
  return staysInRealFolder(realFolder_, path);
}
