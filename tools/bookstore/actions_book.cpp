// One book in the store: its detail, its reviews and its table of contents.
//   getBookInfo            productId (textFieldType, referType, referParams
//                          are taken and not used): the token's account's
//                          rights to the book and the book itself under
//                          "ebook", with "probationProportion", the share a
//                          sample holds (also inside "ebook", where taking
//                          a book from a nearby reader reads it). An id the catalogue lacks gives the data
//                          without "ebook". Kinds are mixed as the real
//                          service mixes them: books of an even id send
//                          "isBuy" and their productId as text, the others as
//                          numbers.
//   bookInfoGetBookReview  productId: the readers' reviews
//                          (bookReviews.recommendBookReview) and the
//                          well-known readers' (bookReviews.starBookReview),
//                          with their totals.
// The readers' reviews, their total and the book's "honor" (the mean of
// their scores, 0 without one) are the community's reviews of the book, the
// ones its list of reviews shows, so the detail and the list agree and the
// user's own review counts at once.
//   getCatalog             productId, pageNum (from 1), pageSize (1 to 50):
//                          one page of the book's chapters, each its title
//                          and the opening of its text; an id the catalogue
//                          lacks has none.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/reviews_community.h"

namespace bookstore {
namespace {

constexpr int64_t kMaxPageSize = 50;
constexpr size_t kSummaryCharacters = 60;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `limit` characters of UTF-8 text, "……" after a cut.
std::string leadingCharacters(const std::string& text, size_t limit) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (isContinuationByte(text[i])) continue;
    if (characters++ == limit) return text.substr(0, i) + "……";
  }
  return text;
}

// A chapter's text file: its title line, then paragraphs between blank lines.
std::vector<std::string> chapterParagraphs(const Catalog& catalog, const Chapter& chapter) {
  std::vector<std::string> paragraphs;
  const auto text = readFile(catalog.seedRoot() + "/catalog/" + chapter.textFile);
  if (!text) return paragraphs;
  std::istringstream lines(*text);
  std::string line;
  bool title = true;
  while (std::getline(lines, line)) {
    if (title) {
      title = false;
      continue;
    }
    if (line.empty()) continue;
    if (line.rfind("## ", 0) == 0) line = line.substr(3);
    paragraphs.push_back(line);
  }
  return paragraphs;
}

// What a catalogue entry shows under its title: the chapter's opening.
std::string chapterSummary(const Catalog& catalog, const Chapter& chapter) {
  std::string joined;
  for (const auto& paragraph : chapterParagraphs(catalog, chapter)) {
    joined += paragraph;
    if (joined.size() > kSummaryCharacters * 4) break;
  }
  return leadingCharacters(joined, kSummaryCharacters);
}

// Characters of the book's text, spaces left out.
size_t wordCount(const Catalog& catalog, const Book& book) {
  size_t count = 0;
  for (const auto& chapter : book.chapters) {
    count += std::count_if(chapter.title.begin(), chapter.title.end(), [](char c) { return !isContinuationByte(c); });
    for (const auto& paragraph : chapterParagraphs(catalog, chapter)) {
      for (char c : paragraph) {
        if (!isContinuationByte(c) && c != ' ') ++count;
      }
    }
  }
  return count;
}

// "孟子、万章 编" -> "孟子;万章": each name once, the editor's mark dropped.
std::string authorFormat(std::string author) {
  for (const char* role : {" 编", " 著", " 译"}) {
    const std::string suffix = role;
    if (author.size() >= suffix.size() && author.compare(author.size() - suffix.size(), suffix.size(), suffix) == 0) {
      author.resize(author.size() - suffix.size());
    }
  }
  // Copied over rather than replaced in place (which GCC 12 takes for an
  // overlapping copy, -Wrestrict).
  std::string joined;
  joined.reserve(author.size());
  for (size_t at = 0; at < author.size();) {
    size_t matched = 0;
    for (const std::string_view separator : {"、", "，", ","}) {
      if (author.compare(at, separator.size(), separator) == 0) {
        matched = separator.size();
        break;
      }
    }
    if (matched > 0) {
      joined += ';';
      at += matched;
    } else {
      joined += author[at++];
    }
  }
  return joined;
}

