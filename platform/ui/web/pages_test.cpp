// Whole pages: every page we ship or serve loads without a script error and
// draws something; pictures of two of them for a person to look at; fonts
// that pages bring with @font-face.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ui/render.h"
#include "platform/ui/web/web_test_fixture.h"
#include "platform/ui/web/web_url.h"

namespace pf::ui::web {
namespace {

using testing::WebPangoTest;

// Page files: the test pages beside this test and the application's own
// store pages.
std::vector<std::string> pageFiles() {
  std::vector<std::string> out;
  for (const std::string& folder : {std::string(QV_TESTDATA), std::string(QV_SOURCE_DIR) + "/resources/ios/iphone"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const auto ext = entry.path().extension();
      if (ext == ".html" || ext == ".htm") out.push_back(entry.path().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// More than one colour in the picture.
bool drawsSomething(const Ref<gfx::Image>& image) {
  const uint32_t first = image->pixelAt(0, 0);
  for (int y = 0; y < int(image->pixelHeight()); y += 3) {
    for (int x = 0; x < int(image->pixelWidth()); x += 3) {
      if (image->pixelAt(x, y) != first) return true;
    }
  }
  return false;
}

TEST_F(WebPangoTest, EveryPageLoadsWithoutScriptErrorsAndDraws) {
  const auto pages = pageFiles();
  ASSERT_GE(pages.size(), 2u);
  for (const auto& path : pages) {
    SCOPED_TRACE(path);
    delegate->events.clear();
    loadURL(fileURLWithPath(path));
    EXPECT_EQ(delegate->events.back(), "finish");
    EXPECT_EQ(web->scriptErrorCount(), 0u);
    EXPECT_GT(web->pageSize().height, 0);
    EXPECT_TRUE(drawsSomething(snapshot(*web))) << "a blank page";
  }
}

TEST_F(WebPangoTest, PicturesOfAStoreListAndTheLoginForm) {
  web->setFrame(makeRect(0, 20, 320, 548));
  loadURL(fileURLWithPath(std::string(QV_TESTDATA) + "/store_list.html"));
  EXPECT_EQ(js("document.querySelectorAll('.book').length"), "60");
  EXPECT_EQ(js("document.title"), "精品推荐");
  auto shot = snapshot(*window());
  EXPECT_FALSE(saveSnapshot(*window(), "store_list").empty());
  // The banner's colour at the top, a cover in the first row.
  EXPECT_EQ(shot->pixelAt(10 * 2, 30 * 2) & 0xFFFFFF, 0x2EB6AAu);
  EXPECT_EQ(shot->pixelAt(40 * 2, 200 * 2) & 0xFFFFFF, 0x2EB6AAu);

  loadURL(fileURLWithPath(std::string(QV_TESTDATA) + "/login.html"));
  const auto fields = web->formFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->placeholder(), "请输入手机号或邮箱");
  EXPECT_TRUE(fields[1]->isSecureTextEntry());
  fields[0]->setText("reader@example.com");
  fields[1]->setText("secret");
  EXPECT_FALSE(saveSnapshot(*window(), "login").empty());
}

// The bookstore's login page, drawn as headless Chromium draws it: the body's
// grey fills the view below the form (a short page leaves nothing of what
// lies behind it to show), the button is exactly as wide as the fields and
// its title sits in the middle of its height.
TEST_F(WebPangoTest, LoginPageIsDrawnAsABrowserDrawsIt) {
  constexpr uint32_t kGrey = 0xF4F4F4, kTeal = 0x2EB6AA, kBorder = 0xC8C8C8;
  const auto behind = gfx::Color::colorWithHex(0x8B5A2B);
  web->setFrame(makeRect(0, 0, 320, 568));
  web->setBackgroundColor(behind);
  loadURL(fileURLWithPath(std::string(QV_TESTDATA) + "/bookstore_login.html"));
  const auto shot = snapshot(*web);
  EXPECT_FALSE(saveSnapshot(*web, "bookstore_login").empty());
  const int w = int(shot->pixelWidth()), h = int(shot->pixelHeight());
  auto px = [&](int x, int y) { return shot->pixelAt(x, y) & 0xFFFFFF; };

  for (int y : {300, 450, 560}) EXPECT_EQ(px(320, y * 2), kGrey) << "below the form at " << y;

  // The button: the teal run down a column inside its left edge, below the bar.
  const int column = 25 * 2;
  int top = -1, bottom = -1;
  for (int y = 50 * 2; y < h && bottom < 0; ++y) {
    if (px(column, y) == kTeal && top < 0) top = y;
    if (top >= 0 && px(column, y) != kTeal) bottom = y;
  }
  ASSERT_GT(top, 0);
  ASSERT_GT(bottom, top);
  auto run = [&](int y, uint32_t colour) {
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x) {
      if (px(x, y) != colour) continue;
      if (first < 0) first = x;
      last = x;
    }
    return std::make_pair(first, last);
  };
  const auto button = run(top + 2, kTeal);
  EXPECT_EQ(button.second - button.first + 1, 280 * 2);
  // The first field's border, along its top edge.
  int fieldTop = -1;
  for (int y = 50 * 2; y < top && fieldTop < 0; ++y) {
    if (px(column, y) == kBorder) fieldTop = y;
  }
  ASSERT_GT(fieldTop, 0);
  EXPECT_EQ(run(fieldTop, kBorder), button) << "the fields and the button line up on both sides";

  // The title's white glyphs, centred in the button's height.
  int inkTop = -1, inkBottom = -1;
  for (int y = top; y < bottom; ++y) {
    for (int x = button.first; x <= button.second; ++x) {
      if (px(x, y) != 0xFFFFFF) continue;
      if (inkTop < 0) inkTop = y;
      inkBottom = y;
      break;
    }
  }
  ASSERT_GT(inkTop, 0) << "no title on the button";
  EXPECT_NEAR((inkTop + inkBottom) / 2.0, (top + bottom) / 2.0, 3 * 2);

  // A page with no background of its own lets the view's show.
  loadHTML("<p>一页短文</p>");
  EXPECT_EQ(snapshot(*web)->pixelAt(320, 500 * 2) & 0xFFFFFF, 0x8B5A2Bu);
}

// A button's width takes in its padding and border unless the page says
// otherwise; a text field's does not (as headless Chromium measures them).
TEST_F(WebPangoTest, ButtonsAndFieldsMeasureTheirWidthsAsBrowsersDo) {
  web->setFrame(makeRect(0, 0, 320, 200));
  loadHTML("<!DOCTYPE html><body style='margin:0;background:#fff'>"
           "<button style='display:block;width:100px;height:40px;padding:0 10px;border:0;background:#000'></button>"
           "<input style='display:block;width:100px;height:40px;padding:0 10px;border:0;background:#f00'></body>");
  const auto shot = snapshot(*web);
  auto widthOf = [&](int y, uint32_t colour) {
    int n = 0;
    for (int x = 0; x < int(shot->pixelWidth()); ++x) n += (shot->pixelAt(x, y) & 0xFFFFFF) == colour ? 1 : 0;
    return n / 2;
  };
  EXPECT_EQ(widthOf(20 * 2, 0x000000), 100);
  EXPECT_EQ(widthOf(60 * 2, 0xFF0000), 120);
}

TEST_F(WebPangoTest, FontFacesFromFilesAreUsed) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  ASSERT_TRUE(std::filesystem::exists(font));
  const std::string copy = home() + "/Library/FZLTKHK.TTF";
  std::filesystem::create_directories(home() + "/Library");
  std::filesystem::copy_file(font, copy);
  // Ten narrow letters: in a fixed-width face they reach much further.
  const std::string body =
      "<body style='margin:0'><span id='s' style='font-size:40px; background:#ff0000; %FACE%'>iiiiiiiiii</span>"
      "</body>";
  auto page = [&](const std::string& face) {
    std::string html = body;
    html.replace(html.find("%FACE%"), 6, face);
    return "<style>@font-face { font-family: 'ServerFont'; src: url('" + fileURLWithPath(copy) +
           "'); }</style>" + html;
  };
  loadHTML(page("font-family: sans-serif"), "file:///pages/a.html");
  EXPECT_NE(snapshot(*web)->pixelAt(200 * 2, 20 * 2) & 0xFFFFFF, 0xFF0000u);
  loadHTML(page("font-family: ServerFont"), "file:///pages/a.html");
  EXPECT_EQ(snapshot(*web)->pixelAt(200 * 2, 20 * 2) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
}  // namespace pf::ui::web
