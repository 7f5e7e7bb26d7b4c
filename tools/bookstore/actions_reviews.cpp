// The reviews community: the lists its data managers page through and the
// praise of a review.
//   bookReviewHot          pageIndex (from 1): the most praised and replied
//                          reviews first, at data.bookReviews with "hasNext"
//   bookReviewStar         pageIndex: the celebrities' reviews, newest first,
//                          with the author's nickname, avatar and introduction
//   bookReviewReplyPage    reviewId, pageIndex: the replies by floor, at
//                          data.bookReviewReplyInfo
//   bookReviewPriasePage   reviewId, pageIndex: the praisers, latest first,
//                          at data.bookReviewPriaseInfo
//   bookReviewPraiseAction reviewId; a logged-in account praises a review
//                          once (code 1 without a session, 32002 when it did
//                          already); data.praiseCount is the new count
//   bookReviewDetail       reviewId: the review (bookReviewInfo), its book
//                          (mobileEbookInfo), the first page of its replies
//                          and praisers with replyHasNext and priaseHasNext,
//                          and isPraise (1 while the token's account may still
//                          praise it); code 32001 for a review that is not
//                          there
// The server picks the page sizes. Every review carries "priase" and
// "mobileIsPriase" for the token's account: 1 while it may still praise the
// review (also without a session), 0 once it did.
//
// The community is made from the catalogue on first use and is the same for
// every start of one seed: members (the first three celebrities), one to
// three reviews of each of the first kReviewedBooks books, with review types
// 0, 1 and 2, replies and praisers among the members; then the catalogue's
// reviews by well-known readers ("starReviews"), each writer a celebrity
// member of its own, with the score it gave. Every list, the book detail's
// two sections and a book's rating read this one table. What accounts write
// (reviews, replies, praises) goes into the store's database as it is
// taken and is played back over the seeded community on first use, so a
// restart of the bookstore loses none of it. Guarded by the community's lock.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "tools/bookstore/action_support.h"
#include "tools/bookstore/reviews_community.h"

namespace bookstore {
namespace {

// The community's own refusals.
constexpr int kCommunityLoginNeeded = 1;
constexpr int kAlreadyPraised = 32002;
constexpr int kNoSuchReview = 32001;

constexpr size_t kReviewsPerPage = 10;
constexpr size_t kRepliesPerPage = 10;
constexpr size_t kPraisersPerPage = 6;
constexpr size_t kReviewedBooks = 30;
constexpr int64_t kMaxPage = 100000;
// 2014-02-01 00:00 in Beijing: the first review.
constexpr int64_t kFirstReviewSeconds = 1391184000;

struct SeedMember {
  int64_t custId;
  const char* nickName;
  const char* introduce;
  bool celebrity;
};

struct Member {
  int64_t custId;
  std::string nickName;
  std::string introduce;
  bool celebrity;
};

constexpr SeedMember kMembers[] = {
    {900001, "墨香", "藏书家，读书三十年，写过几本读书随笔。", true},
    {900002, "青灯", "古籍整理者，偏爱先秦诸子。", true},
    {900003, "枕书眠", "诗词爱好者，教中学语文。", true},
    {900004, "书虫", "", false},
    {900005, "夜读人", "", false},
    {900006, "山中客", "", false},
    {900007, "南窗", "", false},
    {900008, "听雨", "", false},
};
constexpr size_t kMemberCount = std::size(kMembers);
// What a well-known reader of the catalogue says of itself.
constexpr const char* kCriticIntroduce = "书评人。";

const char* const kTitles[] = {"读《%s》", "《%s》札记", "再读《%s》", "《%s》里的一句话"};
const char* const kComments[] = {
    "常读常新，每次翻开都有不同的体会。",
    "文字简练，意思却深远，值得慢慢读。",
    "注释清楚，适合初读的人。",
    "读到夜深，合上书还在想其中的道理。",
    "有些篇章读了好几遍才明白。",
};
const char* const kReplies[] = {"同感。", "说得好，受教了。", "我也最喜欢这一段。", "有空再读一遍。",
                                "谢谢推荐。"};

struct Review {
  int64_t dbId = 0;
  int64_t reviewId = 0;
  int64_t productId = 0;
  size_t author = 0;  // index in members_
  std::optional<Writer> writer;  // an account's review: its writer in place of the member
  int reviewType = 0;
  std::string title;
  std::string comment;
  int score = 0;  // 1 to 5 stars; 0 for none
  int64_t timeMs = 0;
};

struct ReplyEntry {
  int64_t replyId = 0;
  size_t member = 0;
  std::string content;
  int64_t timeMs = 0;
  int floor = 0;
  std::optional<Writer> writer;  // an account's reply: its writer in place of the member
};

std::string fill(const char* pattern, const std::string& text) {
  std::string out = pattern;
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, text);
  return out;
}

// Milliseconds since 1970 of a "yyyy-MM-dd HH:mm:ss" UTC text; 0 when it is
// none.
int64_t parseTimeMs(const std::string& text) {
  struct tm parts {};
  const char* end = strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &parts);
  if (end == nullptr || *end != '\0') return 0;
  return int64_t(timegm(&parts)) * 1000;
}

