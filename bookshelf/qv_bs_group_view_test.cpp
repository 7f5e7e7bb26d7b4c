#include "bookshelf/qv_bs_group_view.h"

#include <gtest/gtest.h>

#include "bookshelf/bookshelf_classes.h"
#include "bookshelf/bookshelf_test_support.h"
#include "platform/net/image_cache.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/ui_test.h"
#include "platform/ui/render.h"

namespace {

using bookshelf_test::makeBook;
using bookshelf_test::showsKey;
using pf::makeRect;

class QVBSGroupViewTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerBookshelfClasses();
  }
  pf::Ref<QVBSGroupView> panel(int type) {
    auto v = QVBSGroupView::viewWithFrame(makeRect(12, 12.5, 84, 120));
    v->setType(type);
    window()->addSubview(v);
    return v;
  }
  static std::vector<pf::Ref<pf::ui::ImageView>> covers(const QVBSGroupView& v) {
    std::vector<pf::Ref<pf::ui::ImageView>> out;
    for (const auto& s : v.subviews()) {
      if (auto image = pf::cast<pf::ui::ImageView>(s)) out.push_back(image);
    }
    return out;
  }
  // A picture of one colour, served at `path`.
  void serve(const std::string& path, uint32_t rgb) {
    pf::testing::Reply reply;
    reply.body = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(rgb), {7, 10})->pngData().value();
    reply.contentType = "image/png";
    server().reply("GET", path, reply);
  }
  static uint32_t colourOf(const pf::Ref<pf::ui::ImageView>& v) {
    return v && v->image() ? v->image()->pixelAt(1, 1) & 0xffffffu : 0xdeadu;
  }
};

// Column by column: 0 top left, 1 bottom left, 2 top right, 3 bottom right.
const pf::Rect kFrames[] = {makeRect(5, 7, 35, 50), makeRect(5, 62, 35, 50), makeRect(45, 7, 35, 50),
                            makeRect(45, 62, 35, 50)};

TEST_F(QVBSGroupViewTest, BeforeAnyListTheBuiltInPicturesOfItsType) {
  auto never = panel(0);
  never->layoutIfNeeded();
  EXPECT_TRUE(covers(*never).empty()) << "a panel never given a list shows nothing";
  EXPECT_DOUBLE_EQ(never->layer()->cornerRadius(), 3);

  for (int type = 0; type < 3; ++type) {
    auto v = panel(type);
    v->setBooksArray(QVBSBook::Books{});
    v->layoutIfNeeded();
    const auto shown = covers(*v);
    ASSERT_EQ(shown.size(), 4u) << type;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(shown[i]->frame(), kFrames[i]) << type << "-" << i;
      EXPECT_TRUE(showsKey(shown[i]->image(), "IPHONE_BOOKSHELF_SHOWVIEW_" + std::to_string(type) + "-" +
                                                  std::to_string(i)))
          << type << "-" << i;
    }
    // Putting the covers on asks for another pass; one with nothing new
    // leaves them, so the panel does not lay itself out on every turn.
    ASSERT_TRUE(settle());
    const uint64_t passes = pf::ui::updatePassCount();
    advance(1);
    EXPECT_EQ(pf::ui::updatePassCount(), passes);
    EXPECT_EQ(covers(*v), shown);
    // The list failing to load again, as a reply at the start does, keeps
    // the same covers instead of making them anew.
    v->setBooksArray(QVBSBook::Books{});
    v->setType(type);
    v->layoutIfNeeded();
    EXPECT_EQ(covers(*v), shown);
  }
}

TEST_F(QVBSGroupViewTest, CoversAreRememberedAndShownWhileTheNextListLoads) {
  const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0x00ffff};
  QVBSBook::Books books;
  for (int i = 0; i < 5; ++i) {
    // The server names a cover's size by the letter after "_cover_"; the
    // panel asks for 35 points at scale 2, "h".
    serve("/covers/x_cover_h_" + std::to_string(i) + ".png", colours[i]);
    books.push_back(makeBook({.cover = serverURL("/covers/x_cover_c_" + std::to_string(i) + ".png")}));
  }
  auto v = panel(1);
  v->setBooksArray(books);
  v->layoutIfNeeded();
  auto shown = covers(*v);
  ASSERT_EQ(shown.size(), 4u) << "the first four books";
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(shown[i]->frame(), kFrames[i]);
    EXPECT_TRUE(showsKey(shown[i]->image(), "BOOKCOVER_70X100")) << "the placeholder while it loads";
  }
  ASSERT_TRUE(runUntil([&] {
    for (size_t i = 0; i < 4; ++i) {
      if (colourOf(shown[i]) != colours[i]) return false;
    }
    return true;
  }));
  auto defaults = pf::UserDefaults::standardUserDefaults();
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(colourOf(shown[i]), colours[i]) << i;
    EXPECT_EQ(defaults->stringForKey("1-" + std::to_string(i)),
              serverURL("/covers/x_cover_h_" + std::to_string(i) + ".png"));
  }
  EXPECT_FALSE(defaults->stringForKey("0-0")) << "another type's places are its own";

  // The next start: the memory is gone, the list is loading; the pictures
  // come from the cache's files, the one it lost from the built-in set.
  pf::net::ImageCache::shared()->clearMemory();
  std::remove(pf::net::ImageCache::shared()->pathForURL(serverURL("/covers/x_cover_h_2.png")).c_str());
  v->removeFromSuperview();
  const size_t requestsBefore = server().requestCount();
  auto next = panel(1);
  next->setBooksArray(QVBSBook::Books{});
  next->layoutIfNeeded();
  shown = covers(*next);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(colourOf(shown[0]), colours[0]);
  EXPECT_EQ(colourOf(shown[1]), colours[1]);
  EXPECT_TRUE(showsKey(shown[2]->image(), "IPHONE_BOOKSHELF_SHOWVIEW_1-2"));
  EXPECT_EQ(colourOf(shown[3]), colours[3]);
  EXPECT_TRUE(settle());
  EXPECT_EQ(server().requestCount(), requestsBefore) << "remembered covers are never downloaded";

  // A shorter list replaces only its own places; the rest stay remembered.
  next->setBooksArray(QVBSBook::Books{makeBook({.cover = "no cover address"})});
  next->layoutIfNeeded();
  EXPECT_EQ(covers(*next).size(), 1u);
  EXPECT_EQ(defaults->stringForKey("1-0"), "");
  EXPECT_EQ(defaults->stringForKey("1-1"), serverURL("/covers/x_cover_h_1.png"));

  // An address of a megabyte from a hostile reply stays out of the settings.
  next->setBooksArray(QVBSBook::Books{makeBook({.cover = serverURL("/covers/x_cover_c_0.png")})});
  next->layoutIfNeeded();
  ASSERT_EQ(defaults->stringForKey("1-0"), serverURL("/covers/x_cover_h_0.png"));
  next->setBooksArray(QVBSBook::Books{makeBook({.cover = serverURL("/covers/" + std::string(1 << 20, 'a') + ".png")})});
  next->layoutIfNeeded();
  EXPECT_EQ(defaults->stringForKey("1-0"), "");
}

}  // namespace
