/*
 * Takes a reply from the opening of the panel to the outcome of the request. The panel reports to
 * this controller as its delegate: a text change goes into the draft, a close takes the screen
 * down, and a send runs the checks and then either the login or the request. Three flags steer
 * this: shown_ while the controller hangs in a parent, waitingForLogin_ while a reply waits for a
 * login, and sending_ while a request runs. The outcome arrives in inner_SendCompleted, which
 * closes the panel, brings it back or, if it is already closed, reports elsewhere. The opener must
 * set the context before the view loads, since the draft is chosen then.
 */
#include "reviews/qv_book_reviews_reply_view_controller.h"

#include <algorithm>

#include "app/frame/qv_controller_manager.h"
#include "app/screens/qv_navigation.h"
#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/logger.h"
#include "platform/runtime/main_loop.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"
#include "reviews/qv_book_reviews_request_managers.h"
#include "service/qv_client_request_id.h"
#include "service/qv_command.h"
#include "service/qv_service_factory.h"
#include "service/qv_service_param.h"
#include "ui/qv_alert_view.h"

namespace {

constexpr const char* kLog = "QVBookReviewsReplyViewController";
constexpr const char* kLoginNeededCode = "1";
constexpr double kTooLongTipSeconds = 1.5;

// A bare object under which the request's service is filed in the factory. Each controller makes
// its own at its first send, and the destructor removes the services by it.
class QVBookReviewsReplyServiceOwner : public pf::Object {
 public:
  std::string className() const override { return "QVBookReviewsReplyServiceOwner"; }
};

}  // namespace

QVBookReviewsReplyViewController::~QVBookReviewsReplyViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // The members are tested one by one because a controller may go without its view ever loading
  // (no draft) or without a send (no service, no owner).
  if (replyService_) replyService_->cancel();
  if (serviceOwner_) QVServiceFactory::shareServiceFactory()->removeAllService(serviceOwner_);
  if (draft_) draft_->flush();
}

void QVBookReviewsReplyViewController::viewDidLoad() {
  QVViewController::viewDidLoad();
  auto center = pf::NotificationCenter::defaultCenter();
  const auto me = self<QVBookReviewsReplyViewController>();
  center->addObserver(me, &QVBookReviewsReplyViewController::didLogin, didLoginNotification);
  center->addObserver(me, &QVBookReviewsReplyViewController::didCancelLogin, didLoginCancelNotification);
  center->addObserver(me, &QVBookReviewsReplyViewController::keyboardWillMove, pf::ui::KeyboardWillShowNotification);
  center->addObserver(me, &QVBookReviewsReplyViewController::keyboardWillMove, pf::ui::KeyboardWillHideNotification);
  dataManager_ = pf::make<QVDataManager>();

  const auto& v = view();
  v->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0, 0.5));
  const pf::Rect bounds = v->bounds();
  closeButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  closeButton_->setFrame(pf::makeRect(0, 0, bounds.width(), bounds.height()));
  closeButton_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  closeButton_->addTarget_action_forControlEvents(
      me, pf::ui::Action(&QVBookReviewsReplyViewController::inner_CloseTapped), pf::ui::ControlEventTouchUpInside);
  // Added before the panel, so the panel lies above it and gets the taps where the two overlap.
  v->addSubview(closeButton_);

  replyView_ = QVBookReviewsReplyView::viewWithFrame(
      pf::makeRect(0, bounds.height() - QVBookReviewsReplyView::kHeight, bounds.width(),
                   QVBookReviewsReplyView::kHeight));
  // Weak, because this controller owns the panel.
  replyView_->setIDelegate(pf::Weak<QVBookReviewsReplyViewDelegate>(me));
  // The key is taken from reviewId_ here, once; a review id set later would leave the text under
  // the earlier key.
  draft_ = QVBookReviewsDraft::draftWithKey(QVBookReviewsDraft::replyKey(reviewId_));
  const pf::Value kept = draft_->wasStored() ? draft_->valueForKey("text") : pf::Value();
  if (!kept.isNil()) {
    // What the user wrote before wins over the opener's starting text.
    replyView_->setDefaultReplyText(kept.stringValue());
    // Brings the send button, the hint and the limit in line with the restored text. It also
    // reaches this controller as the delegate, so draft_ has to be set by now.
    replyView_->textViewDidChange(*replyView_->textView());
  } else if (!iAtUserInfo_.isNil()) {
    replyView_->setDefaultReplyText(iAtUserInfo_.stringValue());
  }
  v->addSubview(replyView_);
}