// The category record the detail sends, by the book's category id.
json categoryFor(const Catalog& catalog, int64_t categoryId) {
  std::string name;
  for (const auto& category : catalog.document().value("categories", json::array())) {
    if (category.value("id", int64_t(0)) == categoryId) name = category.value("name", "");
  }
  size_t count = 0;
  for (const auto& book : catalog.books()) count += book.categoryId == categoryId ? 1 : 0;
  return {{"code", std::to_string(categoryId)}, {"count", count}, {"name", name}};
}

// "yyyy-MM-dd HH:mm:ss" in UTC.
std::string dateText(double seconds) {
  const time_t t = time_t(seconds);
  struct tm parts {};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

struct Rights {
  bool buy = false;
  bool borrow = false;
  double durationSeconds = 0;  // offered or granted
  double startSeconds = 0;     // 0 while not borrowed
};

Rights rightsOf(Bookstore& store, const Call& call, const Book& book) {
  Rights rights;
  constexpr double kDay = 86400;
  const std::optional<Right> held =
      call.account ? store.database().right(call.account->id, book.productId, nowSeconds()) : std::nullopt;
  if (held && held->kind == RightKind::kBorrowed) {
    rights.buy = true;
    rights.borrow = true;
    rights.startSeconds = held->granted;
    // Whole seconds: the period granted, not the clock's fractions.
    rights.durationSeconds = std::round(held->expires - held->granted);
  } else if (held) {
    rights.buy = true;
  } else if (book.borrowable) {
    rights.borrow = true;
    rights.durationSeconds = double(book.record.value("borrowDays", int64_t(0))) * kDay;
  }
  return rights;
}

json ebookFor(Bookstore& store, const Book& book, const Rights& rights) {
  const Catalog& catalog = store.catalog();
  json ebook = catalog.bookForReply(book, store.url());
  const bool textKinds = book.productId % 2 == 0;
  if (textKinds) ebook["productId"] = std::to_string(book.productId);
  const json category = categoryFor(catalog, book.categoryId);
  ebook["category"] = std::to_string(book.categoryId);
  ebook["categoryType"] = category["name"];
  ebook["categories"] = json::array({category});
  ebook["mainCategory"] = category;
  ebook["deviceTypes"] = json::array({"iphone", "ipad"});
  ebook["borrowDuration"] = int64_t(rights.durationSeconds);
  ebook["createdTime"] = int64_t(rights.startSeconds);
  ebook["salePrice"] = std::to_string(book.record.value("price", int64_t(0)));
  ebook["isFullbook"] = 1;
  ebook["isReadBook"] = 1;
  ebook["vendorId"] = 1;
  ebook["paperProductId"] = book.productId + 500000;
  ebook["language"] = "zh";
  ebook["translator"] = "";
  ebook["uid"] = "";
  ebook["firstPromoModel"] = "";
  ebook["promoPicUrl"] = "";
  ebook["appropriateForAge"] = "全年龄";
  ebook["wordsNum"] = std::to_string(wordCount(catalog, book));
  ebook["iapShelfStatus"] = book.iapProductIds.empty() ? 0 : 1;
  return ebook;
}

Reply getBookInfo(Bookstore& store, const Call& call, ReviewsCommunity& community) {
  if (!call.param("productId")) return badParameter("productId");
  const double now = nowSeconds();
  json data = {{"systemDate", std::to_string(int64_t(now * 1000))}, {"currentDate", dateText(now)}};
  const Book* book = bookParam(store, call);
  if (!book) {
    data.update({{"isBuy", 0}, {"isBorrow", 0}, {"borrowDuration", 0}, {"createDate", 0}, {"picNum", 0},
                 {"authorformat", ""}, {"permissionAndFileTypeKey", ""}, {"permissionAndFileTypeMsg", ""}});
    return ok(data);
  }
  const Rights rights = rightsOf(store, call, *book);
  const bool textKinds = book->productId % 2 == 0;
  data["isBuy"] = textKinds ? json(rights.buy ? "1" : "0") : json(rights.buy ? 1 : 0);
  data["isBorrow"] = rights.borrow ? 1 : 0;
  data["borrowDuration"] = int64_t(rights.durationSeconds * 1000);
  data["createDate"] = int64_t(rights.startSeconds * 1000);
  data["picNum"] = 1;
  data["authorformat"] = authorFormat(book->author);
  data["permissionAndFileTypeKey"] = rights.buy ? "epub_full" : "epub_sample";
  data["permissionAndFileTypeMsg"] = rights.buy ? "可阅读全本" : "可试读";
  const size_t chapters = std::max<size_t>(1, book->chapters.size());
  // Percent of the book a sample holds: its first chapter.
  data["probationProportion"] = int64_t(100 / chapters);
  data["ebook"] = ebookFor(store, *book, rights);
  data["ebook"]["honor"] = community.ratingOf(store, book->productId).average;
  // Taking a book from a nearby reader reads the share beside the book.
  data["ebook"]["probationProportion"] = data["probationProportion"];
  return ok(data);
}

// A community review (as its lists send it) as the detail shows it, in
// either section.
json readerReviewFor(const json& review, int64_t productId) {
  return {{"reviewId", review.value("reviewId", int64_t(0))},
          {"comment", review.value("comment", "")},
          {"createTimeString", review.value("createTimeString", "").substr(0, 10)},
          {"createTime", review.value("createTime", int64_t(0))},
          {"custImg", review.value("custImg", "")},
          {"custNickName", review.value("custNickName", "")},
          {"customerId", review.value("customerId", int64_t(0))},
          {"ebook", productId},
          {"recommendCount", review.value("praiseCount", int64_t(0))},
          {"starCount", review.value("score", int64_t(0))}};
}

Reply bookInfoGetBookReview(Bookstore& store, const Call& call, ReviewsCommunity& community) {
  const Book* book = bookParam(store, call);
  if (!book) return error(kNoSuchBook, "没有这本书");
  // Both sections read the community's one table: the well-known readers'
  // reviews in theirs, everybody else's in the readers'.
  json readers = json::array(), stars = json::array();
  ReviewFilter filter;
  filter.productId = book->productId;
  filter.withAuthors = true;
  filter.authors = ReviewAuthors::kOthers;
  for (const json& review : community.reviewsOf(store, call, filter)) {
    readers.push_back(readerReviewFor(review, book->productId));
  }
  filter.authors = ReviewAuthors::kWellKnown;
  for (const json& review : community.reviewsOf(store, call, filter)) {
    stars.push_back(readerReviewFor(review, book->productId));
  }
  const size_t readerCount = readers.size(), starCount = stars.size();
  return ok({{"bookReviews", {{"recommendBookReview", std::move(readers)}, {"starBookReview", std::move(stars)}}},
             {"recommendCount", readerCount},
             {"starCount", starCount}});
}

Reply getCatalog(Bookstore& store, const Call& call) {
  if (!integerParam(call, "productId", 1, INT64_MAX)) return badParameter("productId");
  const auto page = integerParam(call, "pageNum", 1, 100000);
  const auto size = integerParam(call, "pageSize", 1, kMaxPageSize);
  if (!page) return badParameter("pageNum");
  if (!size) return badParameter("pageSize");
  const Book* book = bookParam(store, call);
  json catalogs = json::array();
  const size_t total = book ? book->chapters.size() : 0;
  const size_t first = size_t((*page - 1) * *size);
  for (size_t i = first; book && i < total && i < first + size_t(*size); ++i) {
    const Chapter& chapter = book->chapters[i];
    catalogs.push_back({{"name", chapter.title}, {"content", chapterSummary(store.catalog(), chapter)}});
  }
  return ok({{"catalogs", catalogs}, {"pageNum", *page}, {"pageSize", *size}, {"totalCount", total}});
}

}  // namespace

void registerBookActions(Bookstore& store, const std::shared_ptr<ReviewsCommunity>& community) {
  store.addAction("getBookInfo",
                  [community](Bookstore& store, const Call& call) { return getBookInfo(store, call, *community); });
  store.addAction("bookInfoGetBookReview", [community](Bookstore& store, const Call& call) {
    return bookInfoGetBookReview(store, call, *community);
  });
  store.addAction("getCatalog", getCatalog);
}

}  // namespace bookstore