// "yyyy-MM-dd HH:mm" in Beijing time.
std::string timeText(int64_t timeMs) {
  const std::time_t seconds = std::time_t(timeMs / 1000 + 8 * 3600);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
  return text;
}

class Community : public ReviewsCommunity {
 public:
  // Made from the catalogue, then what accounts wrote played back, on the
  // first call; any thread.
  void ensure(Bookstore& store) {
    std::call_once(made_, [&] {
      make(store.catalog());
      addWellKnownReaders(store.catalog());
      replay(store.database());
    });
  }

  json reviewPage(Bookstore& store, const Call& call, bool celebrities, int64_t page) {
    std::lock_guard lock(mutex_);
    const std::vector<size_t>& order = celebrities ? starOrder_ : hotOrder_;
    json list = json::array();
    const size_t first = size_t(page - 1) * kReviewsPerPage;
    for (size_t i = first; i < order.size() && i < first + kReviewsPerPage; ++i) {
      list.push_back(reviewJSON(store, call, reviews_[order[i]], celebrities));
    }
    return {{"bookReviews", list}, {"hasNext", first + kReviewsPerPage < order.size() ? 1 : 0}};
  }

  std::optional<json> replyPage(Bookstore& store, int64_t reviewId, int64_t page) {
    std::lock_guard lock(mutex_);
    const auto found = byId_.find(reviewId);
    if (found == byId_.end()) return std::nullopt;
    return replyList(store, found->second, page, "hasNext");
  }

  std::optional<json> praiserPage(Bookstore& store, int64_t reviewId, int64_t page) {
    std::lock_guard lock(mutex_);
    const auto found = byId_.find(reviewId);
    if (found == byId_.end()) return std::nullopt;
    return praiserList(store, found->second, page, "hasNext");
  }

  // The detail page of a review: the review with its author, its book and the
  // first page of both lists; nullopt for an unknown review.
  std::optional<json> detail(Bookstore& store, const Call& call, int64_t reviewId) {
    std::lock_guard lock(mutex_);
    const auto found = byId_.find(reviewId);
    if (found == byId_.end()) return std::nullopt;
    const size_t k = found->second;
    const Review& review = reviews_[k];
    const Member& author = members_[review.author];
    const std::vector<int64_t> praisers = praisersOf(k);
    const bool praised = call.account && std::find(praisers.begin(), praisers.end(), call.account->id) != praisers.end();
    const Book* book = store.catalog().book(review.productId);
    json info{{"reviewId", review.reviewId},
              {"title", review.title},
              {"bookName", book ? book->bookName : ""},
              {"comment", review.comment},
              {"score", review.score},
              {"timeStamp", review.timeMs},
              {"createTime", review.timeMs},
              {"createTimeString", timeText(review.timeMs)},
              {"isStar", wellKnown(review) ? 1 : 0},
              {"isEbook", 98},
              {"praiseCount", praisers.size()},
              {"replyCount", replies_[k].size()},
              {"productId", review.productId},
              {"customerId", review.writer ? review.writer->custId : author.custId},
              {"custNickName", review.writer ? review.writer->nickName : author.nickName},
              {"custImgUrl", store.url("/files/avatars/default.png")},
              {"custIntroduce", review.writer ? std::string() : author.introduce},
              {"praised", praised ? 1 : 0}};
    json data = replyList(store, k, 1, "replyHasNext");
    data.update(praiserList(store, k, 1, "priaseHasNext"));
    data["bookReviewInfo"] = json::array({info});
    data["mobileEbookInfo"] = json::array();
    if (book) data["mobileEbookInfo"].push_back(communityBook(store, *book, ratingLocked(review.productId).average));
    data["isPraise"] = praised ? 0 : 1;
    return data;
  }

