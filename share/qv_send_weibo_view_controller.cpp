/*
 * Runs the compose page from its layout to the microblog's answer. viewDidLoad reads the share
 * dictionary into item_, which the views, the post and the click record then share. sendWeibo
 * composes the text, turns the send button off and hands the post to the Sina or Tencent manager
 * with the page as delegate. The callbacks that settle a post end in finishPost, which records the
 * result and closes the page or turns the button on again, while a Tencent request that fails
 * outright restores the page itself.
 */
#include "share/qv_send_weibo_view_controller.h"

#include "app/screens/qv_navigation.h"
#include "foundation/qv_font.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_utility.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/ui/gestures.h"
#include "platform/ui/navigation_controller.h"
#include "share/qv_send_weibo_post.h"
#include "share/qv_share_engine_managers.h"
#include "ui/qv_text_colors.h"

namespace {

constexpr const char* kLog = "QVSendWeibo";
constexpr const char* kSinaType = "sina";
constexpr const char* kTencentType = "qqWeibo";

// The newer system's layout, in points.
constexpr double kHeaderHeight = 64;
constexpr double kMargin = 12;
constexpr double kRemarkTop = 76.5;
constexpr double kRemarkHeight = 112;
constexpr double kDetailGap = 20;
constexpr double kSharedTextHeight = 100;
constexpr double kBookBoxHeight = 112;

// Decides what the page shows, not how the post is worded: PersonCenter shows its passage here,
// while QVSendWeiboText words it like a book.
bool showsPassage(int source) {
  return source == kQVShareSourceLine || source == kQVShareSourceNote || source == kQVShareSourceRecommend ||
         source == kQVShareSourcePersonCenter;
}

// Has no source in common with showsPassage; a source in neither group gets nothing under the
// remark field.
bool showsBook(int source) {
  return source == kQVShareSourceBook || source == kQVShareSourceComment || source == kQVShareSourceReadImage ||
         source == kQVShareSourceExperience;
}

pf::Ref<pf::gfx::Color> hex(const char* text) { return QVColorFromHexString(std::string(text)); }

}  // namespace

void QVSendWeiboViewController::viewDidLoad() {
  QVTableViewController::viewDidLoad();
  setLeftButton(QVNavigationBarButtonStyleBackWhite);
  // Comes before the views are built, since they read the note, the content and the book from
  // item_. A dictionary set after this point changes nothing on the page.
  item_ = QVShareItem::fromDictionary(shareDic_, shareSource_);
  initBackgroundView();
  // Comes before initDetailContent, which places its view by this field's frame.
  initWeiboTextView();
  initDetailContent();
}

void QVSendWeiboViewController::initBackgroundView() {
  auto v = view();
  const double w = v->frame().width();
  // The page's background: a tap outside the remark field puts the
  // keyboard away.
  backgroundView_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, 0, w, v->frame().height()));
  backgroundView_->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth | pf::ui::ViewAutoresizingFlexibleHeight);
  backgroundView_->setBackgroundColor(hex("#f6f5f1"));
  backgroundView_->addGestureRecognizer(pf::ui::makeRecognizer<pf::ui::TapGestureRecognizer>(
      self(), pf::ui::Action(&QVSendWeiboViewController::hideKeyBoard)));
  // Added before the header, the buttons and the fields, so it lies beneath them and gets the taps
  // that they do not take.
  v->addSubview(backgroundView_);

  header_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame, pf::makeRect(0, 0, w, kHeaderHeight));
  header_->setBackgroundColor(pf::gfx::Color::blackColor());
  v->addSubview(header_);

  backButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  backButton_->setFrame(pf::makeRect(12, 20, 50, 44));
  backButton_->setTitle_forState(pf::String("返回"), pf::ui::ControlStateNormal);
  backButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  backButton_->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  backButton_->setContentHorizontalAlignment(pf::ui::ControlContentHorizontalAlignment::Left);
  backButton_->setTitleEdgeInsets(pf::EdgeInsets{0, -10, 0, 0});
  backButton_->setImage_forState(QVUtility::imageNamed("READER_TOP_BACK"), pf::ui::ControlStateNormal);
  backButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVSendWeiboViewController::goBackHistory), pf::ui::ControlEventTouchUpInside);
  v->addSubview(backButton_);

  sendButton_ = pf::ui::Button::buttonWithType(pf::ui::ButtonType::Custom);
  sendButton_->setFrame(pf::makeRect(w - 75, 29, 60, 26));
  sendButton_->setBackgroundColor(pf::gfx::Color::colorWithHex(kQVBadgeRedHex));
  sendButton_->layer()->setCornerRadius(3);
  sendButton_->layer()->setBorderWidth(1);
  sendButton_->setTitle_forState(pf::String("分享"), pf::ui::ControlStateNormal);
  sendButton_->setTitleColor_forState(pf::gfx::Color::whiteColor(), pf::ui::ControlStateNormal);
  sendButton_->titleLabel()->setFont(QVFont::systemFontOfSize(14));
  sendButton_->addTarget_action_forControlEvents(
      self(), pf::ui::Action(&QVSendWeiboViewController::sendWeibo), pf::ui::ControlEventTouchUpInside);
  v->addSubview(sendButton_);
}

