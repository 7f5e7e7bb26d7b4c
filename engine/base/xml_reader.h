// XMLReader: the base of every XML reader in the engine (EPUB container,
// package, table of contents, XHTML chapters).
//
// A read takes one whole document from a ZLFile path or a stream, holds it in
// memory once and drives expat over it in a single call. Subclasses override
// onStartTag, onEndTag and onCharacterData; text arrives as UTF-8 and one run
// of text may come in several pieces.
//
// Entities: the five XML predefines arrive as their characters; any other
// named reference in element content is looked up in the HTML 4.01 table
// (&nbsp; &mdash; ...) and delivered as the character's UTF-8, or as its raw
// text ("&foo;") when the table lacks it. Entities declared in a document's
// DTD are never expanded in content, so a document cannot blow up through
// nested declarations there; expat's amplification guard covers attributes.
//
// Encodings: what expat knows (UTF-8, UTF-16, ISO-8859-1, US-ASCII), plus
// Windows-1252 and, through iconv, the two-byte Chinese code pages (GBK and
// its relatives, all read as GBK; Big5). A document whose first bytes declare
// "iso-8859-1" (that spelling, in double quotes) is decoded as Windows-1252,
// which is what such files really hold.
//
// Results are LayoutReKind codes. A malformed document is not a failure: the
// events handled before the error stand and the read reports success (books
// carry plenty of broken chapters we still want to show); parseError() tells
// what went wrong for diagnostics. A reader that asks for it (readsPastErrors)
// reads on past the faults books really hold: a stray control character, a
// bare '<' or '&' in text, an end tag that closes elements left open, a start
// tag with HTML-style attributes, a broken comment. Everything delivered
// before a fault is exactly what a reader that stops there gets; after it the
// document goes on as if the fault had been written properly, with byte
// offsets still those of the source. A reader is used by one thread at a time
// and may read several documents in turn.
//
// A reader may ask (readsFast) for plain UTF-8 documents to be read first by
// XMLFastParser, which gives the same events for a fraction of expat's cost
// and leaves every document it does not know for certain to expat.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/qv_shared_ptr.h"
#include "engine/base/zl_input_stream.h"

class XMLFastParser;
class XMLReaderParser;

class XMLReader {
 public:
  // Documents larger than this are refused (-4) instead of being read into memory.
  static constexpr int kMaxDocumentBytes = 64 * 1024 * 1024;

  // encoding: the document's encoding when the caller knows better than the
  // document itself; null to follow the document's declaration.
  explicit XMLReader(const char* encoding = nullptr);
  virtual ~XMLReader();
  XMLReader(const XMLReader&) = delete;
  XMLReader& operator=(const XMLReader&) = delete;

  // Reads the file at a ZLFile path (plain file or "archive:entry").
  int readXml(const std::string& path);
  // Reads the whole stream: -1 success (also for a malformed document), -3 when
  // an overriding feed reported a decode failure, -4 when there is no stream,
  // it does not open or exceeds maxDocumentBytes(). The stream is closed afterwards.
  int readXml(qv_shared_ptr<ZLInputStream> stream);
  // Reads no more than the file's first `bytes` as if they were the whole
  // document, for a reader that stops once it has what it needs (see
  // `stopped`). True when that read stands for a whole one: the file ended
  // within them, or a handler stopped the read there, having seen the same
  // events a whole read gives up to that point. False when the reader saw a
  // cut document: read the whole file again with a fresh reader.
  bool readXmlPrefix(const std::string& path, size_t bytes);
  // Reads the file as readXml(path) does, first no more than its first
  // `bytes`, for a reader that stops once it has what it needs: a long file's
  // first pages need not wait for the rest of it to be unpacked. Sets
  // `*standsForWhole` when the read stands for a whole one: the file ended
  // within those bytes, or a handler stopped the read well before the cut,
  // with no fault read past on the way, having seen the same events a whole
  // read gives up to that point. Otherwise the handlers saw a cut document:
  // read the whole file again with a fresh reader. A file declared larger
  // than maxDocumentBytes() is read whole (and so refused) at once.
  int readXmlLeading(const std::string& path, size_t bytes, bool* standsForWhole);

  // Hands bytes to the parser as the complete document: -1 when it accepted
  // them, -2 when it reported an error. Subclasses that transcode first may
  // return -3 for a decode failure.
  virtual int feed(const char* data, int length);

