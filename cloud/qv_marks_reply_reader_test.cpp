// A marks download read from its file a piece at a time: what is refused as
// no reply, that its marks are the ones a whole decoding finds, and that
// they are handed over in bounded batches.
#include "cloud/qv_marks_reply_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cloud/qv_sync_marks.h"
#include "model/model_classes.h"
#include "platform/core/format.h"
#include "platform/core/json.h"
#include "platform/testing/platform_test.h"

namespace {

constexpr double kNow = 1.7e9;

std::string noteJson(int i) {
  return pf::format(R"({"chaptersIndex":%d,"characterStartIndex":%d,"characterEndIndex":%d,)"
                    R"("callOutInfo":"划线 %d","noteInfo":"%@","status":1,"clientOperateTime":%d.5,)"
                    R"("modifyTime":1600000100})",
                    i / 100, (i % 100) * 20, (i % 100) * 20 + 5, i, std::string(i % 2 ? "" : "批注"),
                    1600000000 + i);
}

// A download of `count` notes with the version and book after the lists,
// as a server that orders its members by name sends them.
std::string replyOf(int count, const std::string& tail = R"("productId":"b","versionTime":1600000200)") {
  std::string notes;
  for (int i = 0; i < count; ++i) notes.append(i ? "," : "").append(noteJson(i));
  return R"({"data":{"markInfo":[],"noteInfo":[)" + notes + "]," + tail + R"(},"status":{"code":0}})";
}

// The fields of a mark that a merge stores, as one line.
std::string describe(const pf::Ref<QVBookMark>& m) {
  if (!m) return "none";
  return pf::format("%@ t%d %d:%d-%d '%@' '%@' s%d m%f c%f", m->bookId(), m->type(), m->chapterIndex(),
                    m->elementStartIndex(), m->elementEndIndex(), m->text(), m->noteText(), m->statusForSync(),
                    m->modifyTime(), m->cloudModifyTime());
}

class MarksReplyReaderTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    registerModelClasses();
  }
  std::string write(const std::string& text) {
    const std::string path = home() + "/reply.json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Every mark readMarks hands over, in order.
  std::vector<std::string> streamed(const std::string& text, QVMarksReplyReader::Reading* reading = nullptr) {
    std::vector<std::string> out;
    const auto r = QVMarksReplyReader::readMarks(write(text), "b", kNow, 3, [&](auto& marks) {
      for (const auto& m : marks) out.push_back(describe(m));
      return true;
    });
    EXPECT_TRUE(r.complete);
    if (reading) *reading = r;
    return out;
  }
};

TEST_F(MarksReplyReaderTest, RepliesThatAreNoUsableJsonObjectAreRefusedWhole) {
  const std::string deep = std::string(QVMarksReplyReader::kMaxDepth + 1, '[') +
                           std::string(QVMarksReplyReader::kMaxDepth + 1, ']');
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "abc"},
      {"empty", ""},
      {"an array", std::string("[").append(noteJson(1)).append("]")},
      {"a text", R"("data")"},
      {"cut short in the marks", replyOf(5).substr(0, 300)},
      {"cut short after the marks", replyOf(5).substr(0, replyOf(5).size() - 3)},
      {"something after the object", replyOf(2) + "{}"},
      {"data twice", R"({"data":{"noteInfo":[]},"data":{"noteInfo":[]}})"},
      {"a list twice", R"({"data":{"noteInfo":[)" + noteJson(1) + R"(],"noteInfo":[]}})"},
      {"version twice", R"({"data":{"versionTime":5,"versionTime":6}})"},
      {"nested too deeply", R"({"extra":)" + deep + R"(,"data":{}})"},
      {"a text past the token bound",
       R"({"data":{"noteInfo":[]},"x":")" + std::string(QVMarksReplyReader::kMaxTokenBytes + 10, 'a') + "\"}"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(QVMarksReplyReader::scan(write(text)));
    const auto reading = QVMarksReplyReader::readMarks(write(text), "b", kNow, 100, [](auto&) { return true; });
    EXPECT_FALSE(reading.complete);
  }
  EXPECT_FALSE(QVMarksReplyReader::scan(home() + "/missing.json"));
}

