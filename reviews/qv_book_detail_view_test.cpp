// The book card of a review and the book header of a book's reviews: the
// book type rule, the layouts, the state button's life, the favourite pop
// and the cover taps.
#include "reviews/qv_book_detail_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/qv_utility.h"
#include "model/qv_ebook.h"
#include "platform/runtime/notification_center.h"
#include "platform/testing/ui_test.h"
#include "reviews/qv_book_reviews_book_cell.h"
#include "reviews/reviews_classes.h"
#include "service/qv_download_handler.h"
#include "ui/qv_book_reviews_ui_property.h"
#include "ui/qv_picture_checks.h"

namespace {

using pf::makeRect;
using pf::Rect;

// The defaults describe an e-book of type 2048 in the free trial state with a product id, so its
// card shows the favourite, "更多书评" and state buttons. A test then changes just the field it is
// about. The record class is a parameter because the book header takes a
// QVBookReviewsMoreBookInfo, not the plain record.
template <class Book = QVBookReviewsEBook>
pf::Ref<Book> ebook(const char* bits = "800") {
  auto book = pf::make<Book>(&pf::Object::init);
  book->isEbook_ = 98;
  book->deviceTypeBit_ = bits;
  book->bookName_ = "短书名";
  book->author_ = "鲁迅";
  book->publishDate_ = "2012-05";
  book->score_ = 3.5;
  book->productId_ = 1200;
  book->canShowMore_ = true;
  book->EBookState_ = 2;
  return book;
}

// Records what the card tells; the questions answer as set.
class Recorder : public pf::Object, public QVBookDetailViewDelegate {
 public:
  std::string className() const override { return "QVBookDetailTestDelegate"; }
  void bookDetailView_withArea(QVBookDetailView&, unsigned area) override {
    events.push_back("area " + std::to_string(area));
  }
  std::optional<bool> bookDetailViewCanTouch_withArea(QVBookDetailView&, unsigned) override { return canTouch; }
  std::optional<bool> bookDetailViewFavorate_withArea(QVBookDetailView&, unsigned) override { return favourite; }
  void bookDetailViewWillDownload(QVBookDetailView&) override { events.push_back("will download"); }
  void bookDetailViewDidDownloaded(QVBookDetailView&) override { events.push_back("open"); }
  void bookDetailViewDownloadFail(QVBookDetailView&) override { events.push_back("failed"); }

  // Left unset, these give the same nullopt as a delegate that does not override the question, so
  // one recorder can play a yes, a no and a missing answer.
  std::optional<bool> canTouch;
  std::optional<bool> favourite;
  // Kept in order of arrival, so comparing the whole list checks the sequence of messages as well
  // as which were sent.
  std::vector<std::string> events;
};

class BookDetailViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
    // The layouts take their measures from this shared table, which the opener fills in the app.
    // The fixture does that job here, before any test asks for a layout.
    QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(QVBookReviewsUIProperty::kGroupDetail |
                                                                   QVBookReviewsUIProperty::kGroupMore);
  }

  // A card on the window showing `book` at 320 points.
  pf::Ref<QVBookDetailView> card(const pf::Ref<QVBookReviewsEBook>& book) {
    auto view = QVBookDetailView::cellWithIdentifier("card");
    // The layout comes first because computing it also writes BookType into the record, which the
    // view is then given.
    auto layout = QVBookDetailView::layoutWithData_withCellWidth(book, 320);
    view->setData(book);
    view->setLayout(layout);
    // Data of another kind yields no layout, so the height falls back to 0 instead of reading
    // through nil.
    view->setFrame(makeRect(0, 20, 320, layout ? layout->cellSize()->height : 0));
    // Every card a test makes reports to this one recorder, which is why tests that build several
    // cards clear the events in between.
    view->setDelegate(recorder_);
    window()->addSubview(view);
    view->layoutIfNeeded();
    return view;
  }
  Rect frame(const pf::Ref<QVBookReviewsCellLayout>& layout, const char* key) {
    // A missing key gives a rectangle of -1s, which cannot be mistaken for the empty Rect{} a
    // layout stores for a button that is not shown. A comparison with Rect{} therefore also proves
    // that the key is present.
    return layout->frame(key).value_or(makeRect(-1, -1, -1, -1));
  }
  // Posts as the shelf does, with a book as the notification's object. The shelf's id is text
  // while the record's productId_ is a number, so "1200" is what matches the default record's
  // 1200.
  void post(const char* name, const char* bookId) {
    auto shelf = QVEBook::buildEbook();
    shelf->setBookId(bookId);
    pf::NotificationCenter::defaultCenter()->postNotificationName(name, shelf);
  }

  pf::Ref<Recorder> recorder_ = pf::make<Recorder>(&pf::Object::init);
};