void QVBookReviewsReplyViewController::viewWillAppear(bool animated) {
  QVViewController::viewWillAppear(animated);
  if (!replyView_) return;
  // Back from the login screen while the reply goes: follow the keyboard,
  // but leave it down.
  if (sending_) {
    replyView_->observeKeyboard();
  } else {
    replyView_->registerKeyboard();
  }
}

void QVBookReviewsReplyViewController::viewWillDisappear(bool animated) {
  QVViewController::viewWillDisappear(animated);
  // Another screen's keyboard must not move the panel while this one is away; viewWillAppear
  // starts the following again.
  if (replyView_) replyView_->removeKeyboard();
}

void QVBookReviewsReplyViewController::showCustomModalController(
    const pf::Ref<QVBookReviewsReplyViewController>& controller) {
  if (!controller) return;
  // The key window's root, or what it presents on top: a screen presented
  // over the root takes the root's view out of the window, and the panel
  // must show over the screen it was asked from.
  const auto chain = pf::ui::presentedChain();
  auto root = chain.empty() ? nullptr : chain.back();
  if (!root) {
    pf::logWarning(kLog, "no root controller to show the reply panel over");
    return;
  }
  // The order matters: child first, then its view, then didMoveToParentViewController.
  // hideCustomModalController undoes it from the other end.
  root->addChildViewController(controller);
  const pf::Rect bounds = root->view()->bounds();
  controller->view()->setFrame(pf::makeRect(0, 0, bounds.width(), bounds.height()));
  root->view()->addSubview(controller->view());
  controller->didMoveToParentViewController(root.get());
  controller->shown_ = true;
}

void QVBookReviewsReplyViewController::hideCustomModalController() {
  // The parent may hold the last reference, which removeFromParentViewController gives up while
  // this method still runs.
  const auto keep = self();
  // A reply on its way still reports to the opener when it lands.
  if (!sending_) iReplyCompletion_ = nullptr;
  if (draft_) draft_->flush();
  // A second call stops here, for instance when the user closes the panel just before the delayed
  // close after a reply taken.
  if (!shown_) return;
  shown_ = false;
  // A login made after the panel has closed must not send its reply.
  waitingForLogin_ = false;
  willMoveToParentViewController(nullptr);
  removeFromParentViewController();
  view()->removeFromSuperview();
}

void QVBookReviewsReplyViewController::keyboardWillMove(const pf::Notification& notification) {
  // The close button covers the dimmed part only: the panel lies over the
  // rest, and a tap there belongs to the panel anyway.
  if (!closeButton_ || !replyView_) return;
  const pf::Rect bounds = view()->bounds();
  double dimmed = bounds.height();
  if (notification.name == pf::ui::KeyboardWillShowNotification) {
    const pf::Rect keyboard = view()->convertRect_fromView(
        pf::ui::keyboardFrameFromUserInfo(notification.userInfo, pf::ui::KeyboardFrameEndUserInfoKey), nullptr);
    // With the keyboard at 300 and a panel 142 high, the button keeps the upper 158 points. With
    // the keyboard at 100 the result would be -42, so it is held at 0. When the keyboard hides,
    // the button covers the whole view again.
    dimmed = std::max(0.0, keyboard.minY() - replyView_->iDefaultRect().height());
  }
  closeButton_->setFrame(pf::makeRect(0, 0, bounds.width(), dimmed));
}

void QVBookReviewsReplyViewController::inner_CloseTapped(pf::ui::Button*) {
  // Goes through the panel instead of hiding the screen here, so the keyboard can go down first;
  // the panel then reports kButtonClose, which leads to hideCustomModalController.
  if (replyView_) replyView_->closeReplyView();
}

void QVBookReviewsReplyViewController::bookReviewsReplyView_button(QVBookReviewsReplyView&, unsigned button) {
  if (button == QVBookReviewsReplyView::kButtonSend) {
    inner_SendButtonAction();
  } else if (button == QVBookReviewsReplyView::kButtonClose) {
    hideCustomModalController();
  }
}

void QVBookReviewsReplyViewController::bookReviewsReplyViewTextDidChange(QVBookReviewsReplyView& view) {
  // As typed, not trimmed: the panel gives back exactly this. An input
  // emptied by the user drops the draft when it is written.
  if (draft_) draft_->setValue("text", pf::Value(view.textView()->text()));
}

