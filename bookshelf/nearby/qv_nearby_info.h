// QVNearbyInfo: one reader near the device, as the nearby search answers:
// who (the id asked back for the reader's shelf, the avatar's address), how
// far, and the reader's books as the server sent them (each a dictionary of
// which the screens read "title", "coverPic" and "productId").
#pragma once

#include <string>

#include "platform/core/object.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"

class QVNearbyInfo : public pf::Object {
 public:
  std::string className() const override { return "QVNearbyInfo"; }

  // A reader of the reply's "nearbyList": "userId", "thumb", "distance"
  // (read as a single-precision number) and "books".
  static pf::Ref<QVNearbyInfo> infoWithReply(const pf::Dictionary& reader);

  const pf::String& userId() const { return userId_; }
  void setUserId(pf::String id) { userId_ = std::move(id); }
  const pf::String& userThumb() const { return userThumb_; }
  void setUserThumb(pf::String thumb) { userThumb_ = std::move(thumb); }
  double distance() const { return distance_; }
  void setDistance(double distance) { distance_ = distance; }
  const pf::Array& userBooks() const { return userBooks_; }
  void setUserBooks(pf::Array books) { userBooks_ = std::move(books); }

 private:
  pf::String userId_;
  pf::String userThumb_;
  double distance_ = 0;
  pf::Array userBooks_;
};
