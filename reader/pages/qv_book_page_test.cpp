/*
 * Checks which stored marks a page picks up, in what order, and when two pages count as the same.
 * The fixture writes real rows through mark, builds a page over the shared book_, and compares
 * what loadNotes leaves behind as "start-end" texts. The equality and description tests need no
 * database and use plain test cases.
 */
#include "reader/pages/qv_book_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/qv_book_mark_database_manager.h"
#include "platform/testing/platform_test.h"

namespace {

class BookPageTest : public pf::testing::PlatformTest {
 protected:
  void SetUp() override {
    // The base set-up runs before the table is created. A failed assertion here keeps the test
    // body from running.
    PlatformTest::SetUp();
    ASSERT_TRUE(QVBookMarkDatabaseManager::createBookmarkTable());
    book_ = pf::make<QVReadBook>();
    book_->setBookId("b1");
  }

  static void mark(const std::string& bookId, int32_t chapter, int32_t type, int32_t start,
                   int32_t end, int32_t status = QVBookMark::kSyncAdded) {
    auto m = pf::make<QVReadNote>();
    m->setBookId(bookId);
    m->setChapterIndex(chapter);
    m->setType(type);
    m->setElementStartIndex(start);
    m->setElementEndIndex(end);
    m->setStatusForSync(status);
    m->setNoteText(type == QVBookMark::kTypeNote ? "n" : "");
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test goes on.
    ASSERT_TRUE(m->saveToDatabase());
  }

  pf::Ref<QVBookPage> page(pf::Ref<QVOutline> outline, int32_t first, int32_t last) {
    auto p = pf::make<QVBookPage>();
    p->setOutline(std::move(outline));
    p->setStartElementIndex(first);
    p->setEndElementIndex(last);
    // Each page shares the fixture's book object, so changing the book's id afterwards also
    // changes what the page looks up.
    p->setReadBook(book_);
    return p;
  }

  static pf::Ref<QVOutline> chapter(uint32_t index) {
    auto o = pf::make<QVOutline>();
    o->setOutlineIndex(index);
    return o;
  }

  // "start-end" of every note, in the page's order.
  static std::vector<std::string> ranges(const QVBookPage& p) {
    std::vector<std::string> out;
    for (const auto& n : p.notes()) {
      out.push_back(std::to_string(n->elementStartIndex()) + "-" +
                    std::to_string(n->elementEndIndex()));
    }
    return out;
  }

