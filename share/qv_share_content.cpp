/*
 * Turns a shared item and a target mode into an ordered list of sends, each naming one engine call
 * and carrying either a message dictionary or a text. fromDictionary flattens the share dictionary
 * first; QVShareMessagesFor then picks the builder for WeChat, QQ or QZone, which switches on the
 * item's source. The builders share the helpers that cut text, encode pictures and form links, so
 * a change to a helper reaches several targets. Nothing is sent here, and the web host is read
 * anew from the version manager for each link.
 */
#include "share/qv_share_content.h"

#include "foundation/qv_version_manager.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/net/url.h"

namespace {

constexpr const char* kLog = "QVShare";
// Both paths start with "/" because QVShareWebHost drops trailing slashes, so host + path has
// exactly one between them.
constexpr const char* kBookPath = "/webReader/min/index.html?pid=";
constexpr const char* kDownloadPath = "/block_mobileClient_download.htm";
// QZone spells the same tag inside its own longer title, so a change here has to be made there
// too.
constexpr const char* kExperienceTitle = "#Quorvina读书阅历#";
// WeChat thumbnails and QZone pictures, in kilobytes.
constexpr double kWeiXinThumbLimit = 30;
constexpr double kQZonePictureLimit = 1000;

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Nil becomes "", a string is taken as it is, and a value of another type goes through
// stringValue, so an id need not be stored as a string.
pf::String textOf(const pf::Dictionary& dic, const char* key) {
  const pf::Value value = dic.get(key);
  if (value.isNil()) return pf::String();
  return value.string() ? *value.string() : value.stringValue();
}

// Leaves the key out when there is no data, so the reader finds a missing picture rather than an
// empty one.
void putData(pf::Dictionary& message, const char* key, const std::optional<pf::Data>& data) {
  if (data) message.set(key, *data);
}

QVShareSend send(QVShareSend::Call call, pf::Dictionary message = {}, pf::String text = {}) {
  QVShareSend s;
  s.call = call;
  s.message = std::move(message);
  s.text = std::move(text);
  return s;
}

pf::String titled(const char* format, const pf::String& name) { return pf::format(format, name); }

// The name is cut before it is framed: the seven fixed characters of the title make it at most 257
// units. The description stops at 500, and the picture is only a thumbnail, held near 30 KB.
QVShareSend weiXinLink(const QVShareItem& item) {
  pf::Dictionary message;
  putData(message, "picUrl", QVShareReducedJPEG(item.image, kWeiXinThumbLimit));
  message.set("title", titled("推荐好书：《%@》", QVShareCut(item.bookName, 250)));
  message.set("shareContent", QVShareCut(item.desc, 500));
  message.set("url", QVShareBookLink(item.productId));
  return send(QVShareSend::Call::WeiXinLink, message);
}

// Title and description are not cut here; sendQQNewsWithDictionary cuts both to its own limits.
QVShareSend qqNews(const QVShareItem& item) {
  pf::Dictionary message;
  putData(message, "qqpicUrl", QVSharePNG(item.image));
  message.set("qqtitle", titled("《%@》", item.bookName));
  message.set("qqshareContent", item.desc);
  message.set("qqurl", QVShareBookLink(item.productId));
  return send(QVShareSend::Call::QQNews, message);
}

// These three sources share one form, a card with the book's name, description and link, and no
// passage or note.
bool isBookLike(int source) {
  return source == kQVShareSourceBook || source == kQVShareSourceComment ||
         source == kQVShareSourcePersonCenter;
}

// Serves both WeChat modes. The list is the same for a chat and for the timeline; the scene is
// chosen later by the index given to the engine manager.
void weiXinMessages(const QVShareItem& item, std::vector<QVShareSend>& out) {
  using Call = QVShareSend::Call;
  switch (item.source) {
    case kQVShareSourceLine: out.push_back(send(Call::WeiXinText, {}, QVSharePassageText(item))); return;
    case kQVShareSourceNote: out.push_back(send(Call::WeiXinText, {}, QVShareNoteText(item))); return;
    case kQVShareSourceRecommend: out.push_back(send(Call::WeiXinText, {}, item.content)); return;
    // Two messages in a fixed order: the picture, which has no link, then the book's link. Without
    // an image only the link is left, and it has no thumbnail.
    case kQVShareSourceReadImage: {
      if (item.image) {
        pf::Dictionary picture;
        picture.set("shareContent", item.desc);
        // Despite its name this key holds the picture's bytes, as "picUrl" and "qqpicUrl" do.
        putData(picture, "PicImageUrl", QVSharePNG(item.image));
        out.push_back(send(Call::WeiXinPicture, picture));
      } else {
        pf::logWarning(kLog, "a reading image without its picture: only the book's link goes to WeChat");
      }
      out.push_back(weiXinLink(item));
      return;
    }
    case kQVShareSourceExperience: {
      if (!item.image) {
        pf::logWarning(kLog, "the reading experience without its picture: nothing goes to WeChat");
        return;
      }
      pf::Dictionary picture;
      picture.set("title", kExperienceTitle);
      picture.set("shareContent", QVShareExperienceText(item));
      putData(picture, "picUrl", QVShareReducedJPEG(item.image, kWeiXinThumbLimit));
      putData(picture, "PicImageUrl", QVShareFullJPEG(item.image));
      out.push_back(send(Call::WeiXinPicture, picture));
      return;
    }
    default:
      if (isBookLike(item.source)) out.push_back(weiXinLink(item));
  }
}

// Follows the WeChat cases with the "qq" keys. No separate thumbnail is built, since the QQ
// manager uses the one picture as its preview too.
void qqMessages(const QVShareItem& item, std::vector<QVShareSend>& out) {
  using Call = QVShareSend::Call;
  switch (item.source) {
    case kQVShareSourceLine: out.push_back(send(Call::QQText, {}, QVSharePassageText(item))); return;
    case kQVShareSourceNote: out.push_back(send(Call::QQText, {}, QVShareNoteText(item))); return;
    case kQVShareSourceRecommend: out.push_back(send(Call::QQText, {}, item.content)); return;
    case kQVShareSourceReadImage: {
      if (item.image) {
        pf::Dictionary picture;
        picture.set("qqtitle", titled("推荐好书：《%@》", item.bookName));
        picture.set("qqshareContent", item.desc);
        putData(picture, "qqpicUrl", QVSharePNG(item.image));
        out.push_back(send(Call::QQPicture, picture));
      } else {
        pf::logWarning(kLog, "a reading image without its picture: only the book's news goes to QQ");
      }
      out.push_back(qqNews(item));
      return;
    }
    case kQVShareSourceExperience: {
      if (!item.image) {
        pf::logWarning(kLog, "the reading experience without its picture: nothing goes to QQ");
        return;
      }
      pf::Dictionary picture;
      picture.set("qqtitle", kExperienceTitle);
      picture.set("qqshareContent", QVShareExperienceText(item));
      putData(picture, "qqpicUrl", QVShareFullJPEG(item.image));
      out.push_back(send(Call::QQPicture, picture));
      return;
    }
    default:
      if (isBookLike(item.source)) out.push_back(qqNews(item));
  }
}

// Gives one news message for each source from 0 to 7. The picture is optional throughout, so a
// missing image does not drop the message as it does for an experience on WeChat or QQ.
void qZoneMessages(const QVShareItem& item, std::vector<QVShareSend>& out) {
  pf::Dictionary message;
  const pf::String bookLink = QVShareBookLink(item.productId);
  // Only the passage and note cases use the tail. A name of 20 units shrinks to 14 plus "...", 17
  // in all, leaving room for the quotation and the link.
  const pf::String tail = QVShareQuotationTail(QVShareCutWithEllipsis(item.bookName, 14), item.productId);
  switch (item.source) {
    case kQVShareSourceLine:
      message.set("qqtitle", QVShareCutWithEllipsis(item.bookName, 57));
      // Cut here because sendQQZoneNewsWithDictionary passes its texts on unchanged. The opening
      // quote is closed by the first character of the tail.
      message.set("qqshareContent", pf::String("\"") + QVShareCutWithEllipsis(item.content, 120) + tail);
      putData(message, "qqpicUrl", QVShareReducedJPEG(item.image, kQZonePictureLimit));
      message.set("qqurl", bookLink);
      break;
    case kQVShareSourceNote:
      message.set("qqtitle", QVShareCutWithEllipsis(item.bookName, 57));
      // Note and passage share the 120 units that a passage has alone: 70 and 50, each up to three
      // more with its dots.
      message.set("qqshareContent", pf::String("读书有感：") + QVShareCutWithEllipsis(item.note, 70) +
                                        pf::String("。\"") + QVShareCutWithEllipsis(item.content, 50) + tail);
      putData(message, "qqpicUrl", QVShareReducedJPEG(item.image, kQZonePictureLimit));
      message.set("qqurl", bookLink);
      break;
    case kQVShareSourceRecommend:
      message.set("qqtitle", "Quorvina读书");
      message.set("qqshareContent", item.content);
      putData(message, "qqpicUrl", QVSharePNG(item.image));
      message.set("qqurl", QVShareDownloadLink());
      break;
    case kQVShareSourceReadImage:
      message.set("qqtitle", titled("推荐好书：《%@》", item.bookName));
      message.set("qqshareContent", item.desc);
      putData(message, "qqpicUrl", QVSharePNG(item.image));
      message.set("qqurl", bookLink);
      break;
    case kQVShareSourceExperience:
      message.set("qqtitle", pf::format("#Quorvina读书阅历#我正在使用Quorvina读书，已击败了%@的读者，赶快来跟我比一比吧！",
                                        item.content));
      message.set("qqshareContent", item.desc);
      putData(message, "qqpicUrl", QVSharePNG(item.image));
      message.set("qqurl", QVShareDownloadLink());
      break;
    default:
      // Returns ahead of the common push_back, so an unknown source gives no message instead of an
      // empty one.
      if (!isBookLike(item.source)) return;
      message.set("qqtitle", titled("《%@》", item.bookName));
      message.set("qqshareContent", item.desc);
      putData(message, "qqpicUrl", QVSharePNG(item.image));
      message.set("qqurl", bookLink);
  }
  out.push_back(send(QVShareSend::Call::QZoneNews, message));
}

}  // namespace

