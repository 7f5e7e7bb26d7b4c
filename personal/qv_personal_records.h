// The records of the account's paged lists: a favourite (QVCollectionBook),
// a book with notes (QVPersonNoteBook) and one note of a book
// (QVPersonNoteInfo), each built from one entry of its list reply, and the
// helpers their rows share.
//
// Replies are untrusted: an entry that is no dictionary, a missing key or a
// value of the wrong kind reads as empty text or 0, never as a crash. Product
// ids are kept as decimal text (the keys of the favourites set are text) and
// read over the full 64-bit range; note times are 64-bit seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"

namespace qv_personal {

// The title before the first "(电子书)" (ASCII parentheses); the whole text
// when the marker is absent. The full-width "（电子书）" is no marker.
std::string cutEbookMarker(const std::string& title);
// The cover address with its last "cover_c_" replaced by "cover_e_"; the
// address unchanged when it has none.
std::string coverAddress(const std::string& imgUrl);
// A product id as decimal text: a whole number, or a text of decimal digits
// (an optional leading "-" is refused); "" for anything else.
std::string productIdText(const pf::Value& value);
// A count or time: a whole number or a decimal text; 0 for anything else.
int64_t integerOf(const pf::Value& value);
// Whether the main screen's mode is exactly 640 x 1136 pixels (a 4-inch phone).
bool isFourInchScreen();
// A text value as it is; "" for numbers and anything else.
std::string textOf(const pf::Value& value);
// The entries of `list` that are dictionaries; none when it is no array.
std::vector<pf::Dictionary> dictionariesOf(const pf::Value& list);
// The dictionary at `key` of `reply`; an empty one when absent or no dictionary.
pf::Dictionary dictionaryAt(const pf::Dictionary& reply, std::string_view key);

// True when the two times (seconds) lie strictly more than a day apart,
// either way round.
bool isOneDayFromTime(double from, double to);
// What a books-with-notes row shows after "最新笔记：": the day
// ("yyyy-MM-dd") of a note more than a day from `now`, else its clock time
// ("HH:mm:ss"); `now` is cut to whole seconds.
std::string latestNoteTimeText(int64_t time, double now);
// The day ("yyyy-MM-dd") of a note card.
std::string noteDateText(int64_t time);

}  // namespace qv_personal

// One book of the favourites list ("favoriteList" entry).
class QVCollectionBook : public pf::Object {
 public:
  std::string className() const override { return "QVCollectionBook"; }
  bool initWithDicData(const pf::Dictionary& entry);
  static pf::Ref<QVCollectionBook> bookWithDicData(const pf::Dictionary& entry) {
    return pf::make<QVCollectionBook>(&QVCollectionBook::initWithDicData, entry);
  }

  std::string iBookName;        // "product_name", cut before "(电子书)"
  std::string iBookId;          // "product_id" as decimal text
  std::string iCoverUrl;        // "cover"
  std::string iImgUrl;          // "imgUrl"
  std::string iAuthorName;      // "author"
  std::string iRecommandPhrase; // "editor_recommend"
  // True once the user removed the book from the favourites on this screen.
  bool isCancel = false;
};

// One book of the books-with-notes list ("bookNoteInfoList" entry).
class QVPersonNoteBook : public pf::Object {
 public:
  std::string className() const override { return "QVPersonNoteBook"; }
  bool initWithInfo(const pf::Dictionary& entry);
  static pf::Ref<QVPersonNoteBook> bookWithInfo(const pf::Dictionary& entry) {
    return pf::make<QVPersonNoteBook>(&QVPersonNoteBook::initWithInfo, entry);
  }

  std::string iTitle;      // "bookTitle", cut before "(电子书)"
  std::string iAuthor;     // "bookAuthor"
  int64_t iTime = 0;       // "modifyTime": the latest note, seconds since 1970
  std::string iImagUrl;    // "imgUrl"
  std::string iNoteCount;  // "count" as decimal text
  std::string iBookId;     // "productId" as decimal text
};

// One note of a book ("bookNoteInfo" entry).
class QVPersonNoteInfo : public pf::Object {
 public:
  std::string className() const override { return "QVPersonNoteInfo"; }
  bool initWithNoteInfo(const pf::Dictionary& entry);
  static pf::Ref<QVPersonNoteInfo> noteWithInfo(const pf::Dictionary& entry) {
    return pf::make<QVPersonNoteInfo>(&QVPersonNoteInfo::initWithNoteInfo, entry);
  }

  std::string iBookContent;  // "callOutInfo": the marked passage
  std::string iNoteContent;  // "noteInfo": the comment, may be empty
  int64_t iModifeTime = 0;   // "modifyTime", seconds since 1970
};