TEST_F(MarksReplyReaderTest, TheEnvelopeIsReadWhereverItsMembersStand) {
  const std::string reply =
      R"({"status":{"message":"ok","code":"12"},"data":{"noteInfo":[)" + noteJson(0) + "," + noteJson(250) +
      "," + noteJson(251) + R"(],"extra":{"markInfo":[1,2]},"markInfo":"none","productId":7,"versionTime":5.5}})";
  const auto summary = QVMarksReplyReader::scan(write(reply));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->statusCode, 12);
  EXPECT_TRUE(summary->hasData);
  EXPECT_EQ(summary->productId, pf::Value(7));
  EXPECT_EQ(summary->versionTime, pf::Value(5.5));
  EXPECT_EQ(summary->items, 3u);
  EXPECT_EQ(summary->chapterIndexes, (std::vector<int>{0, 2}));

  const auto bare = QVMarksReplyReader::scan(write(R"({"data":[]})"));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->hasData);
  EXPECT_TRUE(bare->productId.isNil());
  EXPECT_TRUE(bare->versionTime.isNil());
}

// The scan names every chapter a mark of the reply will carry, however the
// item writes it, so that each is asked of the book: a chapter the scan
// missed would be stored unchecked, even one the book lacks.
TEST_F(MarksReplyReaderTest, TheScanNamesTheChapterOfEveryMark) {
  const struct {
    const char* chapter;  // as the item writes it
    std::vector<int> named;
  } cases[] = {{"7", {7}}, {"\"7\"", {7}}, {"7.0", {7}}, {"null", {0}}, {"-1", {}}, {"1048577", {}}};
  for (const auto& c : cases) {
    const std::string reply = pf::format(
        R"({"data":{"noteInfo":[{"chaptersIndex":%@,"characterStartIndex":0,"characterEndIndex":4,)"
        R"("noteInfo":"n","status":1,"clientOperateTime":5}]}})",
        std::string(c.chapter));
    const auto summary = QVMarksReplyReader::scan(write(reply));
    ASSERT_TRUE(summary) << c.chapter;
    EXPECT_EQ(summary->chapterIndexes, c.named) << c.chapter;
    auto decoded = pf::jsonParse(reply);
    ASSERT_TRUE(decoded);
    for (const auto& m : QVSyncMarks::marksOfReply(*decoded->dictionary()->get("data").dictionary(), "b", kNow)) {
      if (m) { EXPECT_EQ(std::vector<int>{m->chapterIndex()}, c.named) << c.chapter; }
    }
  }
}

// Whatever an item holds, the reader makes of it the mark (or none) that
// decoding the whole reply and QVSyncMarks::marksOfReply make.
TEST_F(MarksReplyReaderTest, ItsMarksAreThoseOfTheWholeReplyDecoded) {
  const std::string marks =
      R"([{"chaptersIndex":3,"characterIndex":7,"markInfo":"第三章的一页","status":2,"clientOperateTime":1600000000.25,"modifyTime":1600000001},)"
      R"({"chaptersIndex":1,"characterIndex":2,"markInfo":null,"status":1,"clientOperateTime":5},)"
      R"(17,"text",null,[],{},)"
      R"({"chaptersIndex":-1,"characterIndex":2,"markInfo":"p","status":1,"clientOperateTime":5}])";
  const std::string notes =
      std::string("[").append(noteJson(1)).append(",").append(noteJson(2)) +
      R"(,{"chaptersIndex":4,"characterStartIndex":9,"characterEndIndex":3,"noteInfo":"x","status":1,"clientOperateTime":5},)"
      R"({"chaptersIndex":"4","characterStartIndex":"9","characterEndIndex":12.0,"callOutInfo":"a\"b\\c\u00e9","noteInfo":"","status":3,"clientOperateTime":"77.5"},)"
      R"({"chaptersIndex":5,"characterStartIndex":0,"characterEndIndex":1,"noteInfo":"n","status":2,"clientOperateTime":1e300}])";
  const std::string reply = R"({"data":{"markInfo":)" + marks + R"(,"noteInfo":)" + notes + "}}";

  std::vector<std::string> whole;
  auto decoded = pf::jsonParse(reply);
  ASSERT_TRUE(decoded);
  for (const auto& m : QVSyncMarks::marksOfReply(*decoded->dictionary()->get("data").dictionary(), "b", kNow)) {
    if (m) whole.push_back(describe(m));
  }
  ASSERT_EQ(whole.size(), 5u);
  QVMarksReplyReader::Reading reading;
  EXPECT_EQ(streamed(reply, &reading), whole);
  EXPECT_EQ(reading.marks, 5u);
  EXPECT_EQ(reading.refused, 8u);
  EXPECT_EQ(reading.batches, 2u);

  // An item past the bound yields no mark, however plausible; the next
  // one still does.
  std::string huge = R"({"chaptersIndex":1,"characterIndex":2,"markInfo":"p","status":1,"clientOperateTime":5)";
  const std::string member = std::string(1000, 'x');
  while (huge.size() <= QVMarksReplyReader::kMaxItemBytes) huge += pf::format(R"(,"k%d":"%@")", int(huge.size()), member);
  EXPECT_EQ(streamed(R"({"data":{"markInfo":[)" + huge + "}]," + R"("noteInfo":[)" + noteJson(7) + "]}}"),
            (std::vector<std::string>{describe(QVSyncMarks::marksOfReply(
                *pf::jsonParse("{\"noteInfo\":[" + noteJson(7) + "]}")->dictionary(), "b", kNow)[0])}));
}

