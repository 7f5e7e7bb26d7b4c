// PageStyle: the page geometry and colours layout works with, and the rule
// that turns them into the base font size.
//
// The base font size is the width of one character of the base font such that
// `charsPerLine` of them fill the text area exactly; the side margin gives or
// takes up to half a character on each side to make that a whole number of
// pixels. The margin the caller asked for is kept apart from the adjusted
// one, so changing the geometry again starts from the caller's margin and
// never drifts.
//
// Threads: the engine's one page style is read and written under the engine
// interface's engine-wide lock (CInterface::setPageStyle for the kernels); it
// has no lock of its own.
#pragma once

#include <cstdint>
#include <string>

class BaseStyle {
 public:
  BaseStyle() = default;
  virtual ~BaseStyle() = default;

 protected:
  double fontSizeCache_ = -1.0;  // -1: not computed
};

class PageStyle : public BaseStyle {
 public:
  PageStyle() = default;
  ~PageStyle() override = default;

  // Geometry setters mark the style changed when the value differs.
  void setPageWidth(int32_t width);
  void setPageHeight(int32_t height);
  void setCharsPerLine(int32_t chars);
  void setMarginTop(double margin);
  void setMarginBottom(double margin);
  // Takes the margin the caller wants; marginSide() answers the adjusted one
  // once fontSize() has run.
  void setMarginSide(double margin);
  // Neither marks the style changed.
  void setVerticalSpaceFactor(double factor);
  void setColors(int32_t background, int32_t text);
  // A null or empty path asks for the open book's own style sheet (its
  // last "text/css" manifest item; none when the book has none).
  void setCssPath(const char* path);
  // Where setCssPath() finds the open book's sheet. The book lives above
  // this folder, so the application object installs the source when it
  // starts; before that there is no book and the sheet is none.
  using BookCssSource = std::string (*)();
  static void setBookCssSource(BookCssSource source);
  // Whether the sheet is the book's own rather than one the reader gave:
  // opening another book then takes that book's sheet.
  bool followsBookCss() const { return followsBookCss_; }

  int32_t pageWidth() const { return pageWidth_; }
  int32_t pageHeight() const { return pageHeight_; }
  int32_t charsPerLine() const { return charsPerLine_; }
  double marginTop() const { return marginTop_; }
  double marginBottom() const { return marginBottom_; }
  // The side margin in use: the requested one adjusted by the last fontSize().
  double marginSide() const { return marginSide_; }
  double requestedMarginSide() const { return requestedMarginSide_; }
  double verticalSpaceFactor() const { return verticalSpaceFactor_; }
  const char* cssPath() const { return cssPath_.c_str(); }
  int32_t backgroundColor() const { return backgroundColor_; }
  int32_t textColor() const { return textColor_; }
  bool changed() const { return changed_; }

  // pageWidth - 2 x marginSide and pageHeight - marginTop - marginBottom,
  // truncated toward zero; never negative.
  int32_t contentWidth() const;
  int32_t contentHeight() const;

  // The base font size in whole pixels (at least 1), computed when the
  // geometry changed and cached otherwise; adjusts marginSide().
  double fontSize();

 private:
  void markChanged();

  int32_t pageWidth_ = 480;
  int32_t pageHeight_ = 800;
  double marginTop_ = 10.0;
  double marginBottom_ = 10.0;
  double marginSide_ = 10.0;
  double requestedMarginSide_ = 10.0;
  double verticalSpaceFactor_ = 1.0;
  int32_t charsPerLine_ = 15;
  std::string cssPath_;
  bool followsBookCss_ = true;
  int32_t backgroundColor_ = 0xFFFFFF;
  int32_t textColor_ = 0x000000;
  bool changed_ = false;
};

// The engine's one page style, made with its defaults on first use (from
// any thread) and kept for the process. Never null.
PageStyle* sharedPageStyle();
