// QVNavigation: the application's router (opening screens by purpose, the
// shelf's state of a book, favourites) and the store of the usage log's
// records. Everything here runs on the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/qv_ebook.h"
#include "model/qv_notification.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/view_controller.h"

// What the reading subsystem registers at start to open its screens; until
// then the router's reader openers answer nil.
class QVReaderOpener {
 public:
  using Block = std::function<void()>;
  virtual ~QVReaderOpener() = default;
  virtual pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVEBook>& book, const Block& show, const Block& hide) = 0;
  // The same, told which screen opened the reader (the router's `from`).
  virtual pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock_from(
      const pf::Ref<QVEBook>& book, const Block& show, const Block& hide, int from) {
    return openReaderWithReadBook_showBlock_hideBlock(book, show, hide);
  }
  // Opens a shelf record as the shelf opens it: its file worked out from
  // its kind, the screen presented over `navigation`. False when this
  // opener cannot (it only makes screens).
  virtual bool openShelfBook(const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& navigation,
                             std::function<void()> dismissHandler, int from) {
    return false;
  }
};

class QVNavigation : public pf::Object {
 public:
  std::string className() const override { return "QVNavigation"; }

  // -- Usage-log records, kept in the click table until an upload the
  // server acknowledged removes them.

  // Stores the dictionary as one JSON object text; nothing for nil, an
  // encoding failure or an empty text.
  static void saveQVClickDataDic(const std::optional<pf::Dictionary>& dic);
  // As saveQVClickDataDic, stored on a queue of its own in the order handed
  // over, so the caller never waits for the database. The app waits for
  // them as it goes to the background or ends.
  static void saveQVClickDataDicInBackground(const std::optional<pf::Dictionary>& dic);
  // As saveQVClickDataDicInBackground, the record itself made on that
  // queue by `make`, for a record whose values take reading the database
  // or the disk (counts, folder sizes). `make` runs off the main thread.
  static void saveQVClickDataMadeInBackground(std::function<std::optional<pf::Dictionary>()> make);
  // Returns once every record handed to saveQVClickDataDicInBackground
  // before is stored (or refused).
  static void waitForClickRecords();
  // Stores the plainest record: {"action": action, "operateTime": the time
  // in whole seconds since 1970, as text}.
  static void saveClickAction(const char* action);
  // Stores an already encoded record. Only a text that parses as a JSON
  // object is kept: the upload joins the stored texts into one array, so a
  // single bad text would make every later upload invalid and the log would
  // never empty. Others are logged and dropped.
  static void insertClickWithClickContent(const std::optional<std::string>& content);
  // A copy of every stored record, in database order, those handed over in
  // the background included; empty on failure.
  static std::vector<pf::Ref<QVClick>> getAllClickRecords();
  static void removeSingleClick(const pf::Ref<QVClick>& click);
  static void removeAllClick();

