/*
 * Two of the device identifiers are looked up in a store first and are built and saved only when
 * it holds nothing. The cart has no copy in memory: loadCart() decodes the file on each call, a
 * change is made on the dictionary it returns, and writeCart() writes the whole back. Both go
 * through ensuredCartFile(), so even a read creates a missing file. Nothing locks the file between
 * load and write, so two changes must not overlap.
 */
#include "foundation/qv_utility.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "foundation/nsstring_categories.h"
#include "foundation/qv_functions.h"
#include "foundation/qv_global.h"
#include "foundation/qv_images_manager.h"
#include "foundation/qv_shop_cart_data.h"
#include "foundation/qv_url_cache.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/data.h"
#include "platform/core/format.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/system/bundle.h"
#include "platform/system/date_formatter.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"
#include "platform/system/sandbox.h"
#include "platform/system/user_defaults.h"
#include "platform/ui/alert_view.h"

namespace {

constexpr const char* kLog = "qv.utility";
constexpr const char* kCartRootKey = "CDData";

// Three six-digit numbers, 100000 to 999999, from a generator seeded once
// per process from the system's entropy, so two devices never start from
// the same sequence.
int randomSixDigits() {
  // The generator is shared by the process and each draw changes its state, so the lock covers the
  // draw. The remainder is 0 to 899999; adding 100000 rules out a leading zero.
  static std::mutex mutex;
  static std::mt19937 generator{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mutex);
  return static_cast<int>(generator() % 900000) + 100000;
}

// Making a formatter costs far more than formatting with one (a reply of a
// thousand messages spent most of its time making them): each thread keeps
// one per pattern, made again when the default time zone is another.
std::string formatDate(double secondsSince1970, const char* pattern) {
  struct Kept {
    std::string pattern;
    pf::Ref<pf::DateFormatter> formatter;
  };
  // One list for each thread, so no lock is needed. It grows by one entry for each new pattern.
  thread_local std::vector<Kept> kept;
  const pf::TimeZone zone = pf::TimeZone::defaultTimeZone();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.pattern == pattern; });
  if (it == kept.end()) {
    auto formatter = std::make_shared<pf::DateFormatter>();
    formatter->setDateFormat(pattern);
    it = kept.insert(kept.end(), Kept{pattern, std::move(formatter)});
  } else if (!(it->formatter->timeZone() == zone)) {
    // Without this, a formatter kept from before a change of the default zone would go on printing
    // the old local time.
    it->formatter->setTimeZone(zone);
  }
  return it->formatter->stringFromDate(pf::Date(secondsSince1970));
}

// Empty pieces are kept: "a--b" at '-' gives "a", "" and "b", and an empty text gives one empty
// piece. The result therefore has at least one element, which arrFromTimeString() needs for
// front() and back().
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      return pieces;
    start = end + 1;
  }
}

// Online, the address comes back untouched, nil included. Otherwise, also without a manager, the
// answer is a text, and a nil address goes into it as "(null)".
std::optional<std::string> coverThroughProxy(const std::optional<std::string>& url,
                                             const char* size) {
  const pf::Ref<QVVersionManager> manager = QVVersionManager::defaultVersionManager();
  if (manager && manager->isOnline())
    return url;
  const pf::Value server = manager ? manager->getVersionInfoWithKey(HTTP_TEST_URL) : pf::Value();
  return server.description() + "?action=getPic&picUrl=" + url.value_or("(null)") +
         "&size=" + size + "&streth=0&fitType=fitHeight";
}

// The cart file, made empty when missing; "" without a home.
std::string ensuredCartFile() {
  const std::string path = QVUtility::cartFilePath();
  if (path.empty())
    return "";
  if (!pf::FileManager::attributesOfItem(path))
    pf::Data().writeToFile(path);
  return path;
}

// A missing path, an unreadable or empty file, a root that is no dictionary and an entry of
// another class all give an empty dictionary, so callers cannot tell them from a cart without
// books.
pf::Dictionary loadCart() {
  const std::string path = ensuredCartFile();
  if (path.empty())
    return pf::Dictionary();
  const std::optional<pf::Data> data = pf::Data::contentsOfFile(path);
  if (!data || data->isEmpty())
    return pf::Dictionary();
  QVShopCartData::registerCodingClass();
  const pf::Value root = pf::KeyedUnarchiver::unarchiveObjectWithData(*data);
  const pf::Dictionary* entries = root.dictionary();
  const pf::Ref<QVShopCartData> cart =
      entries ? entries->get(kCartRootKey).object<QVShopCartData>() : nullptr;
  return cart ? cart->properties().mutableCopy() : pf::Dictionary();
}

