// The count broadcast: who hears it, in which order, and receivers that come
// and go while it runs.
#include "reviews/qv_book_reviews_cell_update_center.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/platform_test.h"

namespace {

using Center = QVBookReviewsCellUpdateCenter;

// What a cell does: it keeps the count of its own review.
class Receiver : public pf::Object, public QVBookReivewsCenterDelegate {
 public:
  Receiver(std::string name, pf::Value reviewId, std::vector<std::string>* heard)
      : name_(std::move(name)), reviewId_(std::move(reviewId)), heard_(heard) {}
  void bookReviewCallbackType_result_userInfo(uint32_t type, uint32_t result,
                                              const pf::Dictionary& userInfo) override {
    heard_->push_back(name_);
    if (Center::userInfo_isForReviewId(userInfo, reviewId_)) {
      count = int64_t(userInfo.get(QVBookReviewsUpdateCountKey).integerValue());
      lastType = type;
      lastResult = result;
    }
    if (onHear) onHear();
  }
  std::string name_;
  pf::Value reviewId_;
  std::vector<std::string>* heard_;
  std::function<void()> onHear;
  int64_t count = -1;
  uint32_t lastType = 0;
  uint32_t lastResult = 99;
};

// A receiver that leaves the method out.
class Deaf : public pf::Object, public QVBookReivewsCenterDelegate {};

class CellUpdateCenterTest : public pf::testing::PlatformTest {
 protected:
  pf::Ref<Receiver> receiver(const std::string& name, pf::Value reviewId) {
    auto made = std::make_shared<Receiver>(name, std::move(reviewId), &heard_);
    Center::defaultCenter()->addCenterDelegate(made);
    return made;
  }
  static void praised(const pf::Value& reviewId, uint32_t count) {
    Center::updateCallbackType_result_userInfo(kQVBookReviewsUpdatePraise, kQVBookReviewsPraised,
                                               Center::userInfoWithReviewId_count(reviewId, count));
  }
  std::string heard() {
    std::string text;
    for (const auto& name : heard_) text += (text.empty() ? "" : " ") + name;
    heard_.clear();
    return text;
  }
  std::vector<std::string> heard_;
};

TEST_F(CellUpdateCenterTest, ReceiversHearInTheOrderTheyCameOncePerRegistration) {
  auto center = Center::defaultCenter();
  EXPECT_EQ(center, Center::defaultCenter());
  auto a = receiver("a", pf::Value(int64_t{7}));
  auto b = receiver("b", pf::Value("7"));
  auto c = receiver("c", pf::Value(int64_t{8}));
  auto deaf = std::make_shared<Deaf>();
  center->addCenterDelegate(deaf);
  center->addCenterDelegate(a);  // twice: still one entry, still first
  center->addCenterDelegate(nullptr);
  EXPECT_EQ(center->registrantCount(), 4u);

  praised(pf::Value(int64_t{7}), 12);
  EXPECT_EQ(heard(), "a b c");
  EXPECT_EQ(a->count, 12) << "the number and the text of one id are one review";
  EXPECT_EQ(b->count, 12);
  EXPECT_EQ(c->count, -1) << "another review changes nothing";
  EXPECT_EQ(a->lastType, uint32_t(kQVBookReviewsUpdatePraise));
  EXPECT_EQ(a->lastResult, uint32_t(kQVBookReviewsPraised));

  Center::updateCallbackType_result_userInfo(kQVBookReviewsUpdateReplyCount, 0,
                                             Center::userInfoWithReviewId_count(pf::Value(int64_t{8}), 3));
  EXPECT_EQ(heard(), "a b c");
  EXPECT_EQ(c->count, 3);
  EXPECT_EQ(c->lastType, uint32_t(kQVBookReviewsUpdateReplyCount));
  EXPECT_EQ(a->count, 12);

  // A broadcast without an id is for no review.
  const pf::Dictionary anonymous = Center::userInfoWithReviewId_count(pf::Value(), 5);
  EXPECT_TRUE(anonymous.get(QVBookReviewsUpdateReviewIdKey).isNil());
  EXPECT_EQ(anonymous.get(QVBookReviewsUpdateCountKey), pf::Value(5));
  Center::updateCallbackType_result_userInfo(kQVBookReviewsUpdatePraise, 0, anonymous);
  EXPECT_EQ(heard(), "a b c");
  EXPECT_EQ(a->count + b->count + c->count, 12 + 12 + 3);

  // Removing a stranger or nil does nothing; removing a receiver takes only it.
  auto stranger = std::make_shared<Receiver>("x", pf::Value(int64_t{7}), &heard_);
  center->removeCenterDelegate(stranger);
  center->removeCenterDelegate(nullptr);
  center->removeCenterDelegate(b);
  praised(pf::Value(int64_t{7}), 13);
  EXPECT_EQ(heard(), "a c");
  // Registered again, it comes last.
  center->addCenterDelegate(b);
  praised(pf::Value(int64_t{7}), 14);
  EXPECT_EQ(heard(), "a c b");
}

TEST_F(CellUpdateCenterTest, ReceiversMayComeAndGoWhileABroadcastRuns) {
  auto center = Center::defaultCenter();
  auto a = receiver("a", pf::Value(int64_t{1}));
  auto b = receiver("b", pf::Value(int64_t{1}));
  auto c = receiver("c", pf::Value(int64_t{1}));
  auto d = receiver("d", pf::Value(int64_t{1}));
  pf::Ref<Receiver> late;
  // a takes itself away, b takes c away and brings a newcomer.
  a->onHear = [&] { center->removeCenterDelegate(a); };
  b->onHear = [&] {
    center->removeCenterDelegate(c);
    if (!late) late = receiver("late", pf::Value(int64_t{1}));
  };
  praised(pf::Value(int64_t{1}), 2);
  EXPECT_EQ(heard(), "a b d") << "c was removed before its turn; the newcomer waits for the next";
  EXPECT_EQ(d->count, 2);
  praised(pf::Value(int64_t{1}), 3);
  EXPECT_EQ(heard(), "b d late");

  // A receiver released without leaving is skipped and forgotten; one that
  // leaves from its destructor does so by its address.
  d.reset();
  praised(pf::Value(int64_t{1}), 4);
  EXPECT_EQ(heard(), "b late");
  EXPECT_EQ(center->registrantCount(), 2u);
  struct Leaving : Receiver {
    using Receiver::Receiver;
    ~Leaving() override { Center::defaultCenter()->removeCenterDelegate(this); }
  };
  auto leaving = std::make_shared<Leaving>("leaving", pf::Value(int64_t{1}), &heard_);
  center->addCenterDelegate(leaving);
  // b lets the last reference to `leaving` go while the broadcast runs.
  b->onHear = [&] { leaving.reset(); };
  praised(pf::Value(int64_t{1}), 5);
  EXPECT_EQ(heard(), "b late");
  EXPECT_EQ(center->registrantCount(), 2u);
}

}  // namespace
