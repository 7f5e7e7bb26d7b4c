#include "reviews/qv_book_reviews_send_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "reviews/qv_book_reviews_row_support.h"
#include "service/qv_command.h"
#include "service/qv_service_factory.h"
#include "ui/qv_alert_view.h"

namespace {

constexpr const char* kLog = "QVBookReviewsSendViewController";
constexpr double kSentTipSeconds = 1.5;
constexpr double kRefusalTipSeconds = 3.0;
constexpr double kTooLongTipSeconds = 1.5;

class QVBookReviewsSendServiceOwner : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsSendServiceOwner"; }
};

}  // namespace

QVBookReviewsSendViewController::~QVBookReviewsSendViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // A send holds the screen until it ends, so nothing here is cut short.
  if (serviceOwner_) QVServiceFactory::shareServiceFactory()->removeAllService(serviceOwner_);
  if (draft_) draft_->flush();
}

void QVBookReviewsSendViewController::viewDidLoad() {
  // The form starts below the bar, not under it.
  if (QVIsIOS7OrLater()) setEdgesForExtendedLayout(0);
  QVViewController::viewDidLoad();
  navigationItem()->setTitle(kTitle);
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  setRightButton(QVNavigationBarButtonStyleSubmit);
  inner_SetSubmitEnabled(false);

  dataManager_ = pf::make<QVBookReviewsSendDataManager>();
  sendView_ = QVBookReviewsSendView::viewWithFrame(areaBetweenBars());
  sendView_->setIDelegate(pf::Weak<QVBookReviewsSendViewDelegate>(self<QVBookReviewsSendViewController>()));
  view()->addSubview(sendView_);
  draft_ = QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::reviewKey(iProductId_));
  inner_RestoreDraft();
  // A rating chosen by touch is kept like a keystroke (after the star row's
  // own handling, which sets it).
  const auto me = self<QVBookReviewsSendViewController>();
  for (const pf::Ref<pf::ui::GestureRecognizer>& touch :
       {pf::Ref<pf::ui::GestureRecognizer>(sendView_->star()->tapGesture()),
        pf::Ref<pf::ui::GestureRecognizer>(sendView_->star()->panGesture())}) {
    if (touch) touch->addTarget_action(me, pf::ui::Action(&QVBookReviewsSendViewController::inner_KeepDraft));
  }
  sendView_->showKeyboard();
  inner_SetNavigationBar();

  pf::NotificationCenter::defaultCenter()->addObserver(self<QVBookReviewsSendViewController>(),
                                                       &QVBookReviewsSendViewController::didCancelLogin,
                                                       didLoginCancelNotification);
}

void QVBookReviewsSendViewController::viewWillLayoutSubviews() {
  QVViewController::viewWillLayoutSubviews();
  // The form keeps to the room between the bars, wherever the container put
  // the view (under a see-through bar the stars would be under it).
  if (!sendView_) return;
  const pf::Rect frame = areaBetweenBars();
  if (sendView_->frame() == frame) return;
  sendView_->setFrame(frame);
  sendView_->setClientRect(pf::makeRect(0, 0, frame.width(), frame.height()));
  sendView_->setNeedsLayout();
}

void QVBookReviewsSendViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  // The navigation controller dresses its bar when it loads, after this
  // screen did: dressed again each time the screen shows.
  inner_SetNavigationBar();
}

void QVBookReviewsSendViewController::viewDidAppear(bool animated) {
  QVViewController::viewDidAppear(animated);
  // The title asks for the focus when the form is made; a form made before
  // the screen reached the window gets it now, once.
  if (appeared_) return;
  appeared_ = true;
  if (sendView_ && !sendView_->textField()->isFirstResponder()) sendView_->showKeyboard();
}

void QVBookReviewsSendViewController::inner_RestoreDraft() {
  if (!draft_ || !draft_->wasStored()) return;
  const pf::Value title = draft_->valueForKey("title");
  const pf::Value content = draft_->valueForKey("content");
  const pf::Value star = draft_->valueForKey("star");
  // The rating first: the text's change path below keeps the form's values
  // in the draft, and must find the rating restored already.
  if (!star.isNil()) {
    sendView_->star()->setICurrentStarCount(std::clamp(star.floatValue(), 1.0f, 5.0f));
    sendView_->star()->setNeedsLayout();
  }
  if (!title.isNil()) sendView_->textField()->setText(QVBookReviewsTextPrefix(title.stringValue(), sendView_->iTitleMaxWord()));
  if (!content.isNil()) {
    // Through the text view's own change path, so the hint and the send
    // rule follow as after typing.
    sendView_->textView()->setText(QVBookReviewsTextPrefix(content.stringValue(), sendView_->iContentMaxWord()));
    sendView_->textViewDidChange(*sendView_->textView());
  }
  inner_SetSubmitEnabled(sendView_->canSend());
}