// With "ab", an emoji and "c" cut at 3, the third unit is the emoji's high surrogate, so 2 units
// are kept and the result is "ab".
pf::String QVShareCut(const pf::String& text, size_t n) {
  if (text.length() <= n) return text;
  size_t keep = n;
  // The test for zero comes first: with n = 0, keep - 1 would wrap around to a huge index.
  if (keep > 0 && isHighSurrogate(text.characterAtIndex(keep - 1))) --keep;
  return text.substringToIndex(keep);
}

// n does not count the dots, so the result can have n + 3 units; callers with a hard limit must
// allow for them.
pf::String QVShareCutWithEllipsis(const pf::String& text, size_t n) {
  if (text.length() < n + 1) return text;
  return QVShareCut(text, n) + pf::String("...");
}

std::string QVShareWebHost() {
  std::string host = QVVersionManager::defaultVersionManager()->valueForOnlineKey_testKey(HTTP_ONLINE_HTML5,
                                                                                          HTTP_TEST_HTML5);
  while (!host.empty() && host.back() == '/') host.pop_back();
  return host;
}

std::string QVShareWebOrigin() {
  const std::string host = QVShareWebHost();
  const size_t scheme = host.find("://");
  if (scheme == std::string::npos) return host;
  return host.substr(0, host.find('/', scheme + 3));
}

