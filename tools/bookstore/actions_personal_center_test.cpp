// The personal tab and the feedback form against the bookstore: the counts
// from synced notes and favourites, the avatar upload (what decodes is kept
// and served, what does not is refused), the feedback kept as it came; and
// the real screens sending them.
#include <gtest/gtest.h>

#include <random>

#include "app/placeholders/placeholder_classes.h"
#include "app/placeholders/placeholders_test_support.h"
#include "app/frame/qv_controller_manager.h"
#include "app/frame/qv_main_tab_bar_controller.h"
#include "app/services/qv_image_picker.h"
#include "app/services/qv_stand_in.h"
#include "foundation/qv_global.h"
#include "model/model_classes.h"
#include "personal/personal_classes.h"
#include "personal/qv_more_view_controller.h"
#include "personal/qv_suggestion_view_controller.h"
#include "platform/core/base64.h"
#include "platform/net/image_cache.h"
#include "platform/net/request.h"
#include "platform/gfx/image.h"
#include "platform/ui/navigation_controller.h"
#include "tools/bookstore/actions_sync.h"
#include "tools/bookstore/testing/bookstore_fixture.h"

namespace bookstore {
namespace {

// The generator has a fixed seed, so a given side gives the same pixels on every run. Random bytes
// hardly compress, so the encoded files stay long enough that a cut removes real picture data. At
// four bytes a pixel, a side of 40 fills 6400 bytes.
pf::Ref<pf::gfx::Image> noise(int side) {
  std::mt19937 random(11);
  std::vector<uint8_t> pixels(size_t(side) * side * 4);
  for (auto& p : pixels) p = static_cast<uint8_t>(random());
  return pf::gfx::Image::imageWithBGRXData(pf::Data(std::move(pixels)), side, side);
}

class PersonalCenterTest : public testing::BookstoreTest {
 protected:
  // Gives -1 when the reply has no status dictionary, so a malformed answer can't pass for the 0
  // of success.
  int64_t code(const pf::Value& reply) {
    const pf::Dictionary* body = reply.dictionary();
    if (!body || !body->get("status").dictionary()) return -1;
    return body->get("status").dictionary()->get("code").integerValue();
  }
  // Sends the bytes as they are, whatever the name claims. The server picks its decoder by the
  // name alone, which lets a test pair a name with the wrong kind of picture. The account isn't a
  // parameter: it is the one logged in last.
  pf::Value upload(const std::string& name, const pf::Data& bytes, const std::string& type = "imghead") {
    return post({{"action", "uploadFile"}, {"fileName", name}, {"fileStr", pf::base64Encode(bytes)},
                 {"fileType", type}, {"referType", "personal"}});
  }
  // The picture the account's avatar address answers with; null without one.
  pf::Ref<pf::gfx::Image> avatar(const std::string& userName) {
    // Starts from the address stored with the account and fetches it over the network layer, so a
    // picture comes back only if the address was saved and the file is served under it.
    const auto account = store().database().accountNamed(userName);
    if (!account || account->headportrait.empty()) return nullptr;
    pf::Ref<pf::gfx::Image> image;
    bool done = false;
    auto request = pf::net::Request::requestWithURL(account->headportrait);
    request->setFinishedHandler([&](pf::net::Request&, const pf::net::Response& response) {
      if (response.status == 200) image = pf::gfx::Image::imageWithData(response.body);
      done = true;
    });
    // A failure has to set the flag too, or a request that can't finish would hold the wait below
    // up to its limit instead of giving null.
    request->setFailedHandler([&](pf::net::Request&, pf::net::FailureKind) { done = true; });
    request->start();
    EXPECT_TRUE(runUntil([&] { return done; }));
    return image;
  }
};

TEST_F(PersonalCenterTest, CountsComeFromSyncedNotesAndFavourites) {
  // A second account with notes of its own shows that counts are kept per account: wang's 3 and 1
  // over two books must give 4, not the 6 that lin's 2 would make of it.
  const Account other = loginAs("lin");
  seedSyncNotes(store(), other.id, 10001, 2);
  const Account me = loginAs("wang");
  seedSyncNotes(store(), me.id, 10001, 3);
  seedSyncNotes(store(), me.id, 10002, 1);
  post({{"action", "addFavoriteNew"}, {"productId", 10001}});
  const pf::Value reply = post({{"action", "getPersonalInfo"}});
  ASSERT_EQ(code(reply), 0);
  const pf::Value data = reply.dictionary()->get("data");
  EXPECT_EQ(data.dictionary()->get("bookNoteCount").integerValue(), 4);
  EXPECT_EQ(data.dictionary()->get("favTotalNum").integerValue(), 1);
  EXPECT_EQ(data.dictionary()->get("beatOthers").stringValue(), pf::String("100.0%"));
  // Logging in again switches whom the next post speaks for, so the same request now answers for
  // lin, who has 2 notes to wang's 4.
  loginAs("lin");
  const pf::Value theirs = post({{"action", "getPersonalInfo"}});
  EXPECT_EQ(theirs.dictionary()->get("data").dictionary()->get("beatOthers").stringValue(), pf::String("0.0%"));
}

TEST_F(PersonalCenterTest, AnAvatarThatDecodesIsKeptAndServedOthersAreRefused) {
  loginAs("wang");
  const pf::Data png = noise(40)->pngData().value();
  // Half the file keeps a good PNG signature but runs out of bytes: readPng then reports a read
  // error and the surface never reaches success.
  pf::Data truncated(png.bytes(), png.length() / 2);
  struct Case {
    const char* name;
    pf::Data bytes;
    const char* type;
    int64_t code;
  };
  // The rows stop at different checks. The first three pass the type and name checks and fail in
  // the decoder, the fourth fails on the type before its name is looked at, and the last on the
  // name.
  const Case refused[] = {{"head.png", truncated, "imghead", kBadParameter},
                          {"head.png", pf::Data::fromString("not a picture"), "imghead", kBadParameter},
                          {"head.jpg", png, "imghead", kBadParameter},  // a PNG named as JPEG
                          {"head.png", png, "book", kBadParameter},
                          {"head.gif", png, "imghead", kBadParameter}};
  for (const Case& c : refused) {
    EXPECT_EQ(code(upload(c.name, c.bytes, c.type)), c.code) << c.name << " " << c.type;
  }
  // Must come before the first good upload: a refused one returns before setHeadportrait, so the
  // account still has no address.
  EXPECT_FALSE(avatar("wang")) << "nothing kept";

  ASSERT_EQ(code(upload("head.png", png)), 0);
  auto kept = avatar("wang");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixelWidth(), 40);
  // Another side than the PNG's 40, so the width tells whether the address now leads to the new
  // picture or still to the old one.
  const pf::Data jpeg = noise(24)->jpegData(1.0).value();
  ASSERT_EQ(code(upload("head.jpg", jpeg)), 0);
  kept = avatar("wang");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->pixelWidth(), 24);
  // The header survives the cut, so only decoding the lines finds the loss. The library merely
  // warns when data ends early, and jpegDecodes turns that warning into a failure.
  pf::Data cut(jpeg.bytes(), jpeg.length() - 200);
  EXPECT_EQ(code(upload("head.jpg", cut)), kBadParameter) << "a JPEG cut short";