// The layout has to match what loadCart() looks up: a root dictionary whose kCartRootKey entry is
// the record. A failed write is logged, not reported to the caller.
void writeCart(const pf::Dictionary& properties) {
  const std::string path = ensuredCartFile();
  if (path.empty())
    return;
  auto cart = pf::make<QVShopCartData>(&QVShopCartData::initPropertiesWithDictionary, properties);
  // Set, not listed in braces: GCC 12 takes the moved pair in the list for
  // read before it is made (-Wmaybe-uninitialized).
  pf::Dictionary root;
  root.set(kCartRootKey, pf::Value(cart));
  const bool written = pf::KeyedArchiver::archiveRootObject(pf::Value(root), path);
  pf::logInfo(kLog, written ? "ok" : "no");
}

}  // namespace

// -- Device identity.

std::string QVUtility::getPermanentId() {
  const pf::Ref<pf::UserDefaults> defaults = pf::UserDefaults::standardUserDefaults();
  const std::optional<std::string> stored = defaults->stringForKey(kPermanentIdKey);
  if (stored && !stored->empty())
    return *stored;
  // An empty stored text also leads here. The 17 digits of local time and three times six random
  // ones make 35.
  std::string made = formatDate(pf::Date::now().timeIntervalSince1970(), "yyyyMMddHHmmssSSS");
  for (int i = 0; i < 3; ++i)
    made += std::to_string(randomSixDigits());
  defaults->setObject(pf::Value(made), kPermanentIdKey);
  return made;
}