void QVSendWeiboViewController::initWeiboTextView() {
  const double w = view()->frame().width();
  iContentTextView_ = pf::ui::TextView::textViewWithFrame(pf::makeRect(kMargin, kRemarkTop, w - 2 * kMargin,
                                                                       kRemarkHeight));
  iContentTextView_->setBackgroundColor(hex("#f2eee3"));
  iContentTextView_->layer()->setBorderWidth(1);
  iContentTextView_->layer()->setBorderColor(hex("#baa288"));
  iContentTextView_->layer()->setCornerRadius(2);
  iContentTextView_->setFont(QVFont::systemFontOfSize(14));
  iContentTextView_->setEditable(true);
  iContentTextView_->setScrollEnabled(true);
  // Weak, because the page owns the field: a strong reference back would keep both alive for good.
  iContentTextView_->setDelegate(pf::Weak<pf::ui::TextViewDelegate>(self<QVSendWeiboViewController>()));
  // A note fills the field just for the note source, and is posted as the remark if the user
  // leaves it as it is. A note that comes with another source is not shown.
  const bool note = shareSource_ == kQVShareSourceNote && !item_.note.isEmpty();
  iContentTextView_->setText(note ? item_.note : pf::String(kQVSendWeiboPlaceholder));
  view()->addSubview(iContentTextView_);
}

void QVSendWeiboViewController::initDetailContent() {
  const double w = view()->frame().width();
  // With the remark field at 76.5 and 112 high, the shared content starts at 76.5 + 112 + 20 =
  // 208.5.
  const double top = iContentTextView_->frame().maxY() + kDetailGap;
  if (showsPassage(shareSource_)) {
    sharedTextView_ = pf::ui::TextView::textViewWithFrame(pf::makeRect(kMargin, top, w - 2 * kMargin,
                                                                       kSharedTextHeight));
    sharedTextView_->setBackgroundColor(pf::gfx::Color::clearColor());
    sharedTextView_->setEditable(false);
    sharedTextView_->setScrollEnabled(false);
    sharedTextView_->setSelectable(false);
    sharedTextView_->setFont(QVFont::systemFontOfSize(16));
    sharedTextView_->setText(item_.content);
    view()->addSubview(sharedTextView_);
  } else if (showsBook(shareSource_)) {
    initBookBox(top);
  }
}

void QVSendWeiboViewController::initBookBox(double top) {
  const double w = view()->frame().width();
  bookBox_ = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                    pf::makeRect(kMargin, top, w - 2 * kMargin, kBookBoxHeight));
  bookBox_->setBackgroundColor(pf::gfx::Color::clearColor());

  auto cover = pf::ui::ImageView::imageViewWithImage(item_.image);
  cover->setFrame(pf::makeRect(0, 0, 56, 80));
  bookBox_->addSubview(cover);

  auto title = pf::ui::Label::labelWithFrame(pf::makeRect(66, 0, w - 100, 40));
  title->setFont(QVFont::boldSystemFontOfSize(14));
  title->setNumberOfLines(2);
  title->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  title->setText(item_.bookName);
  bookBox_->addSubview(title);

  auto desc = pf::ui::Label::labelWithFrame(pf::makeRect(66, 50, w - 100, 30));
  desc->setFont(QVFont::systemFontOfSize(12));
  desc->setTextColor(QVSecondaryTextColor());
  desc->setNumberOfLines(2);
  desc->setLineBreakMode(pf::gfx::LineBreakMode::TruncatingTail);
  // The word "null" counts as no description, like an empty one.
  const bool noDesc = item_.desc.isEmpty() || item_.desc == pf::String("null");
  desc->setText(noDesc ? pf::String(kDefaultBookDesc) : item_.desc);
  bookBox_->addSubview(desc);
  view()->addSubview(bookBox_);
}

