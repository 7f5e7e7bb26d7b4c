// pf::gfx::Font: a face of a font file at a size in points, found through
// fontconfig and measured with FreeType.
//
// Fonts are named by their PostScript names ("DejaVuSans-Bold") or by family
// ("DejaVu Sans", which gives the family's regular face). Names no installed
// font carries (the phone's own faces such as "Helvetica-Bold", the system
// font, the application font until its file is registered) are mapped to
// Debian fonts by resources/fonts/aliases.json; a real font of the name
// always wins over an alias. A Font never changes and may be shared between
// threads; every function here may be called from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/object.h"

namespace pf::gfx {

class Font : public Object {
 public:
  // Null when no font and no alias has the name, or the size is not
  // positive and finite.
  static Ref<Font> fontWithName_size(const std::string& name, double size);
  static Ref<Font> systemFontOfSize(double size);
  static Ref<Font> boldSystemFontOfSize(double size);
  Ref<Font> fontWithSize(double size) const;

  std::string className() const override { return "Font"; }
  // "<Font: NAME size>"
  std::string description() const override;

  const std::string& fontName() const { return fontName_; }  // the PostScript name
  const std::string& familyName() const { return familyName_; }
  double pointSize() const { return pointSize_; }
  bool isBold() const { return weight_ >= 600; }
  // CSS-style weight: 400 regular, 700 bold.
  int weight() const { return weight_; }
  bool isItalic() const { return italic_; }

  // In points at this size; the descender is negative (below the baseline).
  double ascender() const { return ascender_ * pointSize_; }
  double descender() const { return descender_ * pointSize_; }
  double lineHeight() const { return lineHeight_ * pointSize_; }
  double leading() const { return (lineHeight_ - ascender_ + descender_) * pointSize_; }
  double capHeight() const { return capHeight_ * pointSize_; }
  double xHeight() const { return xHeight_ * pointSize_; }

  const std::string& filePath() const { return filePath_; }
  int faceIndex() const { return faceIndex_; }
  // The tags of the face's tables in the order the file lists them
  // ('glyf' is 0x676C7966); empty for a face that is no sfnt.
  std::vector<uint32_t> tableTags() const;
  // The bytes of one table; empty when the face has no such table.
  std::optional<Data> tableData(uint32_t tag) const;

  // Public for make<>; use the factories.
  struct Face {
    std::string filePath;
    int faceIndex = 0;
    std::string fontName;
    std::string familyName;
    int weight = 400;
    bool italic = false;
    // Per point of size.
    double ascender = 0.8, descender = -0.2, lineHeight = 1.0, capHeight = 0.7, xHeight = 0.5;
  };

 private:
  static Ref<Font> withFace(const Face& face, double size);
  std::string filePath_;
  int faceIndex_ = 0;
  std::string fontName_;
  std::string familyName_;
  int weight_ = 400;
  bool italic_ = false;
  double pointSize_ = 0;
  double ascender_ = 0, descender_ = 0, lineHeight_ = 0, capHeight_ = 0, xHeight_ = 0;
};

class FontManager {
 public:
  // Makes the font file's faces known to this process (fontconfig and every
  // text layout); answers the PostScript name of its first face, empty when
  // the file cannot be read as a font. Registering a file twice is harmless.
  static std::string registerFontFile(const std::string& path);
  // The PostScript name registerFontFile gave the file, as it is now; empty
  // when it has not registered it. Quick: reads no font.
  static std::string registeredName(const std::string& path);
  // A number that grows whenever the set of fonts changes (text layout uses
  // it to refresh its font maps).
  static uint64_t generation();
  // The PostScript name of the first face of a font file, read without
  // registering it; empty when it is no font.
  static std::string postScriptNameOfFile(const std::string& path);
  // The PostScript names of every face of a font file (a collection holds
  // several), in face order; empty when it is no font.
  static std::vector<std::string> postScriptNamesOfFile(const std::string& path);
  // Looks every name up afresh (after the set of fonts changed in a way
  // registerFontFile does not see, such as another download catalogue).
  static void forgetFoundFaces();
};

}  // namespace pf::gfx
