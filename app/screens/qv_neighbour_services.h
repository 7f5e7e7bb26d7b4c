// What the shell needs of the sharing and purchase subsystems, as small
// interfaces those subsystems register at start: the share sheet, the
// purchase manager, the dictionary, and the holders of the microblog and messaging share
// engines (opened URLs come back to them; the settings screen signs out of
// the microblog). Until a subsystem registers its own, the stand-ins below
// answer: they record what was asked and do nothing else, so the screens
// around them run and can be checked.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/qv_tc_engine.h"
#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/ui/view_controller.h"

class QVShareService {
 public:
  virtual ~QVShareService() = default;
  // Shows the share sheet at once; answers the sheet.
  virtual pf::Ref<pf::Object> showShareViewWithDic_delegate_from(
      const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from) = 0;
};

// The system's reference library: a screen with the definition of a term,
// or saying that it has none.
class QVDictionaryService {
 public:
  virtual ~QVDictionaryService() = default;
  virtual pf::Ref<pf::ui::ViewController> referenceLibraryViewControllerWithTerm(
      const pf::String& term) = 0;
};

// How a purchase ended for its requester. Only kPaid is a book bought and
// confirmed; the others say why not yet, so a screen can tell the truth
// instead of offering to buy again.
enum class QVPurchaseOutcome {
  kPaid,              // paid and confirmed by the bookstore; the receipt is kept
  kFailed,            // nothing was charged: the store failed
  kCancelled,         // the buyer cancelled the payment; nothing was charged
  kNotOffered,        // nothing was charged: the device's store does not sell the book
  kTryLater,          // nothing was charged: whether the book is paid already could
                      // not be read on this device just now
  kConfirming,        // paid; the bookstore has not answered yet and is asked again
  kAwaitingApproval,  // the payment waits for an approval outside the application
  kRefused,           // paid; the bookstore refused the receipt: it stays with the
                      // device's store purchases for the App Store sync
  kAlreadyPaid,       // this book is paid for already on this device: nothing charged
};

// What a screen that sells tells the buyer when a purchase ended without
// kPaid: the message of its "提示" alert.
const char* purchaseOutcomeMessage(QVPurchaseOutcome outcome);
// Whether the outcome leaves nothing charged (kFailed, kCancelled,
// kNotOffered, kTryLater). Every other outcome but kPaid is
// money paid (or being paid) that is not confirmed yet: the screen says so
// and never calls it a failure.
bool purchaseChargedNothing(QVPurchaseOutcome outcome);
// The one telling of an outcome other than kPaid for every screen that
// sells: a "提示" alert with purchaseOutcomeMessage and a "关闭" button.
void showPurchaseOutcomeAlert(QVPurchaseOutcome outcome);

// What the requester of a purchase or a restore is told. Every call is
// optional: the bodies here do nothing, so a requester overrides only what
// it listens to.
class QVIAPPayDelegate {
 public:
  virtual ~QVIAPPayDelegate() = default;
  // Once the purchase is bought and confirmed (YES), and for a purchase
  // that charged nothing (NO) when the requester does not listen to
  // purchaseEnded.
  virtual void processViewStyle(bool success) {}
  // The end of a purchase, told apart. A paid purchase that ended as
  // kConfirming or kAwaitingApproval is told again (kPaid, or what became
  // of it) once it is settled, if the requester is still there. By default
  // kPaid is processViewStyle YES, an outcome that charged nothing
  // processViewStyle NO, and any other the outcome's alert: paid money is
  // never told as a failure.
  virtual void purchaseEnded(QVPurchaseOutcome outcome) {
    if (outcome == QVPurchaseOutcome::kPaid || purchaseChargedNothing(outcome)) {
      processViewStyle(outcome == QVPurchaseOutcome::kPaid);
    } else {
      showPurchaseOutcomeAlert(outcome);
    }
  }
  // The same, with the product id of the book the outcome belongs to (a
  // requester that sells several books at once applies it to that one).
  // By default purchaseEnded.
  virtual void purchaseEndedForBook(const std::string& productId, QVPurchaseOutcome outcome) {
    purchaseEnded(outcome);
  }
  // After processViewStyle(YES).
  virtual void setControllerBadgeValue() {}
  // The end of a restore for the shelf, and for binding to the user: the
  // receipts restored, joined by "@@@" ("" when there were none).
  virtual void getAppStoreBooksToBookShelf(const std::string& receipts) {}
  virtual void getAppStoreBooksToQuorvinaUser(const std::string& receipts) {}
  // A restore failed before it brought back any receipt.
  virtual void restoreCompletedTransactionsFailed(const pf::Error& error) {}
};

class QVPurchaseService {
 public:
  virtual ~QVPurchaseService() = default;
  virtual void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                                     const pf::Ref<pf::Object>& delegate,
                                                     int from) = 0;
  // Restores earlier purchases for the shelf.
  virtual void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) = 0;
  // Restores earlier purchases to bind them to the user.
  virtual void syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) = 0;
  // Whether this device may pay at all.
  virtual bool CanMakePay() = 0;
  // Whether the logged-in account has the book paid on this device (its
  // receipt kept, or its payment being confirmed or awaiting an approval);
  // nullopt while the receipts cannot be read. A screen offers no price
  // while this is not known: paying blind could charge twice.
  virtual std::optional<bool> bookPaidOnThisDevice(const std::string& productId) { return false; }
};