  // The value of the first name/value pair named exactly `name` (case matters),
  // or null. The array is null-terminated; the scan also ends at a pair without
  // a value.
  static const char* findAttribute(const char** attributes, const char* name);

  // The largest document this reader takes (kMaxDocumentBytes unless set).
  int maxDocumentBytes() const { return maxDocumentBytes_; }
  void setMaxDocumentBytes(int bytes) { maxDocumentBytes_ = bytes > 0 ? bytes : 0; }

  // Byte index of the event being handled, or -1 outside a read.
  int eventOffset() const;

  // Expat's description of the first fault of the last read (read past or
  // not), or empty for a well-formed document.
  const std::string& parseError() const { return parseError_; }
  // How many faults the last read went on past.
  int faultsReadPast() const { return faultsReadPast_; }
  // True when the last read ended early at a fault it could not read past.
  bool stoppedAtFault() const { return stoppedAtFault_; }
  // True when the last read refused a document over maxDocumentBytes().
  bool refusedAsTooLarge() const { return refusedAsTooLarge_; }
  // True once a handler asked for the rest of the document to be skipped.
  bool isStopped() const { return stopped != 0; }
  // True when the last read went the fast way (see readsFast).
  bool lastReadWasFast() const { return readFast_; }
  // How many bytes of the document the last read took from its stream.
  size_t lastDocumentBytes() const { return lastDocumentBytes_; }

 protected:
  virtual void onStartTag(const char* tag, const char** attributes) {}
  virtual void onEndTag(const char* tag) {}
  // UTF-8 text, not zero-terminated.
  virtual void onCharacterData(const char* text, int length) {}
  // Namespace processing stays off for every reader we have.
  virtual bool wantsNamespaces() const { return false; }
  // Whether to read on past recoverable faults (see above); off by default,
  // so that package and table-of-contents files read as they always have.
  virtual bool readsPastErrors() const { return false; }
  // Whether plain UTF-8 documents are first read by XMLFastParser, which
  // gives the same events as expat at a fraction of the cost, or gives up on
  // anything outside the plain subset it knows (see xml_fast_parser.h); off
  // by default. The document is then read again by expat from its start, so
  // a reader that says yes forgets in onFastReadAbandoned() whatever its
  // handlers gathered. Only for readers whose text handler takes pieces as
  // they come, that neither override feed() nor declare DTD files or
  // entities (a document with any of those is left to expat anyway).
  virtual bool readsFast() const { return false; }
  virtual void onFastReadAbandoned() {}
  // Files whose declarations are read before the document (none by default).
  virtual const std::vector<std::string>& externalDtdFiles() const;
  // Entity declarations to add before the document (none by default). As with
  // the document's own DTD they reach attribute values, never element content.
  virtual void fillEntityMap(std::map<std::string, std::string>& entityMap) const {}

  // While non-zero no handler of this reader is called; cleared at the start
  // of every read. Set it from a handler once the reader has what it needs.
  int32_t stopped = 0;

 private:
  friend class XMLFastParser;
  friend class XMLReaderParser;

  // Whether a fast read may stand for expat's on this reader.
  bool fastReadApplies() const;
  // readXml of at most the stream's first `prefixBytes`; `whole`, when
  // given, tells whether the stream ended within them.
  int readXml(qv_shared_ptr<ZLInputStream> stream, size_t prefixBytes, bool* whole);

  XMLReaderParser* parser;
  XMLFastParser* fastParser_ = nullptr;  // during a fast read
  bool readFast_ = false;
  std::vector<qv_shared_ptr<std::map<std::string, std::string>>> prefixMaps;
  std::string encoding_;
  std::string parseError_;
  int faultsReadPast_ = 0;
  bool stoppedAtFault_ = false;
  bool refusedAsTooLarge_ = false;
  // Where expat was when a handler stopped the last read: the byte index of
  // the event it stopped in, or -1 (a read not stopped, or stopped after a
  // fault was read past, where the index no longer counts from the start).
  int64_t stopOffset_ = -1;
  size_t lastDocumentBytes_ = 0;
  int maxDocumentBytes_ = kMaxDocumentBytes;
};

// Resolves an HTML 4.01 entity name (without '&' and ';', case-sensitive) to
// its code point, or 0 when the name is not in the table.
unsigned int htmlEntityCodePoint(const char* name, int length);
