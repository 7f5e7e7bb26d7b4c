// XMLFastParser: the quick way through the plain documents most readers of
// a book meet (its table of contents, its package document): well-formed
// UTF-8 XML with nothing in it that needs expat's machinery. It drives the
// handlers of an XMLReader exactly as expat would, with the same tag names
// (prefixes kept), the same attribute pairs and the same text, line ends and
// attribute white space normalised as expat normalises them.
//
// It knows a strict subset and gives up on anything outside it, so that the
// caller can read the document again with expat: a byte order mark other
// than UTF-8's, an encoding other than UTF-8, an XML version other than 1.0,
// processing instructions (the declaration apart), CDATA sections, a
// document type with an internal subset, any entity reference other than the
// five predefined ones, a character reference to a character XML leaves out,
// a name with a byte outside ASCII, malformed or mismatched tags, duplicate
// attributes, text outside the root element, control characters XML forbids,
// invalid UTF-8 (also surrogates, U+FFFE and U+FFFF), "]]>" in text, a
// comment holding "--", and a U+FEFF inside text (handlers may treat a piece
// of text that starts with one as a byte order mark, and expat's pieces
// differ from ours).
//
// Text comes as one piece for each run between two pieces of markup (expat
// would cut it at line ends and references; readers take pieces as they
// come). A handler that sets `stopped` ends the read, as with expat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class XMLReader;

class XMLFastParser {
 public:
  explicit XMLFastParser(XMLReader& owner) : owner_(owner) {}
  XMLFastParser(const XMLFastParser&) = delete;
  XMLFastParser& operator=(const XMLFastParser&) = delete;

  // Reads the whole document: true when it was read to its end (or a handler
  // stopped it), false when it holds something outside the subset. Handlers
  // may have been called before a false answer.
  bool read(std::string_view document);

  // Byte offset of the event being delivered, or -1 outside a read.
  int eventOffset() const { return eventOffset_; }

 private:
  // A growable run of bytes whose appends stay inline: a start tag's name
  // and attributes take several appends each, and a table of contents
  // thousands of tags.
  class Bytes {
   public:
    const char* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }
    void shrink(size_t size) { size_ = size; }
    void append(const char* bytes, size_t count) {
      if (count == 0) return;  // nothing to copy, and maybe no room yet to copy into
      if (count > capacity_ - size_) grow(count);
      std::memcpy(bytes_.get() + size_, bytes, count);
      size_ += count;
    }
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }
    void push(char c) {
      if (size_ == capacity_) grow(1);
      bytes_[size_++] = c;
    }

   private:
    void grow(size_t count);

    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  bool readDeclaration();
  bool readDoctype();
  bool readComment();
  bool readStartTag();
  bool readEndTag();
  bool readText();
  // The name starting at pos_ (ASCII only); empty when none starts there.
  std::string_view readName();
  // Appends the attribute value between quotes starting at pos_ to scratch_.
  bool readAttributeValue();
  // Appends the character of the reference starting at pos_ (at '&') and
  // tells which it is.
  bool readReference(Bytes& out, uint32_t* codePoint);
  // Skips XML white space; whether there was any.
  bool skipSpace();
  // Skips white space and comments between top-level markup.
  bool skipMisc();
  bool deliveredStop() const;

  XMLReader& owner_;
  const unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  int eventOffset_ = -1;
  // Names of the open elements, each followed by a zero byte.
  Bytes openNames_;
  std::vector<size_t> openStarts_;
  // A start tag's name and attribute pairs, each zero-terminated.
  Bytes scratch_;
  std::vector<size_t> pieceStarts_;
  std::vector<const char*> attributes_;
  Bytes text_;
};
