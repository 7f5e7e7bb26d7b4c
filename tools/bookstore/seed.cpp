/*
 * Builds the bookstore's catalogue, books, covers and copies below a root directory, once per seed
 * version. ensureSeed takes an exclusive lock in the root and then looks at the catalogue there;
 * with a missing, damaged or differently versioned one it clears the old output and calls
 * seedInto. That gathers SeedBook values from source texts and poems, turns each into a JSON
 * record while writing its files, and derives columns and rankings from the finished records. The
 * catalogue is written last, so one with the current version stands for a seed that ran to its
 * end.
 */
#include "tools/bookstore/seed.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include <nlohmann/json.hpp>

#include "tools/bookstore/catalog.h"
#include "tools/bookstore/pictures.h"
#include "tools/bookstore/text_util.h"

namespace bookstore {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr int64_t kFreeBookId = 10005;
constexpr int64_t kBorrowBookId = 10006;
// Filler i gets this id plus i, so a hundred fillers run from 20001 to 20100.
constexpr int64_t kFirstFillerId = 20001;
// Poems set aside for each anthology; the fillers take the poems after them.
constexpr size_t kPoemsPerAnthology = 24;
// The Song anthology prints only the first twenty of its share.
constexpr size_t kSongAnthologyPoems = 20;
// The borrowable anthology's description says thirty days in words, so the two have to change
// together.
constexpr int kBorrowDays = 30;

// Makes missing parent directories first, since an ofstream creates none. An error there is
// ignored because it shows again as a stream that did not open, which makes the result false.
bool writeFile(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  fs::create_directories(fs::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

// Strips ASCII blanks from both ends; blank text gives an empty string. The full-width space of
// Chinese text is not among them and stays.
std::string trim(std::string text) {
  const char* space = " \t\r\n";
  const size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

// Without terminal colour sequences (ESC [ ... m).
std::string withoutEscapes(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && text[j] != 'm') ++j;
      // The loop's own ++i then steps past the m. A sequence without an m runs to the end of the
      // text, and the rest is dropped.
      i = j;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

// The text after the first of `prefixes` found at its start, else the text.
std::string after(const std::string& text, std::initializer_list<const char*> prefixes) {
  for (const char* prefix : prefixes) {
    if (text.rfind(prefix, 0) == 0) return text.substr(std::string(prefix).size());
  }
  return text;
}

// Footnote marks "[^x]" taken out of a paragraph.
std::string withoutFootnoteMarks(std::string text) {
  // The search resumes where the mark was cut, so marks side by side are found too: "甲[^1][^2]乙"
  // becomes "甲乙". A mark without its closing bracket ends the loop and stays in the text.
  for (size_t at = text.find("[^"); at != std::string::npos; at = text.find("[^", at)) {
    const size_t end = text.find(']', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text;
}

std::string chapterText(const EpubChapter& chapter) {
  std::string text = chapter.title + "\n";
  for (const auto& paragraph : chapter.paragraphs) text += "\n" + paragraph + "\n";
  return text;
}

std::vector<PdfChapter> pdfChapters(const std::vector<EpubChapter>& chapters) {
  std::vector<PdfChapter> out;
  for (const auto& chapter : chapters) out.push_back({chapter.title, chapter.paragraphs});
  return out;
}

struct SeedBook {
  int64_t productId = 0;
  SourceText text;
  std::string desc;
  int64_t priceFen = 0;
  bool free = false;
  bool borrowable = false;
  int64_t categoryId = 0;
  std::vector<std::string> iapProductIds;
  std::string wholeFrom;   // an EPUB to copy as the whole book; else written
  bool copies = false;     // TXT and PDF copies under files/
};

// Product identifiers of the store catalogue name their book: iPhone_ebook_<id>_<n>.
std::optional<int64_t> productOfIdentifier(const std::string& identifier) {
  const std::string prefix = "iPhone_ebook_";
  if (identifier.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string rest = identifier.substr(prefix.size());
  // For "iPhone_ebook_10004_002" the rest is "10004_002", and the part before the underscore is
  // 10004. Without a second underscore find gives npos, and substr then takes the whole rest.
  return parseInteger(rest.substr(0, rest.find('_')));
}

// The figures a list shows, made up but fixed per book.
json figuresFor(int64_t productId) {
  // For 10001 the product is 79197919, so n is 919: 969 sold, 19 comments, a rise of 31 and an
  // honor of 4. Depending on the id alone keeps repeated seeds identical.
  const int64_t n = productId * 7919 % 1000;
  return {{"saleQutity", 50 + n}, {"commentQutity", n % 90}, {"riseNum", n % 37}, {"honor", 3 + n % 3}};
}

json bookRecord(const SeedBook& book, const std::string& categoryName) {
  json record = {{"productId", book.productId},
                 {"bookName", book.text.title},
                 {"author", book.text.author},
                 {"publisher", "Quorvina 书城"},
                 {"publishDate", "2014-01-01"},
                 {"desc", book.desc},
                 {"editorRecommend", book.desc},
                 {"isbn", "978-7-0000-" + std::to_string(book.productId)},
                 {"categoryId", book.categoryId},
                 {"categoryName", categoryName},
                 {"price", book.priceFen},
                 {"iosPrice", book.priceFen},
                 {"paperBookPrice", book.priceFen * 5},
                 {"freeBook", book.free ? 1 : 0},
                 {"isBorrow", book.borrowable ? 1 : 0},
                 {"borrowDays", book.borrowable ? kBorrowDays : 0},
                 {"fileType", "epub"},
                 {"iapProductIds", book.iapProductIds}};
  // The rankings in seedInto look these figures up by the same key names, so a key renamed in one
  // place must be renamed in the other.
  record.update(figuresFor(book.productId));
  return record;
}

bool seedInto(const SeedSources& sources, const std::string& root, std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  const std::string resources = sources.resourcesDir;
  const auto storeText = readFile(resources + "/store/catalog.json");
  // The false turns parse exceptions off: a broken file gives a discarded value, a missing one a
  // null, and neither is an array, so both end in the same error below.
  const json store = storeText ? json::parse(*storeText, nullptr, false) : json();
  if (!store.is_array()) return fail("no store catalogue at " + resources + "/store/catalog.json");

  std::vector<SeedBook> books;
  const std::map<int64_t, std::string> texts = {{10001, resources + "/books/lunyu-src/lunyu.md"},
                                                {10002, sources.textsDir + "/mengzi.md"},
                                                {10003, sources.textsDir + "/daodejing.md"},
                                                {10004, sources.textsDir + "/zhuangzi.md"}};
  // A map iterates by ascending key, so 10001 comes first; books.front() below relies on that.
  for (const auto& [productId, path] : texts) {
    auto text = readSourceText(path);
    if (!text) return fail("cannot read " + path);
    SeedBook book;
    book.productId = productId;
    book.text = *text;
    book.categoryId = 1;
    book.copies = true;
    // A book can be sold under several identifiers, and each is collected. Title, description and
    // price come from the last match, so the store's title replaces the one in the text's front
    // matter.
    for (const auto& product : store) {
      const std::string identifier = product.value("identifier", "");
      if (productOfIdentifier(identifier) != productId) continue;
      book.iapProductIds.push_back(identifier);
      book.text.title = product.value("title", book.text.title);
      book.desc = product.value("description", "");
      // Rounded, not cut: 0.29 * 100 is just under 29 in binary floating point, and truncation
      // would store 28.
      book.priceFen = std::llround(product.value("price", 0.0) * 100);
    }
    if (book.iapProductIds.empty()) return fail("the store catalogue sells no book " + std::to_string(productId));
    books.push_back(std::move(book));
  }
  // Copied as it stands; the sample and the copies of this book are still made from the parsed
  // text.
  books.front().wholeFrom = resources + "/books/lunyu.epub";

  const auto tang = readPoems(sources.fortunesDir + "/tang300.u8", kPoemsPerAnthology + sources.fillerCount);
  const auto song = readPoems(sources.fortunesDir + "/song100.u8", kPoemsPerAnthology + sources.fillerCount);
  // Needed by what follows: the anthologies index the poems without a check, and tang.size() -
  // kPoemsPerAnthology is unsigned and would wrap round to a huge number for a shorter list.
  if (tang.size() < kPoemsPerAnthology || song.size() < kPoemsPerAnthology) {
    return fail("the fortunes-zh poems are missing from " + sources.fortunesDir);
  }
  // Makes one chapter from each of the first count poems, so count must not exceed poems.size().
  // The poet is named in the chapter title.
  auto anthology = [](int64_t id, const std::string& title, const std::string& author,
                      const std::vector<Poem>& poems, size_t count) {
    SeedBook book;
    book.productId = id;
    book.text.title = title;
    book.text.author = author;
    book.categoryId = 2;
    book.copies = true;
    for (size_t i = 0; i < count; ++i) {
      EpubChapter chapter{poems[i].title + "（" + poems[i].author + "）", poems[i].lines};
      book.text.chapters.push_back(std::move(chapter));
    }
    return book;
  };
  // The preface below says in words that the selection holds twenty-four poems, so it has to
  // follow kPoemsPerAnthology.
  SeedBook freeBook = anthology(kFreeBookId, "唐诗三百首（选）", "蘅塘退士 编", tang, kPoemsPerAnthology);
  // A preface before the poems: twenty-five entries in all.
  freeBook.text.chapters.insert(freeBook.text.chapters.begin(),
                                {"前言",
                                 {"《唐诗三百首》为清人蘅塘退士所编，选唐诗三百余首，流传最广。",
                                  "此选本取其中二十四首，依原书次序排列，每首题下注明作者。"}});
  freeBook.free = true;
  freeBook.desc = "唐诗选本，免费阅读。";
  books.push_back(std::move(freeBook));
  // Poems 21 to 24 of the Song share go into no book, since the fillers start after
  // kPoemsPerAnthology.
  SeedBook borrowBook = anthology(kBorrowBookId, "宋诗一百首（选）", "佚名 编", song, kSongAnthologyPoems);
  borrowBook.borrowable = true;
  borrowBook.priceFen = 500;
  borrowBook.desc = "宋诗选本，可借阅三十天。";
  books.push_back(std::move(borrowBook));

  // Fillers: the poems after the anthologies', seven in ten of them Tang.
  const size_t tangFillers = std::min(tang.size() - kPoemsPerAnthology, sources.fillerCount * 7 / 10);
  // With 100 fillers up to 70 are Tang poems, and Song poems fill the list up. A short Tang list
  // leaves more room for Song; if both run short there are fewer fillers.
  std::vector<Poem> fillers(tang.begin() + kPoemsPerAnthology, tang.begin() + long(kPoemsPerAnthology + tangFillers));
  for (size_t i = kPoemsPerAnthology; i < song.size() && fillers.size() < sources.fillerCount; ++i) {
    fillers.push_back(song[i]);
  }
  for (size_t i = 0; i < fillers.size(); ++i) {
    SeedBook book;
    book.productId = kFirstFillerId + int64_t(i);
    book.text.title = fillers[i].title;
    book.text.author = fillers[i].author;
    book.text.chapters.push_back({fillers[i].title, fillers[i].lines});
    book.categoryId = i < tangFillers ? 3 : 4;
    // Free wins over borrowable. Filler 3 is borrowable at 400 fen; filler 10 also leaves 3 when
    // divided by 7 but is free, being a multiple of 5. Priced fillers cost 200 to 500.
    book.free = i % 5 == 0;
    book.borrowable = !book.free && i % 7 == 3;
    book.priceFen = book.free ? 0 : int64_t(100 + (i % 5) * 100);
    book.desc = fillers[i].author + "的诗。";
    books.push_back(std::move(book));
  }

  // Every other priced book is sold in-app under the identifiers the store
  // catalogue names for it; one the store does not sell is shown as not for
  // sale (no identifiers) rather than offered at a price no one can pay.
  for (auto& book : books) {
    // The store's four already have their identifiers from the first pass; looking again here
    // would list them twice.
    if (book.free || book.priceFen <= 0 || !book.iapProductIds.empty()) continue;
    for (const auto& product : store) {
      const std::string identifier = product.value("identifier", "");
      if (productOfIdentifier(identifier) == book.productId) book.iapProductIds.push_back(identifier);
    }
  }

  const std::map<int64_t, std::string> categoryNames = {{1, "国学经典"}, {2, "诗词选本"}, {3, "唐诗"}, {4, "宋诗"}};
  json catalog = {{"seedVersion", kSeedVersion}, {"books", json::array()}};
  for (const auto& [id, name] : categoryNames) catalog["categories"].push_back({{"id", id}, {"name", name}});

  const std::string catalogRoot = root + "/catalog";
  for (const auto& book : books) {
    const std::string id = std::to_string(book.productId);
    json record = bookRecord(book, categoryNames.at(book.categoryId));
    // Chapter texts beside the catalogue.
    for (size_t c = 0; c < book.text.chapters.size(); ++c) {
      char name[32];
      // Numbers start at 1 and have at least two digits: the free book's 25 entries are 01.txt to
      // 25.txt.
      std::snprintf(name, sizeof name, "%02zu.txt", c + 1);
      const std::string relative = "texts/" + id + "/" + name;
      if (!writeFile(catalogRoot + "/" + relative, chapterText(book.text.chapters[c]))) {
        return fail("cannot write " + catalogRoot + "/" + relative);
      }
      record["chapters"].push_back({{"title", book.text.chapters[c].title}, {"text", relative}});
    }
    // Covers of every size.
    for (const auto& size : Catalog::coverSizes()) {
      const std::string png = drawCoverPng(book.text.title, book.text.author, long(book.productId), size.width,
                                           size.height);
      if (png.empty() || !writeFile(root + Catalog::coverPath(book.productId, size.letter), png)) {
        return fail("cannot draw the covers of " + id);
      }
    }
    // The whole book and its sample.
    EpubBook epub;
    epub.identifier = "urn:quorvina:" + id;
    epub.title = book.text.title;
    epub.author = book.text.author;
    epub.description = book.desc;
    epub.chapters = book.text.chapters;
    epub.coverPng = drawCoverPng(book.text.title, book.text.author, long(book.productId), 300, 400);
    const std::string whole = Catalog::wholePath(root, book.productId);
    std::string why;
    fs::create_directories(fs::path(whole).parent_path());
    if (!book.wholeFrom.empty()) {
      std::error_code copyError;
      fs::copy_file(book.wholeFrom, whole, fs::copy_options::overwrite_existing, copyError);
      if (copyError) return fail("cannot copy " + book.wholeFrom + ": " + copyError.message());
    } else if (!writeEpub(epub, whole, &why)) {
      return fail(why);
    }
    // The same EpubBook now becomes the sample, which is why the whole book had to be written
    // first. The min keeps a book without chapters empty, where resize(1) would add a blank
    // chapter.
    epub.chapters.resize(std::min<size_t>(1, epub.chapters.size()));
    epub.title += "（试读）";
    if (!writeEpub(epub, Catalog::samplePath(root, book.productId), &why)) return fail(why);
    record["fullEpubSize"] = int64_t(fs::file_size(whole));
    record["freeEpubSize"] = int64_t(fs::file_size(Catalog::samplePath(root, book.productId)));
    record["fullFileSize"] = record["fullEpubSize"];
    record["freeFileSize"] = record["freeEpubSize"];
    // Copies in other forms.
    if (book.copies) {
      std::string text = book.text.title + "\n" + book.text.author + "\n";
      for (const auto& chapter : book.text.chapters) text += "\n" + chapterText(chapter);
      // Both text copies come from one string. The || chain stops at the first failure, and the
      // comma expression makes the pdf directory before writePdf is called with a path in it.
      if (!writeFile(root + "/files/txt/" + id + ".txt", text) ||
          !writeFile(root + "/files/txt/" + id + "-gbk.txt", utf8ToGBK(text)) ||
          !writePdf(book.text.title, book.text.author, pdfChapters(book.text.chapters),
                    (fs::create_directories(root + "/files/pdf"), root + "/files/pdf/" + id + ".pdf"))) {
        return fail("cannot write the copies of " + id);
      }
    }
    catalog["books"].push_back(std::move(record));
  }
  if (!writeFile(root + "/files/avatars/default.png", drawAvatarPng(120))) return fail("cannot draw the avatar");

  // Lists the later screens page through, made from the books above.
  json freeIds = json::array(), borrowIds = json::array(), cheapIds = json::array(), newIds = json::array();
  for (const auto& book : catalog["books"]) {
    const int64_t id = book["productId"];
    if (book["freeBook"] == 1) freeIds.push_back(id);
    if (book["isBorrow"] == 1) borrowIds.push_back(id);
    if (book["freeBook"] == 0 && book["iosPrice"].get<int64_t>() <= 100) cheapIds.push_back(id);
    // With the default 100 fillers these are 10001 to 10006 and 20001 to 20014.
    if (newIds.size() < 20) newIds.push_back(id);
  }
  catalog["columns"] = json::array({{{"columnCode", "iphone40_teFreeRob"}, {"name", "今日免费"}, {"productIds", freeIds}},
                                    {{"columnCode", "iPhone_borrowRead"}, {"name", "限时借阅"}, {"productIds", borrowIds}},
                                    {{"columnCode", "iphone40_teVeryCheap"}, {"name", "特价"}, {"productIds", cheapIds}},
                                    {{"columnCode", "iphone40_newBooks"}, {"name", "新书"}, {"productIds", newIds}}});
  // Each ranking orders the books on sale by its own figure, most first
  // (ties by sales, then by id); new and hot only the newest books.
  struct Ranking {
    const char* bang;
    const char* range;
    // The record key to sort by. It has to be one that figuresFor writes, as the ranking loop
    // reads it from each record unchecked.
    const char* figure;
    bool newOnly;
  };
  catalog["rankings"] = json::array();
  for (const Ranking& r : {Ranking{"bestsell_eprod", "week", "saleQutity", false},
                           Ranking{"newhot_eprod", "month", "saleQutity", true},
                           Ranking{"hotcomment_eprod", "24hours", "commentQutity", false},
                           Ranking{"salesoar_eprod", "24hours", "riseNum", false},
                           Ranking{"fivestar_eprod", "24hours", "honor", false}}) {
    std::vector<std::tuple<int64_t, int64_t, int64_t>> order;
    for (const auto& book : catalog["books"]) {
      const int64_t id = book["productId"];
      if (book["freeBook"] != 0 || (r.newOnly && std::find(newIds.begin(), newIds.end(), json(id)) == newIds.end())) {
        continue;
      }
      // Negated figures make the ascending sort put the largest first, while ids stay ascending.
      // By honor 10001 and 10002 both have 4, and (-4, -969, 10001) sorts before (-4, -888,
      // 10002).
      order.emplace_back(-book[r.figure].get<int64_t>(), -book["saleQutity"].get<int64_t>(), id);
    }
    std::sort(order.begin(), order.end());
    json ids = json::array();
    for (const auto& entry : order) ids.push_back(std::get<2>(entry));
    catalog["rankings"].push_back({{"bangname", r.bang}, {"rangeType", r.range}, {"productIds", ids}});
  }
  // Reviews by well-known readers, each with its own score: five on 论语,
  // three on 孟子, one on 道德经, none on 庄子.
  catalog["starReviews"] = json::array();
  const std::vector<std::string> critics = {"林清远", "沈知白", "顾明川", "陆秋禾", "许南山"};
  const std::vector<std::pair<int64_t, size_t>> starCounts = {{10001, 5}, {10002, 3}, {10003, 1}};
  for (const auto& [id, count] : starCounts) {
    for (size_t r = 0; r < count; ++r) {
      // For 10001 the review ids are 1000100 to 1000104, the scores 5, 4, 3, 5, 4 and the days 11
      // to 15 January. A count must not exceed critics.size(), as r indexes that list.
      catalog["starReviews"].push_back({{"reviewId", id * 100 + int64_t(r)},
                                        {"productId", id},
                                        {"customerId", 900 + int64_t(r)},
                                        {"nickName", critics[r]},
                                        {"content", "第" + std::to_string(r + 1) + "次重读，仍有新的体会。"},
                                        {"score", 5 - int64_t(r % 3)},
                                        {"time", "2014-01-1" + std::to_string(r + 1) + " 09:30:00"}});
    }
  }
  catalog["blocks"] = json::array(
      {{{"code", "announce_welcome"}, {"title", "书城开张"}, {"text", "<p>欢迎来到 Quorvina 书城，《论语》等好书上架。</p>"}},
       {{"code", "announce_free"}, {"title", "今日免费"}, {"text", "<p>《唐诗三百首（选）》免费阅读。</p>"}}});
  // 2014-03-01 and 2014-03-05, before any client's first request.
  catalog["publicMessages"] = json::array({{{"title", "书城开张"}, {"content", "欢迎来到 Quorvina 书城。"}, {"time", 1393632000}},
                                           {{"title", "新书上架"}, {"content", "《庄子（选）》上架。"}, {"time", 1393977600}}});
  // Must stay the final step: ensureSeed takes a catalogue of the current version as proof that
  // the other files were written.
  if (!writeFile(Catalog::catalogFile(root), catalog.dump(1))) return fail("cannot write the catalogue");
  return true;
}

}  // namespace

SeedSources defaultSeedSources() {
  SeedSources sources;
  sources.resourcesDir = std::string(QV_SOURCE_DIR) + "/resources";
  sources.textsDir = std::string(QV_SOURCE_DIR) + "/tools/bookstore/seed";
  return sources;
}

bool ensureSeed(const SeedSources& sources, const std::string& root, std::string* error) {
  std::error_code ignored;
  fs::create_directories(root, ignored);
  // The lock file lies beside catalog and files, not inside them, as both are deleted below while
  // it is held. O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and
  // with it the lock.
  const int lock = ::open((root + "/.seed.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0) {
    if (error) *error = "cannot lock " + root;
    return false;
  }
  ::flock(lock, LOCK_EX);
  bool ok = true;
  // Read after the lock is held: a process that waited finds the catalogue the other one wrote and
  // does no work.
  const auto existing = readFile(Catalog::catalogFile(root));
  const json document = existing ? json::parse(*existing, nullptr, false) : json();
  const bool current = document.is_object() && document.value("seedVersion", 0) == kSeedVersion;
  if (!current) {
    fs::remove_all(root + "/catalog", ignored);
    fs::remove_all(root + "/files", ignored);
    ok = seedInto(sources, root, error);
    // A write that broke off may leave part of a catalogue; with it gone the next call starts
    // over.
    if (!ok) fs::remove(Catalog::catalogFile(root), ignored);
  }
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return ok;
}

std::optional<SourceText> readSourceText(const std::string& path) {
  const auto text = readFile(path);
  if (!text) return std::nullopt;
  SourceText source;
  std::istringstream lines(*text);
  std::string line;
  bool inFrontMatter = false;
  bool sawFrontMatter = false;
  std::string paragraph;
  // Text before the first chapter is dropped, as there is no chapter to hold it. Marks go before
  // the trim, because taking one out can leave a blank at the end.
  auto endParagraph = [&] {
    paragraph = trim(withoutFootnoteMarks(paragraph));
    if (!paragraph.empty() && !source.chapters.empty()) source.chapters.back().paragraphs.push_back(paragraph);
    paragraph.clear();
  };
  while (std::getline(lines, line)) {
    // The first --- opens the front matter and the next closes it; from then on the condition is
    // false and a further --- is read as body text.
    if (trim(line) == "---" && (!sawFrontMatter || inFrontMatter)) {
      inFrontMatter = !inFrontMatter;
      sawFrontMatter = true;
      continue;
    }
    if (inFrontMatter) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      const std::string key = trim(line.substr(0, colon));
      const std::string value = trim(line.substr(colon + 1));
      if (key == "title") source.title = value;
      if (key == "author") source.author = value;
      continue;
    }
    if (line.rfind("# ", 0) == 0) {
      endParagraph();
      source.chapters.push_back({trim(line.substr(2)), {}});
    } else if (line.rfind("## ", 0) == 0) {
      endParagraph();
      // A heading becomes a paragraph of its own with its "## " kept; writeEpub makes an h2 of it.
      paragraph = "## " + trim(line.substr(3));
      endParagraph();
    } else if (line.rfind("[^", 0) == 0 || line.rfind("![", 0) == 0) {
      endParagraph();  // footnotes and pictures stay out
    } else if (trim(line).empty()) {
      endParagraph();
    } else {
      paragraph += trim(line);
    }
  }
  // The last paragraph may end with the text instead of a blank line.
  endParagraph();
  if (source.chapters.empty()) return std::nullopt;
  return source;
}

std::vector<Poem> readPoems(const std::string& path, size_t limit) {
  std::vector<Poem> poems;
  const auto text = readFile(path);
  if (!text) return poems;
  // Colours go before the split, otherwise a coloured title would not begin with its prefix.
  std::istringstream entries(withoutEscapes(*text));
  std::string line;
  std::vector<std::string> entry;
  auto finish = [&] {
    if (entry.size() >= 3 && poems.size() < limit) {
      Poem poem;
      std::string title = trim(after(trim(entry[0]), {"题目:", "题目："}));
      const size_t open = title.find("《");
      const size_t close = title.find("》");
      if (open != std::string::npos && close != std::string::npos && close > open) {
        // Each bracket takes 3 bytes in UTF-8. In "《送别》" they stand at 0 and 9, so substr(3, 6) is
        // the two characters between. Without a proper pair the title stays as it is.
        title = title.substr(open + 3, close - open - 3);
      }
      std::string author = trim(after(trim(entry[1]), {"作者:", "作者："}));
      // Cuts the dates: "王禹偁（９５４－１００１）" gives "王禹偁". Only the full-width parenthesis is looked
      // for.
      if (const size_t paren = author.find("（"); paren != std::string::npos) author = trim(author.substr(0, paren));
      poem.title = title;
      poem.author = author;
      for (size_t i = 2; i < entry.size(); ++i) {
        if (!trim(entry[i]).empty()) poem.lines.push_back(trim(entry[i]));
      }
      if (!poem.title.empty() && !poem.lines.empty()) poems.push_back(std::move(poem));
    }
    // Runs for rejected entries too, or their lines would start the next poem.
    entry.clear();
  };
  while (std::getline(entries, line)) {
    if (trim(line) == "%") {
      finish();
    } else {
      entry.push_back(line);
    }
  }
  // Takes in a last entry with no % after it; after a closing % the entry is empty and is ignored.
  finish();
  return poems;
}

}  // namespace bookstore
