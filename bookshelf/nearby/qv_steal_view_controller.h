// QVStealViewController: taking a book from a nearby reader's shelf. Its view
// lies over the whole window: the upper half dimmed, the lower half first a
// panel with a spinner while the book's information loads, then the book's
// details under a looping picture with a spot to tap. A tap there plays the
// taking picture once and tells the outcome: the book is on the shelf
// already, the taking was noticed (one draw in ten), or the book is taken,
// put on the shelf as a free-to-read book (type 3) and downloaded. Two
// seconds after the outcome the overlay fades away.
//
// It closes sooner without a network (after the tip, one second), at once
// when the book request fails or is cancelled (its key is shared with the
// nearby shelf's request), and at once on a tap on the dimmed half once the
// details show. A reply that refused the book or held none shows the
// server's message (or a fixed one) in place of an outcome and adds nothing.
//
// The opener sets productId before the view is first used, adds the view to
// the window and keeps the screen while its overlay shows; the request and
// the delayed close hold the screen too. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "model/qv_ebook.h"
#include "platform/core/value.h"
#include "platform/ui/button.h"
#include "platform/ui/gestures.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "ui/qv_animated_gif_image_view.h"

class QVStealViewController : public QVBaseViewController, public QVAnimatedGIFImageViewDelegate {
 public:
  static constexpr const char* kNoNetworkTip = "无网络连接，请稍后重试。";
  static constexpr const char* kAlreadyOnShelfTip = "盗亦有道，书架上已有这本书啦~换一本吧!";
  static constexpr const char* kNoticedTip = "被人发现了，还是换一本吧!";
  static constexpr const char* kTakenTip = "成功拿走,已放在书架上了!";
  static constexpr const char* kServerFaultTip = "抱歉，服务器故障，刷新再试试~";
  static constexpr const char* kShareFormat = "可免费拿走%d%%";
  static constexpr const char* kNullDesc = "null";
  static constexpr const char* kDescPlaceholder = "书非\"借\"而不读，拿走要好好读哦！";
  static constexpr const char* kBeforeStealPicture = "before_steal";
  static constexpr const char* kStealPicture = "steal";
  static constexpr const char* kCircleImageKey = "TIP_CIRCLE";
  static constexpr const char* kGuideImageKey = "StealBook_Tip";
  static constexpr double kSlideDuration = 0.25;
  static constexpr double kFadeDuration = 0.25;
  static constexpr double kNoNetworkCloseDelay = 1.0;
  static constexpr double kOutcomeCloseDelay = 2.0;
  // A name taller than one line at the name's width gets two lines' room.
  static constexpr double kNameWidth = 300;
  static constexpr double kNameOneLineHeight = 30;
  static constexpr double kNameTwoLinesHeight = 60;
  // The spot to tap: this far in from each side, this high, on the bottom.
  static constexpr double kTapZoneInset = 130;
  static constexpr double kTapZoneHeight = 50;
  static constexpr double kIndicatorSide = 40;

  // The draws getRandomNumber makes: a uniform 32-bit number each call.
  using RandomGenerator = std::function<uint32_t()>;
  // Nil puts the system's generator back.
  static void setRandomGenerator(RandomGenerator generator);

  std::string className() const override { return "QVStealViewController"; }
  static void registerClass();

  // What the nearby list and a nearby reader's shelf do with a book: a new
  // screen for `productId` whose overlay covers the window (laid on the view
  // of the window's root controller, else on the window), kept alive until
  // its view leaves. Null without a window.
  static pf::Ref<QVStealViewController> openOverWindow(const std::string& productId,
                                                       const pf::Ref<pf::ui::Window>& window);
  // The screens openOverWindow opened whose overlay still shows, oldest first.
  static std::vector<pf::Ref<QVStealViewController>> shownOverlays();

  void viewDidLoad() override;

  const std::string& productId() const { return productId_; }
  void setProductId(std::string id) { productId_ = std::move(id); }
  const pf::Ref<QVEBook>& eBook() const { return eBook_; }

  void showIndicatorView();
  void getOtherBookInfoWithProductId(const std::string& productId);
  // `info`: the book information (its "ebook" and "probationProportion").
  void initContentView(const pf::Dictionary& info);
  void addGifAnimationForBeforeSteal();
  void showStealBookNewcomerGuide();
  void buttonClicked(pf::ui::Control* sender);
  void addGifAnimationForSteal();
  // The taking picture has played: the outcome.
  void animatedImageViewFinishedAnimated() override;
  // 1 when a draw modulo 10 gives 1, else 0.
  int getRandomNumber() const;
  // Fades the overlay out, then takes it away.
  void removeSelf(const pf::Value& unused = pf::Value());
  void handlerTap(pf::ui::TapGestureRecognizer* tap);

  // -- Views, for tests and the tour.
  const pf::Ref<pf::ui::View>& backgroundView() const { return backgroundView_; }
  const pf::Ref<pf::ui::View>& indicatorView() const { return indicatorView_; }
  const pf::Ref<pf::ui::View>& contentView() const { return contentView_; }
  const pf::Ref<pf::ui::Label>& stealLabel() const { return stealLabel_; }
  const pf::Ref<pf::ui::Label>& nameLabel() const { return nameLabel_; }
  const pf::Ref<pf::ui::Label>& authorLabel() const { return authorLabel_; }
  const pf::Ref<pf::ui::Label>& descLabel() const { return descLabel_; }
  const pf::Ref<QVAnimatedGIFImageView>& beforeImageView() const { return beforeImageView_; }
  const pf::Ref<QVAnimatedGIFImageView>& imageView() const { return imageView_; }
  const pf::Ref<pf::ui::Button>& stealButton() const { return stealButton_; }
  const pf::Ref<pf::ui::TapGestureRecognizer>& tapGesture() const { return tapGesture_; }

 private:
  void removeIndicatorView();
  // The package's picture `name`.gif; null (logged) when it is missing or broken.
  static pf::Ref<QVAnimatedGIFImage> packagePicture(const std::string& name);
  pf::Ref<QVAnimatedGIFImageView> pictureView();
  pf::Rect lowerHalf();

  std::string productId_;
  pf::Ref<QVEBook> eBook_;
  // Why nothing can be taken: the reply refused the book or held none.
  std::optional<pf::String> refusal_;
  bool closing_ = false;

  pf::Ref<pf::ui::View> backgroundView_;
  pf::Ref<pf::ui::View> indicatorView_;
  pf::Ref<pf::ui::View> contentView_;
  pf::Ref<pf::ui::Label> stealLabel_;
  pf::Ref<pf::ui::Label> nameLabel_;
  pf::Ref<pf::ui::Label> authorLabel_;
  pf::Ref<pf::ui::Label> descLabel_;
  pf::Ref<QVAnimatedGIFImageView> beforeImageView_;
  pf::Ref<QVAnimatedGIFImageView> imageView_;
  pf::Ref<pf::ui::Button> stealButton_;
  pf::Ref<pf::ui::TapGestureRecognizer> tapGesture_;
};