bool QVBookReviewsReplyViewController::inner_CheckReply() {
  const pf::String text = replyView_->replyText();
  if (text.isEmpty()) {
    QVAlertViewHelper::showMessage(kEmptyAlert);
    return false;
  }
  // A text of exactly 300 characters passes. textViewDidChange already cuts to the same limit, so
  // this is a second guard before sending.
  if (text.length() > replyView_->iMaxWordCount()) {
    showTips_hideAfterDelay(kTooLongTip, kTooLongTipSeconds);
    return false;
  }
  return true;
}

void QVBookReviewsReplyViewController::inner_SendButtonAction() {
  // sending_ is tested before the checks, so a tap during a request neither sends twice nor shows
  // an alert.
  if (!replyView_ || sending_ || !inner_CheckReply()) return;
  if (QVNavigation::isLogin()) {
    inner_Send();
  } else {
    inner_OpenLogin();
  }
}

void QVBookReviewsReplyViewController::inner_OpenLogin() {
  // No delegate is passed: the outcome comes back through the login notifications, handled in
  // didLogin and didCancelLogin.
  auto login = QVNavigation::openLoginViewControllerWithDelegate_FormType(nullptr, kLoginFormType);
  if (!login) {
    pf::logWarning(kLog, "no login screen to ask for a login");
    inner_BringPanelBack();
    return;
  }
  // Set before the login is presented, so that its notification finds the flag however early it
  // comes.
  waitingForLogin_ = true;
  // Presented over everything: pushed on a navigation controller the panel
  // hangs in, the login would sit under the dimmed screen.
  QVControllerManager::shareManager()->present_parent(login, self<pf::ui::ViewController>());
}

void QVBookReviewsReplyViewController::didLogin(const pf::Notification&) {
  // The notification tells of any login in the application; the flag picks out the one asked for
  // here. Clearing it at once means one login sends the reply at most once.
  if (!waitingForLogin_) return;
  waitingForLogin_ = false;
  // What the button would do, now that there is a login.
  if (!shown_ || !inner_CheckReply()) return;
  inner_Send();
}

void QVBookReviewsReplyViewController::didCancelLogin(const pf::Notification&) {
  if (!waitingForLogin_) return;
  waitingForLogin_ = false;
  inner_BringPanelBack();
}

void QVBookReviewsReplyViewController::inner_BringPanelBack() {
  if (!replyView_ || !shown_) return;
  // While the login screen still covers the panel this finds no window;
  // the panel's return to the screen then raises the keyboard.
  replyView_->observeKeyboard();
  // The focus comes after the observing: the panel has to be listening when the keyboard announces
  // itself, or it would stay below the screen.
  replyView_->showKeyboard();
}

void QVBookReviewsReplyViewController::inner_Send() {
  // Checked here and not in inner_CheckReply, so a logged-out user hears of an emoji only after
  // the login. Both ways of sending, by button and by login, pass through this point.
  if (QVStringContainsEmoji(replyView_->replyText())) {
    QVAlertViewHelper::showMessage(kEmojiAlert);
    inner_BringPanelBack();
    return;
  }
  auto factory = QVServiceFactory::shareServiceFactory();
  if (!serviceOwner_) serviceOwner_ = pf::make<QVBookReviewsReplyServiceOwner>();
  replyService_ = factory->getService_withTag_withOwner(pf::classNamed("QVService"), kReplyServiceTag, serviceOwner_);
  if (!replyService_) {
    pf::logError(kLog, "no service to send the reply with");
    return;
  }
  // The response is read from this object in inner_SendCompleted: success, code, message and
  // additional data.
  replyService_->setIDataManager(dataManager_);
  if (iTimeOutSeconds_ > 0) replyService_->setITimeOutSeconds(iTimeOutSeconds_);

  pf::Dictionary parameter{{"action", "bookReviewReplyAction"}};
  QVSetObjectForKeySafely(parameter, reviewId_, "reviewId");
  QVSetObjectForKeySafely(parameter, iUserId_, "customerId");
  QVSetObjectForKeySafely(parameter, iOriginalContent_, "originalContent");
  // A missing comment stays nil instead of becoming a string; a review of 150 characters goes
  // along as its first 100.
  const pf::Value comment =
      iComment_.isNil() ? iComment_ : pf::Value(QVBookReviewsTextPrefix(iComment_.stringValue(), kMaxCommentLength));
  QVSetObjectForKeySafely(parameter, comment, "comment");
  QVSetObjectForKeySafely(parameter, iThirdCustId_, "thirdCustId");
  QVSetObjectForKeySafely(parameter, pf::Value(replyView_->replyText()), "replyContent");
  // The draft gets the text with its outer white space, while replyContent above is trimmed. It is
  // flushed before the request leaves, so the text is stored should the application be killed on
  // the way.
  if (draft_) {
    draft_->setValue("text", pf::Value(replyView_->textView()->text()));
    draft_->flush();
    parameter.set(kQVClientRequestIdParameter, pf::Value(pf::String(draft_->requestId())));
  }

  // Set before the request starts, because inner_SendCompleted clears it; set afterwards, it could
  // stay on if the completion ran at once.
  sending_ = true;
  // The panel slides off the screen with the keyboard, but its hide_ is still false, so no close
  // is reported and the controller stays.
  replyView_->hideKeyboard();
  showLoadingGIF();
  replyView_->setEnabled_button(false, QVBookReviewsReplyView::kButtonSend);
  // The completion keeps the controller until it has run.
  const auto me = self<QVBookReviewsReplyViewController>();
  replyService_->startWithParam_withCompletion(
      QVServiceParam::serviceParamWithBaseURLString_withParameter(QVServiceParam::baseHostURLString(), parameter),
      [me](const pf::Ref<QVService>&, uint32_t state) { me->inner_SendCompleted(state); });
}