// An empty origin stays empty, so a missing host does not turn into the address "/".
std::string QVShareRedirectURL() {
  const std::string origin = QVShareWebOrigin();
  return origin.empty() ? origin : origin + "/";
}

// Encoding keeps the id a single query value: "a&b" becomes "a%26b" and cannot start a second
// parameter.
pf::String QVShareBookLink(const pf::String& productId) {
  return pf::String(QVShareWebHost() + kBookPath + pf::percentEncodeComponent(productId.utf8()));
}

pf::String QVShareDownloadLink() { return pf::String(QVShareWebHost() + kDownloadPath); }

// 60 KB against a limit of 30 gives 30 / 60 = 0.5. Zero bytes never reach the division, because 0
// is not above the limit.
double QVShareReducedJPEGQuality(size_t bytesAtFullQuality, double limitKB) {
  const double k = static_cast<double>(bytesAtFullQuality) / 1024.0;
  return k > limitKB ? limitKB / k : 1.0;
}

std::optional<pf::Data> QVShareReducedJPEG(const pf::Ref<pf::gfx::Image>& image, double limitKB) {
  if (!image) return std::nullopt;
  // Encoded at full quality first, since the size that sets the quality is known only afterwards.
  // A failure here ends the attempt.
  const auto full = image->jpegData(1.0);
  if (!full) return std::nullopt;
  const double quality = QVShareReducedJPEGQuality(full->length(), limitKB);
  // At the limit the first encoding is the answer; only a larger one is
  // encoded again.
  return quality >= 1.0 ? full : image->jpegData(quality);
}