void QVSendWeiboViewController::sendWeibo() {
  // Gives the same remark whether or not the field is still being edited: an emptied field holds
  // "" during editing and the placeholder afterwards, and both come out as "".
  const pf::String remark = QVSendWeiboRemark(iContentTextView_->text());
  const std::optional<pf::String> text = QVSendWeiboText(item_, remark);
  const pf::Ref<pf::gfx::Image>& image = item_.image;
  hideKeyBoard();
  // With neither words nor a picture there is nothing to post; the button
  // stays, rather than waiting for an answer that cannot come.
  if (!text && !image) {
    pf::logWarning(kLog, "nothing to post for source %@", shareSource_);
    return;
  }
  // Both steps come before the call into the manager. Were the answer delivered within that call,
  // finishPost would already have turned the button on and hidden the picture, and doing this
  // afterwards would leave the page locked.
  sendButton_->setEnabled(false);
  showLoadingGIF();
  auto me = self<QVSendWeiboViewController>();
  if (shareMode_ == kQVShareModeSina) {
    auto sina = QVShareSinaWeiBoManager::defaultSinaWeiBoManager();
    sina->setDelegate(me);
    sina->sendWeiBoWithText_image(text, image);
    return;
  }
  if (shareMode_ == kQVShareModeTencent) {
    auto tencent = QVShareAuthTcEngineManager::defaultInstance();
    // Asks for JSON because didReceiveRawData_reqNo reads the answer as JSON.
    pf::Dictionary params{{"format", "json"}};
    if (text) params.set("content", *text);
    // The picture decides the call. Without one there must be text, which the check at the top has
    // made sure of, so the text call never goes out without "content".
    if (image) {
      params.set("pic", pf::Value(image));
      tencent->postWeiBoWithParams_delegate(params, me);
    } else {
      tencent->postTecentTextWeiboWithParams_delegate(params, me);
    }
    return;
  }
  // Only the two microblogs post from here.
  pf::logWarning(kLog, "no microblog for mode %@", shareMode_);
  // Undoes the two steps above, since no answer will come to do it.
  sendButton_->setEnabled(true);
  hideLoadingGIF();
}

void QVSendWeiboViewController::hideKeyBoard() {
  // Giving up the focus ends the editing, which brings back the placeholder in an empty field
  // through textViewDidEndEditing. The null check allows a call before the field is built.
  if (iContentTextView_ && iContentTextView_->isEditing()) iContentTextView_->resignFirstResponder();
}

void QVSendWeiboViewController::goBackHistory() {
  hideKeyBoard();
  auto* navigation = navigationController();
  // Pushed means on a navigation stack with another page at its bottom. As the bottom page it has
  // nothing beneath to pop to, so it is dismissed instead.
  const bool pushed = navigation && !navigation->viewControllers().empty() &&
                      navigation->viewControllers().front().get() != this;
  if (pushed) {
    navigation->popViewControllerAnimated(true);
  } else {
    dismissViewControllerAnimated_completion(true, nullptr);
  }
}

void QVSendWeiboViewController::navigationBarButtonAction(QVNavigationBarButton* button) {
  if (button && button->style() == QVNavigationBarButtonStyleBackWhite) {
    if (auto* navigation = navigationController()) navigation->popViewControllerAnimated(true);
    return;
  }
  QVTableViewController::navigationBarButtonAction(button);
}

void QVSendWeiboViewController::textViewDidBeginEditing(pf::ui::TextView& view) {
  if (view.text() == pf::String(kQVSendWeiboPlaceholder)) view.setText(pf::String());
}

void QVSendWeiboViewController::textViewDidEndEditing(pf::ui::TextView& view) {
  // Keeps the rule that a field at rest is never empty: it shows a remark or the placeholder.
  if (view.text().isEmpty()) view.setText(pf::String(kQVSendWeiboPlaceholder));
}

