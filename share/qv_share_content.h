// What a share says: the texts, links and pictures built for each share
// source and target, as plain values, so the share controller only hands
// them to the engine managers.
//
// Lengths and cuts count UTF-16 units. A cut never ends between the two
// halves of a surrogate pair: where the last unit kept would be a high
// surrogate it keeps one unit less, so no target receives half a character.
//
// The links point at the maker's web host: the configured web-page host
// ("HTTP_ONLINE_HTML5" or "HTTP_TEST_HTML5" by "IS_ONLINE_FLAG").
// Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/image.h"

// Share sources: what is shared.
enum QVShareSource {
  kQVShareSourceLine = 0,
  kQVShareSourceNote = 1,
  kQVShareSourceBook = 2,
  kQVShareSourceComment = 3,
  kQVShareSourceRecommend = 4,
  kQVShareSourceReadImage = 5,
  kQVShareSourceExperience = 6,
  kQVShareSourcePersonCenter = 7,
};

// Share modes: the targets, in the order of the sheet's buttons.
enum QVShareMode {
  kQVShareModeSina = 0,
  kQVShareModeTencent = 1,
  kQVShareModeWeiXin = 2,
  kQVShareModeWeiXinFriends = 3,
  kQVShareModeQQ = 4,
  kQVShareModeQZone = 5,
};

// The first n units of `text` when it is longer (one less where the cut
// would split a surrogate pair).
pf::String QVShareCut(const pf::String& text, size_t n);
// The same followed by "..." when the text has n + 1 units or more.
pf::String QVShareCutWithEllipsis(const pf::String& text, size_t n);

// The web-page host without a trailing "/"; "" when none is configured.
std::string QVShareWebHost();
// "scheme://authority" of the host (the host itself when it has no scheme).
std::string QVShareWebOrigin();
// The host's root ("scheme://authority/"), the microblogs' redirect address.
std::string QVShareRedirectURL();
// host + "/webReader/min/index.html?pid=" + the percent-encoded id.
pf::String QVShareBookLink(const pf::String& productId);
// host + "/block_mobileClient_download.htm".
pf::String QVShareDownloadLink();

// The JPEG quality that brings an image whose JPEG at quality 1.0 has
// `bytesAtFullQuality` bytes near `limitKB` kilobytes: 1.0 when it is
// within the limit, else limit / size in kilobytes.
double QVShareReducedJPEGQuality(size_t bytesAtFullQuality, double limitKB);
// The image as JPEG at that quality; nullopt without an image.
std::optional<pf::Data> QVShareReducedJPEG(const pf::Ref<pf::gfx::Image>& image, double limitKB);
std::optional<pf::Data> QVSharePNG(const pf::Ref<pf::gfx::Image>& image);
std::optional<pf::Data> QVShareFullJPEG(const pf::Ref<pf::gfx::Image>& image);

// The thing shared, from the share dictionary; missing texts are "".
struct QVShareItem {
  int source = 0;
  pf::String content;
  pf::String productId;
  pf::String bookName;
  pf::String desc;
  pf::String note;
  pf::Ref<pf::gfx::Image> image;

  static QVShareItem fromDictionary(const pf::Dictionary& dic, int source);
};

// One call to an engine manager, with its message dictionary (the keys the
// managers read) or its text.
struct QVShareSend {
  enum class Call { WeiXinText, WeiXinLink, WeiXinPicture, QQText, QQNews, QQPicture, QZoneNews };
  Call call = Call::WeiXinText;
  pf::Dictionary message;
  pf::String text;
};

// Texts of the microblog-free targets.
pf::String QVShareQuotationTail(const pf::String& name, const pf::String& productId);
pf::String QVSharePassageText(const QVShareItem& item);
pf::String QVShareNoteText(const QVShareItem& item);
pf::String QVShareExperienceText(const QVShareItem& item);

// The click record of a share's result ("shareWeibo"): the book, the
// passage and note (sources 0 and 1 only), the source's and the target's
// words ("contentType" and `type`, each left out when unknown), the time in
// whole seconds since 1970, and "shareStatus" when `succeeded` is given.
pf::Dictionary QVShareClickRecord(const QVShareItem& item, const char* type, std::optional<bool> succeeded);
// "line", "note", "book", ... by source; null outside 0 to 7.
const char* QVShareSourceWord(int source);

// What goes to WeChat (modes 2 and 3), QQ (4) and QZone (5) for the item,
// in order; nothing for the microblogs, for a source above 7, and no
// picture message without an image (logged).
std::vector<QVShareSend> QVShareMessagesFor(const QVShareItem& item, int mode);