TEST_F(BookDetailViewTest, BookTypeFollowsTheDeviceBits) {
  struct Case {
    const char* bits;
    // "c00" and "fff" have both 0x800 and 0x400 set and still give 2048, so the higher bit is
    // tested first. "0" and the empty text have neither and fall through to 514.
    unsigned type;
  } const cases[] = {{"800", 2048}, {"400", 1024}, {"0", 514}, {"", 514}, {"c00", 2048}, {"ABC", 514}, {"fff", 2048}};
  for (const auto& c : cases) {
    auto book = ebook(c.bits);
    EXPECT_EQ(QVBookReviewsBookType(*book), c.type) << c.bits;
    EXPECT_EQ(book->BookType_.integerValue(), c.type) << c.bits;
  }
  // The bits alone would give 2048; isEbook decides before they are looked at.
  auto paper = ebook("800");
  paper->isEbook_ = 1;
  EXPECT_EQ(QVBookReviewsBookType(*paper), 1u);
  // The layouts write it too; data of another kind gets no layout.
  auto book = ebook("400");
  ASSERT_TRUE(QVBookDetailView::layoutWithData_withCellWidth(book, 320));
  EXPECT_EQ(book->BookType_.integerValue(), 1024);
  EXPECT_FALSE(QVBookDetailView::layoutWithData_withCellWidth(pf::Value("book"), 320));
  // The header's layout refuses the plain record that the card's layout has just accepted; it
  // wants a QVBookReviewsMoreBookInfo.
  EXPECT_FALSE(QVBookReviewsBookCell::layoutWithData_withCellWidth(book, 320));
}

TEST_F(BookDetailViewTest, CardLayoutOfOneAndTwoLineTitles) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  // Left edge of the text column. With a cover 84 wide standing at 20, x is 114, which leaves 10
  // points after the cover's right edge at 104.
  const double x = p->iCoverMiddleImageSize().width + 30;
  auto one = ebook();
  auto layout = QVBookDetailView::layoutWithData_withCellWidth(one, 320);
  ASSERT_TRUE(layout);
  EXPECT_EQ(frame(layout, kQVBookDetailCoverFrame), makeRect(20, 10, 84, 120));
  const Rect title = frame(layout, kQVBookDetailTitleFrame);
  EXPECT_EQ(title.minX(), x);
  // A one-line title starts at 6 with 4 points below it; a title of two lines, checked further
  // down, starts at 8 and has the author directly under it.
  EXPECT_EQ(title.minY(), 6);
  EXPECT_EQ(frame(layout, kQVBookDetailAuthorFrame).minY(), title.maxY() + 4);
  // Narrower than the column by the favourite button's 40.
  EXPECT_LE(title.width(), 320 - x - 20 - 40);
  const Rect star = frame(layout, kQVBookDetailStarFrame);
  EXPECT_EQ(star, makeRect(x, frame(layout, kQVBookDetailPublishDateTimeFrame).maxY() + 6, 65, 12));
  const Rect more = frame(layout, kQVBookDetailMoreBookReviewFrame);
  EXPECT_EQ(more.minX(), x);
  // 120 + 10 is the cover's bottom edge and 25 the button's height, so the buttons normally end
  // level with the cover, at 105 to 130. Only when the stars reach lower than 85 do the buttons
  // move down, to keep 20 points from the stars' top.
  EXPECT_EQ(more.minY(), std::max(star.minY() + 20, 120.0 + 10 - 25));
  EXPECT_EQ(frame(layout, kQVBookDetailStateFrame), makeRect(x + 60 + 8, more.minY(), 60, 25));
  const Rect cardFrame = frame(layout, kQVBookDetailCardFrame);
  // The card keeps 10 points free on both sides of the cell and below its buttons. With buttons
  // ending at 130 it is 140 high, and the cell, which adds 10 below the card, is 150.
  EXPECT_EQ(cardFrame, makeRect(10, 0, 300, more.maxY() + 10));
  EXPECT_EQ(layout->cellSize(), (pf::Size{320, cardFrame.height() + 10}));

  auto two = ebook();
  two->bookName_ = "一本名字很长很长的书，长到一行放不下，要折成两行才能放得下";
  layout = QVBookDetailView::layoutWithData_withCellWidth(two, 320);
  const Rect title2 = frame(layout, kQVBookDetailTitleFrame);
  EXPECT_EQ(title2.minY(), 8);
  EXPECT_EQ(frame(layout, kQVBookDetailAuthorFrame).minY(), title2.maxY());
}