  pf::Ref<QVReadBook> book_;
};

TEST_F(BookPageTest, NotesAreTheLiveMarksTouchingThePage) {
  constexpr int32_t kNote = QVBookMark::kTypeNote, kLine = QVBookMark::kTypeUnderline;
  // The page shows elements 10 to 20 of chapter 2.
  mark("b1", 2, kLine, 18, 25);   // covers the last element
  // The rows are not stored by start index, so the expected order below can only come from the
  // query's sorting.
  mark("b1", 2, kNote, 5, 12);    // covers the first element
  mark("b1", 2, kNote, 12, 15);   // inside
  mark("b1", 2, kLine, 3, 10);    // ends exactly on the first element
  mark("b1", 2, kNote, 0, 40);    // covers the whole page
  // With 9 < 10 the mark fails both covering tests, and its start of 1 keeps it from lying inside.
  mark("b1", 2, kNote, 1, 9);     // ends one element before the page
  mark("b1", 2, kNote, 21, 30);   // starts one element after it
  // The range lies inside the page, so the status alone keeps this mark out.
  mark("b1", 2, kNote, 13, 14, QVBookMark::kSyncDeleted);
  mark("b1", 2, QVBookMark::kTypeBookmark, 11, 11);
  // Start 12 >= 10 and end -1 <= 20 would pass as lying inside; only the type filter drops it.
  mark("b1", 2, QVBookMark::kTypeReadingPosition, 12, -1);
  mark("b1", 1, kNote, 12, 15);   // another chapter
  mark("b2", 2, kNote, 12, 15);   // another book
  auto p = page(chapter(2), 10, 20);
  p->loadNotes();
  EXPECT_EQ(ranges(*p), (std::vector<std::string>{"0-40", "3-10", "5-12", "12-15", "18-25"}));

  // Loading again replaces the list rather than adding to it.
  mark("b1", 2, kNote, 16, 17);
  p->loadNotes();
  EXPECT_EQ(ranges(*p),
            (std::vector<std::string>{"0-40", "3-10", "5-12", "12-15", "16-17", "18-25"}));
}

TEST_F(BookPageTest, APageWithoutOutlineReadsChapterZeroAndOneWithoutBookHasNoNotes) {
  // Both marks have the same range, so a wrong chapter would show as a second "2-4".
  mark("b1", 0, QVBookMark::kTypeNote, 2, 4);
  mark("b1", 3, QVBookMark::kTypeNote, 2, 4);
  auto p = page(nullptr, 0, 10);
  p->loadNotes();
  EXPECT_EQ(ranges(*p), (std::vector<std::string>{"2-4"}));

  // The page still holds "2-4" from the load before, so an empty list proves that it was cleared.
  p->setReadBook(nullptr);
  p->loadNotes();
  EXPECT_TRUE(p->notes().empty());
}

TEST_F(BookPageTest, ABookIdIsBoundNotSpliced) {
  mark("b1", 0, QVBookMark::kTypeNote, 2, 4);
  // Pasted between quotes, this id would end the string and add a condition that is true, and the
  // mark of "b1" would be found. Bound, it is an ordinary id that no row has.
  book_->setBookId("x' OR '1'='1");
  auto p = page(nullptr, 0, 10);
  p->loadNotes();
  EXPECT_TRUE(p->notes().empty());
}

TEST(BookPageEquality, SamePageNumberInTheSameOutlineObject) {
  auto a = pf::make<QVOutline>();
  auto b = pf::make<QVOutline>();  // equal contents, another object
  auto make = [](pf::Ref<QVOutline> o, int32_t number, int32_t first) {
    auto p = pf::make<QVBookPage>();
    p->setOutline(std::move(o));
    p->setPageNumber(number);
    p->setStartElementIndex(first);
    return p;
  };
  struct Case {
    const char* what;
    pf::Ref<QVBookPage> left, right;
    bool equal;
  };
  const Case cases[] = {
      {"same entry and number, other ranges", make(a, 3, 0), make(a, 3, 99), true},
      {"same number, other entry object", make(a, 3, 0), make(b, 3, 0), false},
      {"same entry, other number", make(a, 3, 0), make(a, 4, 0), false},
      {"neither has an entry", make(nullptr, 0, 0), make(nullptr, 0, 5), true},
      {"one has no entry", make(a, 0, 0), make(nullptr, 0, 0), false},
  };
  for (const auto& c : cases) {
    // Both directions are compared, so equality has to be symmetric.
    EXPECT_EQ(c.left->isEqual(*c.right), c.equal) << c.what;
    EXPECT_EQ(c.right->isEqual(*c.left), c.equal) << c.what;
  }
  // A kernel's plain page of the same place is the same page.
  auto plain = pf::make<QVPlainPage>();
  plain->setOutline(a);
  plain->setPageNumber(3);
  EXPECT_TRUE(make(a, 3, 0)->isEqual(*plain));
}

TEST(BookPageDescription, NumbersRangeAndEntry) {
  auto p = pf::make<QVBookPage>();
  p->setPageNumber(-3);
  p->setStartElementIndex(7);
  p->setEndElementIndex(42);
  // A missing entry prints as "(null)", and the text ends in a space.
  EXPECT_EQ(p->description(), "Page : -3, [7 - 42], (null) ");
  auto o = pf::make<QVOutline>();
  p->setOutline(o);
  EXPECT_EQ(p->description(), "Page : -3, [7 - 42], " + o->description() + " ");
}

}  // namespace
