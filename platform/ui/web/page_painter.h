// pf::ui::web::PagePainter: what litehtml needs of us to lay out and draw a
// page: fonts and text through gfx (Pango, or the fixed metrics of logic
// tests), pictures, style sheets fetched beforehand, @font-face files, and
// the media features of the phone's screen.
//
// Pictures are asked for while a document is built (load_image); the view
// fetches them and hands them back with setImage, then lays out again. A
// picture that never comes takes no room. Main thread only.
#pragma once

#include <litehtml/litehtml.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/gfx/context.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"

namespace pf::ui::web {

class PagePainter final : public litehtml::document_container {
 public:
  PagePainter();
  ~PagePainter();

  // Relative addresses of pictures and style sheets resolve against this.
  void setBaseURL(const std::string& url) { baseURL_ = url; }
  const std::string& baseURL() const { return baseURL_; }
  // The layout viewport in CSS pixels (points) and the screen's size.
  void setViewport(Size viewport, Size screen) {
    viewport_ = viewport;
    screen_ = screen;
  }
  // The context draw_* calls paint into (set around document::draw).
  void setContext(gfx::Context* context) { context_ = context; }

  // Pictures: the addresses asked for since the last call, and the answer
  // for one (null: it could not be had).
  std::vector<std::string> takeWantedImages();
  void setImage(const std::string& url, const Ref<gfx::Image>& image);
  bool hasImage(const std::string& url) const { return images_.count(url) != 0; }

  // Style sheets of <link rel="stylesheet">, fetched before the document is
  // built (litehtml asks for them while it parses and cannot wait).
  void setStyleSheet(const std::string& url, const std::string& text) { sheets_[url] = text; }

  // Takes the @font-face rules of `css` (font files on this device only):
  // a file already registered names its family at once; the others wait in
  // takeUnregisteredFaces (family, path) for the caller to register them
  // (FontManager::registerFontFile, which reads the whole file: off the main
  // thread) and hand the answer to setFontFace.
  void addFontFaces(const std::string& css, const std::string& baseURL);
  std::vector<std::pair<std::string, std::string>> takeUnregisteredFaces();
  // `postScript` empty: the file was no font.
  void setFontFace(const std::string& family, const std::string& path, const std::string& postScript);
  // The PostScript name a family was registered as, empty when none.
  std::string fontFaceFamily(const std::string& family) const;

  // Texts whose width was laid out to be measured (not found among the
  // widths measured before).
  size_t textsMeasured() const { return textsMeasured_; }

  // Measuring ahead of a layout, a few texts at a time. While gathering, a
  // text not measured before is given no width and kept with its font; a
  // document built meanwhile is only good for finding them, and is thrown
  // away. measureGathered then measures the kept texts until `seconds` have
  // passed (one text at least) and answers whether none is left, so that
  // the layout after it finds every width measured.
  void setGathering(bool on) { gathering_ = on; }
  size_t gatheredCount() const { return gathered_.size() - gatheredNext_; }
  bool measureGathered(double seconds);
  void clearGathered();

  // The element of the point (document coordinates) carrying a script id,
  // or 0.
  static int scriptIdAt(const litehtml::document::ptr& doc, int x, int y);

  // -- litehtml::document_container
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                 litehtml::font_style italic, unsigned int decoration,
                                 litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr hFont) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                  bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                      litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders,
                    const litehtml::position& draw_pos, bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url,
                  litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius,
                bool valid_x, bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

  // The user-agent style sheet every page starts from.
  static const char* masterStyleSheet();

 private:
  struct PageFont {
    Ref<gfx::Font> font;
    unsigned decoration = 0;
    // What its widths are filed under: the face, size and style asked
    // for, not the address, so that the next layout of the page (new
    // fonts of the same faces) finds the widths this one measured.
    std::string widthKey;
  };
  std::string resolve(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl) const;
  Ref<gfx::Font> findFont(const std::string& families, int size, int weight, bool italic) const;
  double measure(const PageFont& font, const std::string& text);

  std::string baseURL_;
  Size viewport_{320, 568};
  Size screen_{320, 568};
  gfx::Context* context_ = nullptr;
  std::vector<std::unique_ptr<PageFont>> fonts_;
  struct GatheredText {
    Ref<gfx::Font> font;
    std::string widthKey;
    std::string text;
  };
  bool gathering_ = false;
  std::vector<GatheredText> gathered_;
  size_t gatheredNext_ = 0;                        // the first not measured yet
  std::unordered_set<std::string> gatheredKeys_;  // widths_'s keys of gathered_
  std::unordered_map<std::string, double> widths_;  // face, size + text -> width
  uint64_t widthsFontGeneration_ = 0;              // the set of fonts they were measured with
  size_t textsMeasured_ = 0;
  std::map<std::string, Ref<gfx::Image>> images_;   // null: failed
  std::set<std::string> wanted_;
  std::map<std::string, std::string> sheets_;
  std::map<std::string, std::string> fontFaces_;  // lower-case family -> PostScript name
  std::vector<std::pair<std::string, std::string>> unregistered_;  // (family, path) not yet registered
  int clips_ = 0;
};

}  // namespace pf::ui::web