void QVBookReviewsSendViewController::inner_KeepDraft() {
  if (!draft_ || !sendView_ || sent_ || discarded_) return;
  draft_->setValue("title", pf::Value(sendView_->bookReviewsTitle()));
  draft_->setValue("content", pf::Value(sendView_->bookReviewsContent()));
  draft_->setValue("star", pf::Value(double(sendView_->bookReviewsStarCount())));
}

void QVBookReviewsSendViewController::inner_SetNavigationBar() {
  QVBookReviewsStyleNavigationBar(navigationController(), QVUtility::imageNamed(kNavigationBackgroundImage));
}

void QVBookReviewsSendViewController::inner_SetSubmitEnabled(bool enabled) {
  if (auto button = buttonWithStyle_position(QVNavigationBarButtonStyleSubmit, 1)) {
    button->setEnabled(enabled);
    button->setNeedsLayout();
  }
}

void QVBookReviewsSendViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button == nullptr) return;
  switch (button->style()) {
    case QVNavigationBarButtonStyleBack:
    case QVNavigationBarButtonStyleBackWhite:
      back();
      break;
    case QVNavigationBarButtonStyleSubmit:
      submit();
      break;
    default:
      break;
  }
}

void QVBookReviewsSendViewController::bookReviewsSendView_canSend(QVBookReviewsSendView&, bool canSend) {
  // Once the review is accepted nothing turns the button on again.
  inner_SetSubmitEnabled(canSend && !sent_ && !sending_);
  // Every change of the title or the text passes here.
  inner_KeepDraft();
}

void QVBookReviewsSendViewController::bookReviewsSendContentTooLong(QVBookReviewsSendView&) {
  showTips_hideAfterDelay(kTooLongTip, kTooLongTipSeconds);
}

void QVBookReviewsSendViewController::submit() {
  if (!sendView_ || sent_) return;
  const pf::String title = sendView_->bookReviewsTitle();
  const pf::String content = sendView_->bookReviewsContent();
  const char* refusal = nullptr;
  if (QVStringContainsEmoji(title) || QVStringContainsEmoji(content)) {
    refusal = kEmojiAlert;
  } else if (title.isEmpty()) {
    refusal = kNoTitleAlert;
  } else if (content.length() < sendView_->iContentMinWod()) {
    refusal = kTooShortAlert;
  } else if (sendView_->bookReviewsStarCount() < 1.0f) {
    refusal = kNoStarAlert;
  }
  if (refusal != nullptr) {
    QVAlertViewHelper::showMessage(refusal);
    return;
  }
  if (QVNavigation::isLogin()) {
    inner_Send();
    return;
  }
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(self(), kLoginFormType);
  if (!login) {
    pf::logWarning(kLog, "no login screen to ask for a login");
    return;
  }
  waitingForLogin_ = true;
  pf::ui::ViewController* host = navigationController();
  if (host == nullptr) host = this;
  host->presentViewController_animated_completion(login, true, nullptr);
}

void QVBookReviewsSendViewController::loginViewControllerDidSuccessLogin(QVH5LoginViewController&) {
  if (!waitingForLogin_) return;
  waitingForLogin_ = false;
  inner_Send();
}

void QVBookReviewsSendViewController::didCancelLogin(const pf::Notification&) { waitingForLogin_ = false; }

void QVBookReviewsSendViewController::inner_Send() {
  if (!sendView_ || sent_ || sending_) return;
  inner_KeepDraft();
  if (draft_) draft_->flush();
  sendView_->hideKeyboard();
  showLoadingGIF();

  auto factory = QVServiceFactory::shareServiceFactory();
  if (!serviceOwner_) serviceOwner_ = pf::make<QVBookReviewsSendServiceOwner>();
  if (service_) service_->cancel();
  service_ = factory->getService_withTag_withOwner(pf::classNamed("QVService"),
                                                   factory->tagWithOwner(serviceOwner_), serviceOwner_);
  if (!service_) {
    pf::logError(kLog, "no service to send the review with");
    hideLoadingGIF();
    return;
  }
  dataManager_->setIProductId(pf::Value(iProductId_));
  dataManager_->setIStarCount(pf::Value(int64_t(std::trunc(sendView_->bookReviewsStarCount()))));
  dataManager_->setITitle(pf::Value(sendView_->bookReviewsTitle()));
  dataManager_->setIContent(pf::Value(sendView_->bookReviewsContent()));
  if (draft_) dataManager_->setIRequestId(pf::Value(pf::String(draft_->requestId())));
  service_->setIDataManager(dataManager_);
  if (iTimeOutSeconds_ > 0) service_->setITimeOutSeconds(iTimeOutSeconds_);

  inner_SetSubmitEnabled(false);
  sendView_->setEnabled(false);
  sending_ = true;
  // The request holds the screen until it has answered: a form left while
  // it runs still hears the outcome, tells it and drops the draft.
  const auto me = self<QVBookReviewsSendViewController>();
  service_->startWithParam_withCompletion(dataManager_->iServiceParameter(),
                                          [me](const pf::Ref<QVService>&, uint32_t state) {
                                            me->inner_SendCompleted(state);
                                          });
}