  // An account's praise of a review; `count` is the review's praise count
  // afterwards.
  enum class Praise { kPraised, kAlready, kNoReview };
  Praise praise(Bookstore& store, int64_t reviewId, int64_t accountId, size_t* count) {
    std::lock_guard lock(mutex_);
    const Praise result = praiseLocked(reviewId, accountId, count);
    if (result == Praise::kPraised) {
      store.database().addCommunityWrite("praise", json{{"reviewId", reviewId}, {"accountId", accountId}}.dump());
    }
    return result;
  }

  // -- What accounts write (reviews_community.h). A written review joins
  // the hot list's end (it has no praise or reply yet) and the lists of its
  // book and its writer.
  int64_t addReview(Bookstore& store, const WrittenReview& written) override {
    ensure(store);
    std::lock_guard lock(mutex_);
    const int64_t reviewId = addReviewLocked(written);
    json record = storedReview(reviewId, written);
    record["nickName"] = written.writer.nickName;
    store.database().addCommunityWrite("review", record.dump());
    return reviewId;
  }

  std::optional<int64_t> addWellKnownReview(Bookstore& store, const WrittenReview& written) override {
    ensure(store);
    std::lock_guard lock(mutex_);
    const std::optional<int64_t> reviewId = addWellKnownReviewLocked(written);
    if (reviewId) store.database().addCommunityWrite("wellKnownReview", storedReview(*reviewId, written).dump());
    return reviewId;
  }

  std::optional<size_t> addReply(Bookstore& store, int64_t reviewId, const Writer& writer, const std::string& content,
                                 int64_t timeMs) override {
    ensure(store);
    std::lock_guard lock(mutex_);
    const auto count = addReplyLocked(reviewId, writer, content, timeMs);
    if (count) {
      store.database().addCommunityWrite("reply", json{{"reviewId", reviewId},
                                                       {"custId", writer.custId},
                                                       {"nickName", writer.nickName},
                                                       {"content", content},
                                                       {"timeMs", timeMs}}
                                                      .dump());
    }
    return count;
  }

 private:
  // Under mutex_.
  Praise praiseLocked(int64_t reviewId, int64_t accountId, size_t* count) {
    const auto found = byId_.find(reviewId);
    if (found == byId_.end()) return Praise::kNoReview;
    auto& accounts = accountPraises_[found->second];
    const bool already = std::find(accounts.begin(), accounts.end(), accountId) != accounts.end();
    if (!already) accounts.insert(accounts.begin(), accountId);
    *count = praisersOf(found->second).size();
    return already ? Praise::kAlready : Praise::kPraised;
  }

  // Under mutex_.
  // What the database keeps of a written review, to make it again at the
  // next start.
  static json storedReview(int64_t reviewId, const WrittenReview& written) {
    return json{{"reviewId", reviewId},        {"productId", written.productId}, {"custId", written.writer.custId},
                {"title", written.title},      {"comment", written.comment},     {"score", written.score},
                {"timeMs", written.timeMs}};
  }