  // Kept for last, as the uploads above need the login. The picture is a good one, so the missing
  // account is the sole reason for refusal.
  QVGlobal::setToken(std::string());
  EXPECT_EQ(code(upload("head.png", png)), kNotLoggedIn);
}

TEST_F(PersonalCenterTest, FeedbackIsKeptAsItCameAndEmptyContentRefused) {
  EXPECT_EQ(code(post({{"action", "userFeedback"}, {"type", "1"}, {"content", ""}})), kBadParameter);
  // 9000 bytes is over the 8192 that kMaxFeedbackBytes allows. Both refusals come before anything
  // is stored, hence the empty list below.
  EXPECT_EQ(code(post({{"action", "userFeedback"}, {"content", std::string(9000, 'x')}})), kBadParameter);
  EXPECT_TRUE(feedbackReceived(store()).empty());
  // The leading blanks and the newline are there to show that the content isn't trimmed. No login
  // is made here, since feedback is taken without an account.
  ASSERT_EQ(code(post({{"action", "userFeedback"}, {"type", "1"}, {"content", "  好\n"}, {"mobile", "13812345678"},
                       {"email", ""}, {"custId", ""}})),
            0);
  const auto kept = feedbackReceived(store());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].value("content", ""), "  好\n");
  EXPECT_EQ(kept[0].value("mobile", ""), "13812345678");
}

