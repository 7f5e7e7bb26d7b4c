/*
 * Turns a shared item and the user's remark into the words to post. QVSendWeiboRemark first
 * reduces the field's text to the remark, and QVSendWeiboText then picks a wording by source and
 * joins it from parts that are cut one by one, so a long remark never takes room from the links
 * and the signature.
 */
#include "share/qv_send_weibo_post.h"

#include "platform/core/format.h"

namespace {

constexpr size_t kNoteRemarkCut = 40;
constexpr size_t kNotePassageCut = 30;
constexpr size_t kPassageCut = 60;
constexpr size_t kRemarkCut = 50;
constexpr size_t kNameCut = 14;
constexpr const char* kSignature = " @Quorvina数字馆";

// Opens with the quotation mark that closes the passage, so the caller must have opened one before
// it.
pf::String quotationTail(const QVShareItem& item) {
  return pf::String("\" --引自《") + QVShareCutWithEllipsis(item.bookName, kNameCut) + pf::String("》看书请猛击->") +
         QVShareBookLink(item.productId) + pf::String(kSignature);
}

// "《name》", or "《" its first 14 units "...》" for a longer name.
pf::String bookMarks(const pf::String& name) {
  if (name.length() <= kNameCut) return pf::String("《") + name + pf::String("》");
  return pf::String("《") + QVShareCut(name, kNameCut) + pf::String("...》");
}

}  // namespace

pf::String QVSendWeiboRemark(const pf::String& fieldText) {
  return fieldText == pf::String(kQVSendWeiboPlaceholder) ? pf::String() : fieldText;
}

std::optional<pf::String> QVSendWeiboText(const QVShareItem& item, const pf::String& remark) {
  switch (item.source) {
    case kQVShareSourceLine:
    case kQVShareSourceNote:
      if (remark.isEmpty()) {
        return pf::String("\"") + QVShareCutWithEllipsis(item.content, kPassageCut) + quotationTail(item);
      }
      return pf::String("读书有感：") + QVShareCutWithEllipsis(remark, kNoteRemarkCut) + pf::String("。\"") +
             QVShareCutWithEllipsis(item.content, kNotePassageCut) + quotationTail(item);
    case kQVShareSourceBook:
    case kQVShareSourceComment:
    case kQVShareSourceReadImage:
    case kQVShareSourcePersonCenter:
      return pf::String("推荐好书：") + bookMarks(item.bookName) + QVShareCutWithEllipsis(remark, kRemarkCut) +
             pf::String(",看书请猛击->") + QVShareBookLink(item.productId) + pf::String(kSignature);
    case kQVShareSourceRecommend:
      return item.content + pf::String(",") + QVShareCutWithEllipsis(remark, kRemarkCut);
    case kQVShareSourceExperience:
      // The content is the figure with its own percent sign: "80%" gives "已击败了80%的读者".
      return pf::String(pf::format("#Quorvina读书阅历#我正在使用Quorvina读书，已击败了%@的读者，赶快来跟我比一比吧！",
                                   item.content)) +
             QVShareDownloadLink() + pf::String(",") + QVShareCutWithEllipsis(remark, kRemarkCut);
    default:
      // Not an empty string, so the caller can tell that there are no words and still post the
      // picture alone.
      return std::nullopt;
  }
}