  int64_t addReviewLocked(const WrittenReview& written) {
    Review review;
    review.reviewId = kFirstWrittenReviewId + int64_t(written_++);
    review.productId = written.productId;
    review.writer = written.writer;
    review.title = written.title;
    review.comment = written.comment;
    review.score = written.score;
    review.timeMs = written.timeMs;
    return appendLocked(std::move(review));
  }

  // A review by the well-known member `written.writer.custId`, which joins
  // the celebrities' list by its time; nullopt when no such member is well
  // known. Under mutex_.
  std::optional<int64_t> addWellKnownReviewLocked(const WrittenReview& written) {
    const auto member = std::find_if(members_.begin(), members_.end(), [&](const Member& m) {
      return m.celebrity && m.custId == written.writer.custId;
    });
    if (member == members_.end()) return std::nullopt;
    Review review;
    review.reviewId = kFirstWrittenReviewId + int64_t(written_++);
    review.productId = written.productId;
    review.author = size_t(member - members_.begin());
    review.title = written.title;
    review.comment = written.comment;
    review.score = written.score;
    review.timeMs = written.timeMs;
    const int64_t reviewId = appendLocked(std::move(review));
    const size_t k = reviews_.size() - 1;
    // Newest first, as the list was made.
    const auto at = std::find_if(starOrder_.begin(), starOrder_.end(),
                                 [&](size_t other) { return reviews_[other].timeMs <= reviews_[k].timeMs; });
    starOrder_.insert(at, k);
    return reviewId;
  }

  // Joins a new review to the table and the hot list's end (it has no
  // praise or reply yet). Under mutex_.
  int64_t appendLocked(Review review) {
    const size_t k = reviews_.size();
    review.dbId = int64_t(k) + 1;
    byId_[review.reviewId] = k;
    reviews_.push_back(std::move(review));
    replies_.emplace_back();
    seededPraisers_.emplace_back();
    hotOrder_.push_back(k);
    return reviews_[k].reviewId;
  }

  // Whether the review's writer is a well-known reader; accounts never are.
  bool wellKnown(const Review& review) const { return !review.writer && members_[review.author].celebrity; }

  // Under mutex_.
  std::optional<size_t> addReplyLocked(int64_t reviewId, const Writer& writer, const std::string& content,
                                       int64_t timeMs) {
    const auto found = byId_.find(reviewId);
    if (found == byId_.end()) return std::nullopt;
    auto& replies = replies_[found->second];
    const int floor = replies.empty() ? 1 : replies.back().floor + 1;
    ReplyEntry reply;
    reply.replyId = reviewId * 100 + floor;
    reply.writer = writer;
    reply.content = content;
    reply.timeMs = timeMs;
    reply.floor = floor;
    replies.push_back(std::move(reply));
    return replies.size();
  }


 public:
  std::vector<json> reviewsOf(Bookstore& store, const Call& call, const ReviewFilter& filter) override {
    ensure(store);
    std::lock_guard lock(mutex_);
    std::vector<json> out;
    for (size_t k = reviews_.size(); k-- > 0;) {
      const Review& review = reviews_[k];
      bool matches = false;
      if (filter.keyword) {
        const Book* book = store.catalog().book(review.productId);
        auto holds = [&](const std::string& text) { return text.find(*filter.keyword) != std::string::npos; };
        matches = !filter.keyword->empty() && (holds(review.title) || (book && (holds(book->bookName) || holds(book->author))));
      } else if (filter.productId) {
        matches = review.productId == *filter.productId &&
                  (filter.authors == ReviewAuthors::kEveryone ||
                   (filter.authors == ReviewAuthors::kWellKnown) == wellKnown(review));
      } else {
        matches = relates(k, filter.custId.value_or(0), filter.relation);
      }
      if (matches) out.push_back(reviewJSON(store, call, review, filter.withAuthors));
    }
    return out;
  }

  BookRating ratingOf(Bookstore& store, int64_t productId) override {
    ensure(store);
    std::lock_guard lock(mutex_);
    return ratingLocked(productId);
  }

