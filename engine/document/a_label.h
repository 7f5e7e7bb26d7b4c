// ALabel: the label of an `a` element, a hyperlink and/or a named anchor.
#pragma once

#include <string>

#include "engine/document/base_label.h"

// What a link points at.
enum LinkKind : int32_t {
  LinkKindNone = 0,
  LinkKindHttp = 1,      // target: the whole URL
  LinkKindFragment = 2,  // an anchor in the same file: fragment only
  LinkKindFile = 3,      // target: another file of the book
  LinkKindFileFragment = 4,  // target file and fragment
  LinkKindMailto = 5,    // target: the whole mailto URL
};

class ALabel : public BaseLabel {
 public:
  ALabel(int32_t startIndex, const char* className, const char* elementId,
         const char* styleAttribute)
      : BaseLabel(LabelKindA, startIndex, className, elementId, styleAttribute) {}
  ~ALabel() override;

  // The anchor name (the element's id); null stores the empty string.
  void setName(const char* name);
  // Classifies and stores the link of an `href` attribute. Links starting
  // with "http" (also https) and "mailto" keep the whole text as target.
  // Anything else is a path in the book, optionally with a "#fragment":
  // path and fragment are %XX-decoded and the path is resolved against the
  // folder of `baseFile`, the content file that holds the link (see
  // content_paths.h); with no base file it is resolved against the open
  // book's package folder. A path that would leave the book, or carries
  // another scheme, makes no link (kind 0). A null href empties the target
  // only; an empty one changes nothing.
  void setHref(const char* href, const std::string& baseFile = std::string());
  // Takes the name and target of `other`, a link already resolved.
  void copyLinkOf(const ALabel& other) {
    name_ = other.name_;
    target_ = other.target_;
    fragment_ = other.fragment_;
    linkKind_ = other.linkKind_;
  }

  const std::string& name() const { return name_; }
  const std::string& target() const { return target_; }
  const std::string& fragment() const { return fragment_; }
  int32_t linkKind() const { return linkKind_; }

 private:
  std::string name_;
  std::string target_;
  std::string fragment_;
  int32_t linkKind_ = LinkKindNone;
};
