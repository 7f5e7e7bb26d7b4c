// What the microblog compose page posts: the text made of the user's remark
// and the shared item, by share source, as a plain function the page and its
// tests share.
//
// The remark field starts with a placeholder; a field that still shows it
// holds no remark. Cuts count UTF-16 units and never split a surrogate pair
// (QVShareCut).
#pragma once

#include <optional>

#include "platform/core/pf_string.h"
#include "share/qv_share_content.h"

inline constexpr const char* kQVSendWeiboPlaceholder = "写下您分享的理由吧～";

// The remark in a field showing `fieldText`: "" for the placeholder.
pf::String QVSendWeiboRemark(const pf::String& fieldText);

// The text posted for the item with that remark ("" for none):
//   passage and note  with a remark "读书有感：" remark (40) "。\"" passage (30)
//                     and the tail; without one "\"" passage (60) and the tail;
//   book-like         "推荐好书：《name》" (the name over 14 cut to 14 and
//                     "..."), the remark (50), the book link, " @Quorvina数字馆";
//   recommendation    the content, ",", the remark (50);
//   experience        the ranking sentence, the download link, ",", the remark (50).
// The tail: "\" --引自《" name (14) "》看书请猛击->" book link " @Quorvina数字馆".
// nullopt for a source outside 0 to 7: nothing of it can be told in words.
std::optional<pf::String> QVSendWeiboText(const QVShareItem& item, const pf::String& remark);
