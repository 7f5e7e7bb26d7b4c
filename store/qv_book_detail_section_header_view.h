// QVBookDetailSectionHeaderView: the 80-point band over the book detail's
// rows, for a book on sale: the discount and paper-book price, and two
// buttons whose text and action follow from the reader's rights to the book
// (the detail model), the login and what the shelf and the cloud shelf hold
// of it.
//
// The header decides and draws; every action goes to its delegate, the page,
// which carries it out. The page hands the header the model again on every
// reload of its table: both states are decided anew from the facts of that
// moment and do not change until the next update (a borrowing running out
// in between still shows its old title; its action is decided when shown).
//
// While the table scrolls the header floats above the rows; once it leaves
// its resting place (y 160, the cover block's height) it takes the green
// pattern behind it, and gives it up when it is back. Whether the pattern is
// on is one flag for all such headers. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/core/observation.h"
#include "platform/core/pf_string.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"
#include "store/qv_store_book_info_model.h"

// What the header asks of the page. Each has a body that does nothing, so a
// page answers only what it carries out.
class QVBookOperationDelegate {
 public:
  virtual ~QVBookOperationDelegate() = default;
  virtual void getFreeBook() {}
  virtual void getBorrowBook() {}
  virtual void downloadBorrowBook() {}
  virtual void openBook() {}
  virtual void buyFullBook() {}
  virtual void getFullBook() {}
  virtual void buyFreeBook() {}
  virtual void writeBookReview() {}
  virtual void outDateWarning() {}
};

class QVBookDetailSectionHeaderView : public pf::ui::View {
 public:
  static constexpr double kHeight = 80;
  // Where the header rests under the cover block.
  static constexpr double kRestingY = 160;
  static constexpr double kButtonWidth = 140;
  static constexpr double kButtonHeight = 35;
  static constexpr double kMargin = 15;
  // How long the buy buttons ignore touches after a tap.
  static constexpr double kBuyPauseSeconds = 0.5;
  // getBorrowTime's answer for a borrowing that has run out.
  static constexpr const char* kOutdate = "outdate";
  static constexpr const char* kNoPriceTitle = "暂无定价";
  static constexpr uint32_t kRed = 0xFF5A55;
  static constexpr uint32_t kGreen = 0x2EB6AA;

  // Right button states.
  enum TryoutState : int {
    kTryoutFree = 0,          // "免费试读"
    kTryoutBorrow = 1,        // "免费借阅（…）"
    kTryoutOpenSample = 2,    // "试读"
    kTryoutReadBorrowed = 3,  // "阅读（还剩…）"
    kTryoutDownloadBorrowed = 4,
    kTryoutWriteReview = 5,
    kTryoutDownloading = 6,
    kTryoutHidden = 7,
  };
  // Left button states.
  enum FullreadState : int {
    kFullBuy = 0,
    kFullFree = 1,
    kFullDownload = 2,
    kFullDownloading = 3,
    kFullRead = 4,
    kFullBuyDisabled = 5,
    kFullFreeDisabled = 6,
    kFullDownloadDisabled = 7,
    kFullGone = 8,  // "已下架": the bookstore no longer has the book's file
  };

  // Everything a state is decided from, read at decision time.
  struct Facts {
    bool isBuy = false;
    bool isBorrow = false;
    bool free = false;
    bool login = false;
    unsigned shelfCode = 0;             // QVNavigation::ShelfState
    std::optional<int32_t> shelfType;   // of the shelf record, when there is one
    bool hasFullFileSize = false;
    // A receipt of the book is kept on this device (bought in-app, maybe
    // still being confirmed): whoever is logged in, it is not sold again.
    bool paidOnDevice = false;
    // Whether the book is paid on this device cannot be told now (the
    // receipts cannot be read): no price is offered meanwhile.
    bool paidUnknown = false;
    // The bookstore said it no longer has the book: nothing is offered to
    // download or buy.
    bool goneFromStore = false;

    bool bought() const { return isBuy && !isBorrow; }
    bool borrowed() const { return isBuy && isBorrow; }
    bool borrowable() const { return isBorrow && !isBuy; }
  };

  ~QVBookDetailSectionHeaderView() override;
  std::string className() const override { return "QVBookDetailSectionHeaderView"; }
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookDetailSectionHeaderView> headerWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookDetailSectionHeaderView>(&QVBookDetailSectionHeaderView::initWithFrame, frame);
  }

  // Keeps the model, fills the labels, decides both states and shows both
  // buttons. A model without an e-book leaves the buttons as they were.
  void updateInfoWith(const pf::Ref<QVStoreBookInfoModel>& model);
  // The borrow time text of the kept model ("14天", "2小时", "30秒"), or
  // kOutdate once the borrowing has run out; "" without a model.
  pf::String getBorrowTime() const;
  // The same from the three figures (milliseconds).
  static pf::String borrowTimeText(double systemDate, double createDate, double borrowDuration);

  static Facts factsFor(const QVStoreBookInfoModel& model);
  static int tryoutStateFor(const Facts& facts);
  static int fullreadStateFor(const Facts& facts);

  // The shared flag of the patterned background.
  static bool patternedBackgroundOn();
  static void resetPatternedBackground();

  const pf::Ref<QVStoreBookInfoModel>& model() const { return model_; }
  // Set once the bookstore refused the book's file as a book it no longer
  // has; taken into the states at the next update.
  bool goneFromStore() const { return goneFromStore_; }
  void setGoneFromStore(bool gone) { goneFromStore_ = gone; }
  int fullreadBtnState() const { return fullreadBtnState_; }
  int tryoutBtnState() const { return tryoutBtnState_; }
  pf::Weak<QVBookOperationDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookOperationDelegate>& d) { iDelegate_ = d; }

  const pf::Ref<pf::ui::Label>& discountLabel() const { return discountLabel_; }
  const pf::Ref<pf::ui::Label>& priceLabel() const { return priceLabel_; }
  const pf::Ref<pf::ui::Label>& paperBookPriceLabel() const { return paperBookPriceLabel_; }
  const pf::Ref<pf::ui::Button>& leftBuyBtn() const { return leftBuyBtn_; }
  const pf::Ref<pf::ui::Button>& rightBtn() const { return rightBtn_; }

  // The button actions; each reaches the delegate only when it is there.
  void getFreeBook();
  void getBorrowBook();
  void downloadBorrowBook();
  void openBook();
  void outDateWarning();
  void getFullBook();
  void writeBookReview();
  // These two first make the left button ignore touches for half a second.
  void buyFullBook();
  void buyFreeBook();

 private:
  static int fullreadStateKnowingPaid(const Facts& facts);
  void showFullreadButton();
  void showTryoutButton();
  void layoutFullreadButton();
  void frameChanged();
  void pauseLeftButton();
  template <class F>
  void send(F&& call);

  pf::Ref<QVStoreBookInfoModel> model_;
  bool goneFromStore_ = false;
  int fullreadBtnState_ = kFullBuy;
  int tryoutBtnState_ = kTryoutFree;
  pf::Weak<QVBookOperationDelegate> iDelegate_;
  pf::Ref<pf::ui::Label> discountLabel_;
  pf::Ref<pf::ui::Label> priceLabel_;
  pf::Ref<pf::ui::Label> paperBookPriceLabel_;
  pf::Ref<pf::ui::Button> leftBuyBtn_;
  pf::Ref<pf::ui::Button> rightBtn_;
  pf::Observation frameObservation_;
};
