/*
 * Exercises observation through Record and SubRecord objects: which values a handler receives,
 * which writes are announced, how nested pairs join, and how observations end. Handlers append to
 * local vectors or counters, which the tests compare with exact sequences or counts, so a missing
 * or doubled announcement fails. One test makes changes on a worker thread while the main thread
 * adds and removes observers of the same object. The fixture calls registerTestClasses before each
 * test.
 */
#include "platform/core/observation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/key_value.h"
#include "platform/core/test_records.h"

namespace pf {
namespace {

using testing_records::Record;
using testing_records::SubRecord;

class ObservationTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_records::registerTestClasses(); }
};

struct Seen {
  Value oldValue;
  Value newValue;
  bool initial;
};

TEST_F(ObservationTest, OldNewAndInitialValues) {
  auto sub = make<SubRecord>();
  // Written directly, so nothing is announced; 3 becomes the value of the initial call.
  sub->level = 3;
  std::vector<Seen> all;
  std::vector<Seen> newOnly;
  Observation a = addObserver(sub, "level", kObserveNew | kObserveOld | kObserveInitial,
                              [&](const ObservedChange& c) {
                                EXPECT_EQ(&c.object, sub.get());
                                EXPECT_EQ(c.key, "level");
                                all.push_back({c.oldValue, c.newValue, c.isInitial});
                              });
  Observation b = addObserver(sub, "level", kObserveNew, [&](const ObservedChange& c) {
    newOnly.push_back({c.oldValue, c.newValue, c.isInitial});
  });
  ASSERT_TRUE(setValueForKey(*sub, 5, "level"));
  // The path goes through the dictionary to `sub`, and the expected 9 below shows that 9.9 loses
  // its fraction in `level`.
  ASSERT_TRUE(setValueForKeyPath(Dictionary{{"r", sub}}, 9.9, "r.level"));
  ASSERT_TRUE(setValueForKey(*sub, 1.5f, "ratio"));  // another key: not seen

  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].initial);
  EXPECT_TRUE(all[0].oldValue.isNil());
  EXPECT_EQ(all[0].newValue, Value(3));
  EXPECT_FALSE(all[1].initial);
  EXPECT_EQ(all[1].oldValue, Value(3));
  EXPECT_EQ(all[1].newValue, Value(5));
  EXPECT_EQ(all[2].oldValue, Value(5));
  EXPECT_EQ(all[2].newValue, Value(9));
  ASSERT_EQ(newOnly.size(), 2u);
  // The old value was read for the first observer, yet this one did not ask for it and gets nil.
  EXPECT_TRUE(newOnly[0].oldValue.isNil());
  EXPECT_EQ(newOnly[1].newValue, Value(9));
}

TEST_F(ObservationTest, AnnouncedOnceOrNotAtAll) {
  auto record = make<Record>();
  std::vector<std::string> seen;
  Observation o = addObserver(record, "title", kObserveNew | kObserveOld,
                              [&](const ObservedChange& c) {
                                seen.push_back(c.oldValue.stringValue().utf8() + ">" +
                                               c.newValue.stringValue().utf8());
                              });
  record->setTitle("direct");                          // the setter announces itself
  ASSERT_TRUE(setValueForKey(*record, "kvc", "title"));  // and is not announced twice
  record->setTitleSilently("silent");                  // a field write announces nothing
  EXPECT_FALSE(setValueForKey(*record, 5, "title"));   // a refused set announces nothing
  // Only two of the four writes above appear; the empty left side of the first comes from the
  // title of a fresh record.
  EXPECT_EQ(seen, (std::vector<std::string>{">direct", "direct>kvc"}));

  // Hand-made announcements nest; only the outer pair is reported.
  record->willChangeValueForKey("title");
  // The depth goes to 2 here; the first did brings it to 1 and stays silent, the second brings it
  // to 0 and reports. The old value was read at the outer will, hence "silent".
  record->willChangeValueForKey("title");
  record->setTitleSilently("outer");
  record->didChangeValueForKey("title");
  EXPECT_EQ(seen.size(), 2u);
  record->didChangeValueForKey("title");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "silent>outer");
}

// Filling a record nobody observes announces nothing; the record is heard
// as soon as someone observes it, with the values it was filled with as the
// old ones, also when it was filled inside another object's change.
TEST_F(ObservationTest, AFreshRecordIsFilledQuietlyAndHeardOnceObserved) {
  auto outer = make<Record>();
  std::vector<std::string> outerSeen;
  Observation onOuter = addObserver(outer, "title", kObserveNew, [&](const ObservedChange& c) {
    outerSeen.push_back(c.newValue.stringValue().utf8());
  });
  // The second pass fills the record while this thread has an open change, so changesAreHeard
  // answers true although the record has no observer.
  for (const bool insideAChange : {false, true}) {
    SCOPED_TRACE(insideAChange ? "inside another object's change" : "on its own");
    if (insideAChange) outer->willChangeValueForKey("title");
    auto record = make<Record>();
    ASSERT_TRUE(setValueForKey(*record, "filled", "title"));
    ASSERT_TRUE(setValueForKey(*record, 4, "count"));
    if (insideAChange) {
      outer->setTitleSilently("outer");
      outer->didChangeValueForKey("title");
    }
    EXPECT_EQ(record->titleSets.load(), 1);
    EXPECT_EQ(valueForKey(*record, "count"), Value(4));

    // `count` has a plain setter: only the registry's setter announces it.
    std::vector<std::string> seen;
    Observation o = addObserver(record, "count", kObserveNew | kObserveOld, [&](const ObservedChange& c) {
      seen.push_back(c.oldValue.description() + ">" + c.newValue.description());
    });
    ASSERT_TRUE(setValueForKey(*record, 5, "count"));
    ASSERT_TRUE(setValueForKey(*record, 6, "count"));
    EXPECT_EQ(seen, (std::vector<std::string>{"4>5", "5>6"}));
  }
  EXPECT_EQ(outerSeen, std::vector<std::string>{"outer"});
}