void QVSendWeiboViewController::recordResult(bool succeeded, const char* type) {
  // Built from item_, so the record holds the note that was shared, not what the user has typed
  // since.
  QVNavigation::saveQVClickDataDic(QVShareClickRecord(item_, type, succeeded));
}

void QVSendWeiboViewController::finishPost(const char* tip, bool succeeded, const char* type) {
  hideLoadingGIF();
  if (tip) QVUtility::showMakeSureTip(pf::String(tip));
  recordResult(succeeded, type);
  // After a success the button stays off, so no second tap can post while the page closes.
  if (succeeded) {
    goBackHistory();
  } else {
    sendButton_->setEnabled(true);
  }
}

// ---- Sina Weibo

void QVSendWeiboViewController::engineAlreadyLoggedIn() {
  if (QVShareSinaWeiBoManager::defaultSinaWeiBoManager()->iSinaEngine()->isUserExclusive()) {
    QVUtility::showMakeSureTip(pf::String("请先注销！"));
  }
}

void QVSendWeiboViewController::engineDidLogIn() { QVUtility::showMakeSureTip(pf::String("新浪微博登录成功！")); }

void QVSendWeiboViewController::engine_didFailToLogInWithError(const pf::Error& error) {
  pf::logInfo(kLog, "didFailToLogInWithError: %@", error.message);
  QVUtility::showMakeSureTip(pf::String("新浪微博登录失败！"));
}

void QVSendWeiboViewController::engineNotAuthorized() { pf::logInfo(kLog, "engineNotAuthorized!!!"); }

void QVSendWeiboViewController::engineAuthorizeExpired() {
  QVUtility::showMakeSureTip(pf::String("新浪微博授权过期，请重新登录！"));
}

void QVSendWeiboViewController::engine_requestDidFailWithError(const pf::Error& error) {
  pf::logInfo(kLog, "Sina Weibo post failed: %@", error.message);
  finishPost(kSinaFailedTip, false, kSinaType);
}

void QVSendWeiboViewController::engine_requestDidSucceedWithResult(const pf::Value&) {
  // The callback itself means success here, so its result is not read. Tencent's answer has to be
  // read to tell.
  finishPost(kSinaSucceededTip, true, kSinaType);
}

// ---- Tencent Weibo

void QVSendWeiboViewController::DidAuthFinished() { QVUtility::showMakeSureTip(pf::String("腾讯微博登录成功！")); }

void QVSendWeiboViewController::didReceiveRawData_reqNo(const pf::Data& data, int) {
  pf::Error error;
  const std::optional<pf::Value> reply = pf::jsonParse(data.view(), &error);
  // Stays null both for text that is no JSON and for JSON that is no object, such as an array.
  const pf::Dictionary* fields = reply ? reply->dictionary() : nullptr;
  if (!fields) {
    // An answer we cannot read is no success: say so and let the user try
    // again, the remark still in its field.
    pf::logInfo(kLog, "Tencent Weibo answered no JSON object: %@", reply ? std::string("not an object") : error.message);
    finishPost(kTencentFailedTip, false, kTencentType);
    return;
  }
  pf::logInfo(kLog, "Tencent Weibo answered %@", reply->description());
  const pf::Value ret = fields->get("ret");
  // The kind is checked as well as the value, so that an answer without "ret", such as
  // {"msg":"ok"}, does not pass for code 0.
  if (ret.kind() == pf::Value::Kind::Integer && ret.integerValue() == 0) {
    finishPost(kTencentSucceededTip, true, kTencentType);
    return;
  }
  // Any other answer (a code, or none at all) is a failure.
  const bool tooOften = fields->get("msg").stringValue() == pf::String(kDuplicateMessage);
  // The message chooses the tip and nothing else; it must match in full, and any other gives the
  // plain failure tip.
  finishPost(tooOften ? kTooOftenTip : kTencentFailedTip, false, kTencentType);
}

void QVSendWeiboViewController::didFailWithError_reqNo(const pf::Error& error, int) {
  pf::logInfo(kLog, "Tencent Weibo request failed: %@", error.message);
  // Restores the page as finishPost does after a failure, but stores no click record.
  hideLoadingGIF();
  QVUtility::showMakeSureTip(pf::String(kTencentFailedTip));
  sendButton_->setEnabled(true);
}