 private:
  // Under mutex_.
  BookRating ratingLocked(int64_t productId) const {
    BookRating rating;
    int scored = 0, total = 0;
    for (const Review& review : reviews_) {
      if (review.productId != productId) continue;
      ++rating.count;
      if (review.score <= 0) continue;
      ++scored;
      total += review.score;
    }
    // Tenths, as the stars draw them.
    if (scored > 0) rating.average = std::round(double(total) * 10 / scored) / 10;
    return rating;
  }

  // What accounts wrote in earlier runs, in the order they wrote it; a
  // record that does not read is skipped. Under made_.
  void replay(StoreDatabase& database) {
    std::lock_guard lock(mutex_);
    for (const auto& [kind, text] : database.communityWrites()) {
      const json record = json::parse(text, nullptr, false);
      if (!record.is_object()) continue;
      const Writer writer{record.value("custId", int64_t(0)), record.value("nickName", std::string())};
      if (kind == "review" || kind == "wellKnownReview") {
        const int64_t reviewId = record.value("reviewId", int64_t(0));
        if (reviewId < kFirstWrittenReviewId || byId_.count(reviewId) != 0) continue;
        // The review takes the id it was given then.
        written_ = size_t(reviewId - kFirstWrittenReviewId);
        const WrittenReview written{record.value("productId", int64_t(0)), writer,
                                    record.value("title", std::string()), record.value("comment", std::string()),
                                    record.value("score", 0), record.value("timeMs", int64_t(0))};
        if (kind == "review") {
          addReviewLocked(written);
        } else {
          addWellKnownReviewLocked(written);
        }
      } else if (kind == "reply") {
        addReplyLocked(record.value("reviewId", int64_t(0)), writer, record.value("content", std::string()),
                       record.value("timeMs", int64_t(0)));
      } else if (kind == "praise") {
        size_t count = 0;
        praiseLocked(record.value("reviewId", int64_t(0)), record.value("accountId", int64_t(0)), &count);
      }
    }
  }

  void make(const Catalog& catalog) {
    std::lock_guard lock(mutex_);
    for (const SeedMember& m : kMembers) members_.push_back({m.custId, m.nickName, m.introduce, m.celebrity});
    const auto& books = catalog.books();
    for (size_t b = 0; b < books.size() && b < kReviewedBooks; ++b) {
      const Book& book = books[b];
      const int count = 1 + int(book.productId % 3);
      for (int r = 0; r < count; ++r) {
        Review review;
        const size_t k = reviews_.size();
        review.dbId = int64_t(k) + 1;
        review.reviewId = book.productId * 10 + r;
        review.productId = book.productId;
        review.author = (b + size_t(r) * 3) % kMemberCount;
        review.reviewType = int((b + size_t(r)) % 3);
        review.title = fill(kTitles[(b + size_t(r)) % std::size(kTitles)], book.bookName);
        review.comment = std::string(kComments[k % std::size(kComments)]) + kComments[(k + 2) % std::size(kComments)];
        review.score = 3 + int((b + size_t(r)) % 3);
        review.timeMs = (kFirstReviewSeconds + int64_t(b) * 86400 + r * 5 * 3600) * 1000;
        byId_[review.reviewId] = k;
        reviews_.push_back(std::move(review));

        std::vector<ReplyEntry> replies;
        const int replyCount = int((k * 7) % 13);
        for (int f = 0; f < replyCount; ++f) {
          replies.push_back({reviews_[k].reviewId * 100 + f + 1, (k + size_t(f) + 1) % kMemberCount,
                             kReplies[(k + size_t(f)) % std::size(kReplies)],
                             reviews_[k].timeMs + int64_t(f + 1) * 3600 * 1000, f + 1, std::nullopt});
        }
        replies_.push_back(std::move(replies));
        std::vector<int64_t> praisers;
        const size_t praiseCount = (k * 5) % 9;
        for (size_t j = 0; j < praiseCount; ++j) praisers.push_back(kMembers[(k + j + 2) % kMemberCount].custId);
        seededPraisers_.push_back(std::move(praisers));
      }
    }
    for (size_t k = 0; k < reviews_.size(); ++k) {
      hotOrder_.push_back(k);
      if (members_[reviews_[k].author].celebrity) starOrder_.push_back(k);
    }
    auto heat = [this](size_t k) { return seededPraisers_[k].size() + replies_[k].size(); };
    std::stable_sort(hotOrder_.begin(), hotOrder_.end(), [&](size_t a, size_t b) { return heat(a) > heat(b); });
    std::stable_sort(starOrder_.begin(), starOrder_.end(),
                     [this](size_t a, size_t b) { return reviews_[a].timeMs > reviews_[b].timeMs; });
  }

