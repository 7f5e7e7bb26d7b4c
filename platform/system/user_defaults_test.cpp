/*
 * Drives UserDefaults against real property-list files: the cases change values through the shared
 * instance, let a write path run (synchronize(), the delayed flush, an application state change or
 * a change of home), then look at the file or at values loaded afresh. A write that goes through
 * the defaults' queue has to be waited for before the file is read, while the other paths must
 * have finished by the time their call returns. Further cases plant damaged files, register
 * fallbacks, offer values that must be refused and use the instance from several threads.
 */
#include "platform/system/user_defaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/plist.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/application.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/sandbox.h"
#include "platform/testing/platform_test.h"

namespace pf {
namespace {

// The harness gives each case a fresh home (scratch()/home) and new shared
// instances.
class UserDefaultsTest : public testing::PlatformTest {
 protected:
  // Fetched anew at each call: resetStandardUserDefaults() forgets the shared instance, so a Ref
  // kept across a reset would still name the old one.
  static Ref<UserDefaults> defaults() { return UserDefaults::standardUserDefaults(); }
  // What the file holds now.
  Dictionary onDisk() {
    // Goes past the values in memory, so a change still pending does not show. A root that is not
    // a dictionary gives an empty Dictionary, and a contains() check then fails plainly instead of
    // dereferencing null.
    const Value stored = plist::readFile(defaults()->filePath());
    return stored.dictionary() ? *stored.dictionary() : Dictionary();
  }
};

TEST_F(UserDefaultsTest, ValuesKeepTheirKindAcrossAReload) {
  struct Case {
    const char* key;
    Value value;
    Value::Kind kind;
  };
  // 0.75f comes back as a Double, and since 0.75 is exact in binary the comparison needs no
  // tolerance. The date is a whole second because an XML property list keeps no fraction.
  const std::vector<Case> cases = {
      {"isAutoSyncOn", false, Value::Kind::Bool},
      {"ReaderFontScaleIndex", 3, Value::Kind::Integer},
      {"ReaderBrightness", 0.75f, Value::Kind::Double},
      {"token", "t0k3n", Value::Kind::String},
      {"curBookId", Data::fromString("\x01\x02"), Value::Kind::Data},
      {"bsLastGetCloudBookDateKey", Date(1400000000), Value::Kind::Date},
      {"list", Array{1, "two", true}, Value::Kind::Array},
      {"map", Dictionary{{"n", 1.5}, {"s", "x"}}, Value::Kind::Dictionary},
  };
  for (const Case& c : cases) ASSERT_TRUE(defaults()->setObject(c.value, c.key)) << c.key;
  ASSERT_TRUE(defaults()->synchronize());
  // Without this reset the loop below would be answered from memory and would prove nothing about
  // the file.
  UserDefaults::resetStandardUserDefaults();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const Value read = defaults()->objectForKey(c.key);
    // The kind is checked apart from equality, so a false that came back as the integer 0 is
    // caught whatever isEqual() makes of the pair.
    EXPECT_EQ(read.kind(), c.kind);
    EXPECT_TRUE(read.isEqual(c.value)) << read.description();
  }
  EXPECT_FLOAT_EQ(defaults()->floatForKey("ReaderBrightness"), 0.75f);
  EXPECT_EQ(defaults()->integerForKey("ReaderFontScaleIndex"), 3);
  EXPECT_EQ(defaults()->stringForKey("token"), "t0k3n");
  EXPECT_EQ(defaults()->stringForKey("ReaderFontScaleIndex"), "3");
  EXPECT_FALSE(defaults()->stringForKey("list").has_value());
  EXPECT_EQ(defaults()->filePath(),
            scratch() + "/home/Library/Preferences/" + Bundle::kBundleIdentifier + ".plist");
}

TEST_F(UserDefaultsTest, UnsynchronizedChangesReachTheFileLater) {
  defaults()->setBool(true, "isLogin");
  EXPECT_FALSE(onDisk().contains("isLogin"));
  // Exactly the delay, 2.0 seconds, is enough for the flush to fall due.
  MainLoop::main().advance(UserDefaults::kFlushDelay);
  // The flush writes on the defaults' queue, not on the main loop.
  UserDefaults::waitForBackgroundWrites();
  EXPECT_EQ(onDisk().get("isLogin").kind(), Value::Kind::Bool);

  // Going to the background writes at once, so does terminating.
  auto app = Application::sharedApplication();
  ASSERT_TRUE(app->isLaunched());
  defaults()->setInteger(4, "publicNotificationUnReadNum");
  // There is no wait before the file is read, so the write must be complete when enterBackground()
  // returns; the same holds for terminate() below.
  app->enterBackground();
  EXPECT_EQ(onDisk().get("publicNotificationUnReadNum").integerValue(), 4);
  defaults()->removeObjectForKey("isLogin");
  app->terminate();
  EXPECT_FALSE(onDisk().contains("isLogin"));

  // A flush the main loop dropped does not stop the next one.
  defaults()->setBool(true, "a");
  // This drops the flush asked for by "a". Setting "b" must schedule another, and that single
  // write carries both keys because it takes the values as they are when it runs.
  MainLoop::main().useVirtualClock();
  defaults()->setBool(true, "b");
  MainLoop::main().advance(UserDefaults::kFlushDelay);
  UserDefaults::waitForBackgroundWrites();
  EXPECT_TRUE(onDisk().contains("a"));
  EXPECT_TRUE(onDisk().contains("b"));
}

TEST_F(UserDefaultsTest, ADamagedFileIsKeptAsideAndTheDefaultsStartAfresh) {
  // Must be the folder filePath() points into. It is made here because the files are planted
  // before the defaults have written anything.
  const std::string folder = scratch() + "/home/Library/Preferences";
  ASSERT_TRUE(FileManager::createDirectory(folder, true));
  // A binary list whose key holds a NUL: the property-list library would stop
  // the process on it, at every launch.
  const std::string nulKey(
      "bplist00\xD1\x01\x02\x62\x4E\x2D\x00\x00\x10\x01\x08\x0B\x10\x00\x00\x00\x00"
      "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00\x12",
      53);
  struct Case {
    const char* name;
    Data bytes;
  };
  // The three break in different ways: text that ends inside a key, a well-formed list whose root
  // is an array, and a binary list with a bad key. nulKey is built with an explicit length, as a
  // plain literal would end at its first zero byte.
  const Case cases[] = {
      {"cut short", Data::fromString("<?xml version=\"1.0\"?><plist><dict><key>a")},
      {"a list at the root", plist::write(Array{1, 2})},
      {"a NUL in a UTF-16 key", Data::fromString(nulKey)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the values of the previous round. The call to filePath() below already makes the new
    // instance, so the planted bytes are seen only because loading waits until a value is asked
    // for.
    UserDefaults::resetStandardUserDefaults();
    ASSERT_TRUE(c.bytes.writeToFile(defaults()->filePath()));
    EXPECT_TRUE(defaults()->dictionaryRepresentation().isEmpty());
    defaults()->setObject("fresh", "token");
    ASSERT_TRUE(defaults()->synchronize());
    EXPECT_EQ(onDisk().keys(), (std::vector<std::string>{"token"}));

    // The damaged file is still there, beside the new one, byte for byte.
    std::vector<std::string> kept;
    for (const std::string& name : FileManager::contentsOfDirectory(folder).value_or(std::vector<std::string>{})) {
      if (name.find(".damaged-") != std::string::npos) kept.push_back(name);
    }
    // Exactly one, since each round removes its own kept file at the end; a leftover would make
    // the next round count two.
    ASSERT_EQ(kept.size(), 1u);
    const std::string keptPath = folder + "/" + kept[0];
    // rfind() with position 0 can match only at the start, so this is a prefix test that leaves
    // the ending after the dash open.
    EXPECT_EQ(kept[0].rfind(std::string(Bundle::kBundleIdentifier) + ".plist.damaged-", 0), 0u);
    EXPECT_EQ(Data::contentsOfFile(keptPath).value_or(Data()).view(), c.bytes.view());
    ASSERT_TRUE(FileManager::removeItem(keptPath));
  }
}

TEST_F(UserDefaultsTest, ANewHomeHasItsOwnDefaults) {
  defaults()->setObject("first", "userName");
  // Nothing here calls synchronize(): a value survives only if the change of home sends it to the
  // file of the home it was set under. Switching three times shows that neither home's userName
  // replaces the other's.
  Sandbox::setHome(scratch() + "/other");
  EXPECT_TRUE(defaults()->objectForKey("userName").isNil());  // reloaded for the new home
  defaults()->setObject("second", "userName");
  Sandbox::setHome(scratch() + "/home");
  EXPECT_EQ(defaults()->stringForKey("userName"), "first");  // written when the home changed
  Sandbox::setHome(scratch() + "/other");
  EXPECT_EQ(defaults()->stringForKey("userName"), "second");
}

TEST_F(UserDefaultsTest, RegisteredDefaultsRemovalAndRefusedValues) {
  defaults()->registerDefaults(Dictionary{{"isAutoSyncOn", true}, {"bsLastGetCloudBookDateKey", ""}});
  EXPECT_TRUE(defaults()->boolForKey("isAutoSyncOn"));
  // A stored false must win over the registered true; a lookup that took false for "missing" would
  // answer true here.
  defaults()->setBool(false, "isAutoSyncOn");
  EXPECT_FALSE(defaults()->boolForKey("isAutoSyncOn"));
  defaults()->removeObjectForKey("isAutoSyncOn");
  EXPECT_TRUE(defaults()->boolForKey("isAutoSyncOn"));
  ASSERT_TRUE(defaults()->synchronize());
  EXPECT_FALSE(onDisk().contains("isAutoSyncOn"));  // registered values are not stored
  EXPECT_FALSE(defaults()->boolForKey("neverWritten"));
  EXPECT_EQ(defaults()->integerForKey("neverWritten"), 0);

  EXPECT_FALSE(defaults()->setObject(make<Object>(), "object"));
  EXPECT_FALSE(defaults()->setObject(Array{1, Value()}, "holey"));
  // setDouble() discards the result of setObject(), so the refusal shows only when the key is read
  // back.
  defaults()->setDouble(NAN, "nan");
  EXPECT_TRUE(defaults()->objectForKey("nan").isNil());
  EXPECT_TRUE(defaults()->objectForKey("object").isNil());
  // A nil by itself is a removal and succeeds even though this test never stored "token"; only a
  // nil inside a container is refused, as with "holey" above.
  EXPECT_TRUE(defaults()->setObject(Value(), "token"));  // nil removes

  // Stored containers are copies, both ways.
  Array mine{1};
  defaults()->setObject(mine, "list");
  // The caller's array now has two elements; the stored one must still have one.
  mine.add(2);
  Value read = defaults()->objectForKey("list");
  EXPECT_EQ(read.array()->count(), 1u);
  read.array()->copy().add(3);
  EXPECT_EQ(defaults()->objectForKey("list").array()->count(), 1u);
}

TEST_F(UserDefaultsTest, ManyThreadsWriteAndReadSafely) {
  // Appended, not "k" + std::string&&: GCC 12 misreads that, once inlined,
  // as an overlapping copy (-Wrestrict).
  const auto keyOf = [](int t) { return std::string(1, 'k').append(std::to_string(t)); };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. Each
    // thread has a key of its own, k0 to k3, so what they contend for is the shared dictionary and
    // the file.
    threads.emplace_back([t, keyOf] {
      for (int i = 0; i < 100; ++i) {
        const std::string key = keyOf(t);
        UserDefaults::standardUserDefaults()->setInteger(i, key);
        EXPECT_LE(UserDefaults::standardUserDefaults()->integerForKey(key), i);
        // Runs at i = 0, 25, 50 and 75, so up to sixteen writes of the file mix with changes from
        // the other threads.
        if (i % 25 == 0) UserDefaults::standardUserDefaults()->synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Needed after the joins: the values 76 to 99 were set after each thread's last synchronize().
  ASSERT_TRUE(defaults()->synchronize());
  for (int t = 0; t < 4; ++t) EXPECT_EQ(onDisk().get(keyOf(t)).integerValue(), 99);
}

}  // namespace
}  // namespace pf
