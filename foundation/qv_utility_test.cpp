/*
 * Checks the utility through its public calls, and the picture list, the cover address builder and
 * the cart record directly where they carry the rule. The PlatformTest fixture supplies the clock,
 * home folder, keychain and device that the expected texts are written for. Some tests change
 * state shared by the process, such as the default time zone or the version dictionary, and put it
 * back before they end. The cart tests compare the raw bytes of the file as well as its decoded
 * content, which tells a file left alone from one written again.
 */
#include "foundation/qv_utility.h"

#include <gtest/gtest.h>


#include "foundation/qv_images_manager.h"
#include "foundation/qv_shop_cart_data.h"
#include "foundation/qv_version_manager.h"
#include "platform/core/data.h"
#include "platform/core/plist.h"
#include "platform/gfx/color.h"
#include "platform/system/date_formatter.h"
#include "platform/system/device.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"
#include "platform/system/sandbox.h"
#include "platform/system/user_defaults.h"
#include "platform/testing/platform_test.h"

namespace {

using QVUtilityTest = pf::testing::PlatformTest;

TEST_F(QVUtilityTest, ThePermanentIdIsKeptUntilRemoved) {
  const std::string id = QVUtility::getPermanentId();
  // The fixed test moment in Shanghai, then three six-digit numbers.
  ASSERT_EQ(id.size(), 35u) << id;
  EXPECT_EQ(id.substr(0, 17), "20140310093000000");
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  // The three numbers start at 17, 23 and 29. A zero there would mean a number below 100000 that
  // had been padded.
  for (size_t number = 17; number < 35; number += 6)
    EXPECT_NE(id[number], '0') << id;  // each number has six digits
  // The random digits make a chance match very unlikely, so equal texts show that the second call
  // read the stored id.
  EXPECT_EQ(QVUtility::getPermanentId(), id);
  EXPECT_EQ(pf::UserDefaults::standardUserDefaults()->stringForKey("permanentId"), id);

  pf::UserDefaults::standardUserDefaults()->removeObjectForKey("permanentId");
  const std::string remade = QVUtility::getPermanentId();
  EXPECT_EQ(remade.size(), 35u);
  // The random digits set the two apart even when the clock gives the same moment for both.
  EXPECT_NE(remade, id);
  // An empty stored text counts as none.
  pf::UserDefaults::standardUserDefaults()->setObject(pf::Value(""), "permanentId");
  EXPECT_EQ(QVUtility::getPermanentId().size(), 35u);
}

TEST_F(QVUtilityTest, TheMacAddressComesFromTheDevice) {
  EXPECT_EQ(QVUtility::macaddress(), "025156000001");
  // The bytes are picked for their digits: 0xab to 0xef need upper-case letters, and 0x01 needs
  // its leading zero.
  pf::Device::setHardwareAddress(pf::Device::HardwareAddress{0xab, 0xcd, 0xef, 0x01, 0x23, 0x45});
  EXPECT_EQ(QVUtility::macaddress(), "ABCDEF012345");
  pf::Device::setHardwareAddress(std::nullopt);
  EXPECT_EQ(QVUtility::macaddress(), std::nullopt);
}

TEST_F(QVUtilityTest, TheSerialNumberLivesInTheKeychainAndSurvivesANewHome) {
  // Has to equal the bundle identifier, which getSecureUDID() uses both as the keychain account
  // and as the domain of the device identifier.
  const std::string account = "net.quorvina.reader";
  const std::string expected =
      "iOS_" + pf::Device::currentDevice()->identifierForDomain(account, "QmTrellisOnyxHarbor");
  EXPECT_EQ(QVUtility::getSecureUDID(), expected);
  EXPECT_EQ(pf::Keychain::passwordForService("QVReaderKeyChainService", account), expected);

  // A reinstall: a new home, the keychain as it was.
  pf::Sandbox::setHome(scratch() + "/reinstalled");
  ASSERT_TRUE(pf::Sandbox::createFolders());
  // This text differs from what the device would give, so getting it back proves that the keychain
  // is asked before anything is built.
  ASSERT_TRUE(pf::Keychain::setPassword("iOS_STORED", "QVReaderKeyChainService", account));
  EXPECT_EQ(QVUtility::getSecureUDID(), "iOS_STORED");

  // Without the entry it is built again from the device.
  ASSERT_TRUE(pf::Keychain::deletePassword("QVReaderKeyChainService", account));
  EXPECT_EQ(QVUtility::getSecureUDID(), expected);
}

TEST_F(QVUtilityTest, DatesAreLocalAndTimeTextsSplitIntoSixPieces) {
  EXPECT_EQ(QVUtility::timeFromTimestamp(kStartTime), "2014-03-10,09:30:00");
  // 09:30 in Shanghai plus 15 hours is 00:30 on the next day. The same moment in UTC is 16:30 on
  // the 10th, so the date alone shows which zone was used.
  EXPECT_EQ(QVUtility::dateFromTimestamp(kStartTime + 15 * 3600), "2014-03-11");
  // The day follows the zone of the moment, not the one of an earlier call.
  pf::TimeZone::setDefault(pf::TimeZone::utc());
  EXPECT_EQ(QVUtility::dateFromTimestamp(kStartTime + 15 * 3600), "2014-03-10");
  EXPECT_EQ(QVUtility::timeFromTimestamp(kStartTime), "2014-03-10,01:30:00");
  // The zone goes back to Shanghai here because the round trip below expects the hour 09, which in
  // UTC would be 01.
  pf::TimeZone::setDefault(*pf::TimeZone::timeZoneWithName("Asia/Shanghai"));
  EXPECT_EQ(QVUtility::arrFromTimeString("2014-05-01,08:09:10"),
            (std::vector<std::string>{"2014", "05", "01", "08", "09", "10"}));
  EXPECT_EQ(QVUtility::arrFromTimeString(QVUtility::timeFromTimestamp(kStartTime)),
            (std::vector<std::string>{"2014", "03", "10", "09", "30", "00"}));
}

TEST_F(QVUtilityTest, CoverAddressesInBothBuilds) {
  const pf::Ref<QVVersionManager> manager = QVVersionManager::defaultVersionManager();
  // The manager is shared, so its dictionary is kept here and set again at the end; otherwise
  // later tests would see this one's flag and server.
  const pf::Value saved = manager->iVerDic();
  const std::string cover = "http://img.example/1_cover_c.jpg";

  manager->setIVerDic(pf::Value(pf::Dictionary{{"IS_ONLINE_FLAG", "1"}}));
  EXPECT_EQ(QVUtility::getCoverUrl(cover), cover);
  // A nil address stays nil online and does not become the text "(null)".
  EXPECT_EQ(QVUtility::getCoverUrlFor200(std::nullopt), std::nullopt);

  manager->setIVerDic(pf::Value(
      pf::Dictionary{{"IS_ONLINE_FLAG", "0"}, {"HTTP_TEST_URL", "http://test.example/api"}}));
  EXPECT_EQ(QVUtility::getCoverUrl(cover),
            "http://test.example/api?action=getPic&picUrl=" + cover +
                "&size=150*150&streth=0&fitType=fitHeight");
  EXPECT_EQ(QVUtility::getCoverUrlFor200(cover),
            "http://test.example/api?action=getPic&picUrl=" + cover +
                "&size=200*200&streth=0&fitType=fitHeight");
  manager->setIVerDic(saved);
}

TEST_F(QVUtilityTest, ProductIdsMakeCoverAddresses) {
  // In these cases the digit after "img" is the last digit of the number read from the id: 7 for
  // 1234567, 2 for 12, and 7 for 2147483647, where the too large id stops. An empty id counts as
  // 0. The file name keeps the id's own text, escaped where needed, not the number.
  const struct {
    const char* productId;
    const char* address;
  } cases[] = {
      {"1234567", "http://img7.quorvina.net/imgother10/37/25/1234567_cover_c_epub.jpg"},
      {"0", "http://img0.quorvina.net/imgother10/0/0/0_cover_c_epub.jpg"},
      {"", "http://img0.quorvina.net/imgother10/0/0/_cover_c_epub.jpg"},
      // Past 32 bits the number stops at the largest one.
      {"99999999999", "http://img7.quorvina.net/imgother10/1/21/99999999999_cover_c_epub.jpg"},
      // A text that would change the address's shape stays inside its file name.
      {"12/../x?y", "http://img2.quorvina.net/imgother10/12/12/12%2F..%2Fx%3Fy_cover_c_epub.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NSString_BuildCover::buildCoverImageWithProductId(c.productId), c.address)
        << c.productId;
}

// -- Pictures by key.

pf::Data solidPNG(int width) {
  // The width serves as a mark: a test that gives each picture another width can tell from the
  // size which file was loaded.
  auto image = pf::gfx::Image::imageWithColor_size(pf::gfx::Color::colorWithHex(0xff0000),
                                                   pf::Size{double(width), 1.0});
  return *image->pngData();
}

TEST_F(QVUtilityTest, TheShippedListNamesShippedPictures) {
  const pf::Value list = QVImagesManager::defaultImageManager()->iImageDic();
  ASSERT_NE(list.dictionary(), nullptr);
  for (const char* key : {"IPHONE_114_114", "TIP_CIRCLE", "QV_USER_1", "QV_USER_2",
                                 "QV_USER_3"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(list.dictionary()->contains(key));
    EXPECT_NE(QVUtility::getImage(key), nullptr);
    EXPECT_NE(QVUtility::getImageWithSystemCache(key), nullptr);
  }
  // Goes through the whole list, so an entry added without its picture file fails here under its
  // own key.
  for (const std::string& key : list.dictionary()->keys())
    EXPECT_NE(QVUtility::imageNamed(key), nullptr) << key;
  EXPECT_EQ(QVUtility::getImage("NO_SUCH_KEY"), nullptr);
  // An unknown key still gives an address, that of the folder, while getImage() gives null for it.
  EXPECT_EQ(QVUtility::getImagePath("NO_SUCH_KEY"), "bundle://Quorvina.bundle/Images/");
  EXPECT_EQ(QVUtility::getImagePath("TIP_CIRCLE"), "bundle://Quorvina.bundle/Images/tip_circle.png");
}

TEST_F(QVUtilityTest, DefaultAvatarsFollowTheNumberModuloThree) {
  // The test brings its own list and files, so the widths below do not depend on the shipped
  // pictures.
  bundlePlist("ImagesName.plist", pf::Value(pf::Dictionary{
                                      {"QV_USER_1", "u1.png"},
                                      {"QV_USER_2", "u2.png"},
                                      {"QV_USER_3", "u3.png"},
                                  }));
  for (int i = 1; i <= 3; ++i)
    bundleFile("Quorvina.bundle/Images/u" + std::to_string(i) + ".png", solidPNG(i));
  const struct {
    int64_t number;
    double width;  // u<n>.png is n pixels wide
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 1}, {100, 2}, {-1, 1}, {-2, 3}};
  // The negative numbers show the unsigned reading: -1 becomes 2^64 - 1, which 3 divides, so u1;
  // -2 becomes 2^64 - 2, which leaves 2, so u3. A signed remainder would give -1 and -2, and no
  // such key.
  for (const auto& c : cases) {
    const pf::Ref<pf::gfx::Image> image = QVDefaultAvatarImage(c.number);
    ASSERT_NE(image, nullptr) << c.number;
    EXPECT_EQ(image->size().width, c.width) << c.number;
  }
}

TEST_F(QVUtilityTest, AMissingListHasNoNames) {
  bundleFile("Other.txt", "x");  // an own bundle without the list
  // A new manager, not the shared one, so that a list the shared one may already hold cannot
  // answer.
  auto manager = pf::make<QVImagesManager>();
  EXPECT_TRUE(manager->iImageDic().isNil());
  EXPECT_EQ(manager->getImageName("TIP_CIRCLE"), std::nullopt);
}

// -- The cart.

class QVCartTest : public pf::testing::PlatformTest {
 protected:
  static pf::Dictionary book(const char* name) { return pf::Dictionary{{"bookName", name}}; }
  // "<missing>" keeps a file that is not there apart from one that is there and empty, which gives
  // "".
  static std::string cartBytes() {
    const auto data = pf::Data::contentsOfFile(QVUtility::cartFilePath());
    return data ? std::string(data->view()) : "<missing>";
  }
};

TEST_F(QVCartTest, AddReplaceAndDelete) {
  EXPECT_EQ(QVUtility::cartFilePath(), home() + "/Library/into.plist");
  EXPECT_TRUE(QVUtility::getCartBooks().isEmpty());
  // Reading made the file, empty.
  EXPECT_EQ(cartBytes(), "");

  QVUtility::addBookIntoCartWith("100", book("First"));
  QVUtility::addBookIntoCartWith("200", book("Second"));
  // The same id again: the count of 2 and the new name below show that the entry was replaced, not
  // added beside the first.
  QVUtility::addBookIntoCartWith("100", book("First, again"));
  const pf::Dictionary cart = QVUtility::getCartBooks();
  EXPECT_EQ(cart.count(), 2u);
  EXPECT_EQ(cart.get("100").dictionary()->get("bookName").description(), "First, again");
  EXPECT_TRUE(QVUtility::isProductInCar("200"));
  EXPECT_FALSE(QVUtility::isProductInCar("300"));

  // The file holds the record under "CDData", its map under "CDProperties".
  const auto dump = pf::KeyedUnarchiver::describeArchive(*pf::Data::contentsOfFile(
      QVUtility::cartFilePath()));
  ASSERT_TRUE(dump.has_value());
  EXPECT_NE(dump->find("CDData"), std::string::npos);
  EXPECT_NE(dump->find("QVShopCartData"), std::string::npos);
  EXPECT_NE(dump->find("CDProperties"), std::string::npos);

  // Equal bytes show that deleting an absent product changed nothing on disk, which the decoded
  // cart alone could not show.
  const std::string before = cartBytes();
  QVUtility::deleteBooksWithProductID("300");
  EXPECT_EQ(cartBytes(), before);
  QVUtility::deleteBooksWithProductID("100");
  EXPECT_FALSE(QVUtility::isProductInCar("100"));
  EXPECT_TRUE(QVUtility::isProductInCar("200"));
}

TEST_F(QVCartTest, ADamagedFileReadsAsEmptyAndIsReplacedByTheNextAdd) {
  writeHomeFile("Library/into.plist", "QVKA this is not a cart");
  EXPECT_TRUE(QVUtility::getCartBooks().isEmpty());
  EXPECT_EQ(cartBytes(), "QVKA this is not a cart");
  // The damaged file loads as an empty cart, so product "1" is not found and the delete returns
  // before writing.
  QVUtility::deleteBooksWithProductID("1");
  EXPECT_EQ(cartBytes(), "QVKA this is not a cart");

  // An add writes in any case, starting from the empty cart, so the damaged bytes give way to an
  // archive with just this book.
  QVUtility::addBookIntoCartWith("1", book("One"));
  EXPECT_EQ(QVUtility::getCartBooks().keys(), (std::vector<std::string>{"1"}));

  // An archive of something else is no cart either.
  ASSERT_TRUE(pf::KeyedArchiver::archiveRootObject(pf::Value(pf::Dictionary{{"CDData", 5}}),
                                                   QVUtility::cartFilePath()));
  EXPECT_TRUE(QVUtility::getCartBooks().isEmpty());
}

TEST_F(QVCartTest, RecordsKeepACopyOfWhatTheyAreMadeWith) {
  pf::Dictionary source{{"1", "a"}};
  auto record = pf::make<QVShopCartData>(&QVShopCartData::initPropertiesWithDictionary, source);
  // Changed after the record was made; the count of 1 below shows that the record does not share
  // the caller's dictionary.
  source.set("2", "b");
  EXPECT_EQ(record->properties().count(), 1u);
  // Three values for two keys: the pairs stop at the shorter list, so "z" has no key and is
  // dropped.
  auto listed = pf::make<QVShopCartData>(&QVShopCartData::initPropertiesWithValues_forKeys,
                                         std::vector<pf::Value>{"x", "y", "z"},
                                         std::vector<std::string>{"1", "2"});
  EXPECT_EQ(listed->properties().keys(), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