std::optional<pf::Data> QVSharePNG(const pf::Ref<pf::gfx::Image>& image) {
  return image ? image->pngData() : std::nullopt;
}

std::optional<pf::Data> QVShareFullJPEG(const pf::Ref<pf::gfx::Image>& image) {
  return image ? image->jpegData(1.0) : std::nullopt;
}

// The source is stored unchecked; QVShareMessagesFor and QVShareSourceWord test its range. The
// image may be null, which the encoders turn into nullopt.
QVShareItem QVShareItem::fromDictionary(const pf::Dictionary& dic, int source) {
  QVShareItem item;
  item.source = source;
  item.content = textOf(dic, "content");
  item.productId = textOf(dic, "productId");
  item.bookName = textOf(dic, "bookName");
  item.desc = textOf(dic, "bookDesc");
  item.note = textOf(dic, "bookNote");
  item.image = dic.get("shareImage").object<pf::gfx::Image>();
  return item;
}

// Begins with the closing quote, so a caller must have opened one before the quoted passage.
pf::String QVShareQuotationTail(const pf::String& name, const pf::String& productId) {
  return pf::String("\" --引自《") + name + pf::String("》看书请猛击->") + QVShareBookLink(productId);
}

// Only the passage is limited; the tail comes on top of the 800 units. sendQQShareContent cuts the
// finished text again from the end, where the link stands.
pf::String QVSharePassageText(const QVShareItem& item) {
  return pf::String("\"") + QVShareCut(item.content, 800) + QVShareQuotationTail(item.bookName, item.productId);
}

pf::String QVShareNoteText(const QVShareItem& item) {
  return pf::String("读书有感：") + QVShareCut(item.note, 600) + pf::String("。\"") + QVShareCut(item.content, 200) +
         QVShareQuotationTail(item.bookName, item.productId);
}

// The content is the figure shown, such as "85%". It goes in as an argument, so its percent sign
// is not read as part of the format.
pf::String QVShareExperienceText(const QVShareItem& item) {
  return pf::String(pf::format("我正在使用Quorvina读书，已击败了%@的读者，赶快来跟我比一比吧！", item.content)) +
         QVShareDownloadLink();
}

// The words are indexed by the source's value, so their order must follow the enum, and a new
// source needs both a word and a higher bound.
const char* QVShareSourceWord(int source) {
  static constexpr const char* kWords[] = {"line",      "note",    "book",         "comment",
                                           "recommand", "readImg", "myexperience", "personcenter"};
  return source >= 0 && source <= kQVShareSourcePersonCenter ? kWords[source] : nullptr;
}

pf::Dictionary QVShareClickRecord(const QVShareItem& item, const char* type, std::optional<bool> succeeded) {
  pf::Dictionary record;
  record.set("action", "shareWeibo");
  record.set("productId", item.productId);
  record.set("title", item.bookName);
  if (item.source == kQVShareSourceLine || item.source == kQVShareSourceNote) {
    record.set("lineationContent", item.content);
  }
  if (item.source == kQVShareSourceNote) record.set("noteContent", item.note);
  if (const char* word = QVShareSourceWord(item.source)) record.set("contentType", word);
  if (type) record.set("type", type);
  // The cast drops the fraction, so 10.9 seconds is recorded as "10".
  const auto seconds = static_cast<long>(pf::Date::now().timeIntervalSince1970());
  record.set("operateTime", pf::String(pf::format("%ld", seconds)));
  if (succeeded) record.set("shareStatus", *succeeded ? "success" : "failure");
  return record;
}

std::vector<QVShareSend> QVShareMessagesFor(const QVShareItem& item, int mode) {
  std::vector<QVShareSend> out;
  // Checked before the mode, so an unknown source gives an empty list for every target.
  if (item.source < 0 || item.source > kQVShareSourcePersonCenter) return out;
  switch (mode) {
    case kQVShareModeWeiXin:
    case kQVShareModeWeiXinFriends: weiXinMessages(item, out); break;
    case kQVShareModeQQ: qqMessages(item, out); break;
    case kQVShareModeQZone: qZoneMessages(item, out); break;
    default: break;
  }
  return out;
}