TEST_F(MarksReplyReaderTest, MarksComeInBatchesOfBoundedSizeAndABatchCanStopTheReading) {
  constexpr int kCount = 3000;
  constexpr size_t kBatch = 256;
  const std::string path = write(replyOf(kCount));
  std::vector<size_t> sizes;
  int next = 0;
  bool inOrder = true;
  const auto reading = QVMarksReplyReader::readMarks(path, "b", kNow, kBatch, [&](auto& marks) {
    sizes.push_back(marks.size());
    for (const auto& m : marks) inOrder = inOrder && m->text() == pf::format("划线 %d", next++);
    return true;
  });
  EXPECT_TRUE(reading.complete);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(reading.marks, size_t(kCount));
  ASSERT_EQ(sizes.size(), 12u);
  EXPECT_EQ(sizes.front(), kBatch);
  EXPECT_EQ(sizes.back(), kCount - 11 * kBatch);
  // Held at most: the buffer and one batch of some 200 bytes a note.
  EXPECT_LE(reading.peakHeldBytes, QVMarksReplyReader::kBufferBytes + kBatch * 250);

  size_t handed = 0;
  const auto stopped = QVMarksReplyReader::readMarks(path, "b", kNow, kBatch, [&](auto& marks) {
    handed += marks.size();
    return handed < 2 * kBatch;
  });
  EXPECT_FALSE(stopped.complete);
  EXPECT_EQ(handed, 2 * kBatch);
}


namespace surrogates {

// One item whose text holds half a surrogate pair refuses that item alone,
// wherever the reads cut the reply; a whole pair is a character like any.
TEST_F(MarksReplyReaderTest, HalfASurrogatePairRefusesItsItemAlone) {
  auto item = [](int start, const std::string& note) {
    return pf::format(R"({"chaptersIndex":1,"characterStartIndex":%d,"characterEndIndex":%d,"callOutInfo":"p",)"
                      R"("noteInfo":"%@","status":1,"clientOperateTime":5})",
                      start, start + 1, note);
  };
  struct Case {
    const char* what;
    std::string note;
    bool kept;
  };
  const Case cases[] = {
      {"high half alone", R"(a\ud800b)", false},
      {"low half alone", R"(\udc00)", false},
      {"high half before another escape", R"(\ud800\n)", false},
      {"a whole pair", R"(\ud83d\ude00)", true},
      {"an escaped backslash before u", R"(\\ud800)", true},
  };
  auto replyPadded = [&](size_t pad, const std::string& note) {
    return R"({"pad":")" + std::string(pad, ' ') + R"(","data":{"noteInfo":[)" + item(0, "good") + "," +
           item(10, note) + "," + item(20, "after") + "]}}";
  };
  for (const auto& c : cases) {
    // Padded so that the end of the first read falls at each place in the
    // escapes (or not at all).
    const size_t at = replyPadded(0, c.note).find(c.note);
    std::vector<size_t> pads{0};
    for (size_t cut = 1; cut < 12; cut += 2) pads.push_back(QVMarksReplyReader::kBufferBytes - at - cut);
    for (const size_t pad : pads) {
      SCOPED_TRACE(std::string(c.what) + ", padded " + std::to_string(pad));
      const std::string reply = replyPadded(pad, c.note);
      QVMarksReplyReader::Reading reading;
      const auto marks = streamed(reply, &reading);
      EXPECT_TRUE(reading.complete);
      EXPECT_EQ(marks.size(), c.kept ? 3u : 2u);
      EXPECT_EQ(reading.refused, c.kept ? 0u : 1u);
      ASSERT_TRUE(QVMarksReplyReader::scan(write(reply)));
    }
  }
}

}  // namespace surrogates

}  // namespace
