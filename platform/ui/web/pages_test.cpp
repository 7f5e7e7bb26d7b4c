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
