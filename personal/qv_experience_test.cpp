// The experience record: times in local time, durations in words, and the
// description of every type with its pieces' styles, cuts and bad values.
#include "personal/qv_experience.h"

#include <gtest/gtest.h>

#include "platform/system/date_formatter.h"
#include "platform/testing/platform_test.h"

namespace {

class ExperienceTest : public pf::testing::PlatformTest {
 protected:
  // The description's text; "<nil>" when there is none.
  static std::string text(const pf::Dictionary& entry) {
    auto content = QVExperience::experienceWithInfo(entry)->content();
    return content ? content->string().utf8() : "<nil>";
  }
  // The highlighted pieces of the description, in order.
  static std::vector<std::string> highlighted(const pf::Dictionary& entry) {
    std::vector<std::string> out;
    auto content = QVExperience::experienceWithInfo(entry)->content();
    if (!content) return out;
    for (const auto& run : content->runs()) {
      if (!run.attributes.foregroundColor) continue;
      out.push_back(content->string().substring(run.range.location, run.range.length).utf8());
    }
    return out;
  }
  static pf::Dictionary entry(int64_t type, const pf::Value& remarks) {
    return pf::Dictionary{{"recordTime", 1400000000000}, {"type", type}, {"remarks", remarks}};
  }
};

TEST_F(ExperienceTest, TimesAreTheLocalMinuteOfTheRecord) {
  const struct {
    pf::Value recordTime;
    const char* year;
    const char* date;
    const char* time;
  } cases[] = {
      // Shanghai is 8 hours ahead of UTC.
      {pf::Value(0), "1970", "01-01", "08:00"},
      {pf::Value("0"), "1970", "01-01", "08:00"},
      // 2014-05-14 10:31:59.999 local.
      {pf::Value(int64_t(1400034719999)), "2014", "05-14", "10:31"},
      {pf::Value("1400034719999"), "2014", "05-14", "10:31"},
      // 2014-05-14 23:59:30 local keeps its day.
      {pf::Value(int64_t(1400083170000)), "2014", "05-14", "23:59"},
      // Not a number: the start of 1970.
      {pf::Value("soon"), "1970", "01-01", "08:00"},
      {pf::Value(pf::Dictionary{}), "1970", "01-01", "08:00"},
  };
  for (const auto& c : cases) {
    auto record = QVExperience::experienceWithInfo({{"recordTime", c.recordTime}, {"type", 1}});
    EXPECT_EQ(record->iYeay().value_or("").utf8(), c.year) << c.recordTime.description();
    EXPECT_EQ(record->iDate().value_or("").utf8(), c.date) << c.recordTime.description();
    EXPECT_EQ(record->iTime().value_or("").utf8(), c.time) << c.recordTime.description();
    EXPECT_TRUE(record->iRecordTime() == c.recordTime);
    EXPECT_FALSE(record->iSingleYeay());
  }
  pf::TimeZone::setDefault(pf::TimeZone::utc());
  auto epoch = QVExperience::experienceWithInfo({{"recordTime", 0}});
  EXPECT_EQ(epoch->iYeay().value_or("").utf8() + " " + epoch->iDate().value_or("").utf8() + " " +
                epoch->iTime().value_or("").utf8(),
            "1970 01-01 00:00");
}

TEST_F(ExperienceTest, TypesThatAreNoNumberCountAsNone) {
  const struct {
    pf::Value type;
    uint32_t expected;
  } cases[] = {{pf::Value(5), 5},   {pf::Value("6"), 6},        {pf::Value("six"), 0},
               {pf::Value(-1), 0},  {pf::Value(pf::Array{}), 0}, {pf::Value(), 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(QVExperience::experienceWithInfo({{"type", c.type}})->iType(), c.expected) << c.type.description();
  }
}

TEST_F(ExperienceTest, DurationsInWords) {
  const int64_t minute = 60000, hour = 60 * minute, day = 24 * hour, year = 365 * day;
  const struct {
    int64_t ms;
    const char* words;
  } cases[] = {
      {minute - 1, "0分"},
      {minute, "1分"},
      {hour, "1小时0分"},
      {day, "1天0小时0分"},
      {year, "1年0天0小时0分"},
      {3 * day + 2 * hour + 5 * minute + 59999, "3天2小时5分"},
      {2 * year + 364 * day + 23 * hour + 59 * minute, "2年364天23小时59分"},
      {-hour, "0分"},
      {0, "0分"},
  };
  for (const auto& c : cases) EXPECT_EQ(QVExperience::dateString(c.ms).utf8(), c.words) << c.ms;
}

TEST_F(ExperienceTest, DescriptionOfEveryType) {
  const pf::Dictionary book{{"bookName", "论语"}};
  const struct {
    int64_t type;
    pf::Value remarks;
    const char* text;
    std::vector<std::string> highlights;
  } cases[] = {
      {1, book, "我开始阅读《论语》", {"《论语》"}},
      {1, pf::Dictionary{}, "我开始阅读", {}},
      {1, pf::Dictionary{{"bookName", "null"}}, "我开始阅读《》", {"《》"}},
      {2,
       pf::Dictionary{{"bookName", "论语"}, {"startTime", 1000}, {"endTime", 1000 + ((3 * 24 + 2) * 60 + 5) * 60000}},
       "我用3天2小时5分读完了《论语》",
       {"3天2小时5分", "《论语》"}},
      {2, pf::Dictionary{{"bookName", "论语"}, {"endTime", "x"}}, "我用0分读完了《论语》", {"0分", "《论语》"}},
      {2,
       pf::Dictionary{{"bookName", "论语"}, {"startTime", INT64_MIN}, {"endTime", INT64_MAX}},
       "我用0分读完了《论语》",
       {"0分", "《论语》"}},
      {2, pf::Dictionary{{"bookName", "论语"}, {"startTime", 5000}, {"endTime", 1000}}, "我用0分读完了《论语》",
       {"0分", "《论语》"}},
      {3, pf::Dictionary{{"bookName", "论语"}, {"channel", "微信朋友圈"}}, "我把《论语》分享到我的微信朋友圈",
       {"《论语》", "微信朋友圈"}},
      {3, pf::Dictionary{{"bookName", "论语"}, {"channel", "QQ空间"}}, "我把《论语》分享到我的QQ空间", {"《论语》", "QQ空间"}},
      {3, pf::Dictionary{{"bookName", "论语"}, {"channel", "QQ好友"}}, "我把《论语》分享给我的QQ好友", {"《论语》", "QQ好友"}},
      {3, pf::Dictionary{{"bookName", "论语"}, {"channel", "微信好友们"}}, "我把《论语》分享给我的微信好友们",
       {"《论语》", "微信好友们"}},
      {3, pf::Dictionary{{"bookName", "论语"}, {"channel", "邮件"}}, "我把《论语》分享给我的邮件", {"《论语》", "邮件"}},
      {3, book, "我把《论语》分享给我的", {"《论语》"}},
      {4, pf::Dictionary{{"channel", "QQ空间"}, {"lineationContent", "学而时习之"}}, "我分享了一段精彩内容到QQ空间：学而时习之",
       {"分享", "QQ空间"}},
      {4, pf::Dictionary{{"channel", "新浪微博的朋友们"}, {"lineationContent", "学而时习之"}},
       "我分享了一段精彩内容给新浪微博的朋友们：学而时习之", {"分享", "新浪微博的朋友们"}},
      {5, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "温故"}, {"status", 1}}, "我对《论语》做了一条标记：温故",
       {"《论语》", "标记"}},
      {5, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "温故"}, {"status", "3"}},
       "我删除了在《论语》中的一条标记：温故", {"《论语》", "标记"}},
      {5, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "温故"}, {"status", "deleted"}},
       "我对《论语》做了一条标记：温故", {"《论语》", "标记"}},
      {6, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "温故"}, {"noteContent", "知新"}},
       "我对《论语》书中内容：#温故#作了一条笔记：知新", {"《论语》", "#", "#", "笔记"}},
      {6, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "温故"}, {"noteContent", "知新"}, {"status", 3}},
       "我删除了在《论语》书中内容：#温故#处所做的一条笔记：知新", {"《论语》", "#", "#", "笔记"}},
      {6, pf::Dictionary{{"bookName", "论语"}, {"lineationContent", "null"}, {"noteContent", 5}},
       "我对《论语》书中内容：##作了一条笔记：", {"《论语》", "#", "#", "笔记"}},
      {7, pf::Dictionary{{"bookName", "论语"}, {"comment", "好书"}}, "我对《论语》发表了一条评论：好书", {"《论语》", "评论"}},
      {8, book, "读书是我的爱好,我买了本《论语》", {"《论语》"}},
      {10, pf::Value(), "阅读，从Quorvina读书开始", {}},
      {11, pf::Value(), "阅读，从Quorvina读书开始", {}},
      // Without remarks, or remarks that are no dictionary.
      {1, pf::Value(), "", {}},
      {8, pf::Value(), "", {}},
      {7, pf::Value("论语"), "", {}},
      {5, pf::Value(pf::Array{book}), "", {}},
      // No description.
      {0, book, "<nil>", {}},
      {9, book, "<nil>", {}},
      {12, book, "<nil>", {}},
  };
  for (const auto& c : cases) {
    const auto e = entry(c.type, c.remarks);
    EXPECT_EQ(text(e), c.text) << c.type << " " << c.remarks.description();
    EXPECT_EQ(highlighted(e), c.highlights) << c.type << " " << c.remarks.description();
  }
}