TEST_F(ObservationTest, RemovingIsFinalAndHarmlessTwice) {
  auto sub = make<SubRecord>();
  int first = 0;
  int second = 0;
  // Declared before the assignment because the handler captures it by reference.
  Observation a;
  a = addObserver(sub, "level", kObserveNew, [&](const ObservedChange&) {
    ++first;
    a.remove();  // from inside its own handler
  });
  Observation b = addObserver(sub, "level", kObserveNew, [&](const ObservedChange&) { ++second; });
  EXPECT_TRUE(a.isActive());
  // Both handlers run for this change: delivery walks a list taken beforehand, so removing `a`
  // from inside does not disturb `b`. The next change reaches only `b`.
  setValueForKey(*sub, 1, "level");
  setValueForKey(*sub, 2, "level");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  EXPECT_FALSE(a.isActive());
  b.remove();
  b.remove();
  Observation().remove();
  setValueForKey(*sub, 3, "level");
  EXPECT_EQ(second, 2);
  EXPECT_FALSE(addObserver(nullptr, "level", kObserveNew, [](const ObservedChange&) {}).isActive());
}

struct Watcher : Object {
  int changes = 0;
};

TEST_F(ObservationTest, NothingIsKeptAliveAndEitherSideMayEndFirst) {
  // The observer ends first: its handler is no longer called (ASan would see
  // a use after free if it were).
  auto sub = make<SubRecord>();
  auto watcher = make<Watcher>();
  Weak<Watcher> watcherWeak = watcher;
  // This overload passes the observer to the handler by reference, so the lambda need not capture
  // `watcher` and hold it alive.
  Observation o = addObserver(sub, "level", kObserveNew, watcher,
                              [](Watcher& w, const ObservedChange&) { ++w.changes; });
  setValueForKey(*sub, 1, "level");
  EXPECT_EQ(watcher->changes, 1);
  watcher.reset();
  EXPECT_TRUE(watcherWeak.expired()) << "the observation kept the observer alive";
  setValueForKey(*sub, 2, "level");
  // The ended observer's entry still sits in the table until this call takes it out.
  o.remove();

  // The object ends first: the token outlives it harmlessly.
  auto record = make<Record>();
  Weak<Record> recordWeak = record;
  int calls = 0;
  Observation p = addObserver(record, "title", kObserveNew | kObserveInitial,
                              [&calls](const ObservedChange&) { ++calls; });
  EXPECT_EQ(calls, 1);
  record.reset();
  EXPECT_TRUE(recordWeak.expired()) << "the observation kept the object alive";
  // remove was not called yet: the token is inactive because its object expired.
  EXPECT_FALSE(p.isActive());
  p.remove();
  p.remove();
}

TEST_F(ObservationTest, ChangeOnAWorkerIsSeenOnThatWorker) {
  auto sub = make<SubRecord>();
  std::atomic<int> onWorker{0};
  std::atomic<int> elsewhere{0};
  std::thread::id workerId;
  std::atomic<bool> ready{false};
  Observation o = addObserver(sub, "level", kObserveNew | kObserveOld,
                              [&](const ObservedChange& c) {
                                if (std::this_thread::get_id() == workerId) {
                                  ++onWorker;
                                } else {
                                  ++elsewhere;
                                }
                                // Only the worker writes `level`, so each change goes up by
                                // exactly one, beginning with 0 to 1.
                                EXPECT_EQ(c.newValue.intValue(), c.oldValue.intValue() + 1);
                              });
  constexpr int kChanges = 200;
  std::thread worker([&] {
    while (!ready.load()) std::this_thread::yield();
    for (int i = 1; i <= kChanges; ++i) setValueForKey(*sub, i, "level");
  });
  // The id is stored before `ready` is set, and the worker waits for `ready`, so its handler reads
  // a finished id without a lock.
  workerId = worker.get_id();
  ready = true;
  // Meanwhile this thread adds and removes observers of the same object.
  for (int i = 0; i < 200; ++i) {
    // Odd rounds observe the key being changed, even rounds another one, so the table is edited
    // while the worker reads it.
    Observation extra = addObserver(sub, i % 2 ? "level" : "ratio", kObserveNew,
                                    [](const ObservedChange&) {});
    extra.remove();
  }
  worker.join();
  EXPECT_EQ(onWorker, kChanges);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace pf