void QVBookReviewsReplyViewController::inner_SendCompleted(uint32_t state) {
  // The start of the request is reported through the same completion; it must not end the sending
  // state.
  if (state == kQVServiceStarted) return;
  sending_ = false;
  hideLoadingGIF();
  replyView_->setEnabled_button(true, QVBookReviewsReplyView::kButtonSend);
  // Both are needed: the request went through, and the server accepted the reply.
  if (state == kQVServiceStored && dataManager_->iSuccess()) {
    const pf::Dictionary* data = dataManager_->iAdditionalData().dictionary();
    // Read by way of its text, so 12 and "12" both give 12; without a dictionary of additional
    // data the count is 0.
    const int64_t count = data ? pf::Value(data->get("replyCount").description()).integerValue() : 0;
    // Dropped before the opener is told, so a panel it opens for the same review does not start
    // with the text just sent.
    if (draft_) draft_->discard();
    if (iReplyCompletion_) iReplyCompletion_(*this, true, reviewId_, count);
    // hideCustomModalController ran during the request and left the completion in place for this
    // call; it is released here, and there is no panel to take down.
    if (!shown_) {
      iReplyCompletion_ = nullptr;
      return;
    }
    pf::Weak<QVBookReviewsReplyViewController> weak = weakSelf<QVBookReviewsReplyViewController>();
    pf::MainLoop::main().schedule(kHideAfterReplySeconds, [weak] {
      if (auto screen = weak.lock()) screen->hideCustomModalController();
    });
    return;
  }
  if (!shown_) {
    // The panel was closed while the reply went: the text waits in the
    // draft, and the user hears why it did not go.
    iReplyCompletion_ = nullptr;
    pf::String tip(kFailedAfterLeavingTip);
    // A message from the server is added after the fixed tip and a colon; a request that failed
    // shows the fixed tip alone.
    if (state == kQVServiceStored && !dataManager_->iMessage().stringValue().isEmpty()) {
      tip = pf::String(pf::format("%@：%@", tip, dataManager_->iMessage().stringValue()));
    }
    // Tips are shown by a QVViewController, here for 3 seconds; over any other kind of screen the
    // text goes into an alert.
    if (auto top = std::dynamic_pointer_cast<QVViewController>(pf::ui::topController())) {
      top->showTips_hideAfterDelay(tip, kTooLongTipSeconds * 2);
    } else {
      QVAlertViewHelper::showMessage(tip);
    }
    return;
  }
  if (state == kQVServiceStored) {
    showModalUserErrorInfo(dataManager_->iMessage().stringValue());
    // Compared as text, so the number 1 and the string "1" both match.
    if (dataManager_->iCode().description() == kLoginNeededCode) {
      // The login is no longer valid: the reply waits for a new one.
      inner_OpenLogin();
      return;
    }
  } else {
    showSystemErrorInfo(int(state));
  }
  // Reached after a failed request and after a refusal other than the login one; that one returned
  // earlier, so the keyboard does not rise against the login screen.
  inner_BringPanelBack();
}

void registerBookReviewsReplyClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // The screens' classes go first, since the builder below names QVViewController as the base.
    registerScreensClasses();
    pf::ClassBuilder<QVBookReviewsReplyViewController, QVViewController>("QVBookReviewsReplyViewController")
        .commit();
  });
}