TEST_F(BookDetailViewTest, WhichButtonsShowByBookType) {
  const double x = QVBookReviewsUIProperty::shareProperty()->iCoverMiddleImageSize().width + 30;
  // Both records are still of type 2048; being free or borrowed is enough by itself to empty the
  // state button's frame.
  auto free = ebook();
  free->freeBook_ = true;
  EXPECT_EQ(frame(QVBookDetailView::layoutWithData_withCellWidth(free, 320), kQVBookDetailStateFrame), Rect{});
  auto borrowed = ebook();
  borrowed->isBorrow_ = true;
  EXPECT_EQ(frame(QVBookDetailView::layoutWithData_withCellWidth(borrowed, 320), kQVBookDetailStateFrame), Rect{});
  auto noMore = ebook();
  noMore->canShowMore_ = false;
  auto layout = QVBookDetailView::layoutWithData_withCellWidth(noMore, 320);
  EXPECT_EQ(frame(layout, kQVBookDetailMoreBookReviewFrame), Rect{});
  // With no "更多书评" button the state button moves into its place at x instead of leaving a gap.
  EXPECT_EQ(frame(layout, kQVBookDetailStateFrame).minX(), x);

  // Types 1024 and 514: e-books that lose the favourite and state buttons but keep "更多书评", which
  // depends on canShowMore_ and not on the type.
  for (const char* bits : {"400", "0"}) {
    SCOPED_TRACE(bits);
    auto view = card(ebook(bits));
    EXPECT_TRUE(view->buttonFavorate()->isHidden());
    EXPECT_EQ(view->buttonBookState()->frame(), Rect{});
    EXPECT_FALSE(view->buttonMoreBookReview()->frame().width() == 0);
  }
  auto shown = card(ebook("800"));
  EXPECT_FALSE(shown->buttonFavorate()->isHidden());
  // Flush with the card's right edge, 10 + 300 = 310, so the button starts at 270.
  EXPECT_EQ(shown->buttonFavorate()->frame(), makeRect(310 - 40, 10, 40, 42));
  EXPECT_TRUE(shown->buttonBookState()->backgroundImageForState(pf::ui::ControlStateNormal));
  EXPECT_TRUE(shown->buttonMoreBookReview()->backgroundImageForState(pf::ui::ControlStateNormal));
}

TEST_F(BookDetailViewTest, CardTexts) {
  auto book = ebook();
  auto view = card(book);
  EXPECT_EQ(view->labelTitle()->text().utf8(), "短书名");
  // The card adds " 著" to a bare name; an author that already ends in 著, as in the next record, is
  // shown unchanged.
  EXPECT_EQ(view->labelAuthor()->text().utf8(), "鲁迅 著");
  EXPECT_EQ(view->labelPublishDatetime()->text().utf8(), "2012-05 出版");
  EXPECT_EQ(view->star()->iCurrentStarCount(), 3.5f);
  EXPECT_EQ(view->buttonBookState()->titleForState(pf::ui::ControlStateNormal).utf8(), "免费试读");

  auto signed_ = ebook();
  signed_->author_ = "鲁迅著";
  signed_->publishDate_ = nullptr;
  view = card(signed_);
  EXPECT_EQ(view->labelAuthor()->text().utf8(), "鲁迅著");
  EXPECT_EQ(view->labelPublishDatetime()->text().utf8(), "");
  // Showing the card changes the record itself: the null date has been replaced by an empty
  // string, not merely drawn as one.
  EXPECT_EQ(signed_->publishDate_.kind(), pf::Value::Kind::String);
  EXPECT_EQ(signed_->publishDate_.stringValue().utf8(), "");

  // Data of another kind shows nothing of a book.
  auto empty = QVBookDetailView::cellWithIdentifier("card");
  // This card gets no layout either, so laying out its subviews has to cope with both the wrong
  // data and a missing layout.
  empty->setData(pf::Value("book"));
  empty->setFrame(makeRect(0, 0, 320, 100));
  empty->layoutIfNeeded();
  EXPECT_TRUE(empty->labelTitle()->text().isEmpty());
}

