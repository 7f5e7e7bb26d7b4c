// QVClickResult: what a tap on a page hit, in points. Built and read on the
// main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/object.h"
#include "platform/gfx/image.h"

class QVClickResult : public pf::Object {
 public:
  // Kinds of element hit (type). A picture inside a link reports kText, like
  // text, so that the link fields say what to do.
  enum ElementKind : uint32_t {
    kText = 0,
    kPicture = 2,
    kRareFont = 3,
    kBodyPicture = 4,  // text holds its caption
    kFootnote = 5,     // text holds the note
    kFullScreen = 6,
    kFrontCover = 7,
    kGallery = 8,
    kSignature = 9,
    kSmallImage = 10,
  };
  // Kinds of the link around the element (AType).
  enum LinkKind : uint32_t {
    kNoLink = 0,
    kLinkHttp = 1,
    kLinkFragment = 2,
    kLinkFile = 3,
    kLinkFileFragment = 4,
    kLinkMailto = 5,
  };

  static constexpr size_t kImagesCapacity = 12;

  bool init() override;
  std::string className() const override { return "QVClickResult"; }
  std::string description() const override;

  uint32_t type() const { return type_; }
  void setType(uint32_t type) { type_ = type; }
  uint32_t AType() const { return AType_; }
  void setAType(uint32_t kind) { AType_ = kind; }
  const std::string& href() const { return href_; }
  void setHref(std::string href) { href_ = std::move(href); }
  const std::string& tagId() const { return tagId_; }
  void setTagId(std::string tagId) { tagId_ = std::move(tagId); }
  // The caption (kind 4) or the note (kind 5); empty, never missing, otherwise.
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& imgSrc() const { return imgSrc_; }
  void setImgSrc(std::string src) { imgSrc_ = std::move(src); }
  // The picture hit, when it could be decoded.
  std::vector<pf::Ref<pf::gfx::Image>>& images() { return images_; }
  const std::vector<pf::Ref<pf::gfx::Image>>& images() const { return images_; }
  void setImages(std::vector<pf::Ref<pf::gfx::Image>> images) { images_ = std::move(images); }
  // The element's box on the page, in points.
  pf::Rect bounds() const { return bounds_; }
  void setBounds(pf::Rect bounds) { bounds_ = bounds; }

 private:
  uint32_t type_ = kText;
  uint32_t AType_ = kNoLink;
  std::string href_;
  std::string tagId_;
  std::string text_;
  std::string imgSrc_;
  std::vector<pf::Ref<pf::gfx::Image>> images_;
  pf::Rect bounds_;
};