class PersonalCenterScreensTest : public testing::BookstoreTest {
 protected:
  void SetUp() override {
    BookstoreTest::SetUp();
    registerModelClasses();
    registerPlaceholderClasses();
    placeholders_test::registerStoreStandIn();
    registerPersonalClasses();
  }
  // Builds the root controller anew on each call, so a tab obtained earlier isn't the one on show
  // afterwards. Gives null when the fourth tab holds something else, so callers assert the result.
  pf::Ref<QVMoreViewController> openTab() {
    auto manager = QVControllerManager::shareManager();
    manager->loaddingRootControllerAtWindow(window());
    settle();
    manager->rootViewController()->setSelectedIndex(3);
    advance(1);
    auto nav = pf::cast<pf::ui::NavigationController>(manager->rootViewController()->viewControllers().at(3));
    return nav ? pf::cast<QVMoreViewController>(nav->viewControllers().front()) : nullptr;
  }
  // The count is the total the store has seen for the action, not the number still to come. A
  // request seen there may not have been answered on screen yet, so three more rounds, 0.3 seconds
  // in all, let the reply arrive.
  void awaitRequests(const std::string& action, size_t count) {
    EXPECT_TRUE(runUntil([&] { return store().requestsWithAction(action).size() >= count; })) << failureContext();
    for (int i = 0; i < 3; ++i) {
      settle();
      advance(0.1);
    }
  }
};

TEST_F(PersonalCenterScreensTest, TheTabShowsCountsAndItsPictureGoesUp) {
  const Account me = loginAs("wang");
  seedSyncNotes(store(), me.id, 10001, 2);
  const std::string picture = writeHomeFile("pick.png", noise(48)->pngData().value());
  // Has to be set before the tap, because the picker's answer is what supplies the file to upload.
  QVStandIn::setServiceAnswers(QVImagePickerController::kService, pf::Dictionary{{"picture", picture}});
  auto more = openTab();
  ASSERT_TRUE(more);
  awaitRequests("getPersonalInfo", 1);
  EXPECT_EQ(more->iNoteLabel()->text(), pf::String("2"));
  EXPECT_EQ(more->iCollectionLabel()->text(), pf::String("0"));
  EXPECT_EQ(more->iExperienceLabel()->text(), pf::String("0.0%"));

  more->headerPhotoTapped(nullptr);
  ASSERT_TRUE(more->actionSheet());
  more->didClickOnButtonIndex(1);  // the photo library
  advance(1);
  awaitRequests("uploadFile", 1);
  EXPECT_EQ(store().requestsWithAction("uploadFile").back().code, 0);
  auto kept = store().database().accountNamed("wang");
  ASSERT_TRUE(kept);
  // Only the path is compared, since the address also carries a "?v=" time that differs with each
  // upload.
  EXPECT_NE(kept->headportrait.find("/uploads/avatars/"), std::string::npos);
  ASSERT_TRUE(more->iHeaderPhoto()->image());
  EXPECT_EQ(more->iHeaderPhoto()->image()->pixelWidth(), 48);
  // The address the bookstore gave the picture is the account's from now on.
  EXPECT_EQ(QVGlobal::getCustPicUrl().value_or(""), kept->headportrait);

  // The tab visited again, then the application started anew (nothing in
  // memory, the tab made again): the new picture both times.
  auto shows48 = [&](const pf::Ref<QVMoreViewController>& tab) {
    return runUntil([&] {
      settle();
      advance(0.1);
      auto image = tab->iHeaderPhoto()->image();
      return image && image->pixelWidth() == 48;
    });
  };
  auto root = QVControllerManager::shareManager()->rootViewController();
  root->setSelectedIndex(0);
  advance(1);
  root->setSelectedIndex(3);
  advance(1);
  EXPECT_TRUE(shows48(more)) << failureContext();
  // Must precede the reopening, or the new tab could show the picture still held in memory and
  // prove nothing about the saved address.
  pf::net::ImageCache::shared()->clearMemory();
  more = openTab();
  ASSERT_TRUE(more);
  EXPECT_TRUE(shows48(more)) << failureContext();
}

TEST_F(PersonalCenterScreensTest, TheFormSendsWhatTheUserWrote) {
  loginAs("wang");
  // Set before the form is made. The test never types an address, so the one found in the kept
  // feedback must have come from here.
  QVGlobal::setCustEmail(std::string("wang@mail.example.cn"));
  openTab();
  auto tab = pf::cast<pf::ui::NavigationController>(
      QVControllerManager::shareManager()->rootViewController()->viewControllers().at(3));
  auto form = pf::cast<QVSuggestionViewController>(QVControllerManager::shareManager()->controllerWithClassName_parameter(
      "QVSuggestionViewController", pf::Value()));
  ASSERT_TRUE(form);
  tab->pushViewController_animated(form, false);
  advance(1);
  // Typed text goes to the first responder, so the text view needs the focus first.
  form->iMainTextView()->becomeFirstResponder();
  typeText("字太小了");
  form->submit();
  awaitRequests("userFeedback", 1);
  const auto kept = feedbackReceived(store());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].value("content", ""), "字太小了");
  EXPECT_EQ(kept[0].value("email", ""), "wang@mail.example.cn");
  advance(1);
  EXPECT_NE(tab->topViewController(), form) << "the form closed itself";
}

}  // namespace
}  // namespace bookstore
