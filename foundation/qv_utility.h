// QVUtility: what the screens lean on that is not a view: the device's
// identifiers for the server, the application's pictures by key, date texts,
// text sizes, system-version tests, cover addresses and the local shopping
// cart. Class methods only. Main thread only.
//
// The device identifiers:
// - the permanent id: the moment it was made ("yyyyMMddHHmmssSSS") and three
//   random six-digit numbers, kept in the user default "permanentId" until
//   the application is deleted;
// - the MAC address of the device's network interface, read each time;
// - the serial number: "iOS_" and the per-domain device identifier, kept in
//   the keychain, so it outlives a reinstall.
//
// The cart file is "into.plist" in the Library folder: a keyed archive whose
// entry "CDData" is one QVShopCartData. It is read and written whole on
// every call; a damaged file reads as an empty cart and is replaced by the
// next change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/geometry.h"
#include "platform/core/pf_string.h"
#include "platform/core/value.h"
#include "platform/gfx/font.h"
#include "platform/gfx/image.h"

class QVUtility {
 public:
  static constexpr const char* kPermanentIdKey = "permanentId";
  static constexpr const char* kKeychainService = "QVReaderKeyChainService";
  static constexpr const char* kDeviceIdentifierKey = "QmTrellisOnyxHarbor";
  static constexpr const char* kCartFileName = "into.plist";

  // -- Device identity.
  static std::string getPermanentId();
  // 12 upper-case hexadecimal digits; nullopt when the device has none.
  static std::optional<std::string> macaddress();
  static std::string getSecureUDID();

  // -- Pictures by key, through QVImagesManager and QVURLCache; null when
  // the key, its file or the picture is missing.
  static pf::Ref<pf::gfx::Image> getImage(const std::string& key);
  static pf::Ref<pf::gfx::Image> imageNamed(const std::string& key);
  // The same file through the platform's named-image cache.
  static pf::Ref<pf::gfx::Image> getImageWithSystemCache(const std::string& key);
  // The key's "bundle://" address (built from "" when the key is unknown).
  static std::string getImagePath(const std::string& key);
  // The path of a resource of that name in the main bundle.
  static std::optional<std::string> getImagePathInMainBundle(const std::string& name);
  static std::optional<std::string> getImageName(const std::string& key);

  // -- Dates in the local time zone.
  // "yyyy-MM-dd,HH:mm:ss"
  static std::string timeFromTimestamp(double secondsSince1970);
  // "yyyy-MM-dd"
  static std::string dateFromTimestamp(double secondsSince1970);
  // "2014-05-01,08:09:10" -> 2014, 05, 01, 08, 09, 10: the part before the
  // first "," split at "-", then the part after the last "," split at ":".
  static std::vector<std::string> arrFromTimeString(const std::string& text);

  // The size of the text wrapped by words within `size`; zero for nil.
  static pf::Size sizeOfString_withFont_constaintSize(const std::optional<pf::String>& text,
                                                      const pf::Ref<pf::gfx::Font>& font,
                                                      pf::Size size);

  static bool iOS_5_0();
  static bool iOS_6_0();
  static bool iOS_7_0();

  // -- Cover addresses. A production build answers the address as it is
  // (nil too); a test build asks the test server's picture proxy for a
  // 150 x 150 (200 x 200) picture.
  static std::optional<std::string> getCoverUrl(const std::optional<std::string>& url);
  static std::optional<std::string> getCoverUrlFor200(const std::optional<std::string>& url);
  static std::string getCoverWithBaseUrl_imageSize(const std::string& url, pf::Size size);

  // -- The cart. `productId` keys the book; `bookInfo` is the book detail's
  // dictionary of the book, stored in place of an earlier entry.
  static void addBookIntoCartWith(const std::string& productId, const pf::Dictionary& bookInfo);
  // Writes only when the product is in the cart.
  static void deleteBooksWithProductID(const std::string& productId);
  static pf::Dictionary getCartBooks();
  static bool isProductInCar(const std::string& productId);
  // The cart file ("" without a home).
  static std::string cartFilePath();

  // A one-button alert ("确定") with the text, shown at once.
  static void showMakeSureTip(const pf::String& text);
};

// The default picture of a user: "QV_USER_1" to "QV_USER_3", chosen by the
// number taken as unsigned, modulo 3.
pf::Ref<pf::gfx::Image> QVDefaultAvatarImage(int64_t number);