TEST_F(BookDetailViewTest, StateButtonAndDownloadNotifications) {
  auto book = ebook();
  auto view = card(book);
  const auto title = [&] { return view->buttonBookState()->titleForState(pf::ui::ControlStateNormal).utf8(); };
  // Another book's download changes nothing.
  book->EBookState_ = 1;
  // The record stands at downloading, so a notification wrongly taken as its own would show at
  // once as state 3 or 2.
  post(DownloadBookFileCompletedNotification, "999");
  post(DownloadBookFileFailedNotification, "999");
  EXPECT_EQ(book->EBookState_.integerValue(), 1);
  EXPECT_TRUE(recorder_->events.empty());

  book->EBookState_ = 2;
  // The action is called directly with the button as sender, which is how the view tells its
  // controls apart.
  view->inner_ButtonAction(view->buttonBookState().get());
  EXPECT_EQ(book->EBookState_.integerValue(), 1);
  EXPECT_EQ(title(), "下载中");
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"will download"}));
  // Tapped while downloading: nothing.
  view->inner_ButtonAction(view->buttonBookState().get());
  EXPECT_EQ(recorder_->events.size(), 1u);

  // A failed download offers the sample again; the next tap tries again.
  post(DownloadBookFileFailedNotification, "1200");
  EXPECT_EQ(book->EBookState_.integerValue(), 2);
  EXPECT_EQ(title(), "免费试读");
  EXPECT_EQ(recorder_->events.back(), "failed");
  // This tap starts from the state the failure restored, and it asks anew for the sample to be
  // opened when it arrives.
  view->inner_ButtonAction(view->buttonBookState().get());
  EXPECT_EQ(recorder_->events.back(), "will download");

  // The tap asked to read: the sample opens when its download ends.
  post(DownloadBookFileCompletedNotification, "1200");
  EXPECT_EQ(book->EBookState_.integerValue(), 3);
  EXPECT_EQ(title(), "免费阅读");
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"will download", "failed", "will download", "open"}));
  // Once only: a later download of the same book opens nothing by itself.
  post(DownloadBookFileCompletedNotification, "1200");
  // The first completion used up the wish to open, so the list stays at four entries.
  EXPECT_EQ(recorder_->events.size(), 4u);
  // In state 3 a tap opens the book straight away, with no "will download" before it.
  view->inner_ButtonAction(view->buttonBookState().get());
  EXPECT_EQ(recorder_->events.back(), "open");

  // A card gone from the screen when the download ends opens nothing.
  book->EBookState_ = 2;
  view->inner_ButtonAction(view->buttonBookState().get());
  view->removeFromSuperview();
  // Cleared after the tap, whose own "will download" would otherwise hide whether the completion
  // sent anything.
  recorder_->events.clear();
  post(DownloadBookFileCompletedNotification, "1200");
  EXPECT_TRUE(recorder_->events.empty());

  // Without a product id the button does nothing.
  book->productId_ = 0;
  book->EBookState_ = 2;
  recorder_->events.clear();
  view->inner_ButtonAction(view->buttonBookState().get());
  EXPECT_EQ(book->EBookState_.integerValue(), 2);
  EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(BookDetailViewTest, FavouritePopsBeforeTheDelegateActs) {
  auto book = ebook();
  book->isFavorated_ = true;
  auto view = card(book);
  const auto heart = view->buttonFavorate()->imageForState(pf::ui::ControlStateNormal);
  ASSERT_TRUE(qv_picture::samePicture(heart, QVUtility::imageNamed("BR_FAVORATE")));
  // The delegate refuses, or does not answer: nothing.
  for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
    recorder_->canTouch = answer;
    view->inner_ButtonAction(view->buttonFavorate().get());
    // One second is longer than the whole pop, so a pop that started late would be noticed too.
    advance(1);
    EXPECT_FALSE(view->animationImageView());
    EXPECT_TRUE(recorder_->events.empty());
  }

  recorder_->canTouch = true;
  // The book is a favourite now, so the pop shows the picture of what the tap will make it: not a
  // favourite.
  recorder_->favourite = true;
  view->inner_ButtonAction(view->buttonFavorate().get());
  const auto pop = view->animationImageView();
  ASSERT_TRUE(pop);
  EXPECT_TRUE(qv_picture::samePicture(pop->image(), QVUtility::imageNamed("BR_UNFAVORATE")));
  EXPECT_EQ(pop->alpha(), 1);
  // Each half lasts kPopDuration, 0.3 seconds. 0.35 is past the first half, and a second 0.35
  // brings the total to 0.7, past the end at about 0.6.
  advance(0.35);
  EXPECT_TRUE(recorder_->events.empty());  // only the first half is done
  advance(0.35);
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"area 1"}));
  EXPECT_EQ(pop->alpha(), 0);
  // The button keeps its picture until the opener says so.
  EXPECT_TRUE(qv_picture::samePicture(view->buttonFavorate()->imageForState(pf::ui::ControlStateNormal), heart));
  view->setTouchFavorate(false);
  // The change waits kFavorateDelay, 0.01 seconds, on the main loop, so the record still holds the
  // old value here and the new one after 0.02.
  EXPECT_TRUE(book->isFavorated_.boolValue());
  advance(0.02);
  EXPECT_FALSE(book->isFavorated_.boolValue());
  EXPECT_TRUE(qv_picture::samePicture(view->buttonFavorate()->imageForState(pf::ui::ControlStateNormal),
                                      QVUtility::imageNamed("BR_UNFAVORATE")));

  // An interrupted pop hands nothing on.
  recorder_->events.clear();
  recorder_->favourite = false;
  view->inner_ButtonAction(view->buttonFavorate().get());
  // The same image view is used again for the second pop, now with the opposite picture.
  EXPECT_TRUE(qv_picture::samePicture(pop->image(), QVUtility::imageNamed("BR_FAVORATE")));
  advance(0.1);
  // Taking the animations away within the first half ends them unfinished. The delegate hears of
  // area 1 only from a pop that ran to its end, so nothing follows even after a full second.
  pop->layer()->removeAllAnimations();
  advance(1);
  EXPECT_TRUE(recorder_->events.empty());
}