TEST_F(ExperienceTest, PiecesAreTheApplicationFontAtTwelvePoints) {
  auto content = QVExperience::experienceWithInfo(entry(1, pf::Dictionary{{"bookName", "论语"}}))->content();
  ASSERT_TRUE(content);
  ASSERT_EQ(content->runs().size(), 2u);
  for (const auto& run : content->runs()) {
    ASSERT_TRUE(run.attributes.font);
    EXPECT_EQ(run.attributes.font->pointSize(), 12);
  }
  EXPECT_FALSE(content->runs()[0].attributes.foregroundColor);
  const auto& color = content->runs()[1].attributes.foregroundColor;
  ASSERT_TRUE(color);
  EXPECT_NEAR(color->red() * 255, 0x2e, 0.01);
  EXPECT_NEAR(color->green() * 255, 0xb6, 0.01);
  EXPECT_NEAR(color->blue() * 255, 0xaa, 0.01);
}

TEST_F(ExperienceTest, CutsKeepTheirLimitAndNeverSplitAPair) {
  const std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  const std::string sixty = twenty + twenty + twenty;
  const std::string emoji = "\xF0\x9F\x93\x96";  // two UTF-16 units
  const struct {
    int64_t type;
    const char* key;
    std::string value;
    std::string shown;
  } cases[] = {
      {1, "bookName", twenty, "《" + twenty + "》"},
      {1, "bookName", twenty + "甲", "《" + twenty + "...》"},
      {7, "comment", sixty, "：" + sixty},
      {7, "comment", sixty + "甲", "：" + sixty + "..."},
      // A pair across the cut is left out whole; one just inside stays.
      {1, "bookName", twenty.substr(0, 19 * 3) + emoji, "《" + twenty.substr(0, 19 * 3) + "...》"},
      {1, "bookName", twenty.substr(0, 18 * 3) + emoji + "甲", "《" + twenty.substr(0, 18 * 3) + emoji + "...》"},
      {5, "lineationContent", sixty.substr(0, 49 * 3) + emoji, "：" + sixty.substr(0, 49 * 3) + "..."},
      {6, "lineationContent", twenty + twenty.substr(0, 9 * 3) + emoji, "#" + twenty + twenty.substr(0, 9 * 3) + "...#"},
      {6, "noteContent", twenty + twenty.substr(0, 19 * 3) + emoji, "：" + twenty + twenty.substr(0, 19 * 3) + "..."},
      {4, "lineationContent", sixty.substr(0, 59 * 3) + emoji, "：" + sixty.substr(0, 59 * 3) + "..."},
      {7, "comment", sixty.substr(0, 59 * 3) + emoji, "：" + sixty.substr(0, 59 * 3) + "..."},
      {7, "comment", emoji + emoji, "：" + emoji + emoji},
  };
  for (const auto& c : cases) {
    pf::Dictionary remarks{{"bookName", "书"}};
    remarks.set(c.key, pf::Value(c.value));
    const std::string shown = text(entry(c.type, remarks));
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.key << ": " << shown;
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << "a broken pair in " << shown;
  }
  EXPECT_EQ(QVExperience::cut(pf::String(emoji), 1).utf8(), "...");
}

}  // namespace
