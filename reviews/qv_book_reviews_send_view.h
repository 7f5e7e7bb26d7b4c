// QVBookReviewsSendView: the form of a new review: a row of stars (one to
// five), a title of 1 to 20 characters and a text of 5 to 3000, counted in
// UTF-16 units.
//
// Texts over their limits are cut as they are typed, never inside a
// surrogate pair: the title silently, but not while an input method is
// still composing it (the field's marked text), so the composition is not
// torn apart and the first change after it ends cuts; the text with a word
// to the delegate. After every change the send rule (both texts trimmed of
// white space and line breaks, each within its limits) goes to the delegate.
//
// While the keyboard is up the scroll container covers only what the
// keyboard leaves visible of the form. setEnabled(false) lays a shield over
// the form so no touch reaches its fields. Main thread only.
#pragma once

#include <string>

#include "platform/core/geometry.h"
#include "platform/core/pf_string.h"
#include "platform/runtime/notification_center.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"
#include "reviews/qv_book_reviews_card_view.h"
#include "ui/qv_book_reviews_star.h"
#include "ui/qv_label.h"

class QVBookReviewsSendView;

// Both optional.
class QVBookReviewsSendViewDelegate {
 public:
  virtual ~QVBookReviewsSendViewDelegate() = default;
  // Whether the form now satisfies the send rule.
  virtual void bookReviewsSendView_canSend(QVBookReviewsSendView& view, bool canSend) {}
  // The text was cut to its longest.
  virtual void bookReviewsSendContentTooLong(QVBookReviewsSendView& view) {}
};

class QVBookReviewsSendView : public pf::ui::View, public pf::ui::TextViewDelegate {
 public:
  static constexpr const char* kTitlePlaceholder = "标题";
  static constexpr const char* kContentPlaceholder =
      "请详细评论下这本书，介绍优点或缺点，不能少于5字哦~\n凑字数的书评将被删除，发布垃圾书评将被封号。";

  ~QVBookReviewsSendView() override;
  std::string className() const override { return "QVBookReviewsSendView"; }
  // Builds the form and starts listening for the keyboard and the title.
  bool initWithFrame(const pf::Rect& frame) override;
  static pf::Ref<QVBookReviewsSendView> viewWithFrame(const pf::Rect& frame) {
    return pf::make<QVBookReviewsSendView>(&QVBookReviewsSendView::initWithFrame, frame);
  }

  // -- What was entered: the texts as typed (not trimmed), the rating.
  pf::String bookReviewsTitle() const;
  pf::String bookReviewsContent() const;
  float bookReviewsStarCount() const;

  // -- Focus. showKeyboard and titleFocus focus the title.
  void showKeyboard() { titleFocus(); }
  void titleFocus();
  void contentFocus();
  void hideKeyboard();

  // NO shields the form from touches; YES takes the shield away.
  void setEnabled(bool enabled);

  // The send rule: trimmed title within 1...20, trimmed text within 5...3000.
  bool canSend() const;

  void layoutSubviews() override;
  void textViewDidChange(pf::ui::TextView& view) override;

  // -- Parts and values.
  const pf::Ref<QVBookReviewsStar>& star() const { return star_; }
  const pf::Ref<QVBookReviewsCardView>& textFieldCardView() const { return textFieldCardView_; }
  const pf::Ref<pf::ui::TextField>& textField() const { return textField_; }
  const pf::Ref<QVBookReviewsCardView>& textViewCardView() const { return textViewCardView_; }
  const pf::Ref<pf::ui::TextView>& textView() const { return textView_; }
  const pf::Ref<QVLabel>& textViewPlaceHolder() const { return textViewPlaceHolder_; }
  const pf::Ref<pf::ui::ScrollView>& svContainer() const { return svContainer_; }
  pf::Rect clientRect() const { return clientRect_; }
  void setClientRect(const pf::Rect& rect) { clientRect_ = rect; }
  pf::Weak<QVBookReviewsSendViewDelegate> iDelegate() const { return iDelegate_; }
  void setIDelegate(const pf::Weak<QVBookReviewsSendViewDelegate>& delegate) { iDelegate_ = delegate; }
  const pf::Ref<pf::ui::View>& maskView() const { return maskView_; }
  unsigned iTitleMaxWord() const { return iTitleMaxWord_; }
  unsigned iContentMaxWord() const { return iContentMaxWord_; }
  unsigned iTitleMinWord() const { return iTitleMinWord_; }
  unsigned iContentMinWod() const { return iContentMinWod_; }

 private:
  void keyboardWillShow(const pf::Notification& notification);
  void keyboardWillHide(const pf::Notification& notification);
  void titleDidChange(const pf::Notification& notification);
  void reportCanSend();
  static bool tallScreen();

  pf::Ref<QVBookReviewsStar> star_;
  pf::Ref<QVBookReviewsCardView> textFieldCardView_;
  pf::Ref<pf::ui::TextField> textField_;
  pf::Ref<QVBookReviewsCardView> textViewCardView_;
  pf::Ref<pf::ui::TextView> textView_;
  pf::Ref<QVLabel> textViewPlaceHolder_;
  pf::Ref<pf::ui::ScrollView> svContainer_;
  pf::Rect clientRect_;
  pf::Weak<QVBookReviewsSendViewDelegate> iDelegate_;
  pf::Ref<pf::ui::View> maskView_;
  unsigned iTitleMaxWord_ = 20;
  unsigned iContentMaxWord_ = 3000;
  unsigned iTitleMinWord_ = 1;
  unsigned iContentMinWod_ = 5;
};