TEST_F(BookDetailViewTest, CoverTapsByType) {
  struct Case {
    const char* bits;
    bool paper;
    const char* event;
  } const cases[] = {{"800", false, "area 2"}, {"800", true, "area 3"}, {"400", false, "area 4"}, {"0", false, "area 4"}};
  for (const auto& c : cases) {
    auto book = ebook(c.bits);
    // Has to happen before the card is made, since its layout works out the type.
    if (c.paper) book->isEbook_ = 1;
    auto view = card(book);
    recorder_->events.clear();
    view->inner_ButtonAction(view->coverImageView().get());
    EXPECT_EQ(recorder_->events, (std::vector<std::string>{c.event})) << c.bits;
  }
  auto more = card(ebook());
  recorder_->events.clear();
  more->inner_ButtonAction(more->buttonMoreBookReview().get());
  EXPECT_EQ(recorder_->events, (std::vector<std::string>{"area 0"}));
}

// -- The book header of a book's reviews.

class CellRecorder : public pf::Object, public QVBookReviewsBookCellDelegate {
 public:
  std::string className() const override { return "QVBookReviewsBookCellTestDelegate"; }
  void bookReviewsBookCell_area(QVBookReviewsBookCell&, unsigned area) override { areas.push_back(area); }
  std::vector<unsigned> areas;
};