// The shared holder of the Tencent microblog engine.
class QVAuthTcEngineManager {
 public:
  virtual ~QVAuthTcEngineManager() = default;
  static std::shared_ptr<QVAuthTcEngineManager> defaultInstance();
  static void setDefaultInstance(const std::shared_ptr<QVAuthTcEngineManager>& manager);
  virtual std::shared_ptr<QVTcEngine> iTcEngine() = 0;
};

// The shared WeChat share manager; it hands a URL from the WeChat client to
// the WeChat library with itself as the library's delegate.
class QVWeiXinShareEngineManager {
 public:
  virtual ~QVWeiXinShareEngineManager() = default;
  static std::shared_ptr<QVWeiXinShareEngineManager> sharedQVWeiXinShareEngineManager();
  static void setShared(const std::shared_ptr<QVWeiXinShareEngineManager>& manager);
  virtual bool handleOpenURL(const std::string& url) = 0;
};

// The shared holder of the Sina microblog engine.
class QVSinaWeiBoManager {
 public:
  virtual ~QVSinaWeiBoManager() = default;
  static std::shared_ptr<QVSinaWeiBoManager> defaultSinaWeiBoManager();
  static void setDefaultSinaWeiBoManager(const std::shared_ptr<QVSinaWeiBoManager>& manager);
  virtual bool isLoggedIn() = 0;
  // Logs the engine out when it holds a login and forgets the microblog
  // host's cookies.
  virtual void logOut() = 0;
  virtual void setDelegate(const pf::Ref<pf::Object>& delegate) = 0;
};

// One asked operation, as the stand-ins keep it.
struct QVServiceCall {
  std::string name;
  std::vector<pf::Value> arguments;
};

class QVStandInShareService : public QVShareService {
 public:
  pf::Ref<pf::Object> showShareViewWithDic_delegate_from(const pf::Dictionary& dic,
                                                         const pf::Ref<pf::Object>& delegate,
                                                         int from) override;
  std::vector<QVServiceCall> calls;
};

// One entry of the stand-in's word list.
struct QVDictionaryEntry {
  std::string term;
  std::string pinyin;
  std::string definition;
  bool operator==(const QVDictionaryEntry&) const = default;
};

// Answers from a small word list shipped in the bundle
// (QVDictionaryWords.txt: term, pinyin and definition separated by tabs).
// Its screen shows the term's entry; a term the list lacks shows the entries
// of the characters it holds, and "未找到释义" when it holds none. The screen
// has its own bar with a "完成" button that closes it, as the system's
// dictionary screen does.
class QVStandInDictionaryService : public QVDictionaryService {
 public:
  static constexpr const char* kNotFoundText = "未找到释义";
  static constexpr const char* kCloseTitle = "完成";
  // At most this many characters of a longer term are looked up one by one.
  static constexpr size_t kMaxCharacterEntries = 8;

  pf::Ref<pf::ui::ViewController> referenceLibraryViewControllerWithTerm(
      const pf::String& term) override;
  // The entries shown for a term: its own, or those of its characters.
  std::vector<QVDictionaryEntry> entriesForTerm(const pf::String& term);
  std::vector<QVServiceCall> calls;

 private:
  // Read from the bundle on first use; a missing or unreadable list is an
  // empty one.
  const std::vector<QVDictionaryEntry>& words();
  bool loaded_ = false;
  std::vector<QVDictionaryEntry> words_;
};

class QVStandInPurchaseService : public QVPurchaseService {
 public:
  void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                             const pf::Ref<pf::Object>& delegate,
                                             int from) override;
  void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override;
  void syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override;
  // Answers `canPay`.
  bool CanMakePay() override;
  bool canPay = true;
  // Ends the last purchase asked for as the purchase manager would: its
  // requester is told the outcome (kPaid or kFailed for a plain YES or NO),
  // when it is still there.
  void finishPurchase(bool success);
  void finishPurchase(QVPurchaseOutcome outcome);
  std::vector<QVServiceCall> calls;

 private:
  pf::Weak<pf::Object> buyer_;
  std::string bookId_;
};

// The stand-in engines handle no URL; they answer NO so that the caller
// knows nothing took it.
class QVStandInAuthTcEngine : public QVTcEngine {
 public:
  bool handleOpenURL(const std::string& url) override;
  std::vector<QVServiceCall> calls;
};

class QVStandInAuthTcEngineManager : public QVAuthTcEngineManager {
 public:
  std::shared_ptr<QVTcEngine> iTcEngine() override { return engine; }
  std::shared_ptr<QVStandInAuthTcEngine> engine = std::make_shared<QVStandInAuthTcEngine>();
};

class QVStandInWeiXinShareEngineManager : public QVWeiXinShareEngineManager {
 public:
  bool handleOpenURL(const std::string& url) override;
  std::vector<QVServiceCall> calls;
};

// Logged in only when a test says so.
class QVStandInSinaWeiBoManager : public QVSinaWeiBoManager {
 public:
  bool isLoggedIn() override { return loggedIn; }
  void logOut() override;
  void setDelegate(const pf::Ref<pf::Object>& delegate) override;
  bool loggedIn = false;
  pf::Weak<pf::Object> delegate;
  std::vector<QVServiceCall> calls;
};

// The registered services; the stand-ins until a subsystem registers its own.
std::shared_ptr<QVShareService> qvShareService();
void qvSetShareService(const std::shared_ptr<QVShareService>& service);
std::shared_ptr<QVDictionaryService> qvDictionaryService();
void qvSetDictionaryService(const std::shared_ptr<QVDictionaryService>& service);
std::shared_ptr<QVPurchaseService> qvPurchaseService();
void qvSetPurchaseService(const std::shared_ptr<QVPurchaseService>& service);
