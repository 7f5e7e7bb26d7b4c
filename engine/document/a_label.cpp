/*
 * Sorts the text of a link by its beginning and stores it as a kind, a target and a fragment. Web
 * and mail links are kept whole. Other text is split at its last '#', decoded and resolved against
 * the file that holds the link. A path that resolves to nothing clears the link and logs a
 * warning.
 */
#include "engine/document/a_label.h"

#include <cstring>

#include "base/log/log.h"
#include "engine/base/text_utils.h"
#include "engine/document/content_paths.h"

ALabel::~ALabel() = default;

void ALabel::setName(const char* name) { name_ = name == nullptr ? "" : name; }

void ALabel::setHref(const char* href, const std::string& baseFile) {
  if (href == nullptr) {
    target_.clear();
    return;
  }
  if (*href == '\0') {
    return;
  }
  if (std::strncmp(href, "http", 4) == 0) {
    linkKind_ = LinkKindHttp;
    target_ = href;
    fragment_.clear();
    return;
  }
  if (std::strncmp(href, "mailto", 6) == 0) {
    linkKind_ = LinkKindMailto;
    target_ = href;
    fragment_.clear();
    return;
  }
  const std::string text(href);
  const size_t hash = text.rfind('#');
  if (hash == 0) {
    linkKind_ = LinkKindFragment;
    target_.clear();
    fragment_ = percentDecode(text.substr(1));
    return;
  }
  // The split comes before the decoding, so an encoded '#' (%23) stays part of the file name.
  const std::string path = percentDecode(hash == std::string::npos ? text : text.substr(0, hash));
  // FIXME: use the open book's package folder once the application object
  // hands the book out; until then such links resolve as book-relative.
  const std::string resolved = resolveContentPath(baseFile, path);
  if (resolved.empty()) {
    QV_LOG_WARN("labels", "link \"%s\" leads outside the book; ignored", href);
    linkKind_ = LinkKindNone;
    target_.clear();
    fragment_.clear();
    return;
  }
  target_ = resolved;
  if (hash == std::string::npos) {
    linkKind_ = LinkKindFile;
    fragment_.clear();
  } else {
    linkKind_ = LinkKindFileFragment;
    fragment_ = percentDecode(text.substr(hash + 1));
  }
}
