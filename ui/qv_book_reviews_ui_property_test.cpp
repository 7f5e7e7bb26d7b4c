// The community's table: the base set from the first call, groups filled by
// their bits and kept, accent entries copying the accent of the moment.
#include "ui/qv_book_reviews_ui_property.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/singleton.h"
#include "platform/testing/platform_test.h"
#include "platform/testing/ui_test.h"

namespace {

using pf::gfx::Color;

// Group 0 marks the base set, expected filled under whatever mask; any other row carries the bit
// that fills it.
struct Row {
  std::string name;
  unsigned group;
};

// Every entry with its group, from the one list the table is built from.
const std::vector<Row>& rows() {
// Keeps the group and the name and drops the rest. The name becomes a string so that it can be
// looked up in the dump.
#define QV_TEST_ROW(kind, group, name, Setter, ...) Row{#name, group},
  static const std::vector<Row> all{QV_BOOK_REVIEWS_UI_ENTRIES(QV_TEST_ROW)};
#undef QV_TEST_ROW
  return all;
}

// The dump as entry name -> value.
std::map<std::string, std::string> values(const QVBookReviewsUIProperty& table) {
  std::map<std::string, std::string> out;
  std::istringstream in(table.dump());
  for (std::string line; std::getline(in, line);) {
    // Splits at the first space, so the value may hold spaces itself: a size such as "0 x 0" stays
    // in one piece.
    const size_t space = line.find(' ');
    out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

// The spellings of an unset entry: object, number and size. An entry whose filled value is really
// 0 would read as unfilled and fail the mask test.
bool empty(const std::string& value) { return value == "nil" || value == "0" || value == "0 x 0"; }

std::string hexOf(const pf::Ref<Color>& c) {
  if (!c) return "nil";
  // Room for #, six digits and the closing null, with components in 0...1. Rounding matters: 46 /
  // 255 * 255 may come out just under 46, and truncating would then print 2d for 2e.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(std::lround(c->red() * 255)),
                unsigned(std::lround(c->green() * 255)), unsigned(std::lround(c->blue() * 255)));
  return text;
}

class QVBookReviewsUIPropertyTest : public pf::testing::PlatformTest {
 protected:
  // A table as a fresh run has it.
  static pf::Ref<QVBookReviewsUIProperty> fresh() {
    // Drops the shared table so that the next call builds another. Groups stay filled, so without
    // this the values of mask 3 would still be there under mask 4.
    pf::Singleton::reset(QVBookReviewsUIProperty::kSharedName);
    return QVBookReviewsUIProperty::shareProperty();
  }
};

TEST_F(QVBookReviewsUIPropertyTest, TheBaseSetIsThereFromTheFirstCallAndTheTableIsOne) {
  auto table = QVBookReviewsUIProperty::shareProperty();
  EXPECT_EQ(table, QVBookReviewsUIProperty::shareProperty());
  EXPECT_EQ(table->copy(), table);
  EXPECT_EQ(hexOf(table->iQVDefaultColor()), "#2e8273");
  EXPECT_EQ(hexOf(table->iQVDisableColor()), "#949494");
  EXPECT_EQ(table->iCoverSmallImageSize(), (pf::Size{56, 80}));
  ASSERT_TRUE(table->iStatusFont());
  EXPECT_EQ(table->iStatusFont()->pointSize(), 12);
  // Nothing of a group before its screen fills it.
  EXPECT_FALSE(table->iHotTitleFont());
  EXPECT_FALSE(table->iDetailCardColor());
  EXPECT_EQ(table->iDetailContentLineSpacing(), 0);
}

TEST_F(QVBookReviewsUIPropertyTest, AMaskFillsItsGroupsOnly) {
  struct Case {
    unsigned mask;
    unsigned filled;  // the groups that must read filled afterwards
  };
  // 64 and 128 belong to no group and must be ignored; the full mask must fill the same as 63, the
  // six group bits together.
  const Case cases[] = {{0, 0}, {3, 3}, {4 | 64 | 128, 4}, {16, 16}, {63, 63}, {0xffffffff, 63}};
  // An empty list would let the loops below pass without checking anything.
  ASSERT_GT(rows().size(), 100u);
  for (const auto& c : cases) {
    auto table = fresh();
    table->initDetailUIProperty(c.mask);
    const auto now = values(*table);
    ASSERT_EQ(now.size(), rows().size());
    for (const auto& row : rows()) {
      // Under mask 3 a row of group 2 gives 2 & 3 = 2 and must be filled; one of group 4 gives 0
      // and must still be empty.
      const bool wanted = row.group == 0 || (row.group & c.filled) != 0;
      EXPECT_EQ(!empty(now.at(row.name)), wanted) << "mask " << c.mask << ": " << row.name << " " << now.at(row.name);
    }
  }
}

TEST_F(QVBookReviewsUIPropertyTest, GroupsStayFilledAndFillAgainTheSame) {
  auto table = QVBookReviewsUIProperty::shareProperty();
  const std::string before = table->dump();
  table->initDetailUIProperty(0);
  EXPECT_EQ(table->dump(), before) << "mask 0 changes nothing";

  table->initDetailUIProperty(63);
  const std::string filled = table->dump();
  EXPECT_NE(filled, before);
  table->cleanupDetailUIProperty(63);
  table->cleanupDetailUIProperty(0xffffffff);
  EXPECT_EQ(table->dump(), filled) << "cleanup keeps every value";

  // A second fill writes the group's values again, over what was changed.
  table->setIHotTitleFont(nullptr);
  table->setIHotContentLineSpacing(99);
  table->setIDetailTitleColor(Color::colorWithHex(0x123456));
  // At least one of the three changed entries must outlast this fill; the fill of bit 1 after it
  // must bring back whatever is left.
  table->initDetailUIProperty(2);
  EXPECT_NE(table->dump(), filled) << "the detail group is not filled by bit 2";
  table->initDetailUIProperty(1);
  EXPECT_EQ(table->dump(), filled);

  // The whole table, for a person to read against the design.
  EXPECT_TRUE(pf::testing::matchesTextGolden(filled, QV_TESTDATA "/book_reviews_ui_property.txt"));
}

TEST_F(QVBookReviewsUIPropertyTest, AccentEntriesTakeTheAccentOfTheirFill) {
  auto table = QVBookReviewsUIProperty::shareProperty();
  table->initDetailUIProperty(QVBookReviewsUIProperty::kGroupDetail);
  EXPECT_EQ(hexOf(table->iDetailUserColor()), "#2e8273");
  // Changes the accent alone: entries filled earlier hold their own colour until their group is
  // filled again.
  table->setIQVDefaultColor(Color::colorWithHex(0xff0000));
  EXPECT_EQ(hexOf(table->iDetailUserColor()), "#2e8273") << "filled before: kept";
  table->initDetailUIProperty(QVBookReviewsUIProperty::kGroupCelebrity | QVBookReviewsUIProperty::kGroupSearch);
  EXPECT_EQ(hexOf(table->iCelebrityNameColor()), "#ff0000");
  EXPECT_EQ(hexOf(table->iSearchResultMoreColor()), "#ff0000");
  // Not an accent entry: it keeps its own grey although its group was filled under red.
  EXPECT_EQ(hexOf(table->iSearchResultAuthorColor()), "#666666");
  table->initDetailUIProperty(QVBookReviewsUIProperty::kGroupDetail);
  EXPECT_EQ(hexOf(table->iDetailNavigateButtonTtitleSelectedColor()), "#ff0000") << "filled again: the new accent";
}

}  // namespace
