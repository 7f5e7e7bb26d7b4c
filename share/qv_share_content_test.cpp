/*
 * Checks the cuts, links, JPEG reduction, composed texts and message lists of the share content
 * functions by comparing returned values, with no engine involved. The shared fixture supplies a
 * configured web host, which the link test replaces halfway through with an online one. Table
 * tests name the failing row through SCOPED_TRACE.
 */
#include "share/qv_share_content.h"

#include <gtest/gtest.h>

#include "share/share_test_support.h"

namespace {

using share_test::kHost;

// A text of n units: "a" repeated.
pf::String units(size_t n, const char* fill = "a") {
  // The text has n units only while `fill` is a single UTF-16 unit, as "a" and "n" are.
  std::string s;
  for (size_t i = 0; i < n; ++i) s += fill;
  return pf::String(s);
}

const pf::String kEmoji = "\xF0\x9F\x98\x80";  // one character, two UTF-16 units

class ShareContentTest : public share_test::ShareTest {};

// Each row runs both functions with the same n. In the row with the emoji across the cut, the dots
// still follow although only 2 of the 3 units are kept, because the text was longer than n. With n
// = 0 nothing but the dots remains.
TEST_F(ShareContentTest, CutsCountUnitsAndNeverSplitASurrogatePair) {
  struct Case {
    const char* name;
    pf::String text;
    size_t n;
    pf::String cut;
    pf::String withEllipsis;
  } cases[] = {
      {"shorter", "abc", 5, "abc", "abc"},
      {"exactly n", "abcde", 5, "abcde", "abcde"},
      {"n + 1", "abcdef", 5, "abcde", "abcde..."},
      {"Chinese counts one unit each", "论语学而时习之", 2, "论语", "论语..."},
      {"emoji inside the cut is kept whole", kEmoji + pf::String("abc"), 3, kEmoji + pf::String("a"),
       kEmoji + pf::String("a...")},
      {"emoji across the cut goes whole", pf::String("ab") + kEmoji + pf::String("c"), 3, "ab", "ab..."},
      {"empty", "", 3, "", ""},
      {"zero", "abc", 0, "", "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QVShareCut(c.text, c.n), c.cut);
    EXPECT_EQ(QVShareCutWithEllipsis(c.text, c.n), c.withEllipsis);
  }
}

TEST_F(ShareContentTest, LinksGoToTheConfiguredWebPageHost) {
  EXPECT_EQ(QVShareWebHost(), kHost);
  EXPECT_EQ(QVShareRedirectURL(), "http://h5.test:8080/");
  EXPECT_EQ(QVShareBookLink("1900123").utf8(), std::string(kHost) + "/webReader/min/index.html?pid=1900123");
  // An id is one query value, whatever it holds; a missing one is empty.
  EXPECT_EQ(QVShareBookLink("a&b=c d").utf8(), std::string(kHost) + "/webReader/min/index.html?pid=a%26b%3Dc%20d");
  EXPECT_EQ(QVShareBookLink("").utf8(), std::string(kHost) + "/webReader/min/index.html?pid=");
  EXPECT_EQ(QVShareDownloadLink().utf8(), std::string(kHost) + "/block_mobileClient_download.htm");

  // The online host has a path and a trailing slash: links must keep "/h5" with a single slash
  // after it, while the redirect address must drop the path. The plist has to be in place before
  // QVReadVersionConfig reads it.
  bundlePlist(kVersionConfigFileName,
              pf::Value(pf::Dictionary{{IS_ONLINE_FLAG, "1"}, {HTTP_ONLINE_HTML5, "https://h5.online.test/h5/"}}));
  QVVersionManager::defaultVersionManager()->setIVerDic(QVReadVersionConfig());
  EXPECT_EQ(QVShareDownloadLink().utf8(), "https://h5.online.test/h5/block_mobileClient_download.htm");
  EXPECT_EQ(QVShareRedirectURL(), "https://h5.online.test/");
}

// The rows sit one byte below, on and one byte above 30 KB, because the comparison is strict:
// exactly at the limit the quality is still 1.0.
TEST_F(ShareContentTest, ReducedJPEGQualityKeepsFullQualityUpToTheLimit) {
  struct Case {
    size_t bytes;
    double limit;
    double quality;
  } cases[] = {
      {0, 30, 1.0},
      {30 * 1024 - 1, 30, 1.0},
      {30 * 1024, 30, 1.0},
      {30 * 1024 + 1, 30, 30.0 / ((30 * 1024 + 1) / 1024.0)},
      {60 * 1024, 30, 0.5},
      {1000 * 1024, 1000, 1.0},
      {4000 * 1024, 1000, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_DOUBLE_EQ(QVShareReducedJPEGQuality(c.bytes, c.limit), c.quality);
  }
}

TEST_F(ShareContentTest, ReducedJPEGOfACoverAboveAndBelowTheLimit) {
  auto cover = share_test::noisyCover(300, 400);
  ASSERT_TRUE(cover);
  const auto full = cover->jpegData(1.0);
  ASSERT_TRUE(full);
  // One cover serves both sides only if its size lies between 30 and 1000 KB: it is reduced for
  // the thumbnail and left alone for QZone. The two asserts fail early if the generated picture
  // leaves that range.
  const double k = full->length() / 1024.0;
  ASSERT_GT(k, 30) << "the cover must be above the thumbnail limit";
  ASSERT_LT(k, 1000);
  const auto thumb = QVShareReducedJPEG(cover, 30);
  ASSERT_TRUE(thumb);
  // Comparing bytes relies on the encoder giving the same output for the same image and quality.
  EXPECT_EQ(thumb->view(), cover->jpegData(30 / k)->view());
  EXPECT_LT(thumb->length(), full->length());
  // Within the QZone limit the picture keeps full quality.
  EXPECT_EQ(QVShareReducedJPEG(cover, 1000)->view(), full->view());
  EXPECT_FALSE(QVShareReducedJPEG(nullptr, 30));
}

TEST_F(ShareContentTest, TextsOfAPassageANoteAndTheExperience) {
  QVShareItem item;
  // Passage and note are each one unit over their longest cut, 800 and 600, so a limit that is off
  // by one shows up.
  item.content = units(801);
  item.note = units(601, "n");
  item.bookName = "论语";
  item.productId = "P1";
  const pf::String tail = pf::String("\" --引自《论语》看书请猛击->") + QVShareBookLink("P1");
  EXPECT_EQ(QVSharePassageText(item), pf::String("\"") + units(800) + tail);
  EXPECT_EQ(QVShareNoteText(item), pf::String("读书有感：") + units(600, "n") + pf::String("。\"") + units(200) + tail);
  item.content = "85%";
  EXPECT_EQ(QVShareExperienceText(item).utf8(),
            "我正在使用Quorvina读书，已击败了85%的读者，赶快来跟我比一比吧！" + QVShareDownloadLink().utf8());
}

// The item has no image throughout. A reading image falls back to the link without "picUrl", an
// experience sends nothing to WeChat or QQ, and QZone still gets its news because the picture is
// optional there.
TEST_F(ShareContentTest, AMissingPictureDropsOnlyThePictureMessages) {
  QVShareItem item;
  item.bookName = "论语";
  item.source = kQVShareSourceReadImage;
  auto weixin = QVShareMessagesFor(item, kQVShareModeWeiXin);
  ASSERT_EQ(weixin.size(), 1u);
  EXPECT_EQ(weixin[0].call, QVShareSend::Call::WeiXinLink);
  EXPECT_TRUE(weixin[0].message.get("picUrl").isNil());
  item.source = kQVShareSourceExperience;
  EXPECT_TRUE(QVShareMessagesFor(item, kQVShareModeWeiXin).empty());
  EXPECT_TRUE(QVShareMessagesFor(item, kQVShareModeQQ).empty());
  EXPECT_EQ(QVShareMessagesFor(item, kQVShareModeQZone).size(), 1u);
  EXPECT_TRUE(logsContain("nothing goes to WeChat"));
  // 8 is the first value past the last source; the loop then tries all six modes.
  item.source = 8;
  for (int mode = 0; mode < 6; ++mode) EXPECT_TRUE(QVShareMessagesFor(item, mode).empty());
}

}  // namespace