  // -- Screens. Screens of other subsystems are made by class name through
  // the class registry and set up by key path, so this folder never needs
  // theirs; a class not registered (yet) gives nil and a log line.
  enum class ReaderKind { Reflowable, PDF };
  static void setReaderOpener(ReaderKind kind, const std::shared_ptr<QVReaderOpener>& opener);
  // Records the opening in the usage log, then makes the PDF screen for an
  // imported PDF and the reflowable one otherwise.
  static pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock_from(
      const pf::Ref<QVEBook>& book, const QVReaderOpener::Block& show,
      const QVReaderOpener::Block& hide, int from);
  static pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVEBook>& book, const QVReaderOpener::Block& show,
      const QVReaderOpener::Block& hide) {
    return openReaderWithReadBook_showBlock_hideBlock_from(book, show, hide, 0);
  }
  // Screens below the reading subsystem open a shelf record through this:
  // the same road as the shelf's taps (file path, opening record, modal
  // screen over `navigation`, a navigation controller). False when no
  // reader of the record's kind is registered or it cannot open records.
  static bool openShelfBookWithEBook_viewController_dismissHandler_from(
      const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& navigation,
      std::function<void()> dismissHandler, int from);
  static pf::Ref<pf::ui::ViewController> openDetailViewControllerWithProductId_From(
      const std::string& productId, int from);
  // Type 1 the celebrities' reviews, 2 the hot ones; nil otherwise.
  static pf::Ref<pf::ui::ViewController> openBookReviewsWithType_from(unsigned type,
                                                                      unsigned from);
  // Nil while a detail of the same review is open in the current chain.
  static pf::Ref<pf::ui::ViewController> openBookReviewsDetailWithReviewId_replyId_from(
      long reviewId, const std::optional<pf::Value>& replyId, unsigned from);
  static pf::Ref<pf::ui::ViewController> openBookReviewsDetailWithReviewId_from(long reviewId,
                                                                                unsigned from) {
    return openBookReviewsDetailWithReviewId_replyId_from(reviewId, std::nullopt, from);
  }
  static pf::Ref<pf::ui::ViewController> openListPage_title_referType(
      const pf::Value& columnCode, const pf::String& title, const pf::Value& referType);
  // Types 0 and 1 choose the cloud shelf's tab; others keep its default.
  static pf::Ref<pf::ui::ViewController> cloudControllerWithType_From(unsigned type, int from);
  static pf::Ref<pf::ui::ViewController> openLoginViewControllerWithDelegate_FormType(
      const pf::Ref<pf::Object>& delegate, int formType);
  static pf::Ref<pf::ui::ViewController> openCollectionViewControllerFromType(int type);
  // Nil while the page of more reviews of that book is open.
  static pf::Ref<pf::ui::ViewController> openAllBookReviews_from(const std::string& productId,
                                                                 int from);
  // A nil user id opens the user's own page; nil while that page is open.
  static pf::Ref<pf::ui::ViewController> openBookReviewsPersonFrom_userId(
      int from, const std::optional<std::string>& userId);
  static pf::Ref<pf::ui::ViewController> openBookReviewsPersonFrom(int from) {
    return openBookReviewsPersonFrom_userId(from, std::nullopt);
  }
  // The review composer inside the application's navigation controller,
  // which callers present.
  static pf::Ref<pf::ui::ViewController> openSendBookReviewsWithProductId_from(
      const std::string& productId, int from);
  static pf::Ref<pf::ui::ViewController> openGuessYouLike(const pf::Value& unused);
  static pf::Ref<pf::ui::ViewController> openAnnouncePage_title_time(const pf::Value& blockCode,
                                                                     const pf::String& title,
                                                                     const pf::Value& time);
  static pf::Ref<pf::ui::ViewController> nearbyControllerWithType_From(unsigned type, int from);
  // Shows the share sheet at once and answers it.
  static pf::Ref<pf::Object> openShareThirdPlatViewWithDic_delegate_from(
      const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from);
  static void IapBuyBookWithProductId_withDelegate_From(const std::string& productId,
                                                        const pf::Ref<pf::Object>& delegate,
                                                        int from);
  static void getAppStoreBookList(const pf::Ref<pf::Object>& delegate);
  // Sets a value by key path when the object and the path are given; a path
  // the object does not answer is ignored without a log line.
  static void inner_Safe_value_forKeyPath(const pf::Ref<pf::Object>& object,
                                          const pf::Value& value, const std::string& keyPath);
  static void gotoBookCity();
  static void gotoBookshelf();

  // -- Login and favourites.
  // YES only with the login flag set and a non-empty token.
  static bool isLogin();
  // The user's favourites (product id under product id), owned by the
  // application's delegate, which hands it over once it is loaded for the
  // logged-in user; nil before that.
  static std::optional<pf::Dictionary> collectionData();
  static void setCollectionData(const std::optional<pf::Dictionary>& data);
  // YES when the favourites hold a non-empty value for the id.
  static bool isCollectionExit(const std::string& productId);
  // Both do nothing before the favourites exist.
  static void addCollection(const std::string& productId);
  static void deleteCollection(const std::string& productId);

  // -- Shelf books.
  enum ShelfState : unsigned {
    kShelfStateNone = 0,
    kShelfStateFree = 1,         // free, or taken from a nearby reader's shelf
    kShelfStateBought = 2,
    kShelfStateDownloading = 3,  // started, running, paused or failed
    kShelfStateCloudBought = 4,
    kShelfStateCloudBorrowed = 5,
    kShelfStateBorrowed = 6,
  };
  static pf::Ref<QVEBook> eBookFromBookShelfWithProductId(const std::string& productId);
  static unsigned checkBookInBookShelfWithProductId(const std::string& productId);
  static int getCategoryIdIfOrNotExistByName(const std::string& name);
  static pf::Ref<QVEBook> buildEBookWithCategoryName(const std::optional<std::string>& name);
  // Starts the book's download through the download manager.
  static void downloadBookWithReadBook(const pf::Ref<QVEBook>& book);
  // Replaces the shelf copy by a new one: the old row and file go, the
  // record comes back as a new row in download state 1 and its download
  // starts. The caller's other fields (type, name, category) stay.
  static void overlayEBookWithEBook(const pf::Ref<QVEBook>& book);
  // A borrowed shelf book becomes a bought one; the file stays.
  static void overlayBorrowEBookWithEBook(const pf::Ref<QVEBook>& book);
  // Removes the file and marks the cloud copy not downloaded only when the
  // row could be deleted.
  static void deleteEBookFileAndDatabaseRecordWithProductId(const std::string& productId);
  // Moves the group to the front of the shelf's time order; nothing for -1.
  static void updateGroupOperationTimeWithGroupId(int groupId);
  // Makes the shelf's newcomer guides and the reader's first-use tips show
  // again.
  static void resetNewPersonGuide();
};