TEST_F(BookDetailViewTest, BookCellCoverAddress) {
  struct Case {
    bool ebook;
    const char* imgUrl;
    const char* expected;
  } const cases[] = {
      {true, "http://h/cover_c_1/cover_c_2.jpg", "http://h/cover_c_1/cover_b_2.jpg"},
      {true, "http://h/x.jpg", "http://h/x.jpg"},
      {true, "", "http://h/paper.jpg"},
      {false, "http://h/cover_c_3.jpg", "http://h/paper.jpg"},
  };
  for (const auto& c : cases) {
    auto book = ebook<QVBookReviewsMoreBookInfo>();
    if (!c.ebook) book->isEbook_ = 1;
    book->imgUrl_ = c.imgUrl;
    book->cover_ = "http://h/paper.jpg";
    EXPECT_EQ(QVBookReviewsBookCell::coverAddress(*book), c.expected) << c.imgUrl;
  }
  auto book = ebook<QVBookReviewsMoreBookInfo>();
  // A null address falls back to cover_ just as an empty one does.
  book->imgUrl_ = nullptr;
  book->cover_ = "http://h/paper.jpg";
  EXPECT_EQ(QVBookReviewsBookCell::coverAddress(*book), "http://h/paper.jpg");
}

TEST_F(BookDetailViewTest, BookCellLayoutTextsAndTaps) {
  auto p = QVBookReviewsUIProperty::shareProperty();
  const pf::Size cover = p->iCoverLargeImageSize();
  // The cover's left margin of 15 plus a gap of 13.
  const double x = cover.width + 28;
  auto book = ebook<QVBookReviewsMoreBookInfo>();
  book->author_ = "鲁迅著";
  auto layout = QVBookReviewsBookCell::layoutWithData_withCellWidth(book, 320);
  ASSERT_TRUE(layout);
  EXPECT_EQ(QVBookReviewsBookCell::bookCellHeight(), 160);
  EXPECT_EQ(layout->cellSize(), (pf::Size{320, 160}));
  EXPECT_EQ(frame(layout, kQVBookReviewsMoreCoverFrame), makeRect(15, 15, cover.width, cover.height));
  const Rect title = frame(layout, kQVBookReviewsMoreTitleFrame);
  EXPECT_EQ(title.origin, (pf::Point{x, 9}));
  const Rect star = frame(layout, kQVBookReviewsMoreStarFrame);
  EXPECT_EQ(star, makeRect(x, title.maxY() + 8, 65, 12));
  const Rect caption = frame(layout, kQVBookReviewsMoreAuthorFrame);
  // 22 is the stars' height of 12 and a gap of 10. The name follows on the same line, starting
  // where the caption ends.
  EXPECT_EQ(caption.origin, (pf::Point{x, star.minY() + 22}));
  const Rect name = frame(layout, kQVBookReviewsMoreAuthorNameFrame);
  EXPECT_EQ(name.origin, (pf::Point{x + caption.width(), caption.minY()}));
  EXPECT_EQ(frame(layout, kQVBookReviewsMorePublishFrame).minY(), name.maxY() + 10);

  auto cell = QVBookReviewsBookCell::cellWithFrame(makeRect(0, 0, 320, 160));
  auto recorder = pf::make<CellRecorder>(&pf::Object::init);
  cell->setIDelegate(recorder);
  cell->setData(book);
  cell->setLayout(layout);
  cell->layoutIfNeeded();
  EXPECT_EQ(cell->labelAuthor()->text().utf8(), "作者:");
  // The header drops the closing 著 that the card would keep or add, because the caption already
  // says author.
  EXPECT_EQ(cell->labelAuthorName()->text().utf8(), "鲁迅");
  EXPECT_EQ(cell->labelPublish()->text().utf8(), "出版:2012-05");
  EXPECT_EQ(cell->star()->iCurrentStarCount(), 3.5f);

  struct Case {
    const char* bits;
    bool paper;
    // The header numbers its areas differently from the card: 1 for type 2048, 2 for paper, 3 for
    // 514. Type 1024 sends nothing, so its list is empty.
    std::vector<unsigned> areas;
  } const cases[] = {{"800", false, {1}}, {"800", true, {2}}, {"0", false, {3}}, {"400", false, {}}};
  for (const auto& c : cases) {
    auto b = ebook<QVBookReviewsMoreBookInfo>(c.bits);
    if (c.paper) b->isEbook_ = 1;
    // Called only to write BookType into the new record; the returned layout is dropped and the
    // cell keeps the one it has.
    QVBookReviewsBookCell::layoutWithData_withCellWidth(b, 320);
    cell->setData(b);
    recorder->areas.clear();
    cell->inner_ButtonAction(cell->coverImageView().get());
    EXPECT_EQ(recorder->areas, c.areas) << c.bits;
  }
}

}  // namespace