  // The catalogue's reviews by well-known readers, after the members' own:
  // each writer a celebrity member (one per customer id), each review with
  // its own score (5 when it names none) and no reply or praise yet. A
  // review whose id is taken or whose book is not sold is left out. Under
  // made_.
  void addWellKnownReaders(const Catalog& catalog) {
    std::lock_guard lock(mutex_);
    const json reviews = catalog.document().value("starReviews", json::array());
    if (!reviews.is_array()) return;
    for (const json& entry : reviews) {
      if (!entry.is_object()) continue;
      const int64_t reviewId = entry.value("reviewId", int64_t(0));
      const int64_t custId = entry.value("customerId", int64_t(0));
      const Book* book = catalog.book(entry.value("productId", int64_t(0)));
      if (reviewId <= 0 || reviewId >= kFirstWrittenReviewId || byId_.count(reviewId) != 0 || custId <= 0 || !book) {
        continue;
      }
      auto member = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.custId == custId; });
      if (member == members_.end()) {
        members_.push_back({custId, entry.value("nickName", std::string()), kCriticIntroduce, true});
        member = members_.end() - 1;
      }
      if (!member->celebrity) continue;
      Review review;
      review.reviewId = reviewId;
      review.productId = book->productId;
      review.author = size_t(member - members_.begin());
      review.title = fill(kTitles[size_t(reviewId) % std::size(kTitles)], book->bookName);
      review.comment = entry.value("content", std::string());
      review.score = std::clamp(int(entry.value("score", int64_t(5))), 1, 5);
      review.timeMs = parseTimeMs(entry.value("time", std::string()));
      appendLocked(std::move(review));
      starOrder_.push_back(reviews_.size() - 1);
    }
    std::stable_sort(starOrder_.begin(), starOrder_.end(),
                     [this](size_t a, size_t b) { return reviews_[a].timeMs > reviews_[b].timeMs; });
  }

  // Page `page` of review k's replies, with whether a further page exists
  // under `nextKey`. Under mutex_.
  json replyList(Bookstore& store, size_t k, int64_t page, const char* nextKey) const {
    const auto& replies = replies_[k];
    json list = json::array();
    const size_t first = size_t(page - 1) * kRepliesPerPage;
    for (size_t i = first; i < replies.size() && i < first + kRepliesPerPage; ++i) {
      const ReplyEntry& reply = replies[i];
      const Member& member = members_[reply.member];
      list.push_back({{"id", reply.replyId},
                      {"reviewId", reviews_[k].reviewId},
                      {"displayId", reply.replyId},
                      {"custId", reply.writer ? reply.writer->custId : member.custId},
                      {"custName", reply.writer ? reply.writer->nickName : member.nickName},
                      {"custImg", store.url("/files/avatars/default.png")},
                      {"timeStamp", reply.timeMs},
                      {"createTime", timeText(reply.timeMs)},
                      {"createTimeString", timeText(reply.timeMs)},
                      {"replyContent", reply.content},
                      {"display_floor", reply.floor}});
    }
    return json{{"bookReviewReplyInfo", list}, {nextKey, first + kRepliesPerPage < replies.size() ? 1 : 0}};
  }

  // The same for the praisers. Under mutex_.
  json praiserList(Bookstore& store, size_t k, int64_t page, const char* nextKey) const {
    const std::vector<int64_t> praisers = praisersOf(k);
    json list = json::array();
    const size_t first = size_t(page - 1) * kPraisersPerPage;
    for (size_t i = first; i < praisers.size() && i < first + kPraisersPerPage; ++i) {
      list.push_back({{"custId", praisers[i]},
                      {"custImg", store.url("/files/avatars/default.png")},
                      {"reviewId", reviews_[k].reviewId}});
    }
    return json{{"bookReviewPriaseInfo", list}, {nextKey, first + kPraisersPerPage < praisers.size() ? 1 : 0}};
  }

  // Accounts' praises, latest first, then the members'. Under mutex_.
  std::vector<int64_t> praisersOf(size_t k) const {
    std::vector<int64_t> praisers;
    if (const auto found = accountPraises_.find(k); found != accountPraises_.end()) praisers = found->second;
    praisers.insert(praisers.end(), seededPraisers_[k].begin(), seededPraisers_[k].end());
    return praisers;
  }

  // Under mutex_.
  json reviewJSON(Bookstore& store, const Call& call, const Review& review, bool celebrity) const {
    const size_t k = byId_.at(review.reviewId);
    const std::vector<int64_t> praisers = praisersOf(k);
    const bool praised = call.account && std::find(praisers.begin(), praisers.end(), call.account->id) != praisers.end();
    const Book* book = store.catalog().book(review.productId);
    const Member& author = members_[review.author];
    json out{{"id", review.dbId},
             {"subjectId", review.productId},
             {"customerId", review.writer ? review.writer->custId : author.custId},
             {"reviewId", review.reviewId},
             {"reviewType", review.reviewType},
             {"title", review.title},
             {"comment", review.comment},
             {"score", review.score},
             {"replyCount", replies_[k].size()},
             {"praiseCount", praisers.size()},
             {"ebook", "98"},
             {"bookImgUrl", store.url(Catalog::coverPath(review.productId, 'c'))},
             {"bookName", book ? book->bookName : ""},
             {"bookAuthor", book ? book->author : ""},
             {"bookDesc", book ? book->record.value("desc", "") : ""},
             {"createTime", review.timeMs},
             {"createTimeString", timeText(review.timeMs)},
             {"timeStamp", review.timeMs},
             {"lastUpdateTimeString", timeText(review.timeMs)},
             {"deviceType", "iphone"},
             {"priase", praised ? 0 : 1},
             {"mobileIsPriase", {{"priase", praised ? 0 : 1}}}};
    if (review.writer) {
      out["custNickName"] = review.writer->nickName;
      out["custImg"] = store.url("/files/avatars/default.png");
    } else if (celebrity) {
      out["custNickName"] = author.nickName;
      out["custImg"] = store.url("/files/avatars/default.png");
      out["custIntroduce"] = author.introduce;
    }
    return out;
  }

  // Whether the account or member `custId` wrote, replied to or praised
  // review k. Under mutex_.
  bool relates(size_t k, int64_t custId, ReviewRelation relation) const {
    const Review& review = reviews_[k];
    switch (relation) {
      case ReviewRelation::kWrote:
        return (review.writer ? review.writer->custId : members_[review.author].custId) == custId;
      case ReviewRelation::kReplied:
        return std::any_of(replies_[k].begin(), replies_[k].end(), [this, custId](const ReplyEntry& reply) {
          return (reply.writer ? reply.writer->custId : members_[reply.member].custId) == custId;
        });
      case ReviewRelation::kPraised: {
        const std::vector<int64_t> praisers = praisersOf(k);
        return std::find(praisers.begin(), praisers.end(), custId) != praisers.end();
      }
    }
    return false;
  }

  // Ids of reviews written by accounts start here, clear of the seeded ones.
  static constexpr int64_t kFirstWrittenReviewId = 9000000000;

  std::once_flag made_;
  std::mutex mutex_;
  // Made once under made_: the seeded members, then the catalogue's
  // well-known readers.
  std::vector<Member> members_;
  // Made once under made_; what accounts write is appended under mutex_.
  std::vector<Review> reviews_;
  std::map<int64_t, size_t> byId_;
  std::vector<std::vector<ReplyEntry>> replies_;
  std::vector<std::vector<int64_t>> seededPraisers_;
  std::vector<size_t> hotOrder_;
  std::vector<size_t> starOrder_;
  // Changed by praises: guarded by mutex_.
  std::map<size_t, std::vector<int64_t>> accountPraises_;
  size_t written_ = 0;  // reviews written by accounts; guarded by mutex_
};