std::optional<std::string> QVUtility::macaddress() {
  const auto& address = pf::Device::currentDevice()->hardwareAddress();
  if (!address) {
    pf::logWarning(kLog, "Error: if_nametoindex error");
    return std::nullopt;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // The high half of the byte goes first and zeros are kept: 0xAB gives "AB", 0x01 gives "01".
  for (uint8_t byte : *address) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string QVUtility::getSecureUDID() {
  const std::string account = pf::Bundle::mainBundle()->bundleIdentifier();
  // A stored value is returned without comparing it with the device's present identifier.
  if (std::optional<std::string> stored = pf::Keychain::passwordForService(kKeychainService, account))
    return *stored;
  const std::string made =
      "iOS_" + pf::Device::currentDevice()->identifierForDomain(account, kDeviceIdentifierKey);
  // When saving fails the value is still returned, and the next call that finds nothing stored
  // builds it again.
  const bool stored = pf::Keychain::setPassword(made, kKeychainService, account);
  pf::logInfo(kLog, "isExist = %d", stored ? 1 : 0);
  pf::logInfo(kLog, "device serial number %@", made);
  return made;
}

// -- Pictures.

std::optional<std::string> QVUtility::getImageName(const std::string& key) {
  return QVImagesManager::defaultImageManager()->getImageName(key);
}

std::string QVUtility::getImagePath(const std::string& key) {
  return QVGlobal::getImagePath(getImageName(key).value_or(""));
}

pf::Ref<pf::gfx::Image> QVUtility::getImage(const std::string& key) {
  // The name is tested before a path is built, because an unknown key would otherwise become the
  // address of the picture folder.
  const std::optional<std::string> name = getImageName(key);
  if (!name)
    return nullptr;
  return QVURLCache::sharedCache()->imageForURL(QVGlobal::getImagePath(*name));
}

pf::Ref<pf::gfx::Image> QVUtility::imageNamed(const std::string& key) { return getImage(key); }

pf::Ref<pf::gfx::Image> QVUtility::getImageWithSystemCache(const std::string& key) {
  const std::optional<std::string> name = getImageName(key);
  if (!name)
    return nullptr;
  std::string path = QVGlobal::getImagePath(*name);
  constexpr std::string_view kBundleScheme = "bundle://";
  if (path.compare(0, kBundleScheme.size(), kBundleScheme) == 0)
    path.erase(0, kBundleScheme.size());
  return pf::gfx::Image::imageNamed(path);
}

std::optional<std::string> QVUtility::getImagePathInMainBundle(const std::string& name) {
  const std::string path = pf::Bundle::mainBundle()->pathForResource(name, "");
  if (path.empty())
    return std::nullopt;
  return path;
}

pf::Ref<pf::gfx::Image> QVDefaultAvatarImage(int64_t number) {
  // The cast comes before the remainder because a signed -1 % 3 is -1 and would ask for
  // "QV_USER_0". As unsigned, -1 is 2^64 - 1, which 3 divides, so the index is 1; 100 leaves 1 and
  // gives 2.
  const uint64_t index = static_cast<uint64_t>(number) % 3 + 1;
  return QVUtility::imageNamed("QV_USER_" + std::to_string(index));
}

// -- Dates and texts.

std::string QVUtility::timeFromTimestamp(double secondsSince1970) {
  return formatDate(secondsSince1970, "yyyy-MM-dd,HH:mm:ss");
}

std::string QVUtility::dateFromTimestamp(double secondsSince1970) {
  return formatDate(secondsSince1970, "yyyy-MM-dd");
}

std::vector<std::string> QVUtility::arrFromTimeString(const std::string& text) {
  const std::vector<std::string> parts = split(text, ',');
  std::vector<std::string> pieces = split(parts.front(), '-');
  // A text without "," is both front and back: "2014-05-01" gives 2014, 05, 01 and then the whole
  // text again, as it has no ":".
  for (std::string& piece : split(parts.back(), ':'))
    pieces.push_back(std::move(piece));
  return pieces;
}

pf::Size QVUtility::sizeOfString_withFont_constaintSize(const std::optional<pf::String>& text,
                                                        const pf::Ref<pf::gfx::Font>& font,
                                                        pf::Size size) {
  if (!text)
    return pf::Size();
  return QVTextSizeInSizeWithLineBreakMode(*text, font, pf::gfx::LineBreakMode::WordWrapping, size);
}

bool QVUtility::iOS_5_0() { return QVIsIOS5OrLater(); }
bool QVUtility::iOS_6_0() { return QVIsIOS6OrLater(); }
bool QVUtility::iOS_7_0() { return QVIsIOS7OrLater(); }

// -- Cover addresses.

std::optional<std::string> QVUtility::getCoverUrl(const std::optional<std::string>& url) {
  return coverThroughProxy(url, "150*150");
}

std::optional<std::string> QVUtility::getCoverUrlFor200(const std::optional<std::string>& url) {
  return coverThroughProxy(url, "200*200");
}

std::string QVUtility::getCoverWithBaseUrl_imageSize(const std::string& url, pf::Size size) {
  return NSString_Cover::coverWithBaseUrl_imageSize(url, size);
}

// -- The cart.

std::string QVUtility::cartFilePath() {
  // Without a Library folder the answer is "", not the bare file name, which would be a path
  // relative to the working directory.
  const std::string library = pf::Sandbox::libraryPath();
  return library.empty() ? "" : pf::path::appendingComponent(library, kCartFileName);
}

void QVUtility::addBookIntoCartWith(const std::string& productId, const pf::Dictionary& bookInfo) {
  pf::Dictionary cart = loadCart();
  cart.remove(productId);
  cart.set(productId, pf::Value(bookInfo.copy()));
  writeCart(cart);
}

void QVUtility::deleteBooksWithProductID(const std::string& productId) {
  pf::Dictionary cart = loadCart();
  // Without this return, deleting an unknown product would rewrite the file, and a damaged one,
  // which loads as empty, would be lost.
  if (!cart.contains(productId))
    return;
  cart.remove(productId);
  writeCart(cart);
}

pf::Dictionary QVUtility::getCartBooks() { return loadCart(); }

// Each call decodes the whole file; to test many products, take getCartBooks() once and ask its
// result.
bool QVUtility::isProductInCar(const std::string& productId) {
  return loadCart().contains(productId);
}

void QVUtility::showMakeSureTip(const pf::String& text) {
  pf::ui::AlertView::alert(pf::String(), text, {}, "确定")->show();
}
