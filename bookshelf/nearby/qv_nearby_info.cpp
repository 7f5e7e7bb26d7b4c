/*
 * Builds an info object from one reader entry of a reply; a nil thumb or id becomes an empty
 * string, and books that are no array leave the shelf empty.
 */
#include "bookshelf/nearby/qv_nearby_info.h"

pf::Ref<QVNearbyInfo> QVNearbyInfo::infoWithReply(const pf::Dictionary& reader) {
  auto info = pf::make<QVNearbyInfo>();
  info->setDistance(reader.get("distance").floatValue());
  const pf::Value thumb = reader.get("thumb");
  info->setUserThumb(thumb.isNil() ? pf::String() : thumb.stringValue());
  const pf::Value userId = reader.get("userId");
  info->setUserId(userId.isNil() ? pf::String() : userId.stringValue());
  const pf::Value books = reader.get("books");
  if (const pf::Array* list = books.array()) info->setUserBooks(*list);
  return info;
}