std::optional<int64_t> pageParam(const Call& call) { return integerParam(call, "pageIndex", 1, kMaxPage); }

}  // namespace

json communityBook(Bookstore& store, const Book& book, double score) {
  json out = store.catalog().bookForReply(book, store.url());
  std::string categoryName;
  for (const auto& category : store.catalog().document().value("categories", json::array())) {
    if (category.value("id", int64_t(0)) == book.categoryId) categoryName = category.value("name", "");
  }
  out["mainCategory"] = {{"code", std::to_string(book.categoryId)}, {"count", 0}, {"name", categoryName}};
  out["cover"] = out["imgUrl"];
  out["isEbook"] = 98;
  out["deviceTypeBit"] = "800";
  out["score"] = score;
  out["paperProductId"] = book.productId + 500000;
  return out;
}

std::shared_ptr<ReviewsCommunity> registerReviewsActions(Bookstore& store) {
  auto community = std::make_shared<Community>();
  auto reviewList = [community](bool celebrities) {
    return [community, celebrities](Bookstore& store, const Call& call) {
      const auto page = pageParam(call);
      if (!page) return badParameter("pageIndex");
      community->ensure(store);
      return ok(community->reviewPage(store, call, celebrities, *page));
    };
  };
  store.addAction("bookReviewHot", reviewList(false));
  store.addAction("bookReviewStar", reviewList(true));
  store.addAction("bookReviewReplyPage", [community](Bookstore& store, const Call& call) {
    const auto reviewId = integerParam(call, "reviewId", 1, INT64_MAX);
    const auto page = pageParam(call);
    if (!page) return badParameter("pageIndex");
    community->ensure(store);
    const auto data = reviewId ? community->replyPage(store, *reviewId, *page) : std::nullopt;
    return data ? ok(*data) : badParameter("reviewId");
  });
  store.addAction("bookReviewPriasePage", [community](Bookstore& store, const Call& call) {
    const auto reviewId = integerParam(call, "reviewId", 1, INT64_MAX);
    const auto page = pageParam(call);
    if (!page) return badParameter("pageIndex");
    community->ensure(store);
    const auto data = reviewId ? community->praiserPage(store, *reviewId, *page) : std::nullopt;
    return data ? ok(*data) : badParameter("reviewId");
  });
  store.addAction("bookReviewPraiseAction", [community](Bookstore& store, const Call& call) {
    // With a data object, so the client reads the code as the server's verdict.
    if (!call.account) return envelope(kCommunityLoginNeeded, "请先登录", json::object());
    const auto reviewId = integerParam(call, "reviewId", 1, INT64_MAX);
    if (!reviewId) return badParameter("reviewId");
    community->ensure(store);
    size_t count = 0;
    switch (community->praise(store, *reviewId, call.account->id, &count)) {
      case Community::Praise::kNoReview:
        return badParameter("reviewId");
      case Community::Praise::kAlready:
        return envelope(kAlreadyPraised, "已经赞过了", {{"praiseCount", count}});
      case Community::Praise::kPraised:
        break;
    }
    return ok({{"praiseCount", count}});
  });
  store.addAction("bookReviewDetail", [community](Bookstore& store, const Call& call) {
    const auto reviewId = integerParam(call, "reviewId", 1, INT64_MAX);
    if (!reviewId) return badParameter("reviewId");
    community->ensure(store);
    const auto data = community->detail(store, call, *reviewId);
    return data ? ok(*data) : error(kNoSuchReview, "书评不存在");
  });
  registerReviewWritingActions(store, community);
  registerReviewSearchActions(store, community);
  registerReviewPersonActions(store, community);
  return community;
}

}  // namespace bookstore