void QVBookReviewsSendViewController::inner_SendCompleted(uint32_t state) {
  if (state == kQVServiceStarted) return;
  sending_ = false;
  hideLoadingGIF();
  const bool shown = inner_IsShown();
  if (state == kQVServiceStored && dataManager_->iSuccess()) {
    // The review is published: the form stays shielded and the button off,
    // so a second tap in the moments before the screen goes cannot publish
    // it again; the draft is done with.
    sent_ = true;
    if (draft_) draft_->discard();
    pf::NotificationCenter::defaultCenter()->postNotificationName(
        kDidPublishNotification, nullptr, pf::Dictionary{{"productId", pf::Value(iProductId_)}});
    if (!shown) {
      inner_Tell(kSentAfterLeavingTip, kSentTipSeconds);
      return;
    }
    showTips_hideAfterDelay(kSentTip, kSentTipSeconds);
    pf::Weak<QVBookReviewsSendViewController> weak = weakSelf<QVBookReviewsSendViewController>();
    pf::MainLoop::main().schedule(kCloseAfterSentSeconds, [weak] {
      if (auto screen = weak.lock()) screen->close();
    });
    return;
  }
  if (!shown) {
    // The text waits in the draft for the form's next opening.
    if (state == kQVServiceStored) {
      inner_Tell(pf::String(pf::format("%@：%@", pf::String(kFailedAfterLeavingTip),
                                       dataManager_->iMessage().stringValue())),
                 kRefusalTipSeconds);
    } else {
      inner_Tell(kFailedAfterLeavingTip, kRefusalTipSeconds);
    }
    return;
  }
  if (state == kQVServiceStored) {
    showTips_hideAfterDelay(dataManager_->iMessage().stringValue(), kRefusalTipSeconds);
  } else {
    showSystemErrorInfo(int(state));
  }
  inner_SetSubmitEnabled(true);
  sendView_->setEnabled(true);
}

bool QVBookReviewsSendViewController::inner_IsShown() const {
  if (closed_) return false;
  const pf::ui::ViewController* presented = navigationController();
  if (presented == nullptr) presented = this;
  return presented->presentingViewController() != nullptr;
}

void QVBookReviewsSendViewController::inner_Tell(const pf::String& tip, double seconds) {
  if (auto top = std::dynamic_pointer_cast<QVViewController>(pf::ui::topController())) {
    top->showTips_hideAfterDelay(tip, seconds);
    return;
  }
  // No screen of ours to show it on: an alert says it anyway.
  QVAlertViewHelper::showMessage(tip);
}

void QVBookReviewsSendViewController::back() {
  const bool hasText = sendView_ && !(QVTrimmedString(sendView_->bookReviewsTitle().utf8()).empty() &&
                                      QVTrimmedString(sendView_->bookReviewsContent().utf8()).empty());
  if (!hasText || sending_ || sent_) {
    close();
    return;
  }
  inner_KeepDraft();
  if (draft_) draft_->flush();
  pf::Weak<QVBookReviewsSendViewController> weak = weakSelf<QVBookReviewsSendViewController>();
  QVAlertViewHelper::showWithCompletion_message_cancelButtonTitle_otherButtonTitles(
      [weak](pf::ui::AlertView&, int64_t index) {
        auto screen = weak.lock();
        if (!screen || index == 0) return;  // stays in the form
        if (index == 2 && screen->draft_) {
          // Thrown away: the form's closing must not keep it again.
          screen->discarded_ = true;
          screen->draft_->discard();
        }
        screen->close();
      },
      kLeaveMessage, pf::String(kLeaveStay), {pf::String(kLeaveKeep), pf::String(kLeaveDiscard)});
}

void QVBookReviewsSendViewController::close() {
  if (sendView_) sendView_->hideKeyboard();
  inner_KeepDraft();
  if (draft_) draft_->flush();
  pf::ui::ViewController* presented = navigationController();
  if (presented == nullptr) presented = this;
  if (presented->presentingViewController() == nullptr) return;  // closed already
  closed_ = true;
  presented->dismissViewControllerAnimated_completion(true, nullptr);
}

void registerBookReviewsSendClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerScreensClasses();
    using C = QVBookReviewsSendViewController;
    pf::ClassBuilder<C, QVViewController>("QVBookReviewsSendViewController")
        .property("iProductId", &C::iProductId, &C::setIProductId, {.copy = true})
        .commit();
  });
}
