/*
 * Parses one command line and carries it out on the home's marks, turning the main loop wherever a
 * reply has to arrive. run() reads the options, checks the home, sets up the server and then picks
 * the command: note, bookmark, delete, position and marks work on the local table, while login,
 * open and close go over the network. For a sync, sync() makes a Cycle the manager's delegate; its
 * callbacks start the follow-up transfers and clear two running flags, and sync() waits until both
 * are down. Login state lives in QVGlobal, and a sync is refused without it.
 */
#include "tools/qvsync/qvsync_commands.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include "cloud/qv_cloud_sync_manager.h"
#include "foundation/qv_global.h"
#include "foundation/qv_utility.h"
#include "foundation/qv_version_manager.h"
#include "model/model_classes.h"
#include "model/qv_book_mark_database_manager.h"
#include "model/qv_database_manager.h"
#include "platform/core/json.h"
#include "platform/runtime/main_loop.h"
#include "platform/system/sandbox.h"
#include "platform/system/user_defaults.h"
#include "service/qv_http_client.h"

namespace qvsync {
namespace {

// Real seconds a command may wait for the server.
constexpr double kTimeOutSeconds = 120;

// Gives an int only when the whole text is one. Empty text and values too large for long make stol
// throw, which ends as nullopt like the other bad input.
std::optional<int> number(const std::string& text) {
  try {
    size_t used = 0;
    const long value = std::stol(text, &used);
    // For "12x" stol stops after 2 of 3 characters, so the length test refuses it. Where long has
    // 64 bits, 3000000000 parses and only the range test stops it from being cut down to an int.
    if (used != text.size() || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return int(value);
  } catch (...) {
    return std::nullopt;
  }
}

// Trailing slashes go first, so a root ending in "host//" gives "host/reader/service". The
// configuration is set before the client is fetched, and the deadlines go on the client obtained
// after cleanUp().
void configureServer(const std::string& url) {
  std::string root = url;
  while (!root.empty() && root.back() == '/') root.pop_back();
  // Only the service: the sync asks nothing of the pages or the login.
  const pf::Dictionary config{{IS_ONLINE_FLAG, "0"},
                              {HTTP_TEST_URL, pf::String(root + "/reader/service")},
                              {CHANNLE_ID, "1000"}};
  QVVersionManager::defaultVersionManager()->setIVerDic(pf::Value(config));
  QVHTTPClient::cleanUp();
  // A home run from the command line waits for the bookstore as long as the
  // command does: a test machine's bookstore, busy building a reply of
  // thousands of marks, can stay quiet past a phone's deadlines.
  const auto client = QVHTTPClient::defaultClient();
  // Both request kinds get the limit that post() and sync() themselves wait, so the client does
  // not give up earlier than the command.
  for (const auto kind : {QVHTTPClient::RequestKind::kScreen, QVHTTPClient::RequestKind::kFile}) {
    client->setDeadlines(kind, {kTimeOutSeconds, kTimeOutSeconds});
  }
}

// One POST and its outcome: the reply's data, or nullopt with `why`.
std::optional<pf::Dictionary> post(const pf::Dictionary& params, std::string* why) {
  // The request ends in a callback, so runUntil turns the main loop until one of the two sets
  // `ended`. Every path but a usable reply leaves `data` empty and puts a reason in `why`.
  bool ended = false;
  std::optional<pf::Dictionary> data;
  QVHTTPClient::defaultClient()->POST_userInfo_params_completed_failed(
      "", pf::Value(), params,
      [&](pf::net::Request&, const pf::Value& reply, const pf::Value& error) {
        ended = true;
        // A completed request can still carry an error, which is therefore tested before the
        // reply. A reply counts only when its "data" is itself a dictionary.
        if (error.dictionary()) {
          *why = "code " + error.dictionary()->get("code").description();
        } else if (const pf::Dictionary* d = reply.dictionary(); d && d->get("data").dictionary()) {
          data = *d->get("data").dictionary();
        } else {
          *why = "an unusable reply";
        }
      },
      [&](pf::net::Request&, const pf::Dictionary& error) {
        ended = true;
        *why = "transport failure " + error.get("code").description();
      });
  if (!pf::MainLoop::main().runUntil([&] { return ended; }, kTimeOutSeconds)) *why = "no answer";
  return data;
}

int login(const std::string& user, std::ostream& out, std::ostream& err) {
  std::string why;
  // A name already taken is this user's from an earlier run.
  post({{"action", "register"}, {"userName", pf::Value(user)}, {"passWord", kPassword}}, &why);
  // A refused registration leaves its reason in `why`. Clearing it keeps the message below to the
  // login's own failure.
  why.clear();
  const auto data = post({{"action", "login"},
                          {"userName", pf::Value(user)},
                          {"passWord", kPassword},
                          {"deviceSerialNo", pf::Value(QVUtility::getSecureUDID())}},
                         &why);
  if (!data) {
    err << "qvsync: login of " << user << " failed: " << why << "\n";
    return 1;
  }
  // Reached only with a usable reply, so a failed login leaves the home's earlier login state as
  // it was.
  QVGlobal::setUserId(data->get("userPubId").stringValue().utf8());
  QVGlobal::setToken(data->get("token").stringValue().utf8());
  QVGlobal::setUserName(user);
  QVGlobal::setIsLogin(true);
  pf::UserDefaults::standardUserDefaults()->synchronize();
  out << "logged in " << user << "\n";
  return 0;
}

// The new object serves only as a search key and is not saved. The result can be null, so callers
// test it; a bookmark is looked up with end 0, as writeMark stores it.
pf::Ref<QVBookMark> markAt(const std::string& book, int chapter, int start, int end) {
  auto key = pf::make<QVBookMark>();
  key->setBookId(book);
  key->setChapterIndex(chapter);
  key->setElementStartIndex(start);
  key->setElementEndIndex(end);
  return QVBookMarkDatabaseManager::markAtKeyOf(*key);
}

double now() { return pf::Date::now().timeIntervalSince1970(); }

// A new mark, or a new text for the mark there, as the reading screens make
// them.
bool writeMark(const std::string& book, int type, int chapter, int start, int end,
               const std::string& text, const std::string& note) {
  if (!QVBookMarkDatabaseManager::createBookmarkTable()) return false;
  auto helper = QVDatabaseManager::getUsingDBHelper();
  // The look-up and the save share one withLock call, so the choice between changing a row and
  // making a new one is not separated from the write.
  return helper->withLock([&] {
    auto row = markAt(book, chapter, start, end);
    // A row waiting to be deleted counts as no mark: writing there makes a new mark instead of
    // reviving the old text.
    if (row && row->statusForSync() != QVBookMark::kSyncDeleted) {
      row->setNoteText(note);
      // An emptied note turns into an underline, and an underline given text turns into a note. A
      // bookmark keeps its type.
      if (type != QVBookMark::kTypeBookmark) {
        row->setType(note.empty() ? QVBookMark::kTypeUnderline : QVBookMark::kTypeNote);
      }
      // A cloud time above 0 means the server already knows this mark, so the edit must be
      // recorded as a change to send. Otherwise the row keeps its sync status and only its time
      // moves.
      if (row->cloudModifyTime() > 0) {
        row->noteLocalChange(QVBookMark::kSyncChanged);
      } else {
        row->setModifyTime(now());
      }
      return row->saveToDatabase();
    }
    auto mark = pf::make<QVBookMark>();
    mark->setBookId(book);
    mark->setType(type);
    mark->setChapterIndex(chapter);
    mark->setElementStartIndex(start);
    mark->setElementEndIndex(end);
    mark->setText(text);
    mark->setNoteText(note);
    mark->setAddTime(now());
    // Copied rather than read from the clock again, so that a new mark's two times are equal.
    mark->setModifyTime(mark->addTime());
    // A place whose deletion still waits keeps the identity the server knows.
    if (row) {
      mark->setCloudModifyTime(row->cloudModifyTime());
      mark->noteLocalChange(QVBookMark::kSyncChanged);
    } else {
      mark->setStatusForSync(type == QVBookMark::kTypeBookmark ? QVBookMark::kSyncAdded : 0);
    }
    return mark->saveToDatabase();
  });
}

// Runs one opening or closing sync to its end and returns 1 when nobody is logged in, when no end
// comes within the time limit, or when the Cycle reports a failure.
int sync(const std::string& book, bool opening, size_t killAfterMerged, std::ostream& out,
         std::ostream& err) {
  if (!QVGlobal::isLogin()) {
    err << "qvsync: not logged in (qvsync login USER)\n";
    return 1;
  }
  auto manager = QVSyncManager::sharedManager();
  // Only the cloud manager has this hook, hence the cast. With 0, the value when the option is
  // absent, no hook is set.
  if (auto cloud = std::dynamic_pointer_cast<QVCloudSyncManager>(manager); cloud && killAfterMerged > 0) {
    cloud->setAfterMergedMark([killAfterMerged](size_t done) {
      // SIGKILL cannot be caught, so no destructor or buffer flush runs, just as in a sudden
      // death. With N = 3 the process ends in the call that reports the third mark.
      if (done >= killAfterMerged) ::raise(SIGKILL);
    });
  }
  auto cycle = std::make_shared<Cycle>(book, out);
  manager->setDelegate(cycle);
  if (opening) {
    cycle->open(manager);
  } else {
    cycle->close(manager);
  }
  const bool ended = pf::MainLoop::main().runUntil([&] { return cycle->done(); }, kTimeOutSeconds);
  // Cleared before settle() turns the main loop again, so a late report cannot alter the outcome
  // read from the Cycle below.
  manager->setDelegate({});
  // What the merge queue still holds is finished before the process ends.
  pf::MainLoop::main().settle(kTimeOutSeconds);
  // Done before the outcome is checked, so that a failed or unfinished sync also writes out the
  // defaults it set.
  pf::UserDefaults::standardUserDefaults()->synchronize();
  if (!ended) {
    err << "qvsync: the sync of " << book << " did not end\n";
    return 1;
  }
  if (cycle->failed()) {
    err << "qvsync: the sync of " << book << " failed: " << Cycle::describeFailure(cycle->failureCode()) << "\n";
    return 1;
  }
  return 0;
}

// Prints one line of JSON. Creating the table first lets a home without marks yield an empty list,
// while a null list means the reading itself failed.
int printMarks(const std::string& book, std::ostream& out, std::ostream& err) {
  if (!QVBookMarkDatabaseManager::createBookmarkTable()) {
    err << "qvsync: no marks table\n";
    return 1;
  }
  const auto list = QVBookMarkDatabaseManager::allBookmarksAndNotesForBook_orderBy(
      book, QVBookMarkDatabaseManager::kOrderPosition);
  if (!list) {
    err << "qvsync: the marks could not be read\n";
    return 1;
  }
  pf::Array marks;
  for (const auto& m : *list) {
    marks.add(pf::Value(pf::Dictionary{{"type", m->type()},
                                       {"chapter", m->chapterIndex()},
                                       {"start", m->elementStartIndex()},
                                       {"end", m->elementEndIndex()},
                                       {"text", pf::Value(m->text())},
                                       {"note", pf::Value(m->noteText())},
                                       {"unsent", m->isUnsent()}}));
  }
  // Stays an empty value when the book has no stored reading position, so the key is present in
  // either case.
  pf::Value position;
  if (auto p = QVBookMarkDatabaseManager::curReadBookmarkForBook(book)) {
    position = pf::Dictionary{{"chapter", p->chapterIndex()},
                              {"character", p->elementStartIndex()},
                              {"time", p->modifyTime()}};
  }
  const pf::Dictionary all{{"marks", pf::Value(marks)},
                           {"position", position},
                           {"versionTime", uint64_t(QVCloudSyncManager::syncVersionTimeForBook(book))},
                           {"clockOffset", QVCloudSyncManager::clockOffset()}};
  // Sorted keys give the same text for the same state, which lets tests compare the line directly.
  out << pf::jsonString(pf::Value(all), {.sortedKeys = true}).value_or("{}") << "\n";
  return 0;
}

// Returns the usage exit status, so callers can report and leave in one statement.
int usage(std::ostream& err, const std::string& why) {
  err << "qvsync: " << why << "\n"
      << "usage: qvsync [--server URL] [--kill-after-merged N] [--clock-ahead SECONDS] login USER | note BOOK CH START END [TEXT]\n"
      << "       | bookmark BOOK CH START TEXT | delete BOOK CH START END | position BOOK CH CHAR [TIME]\n"
      << "       | open BOOK | close BOOK | marks BOOK | integrity\n";
  return 2;
}

}  // namespace

Cycle::Cycle(std::string book, std::ostream& out) : book_(std::move(book)), out_(out) {}

// Both flags go up before the first request. Raised afterwards, they could overwrite the clearing
// done by a report that came during the call, and done() would never turn true.
void Cycle::open(const std::shared_ptr<QVSyncManager>& manager) {
  manager_ = manager;
  positionRunning_ = true;
  marksRunning_ = true;
  manager->syncReadProgressForBook_syncType(book_, QVSyncManager::kSyncDownload);
  manager->syncBookMarkForBook_syncType(book_, QVSyncManager::kSyncDownload);
}

void Cycle::close(const std::shared_ptr<QVSyncManager>& manager) {
  manager_ = manager;
  // No report comes when there is nothing to send, so the flag is taken from the manager instead
  // of being assumed; a flag left up would make sync() wait out its whole limit. The manager is
  // asked before the marks upload starts, so that the answer concerns the position.
  manager->syncReadProgressForBook_syncType(book_, QVSyncManager::kSyncUpload);
  // Nothing goes up for a position that never moved here.
  positionRunning_ = manager->isSyncForBook(book_);
  if (!positionRunning_) out_ << "position upload: nothing to send\n";
  marksRunning_ = true;
  manager->syncBookMarkForBook_syncType(book_, QVSyncManager::kSyncUpload);
}

void Cycle::didFinishedSyncReadProgressForBook_syncType_result(const std::string&, int type,
                                                              const pf::Dictionary& result) {
  out_ << "position " << direction(type) << ": ok "
       << pf::jsonString(result.get("bookReadingProgress"), {.sortedKeys = true}).value_or("null")
       << "\n";
  positionRunning_ = false;
}

void Cycle::didFailedSyncReadProgressForBook_syncType_error(const std::string&, int type,
                                                           const pf::Error& error) {
  out_ << "position " << direction(type) << ": failed " << error.code << "\n";
  fail(error.code);
  positionRunning_ = false;
}

// A finished download leads straight into the upload with marksRunning_ still up, so done() cannot
// turn true between the two. The download after a refused upload takes this same path, which is
// how the marks get sent again.
void Cycle::didFinishedSyncBookMarkForBook_syncType_result(const std::string&, int type,
                                                          const pf::Dictionary&) {
  out_ << "marks " << direction(type) << ": ok\n";
  if (type == QVSyncManager::kSyncDownload) {
    manager_->syncBookMarkForBook_syncType(book_, QVSyncManager::kSyncUpload);
  } else {
    marksRunning_ = false;
  }
}

void Cycle::didFailedSyncBookMarkForBook_syncType_error(const std::string&, int type,
                                                       const pf::Error& error) {
  out_ << "marks " << direction(type) << ": failed " << error.code << "\n";
  // The first out-of-date refusal is not counted as a failure: it returns before fail() and leaves
  // marksRunning_ up. The sequence is then upload refused, download, upload; a second refusal
  // finds retried_ set and ends the cycle with that code.
  if (type == QVSyncManager::kSyncUpload && error.code == QVSyncManager::kMarksOutOfDateCode &&
      !retried_) {
    retried_ = true;
    manager_->syncBookMarkForBook_syncType(book_, QVSyncManager::kSyncDownload);
    return;
  }
  fail(error.code);
  marksRunning_ = false;
}

// The first code is kept: if the position fails with 5 and the marks later with another code, 5 is
// reported. failed_ is a flag of its own because 0 is among the codes a failure can carry.
void Cycle::fail(int code) {
  if (!failed_) failureCode_ = code;
  failed_ = true;
}

// Puts the code after the sentence, so that codes sharing a sentence can still be told apart. One
// without a case, such as 42, reads "the bookstore refused the sync (code 42)".
std::string Cycle::describeFailure(int code) {
  const std::string number = " (code " + std::to_string(code) + ")";
  switch (code) {
    case -1:
    case 0:
    case 1:
      return "the bookstore could not be reached" + number;
    case QVCloudSyncManager::kUnusableReplyCode:
      return "the bookstore's reply could not be used" + number;
    case 5:
      return "the bookstore failed" + number;
    case QVSyncManager::kMarksOfAnotherAccountCode:
      return "another account logged in on this home while the sync ran" + number;
    case QVCloudSyncManager::kMarksNotStoredCode:
      return "some marks could not be stored here; the next sync brings them again" + number;
    case QVSyncManager::kMarksOutOfDateCode:
      return "the marks on the bookstore changed again while these went up; sync again" + number;
    default:
      return "the bookstore refused the sync" + number;
  }
}

const char* Cycle::direction(int type) {
  return type == QVSyncManager::kSyncDownload ? "download" : "upload";
}

namespace {

// How far this home's clock runs ahead of the machine's (--clock-ahead).
std::atomic<double> gClockAhead{0};

// Reads the system clock directly, because this function becomes the source of pf::Date's time and
// asking pf::Date here would lead back to itself. With an offset of -30, a machine time of 1000 is
// given as 970.
double shiftedNow() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count() + gClockAhead.load();
}

}  // namespace

int run(const std::vector<std::string>& all, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args;
  std::string server;
  size_t killAfterMerged = 0;
  // Options may stand before, between or after the command's words, and the last of a repeated
  // option wins. The word after an option is taken as its value whatever it looks like, even when
  // it is another option's name.
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--server" || all[i] == "--kill-after-merged" || all[i] == "--clock-ahead") {
      if (i + 1 >= all.size()) return usage(err, all[i] + " needs a value");
      if (all[i] == "--server") {
        server = all[++i];
      } else if (all[i] == "--clock-ahead") {
        char* end = nullptr;
        const std::string& text = all[++i];
        const double seconds = std::strtod(text.c_str(), &end);
        // Refuses empty text and trailing characters such as "5s". strtod also accepts "inf" and
        // "nan", which would spoil every time computed from them, hence isfinite.
        if (end == text.c_str() || *end != '\0' || !std::isfinite(seconds)) {
          return usage(err, "--clock-ahead takes a number of seconds");
        }
        // The offset is stored before the source is installed, so the first time read through it
        // is already shifted.
        gClockAhead = seconds;
        pf::Date::setNowSource(shiftedNow);
      } else {
        const auto n = number(all[++i]);
        if (!n || *n <= 0) return usage(err, "--kill-after-merged takes a positive number");
        killAfterMerged = size_t(*n);
      }
    } else {
      args.push_back(all[i]);
    }
  }
  if (args.empty()) return usage(err, "no command");
  // An empty home is tested first, so no folders are created without one. This stands ahead of
  // every command that opens the database.
  if (pf::Sandbox::home().empty() || !pf::Sandbox::createFolders()) return usage(err, "no home (QV_HOME)");
  registerModelClasses();
  registerCloudClasses();
  if (!server.empty()) configureServer(server);

  const std::string& command = args[0];
  // The count includes the command itself, so needs(2) means a command and one argument.
  auto needs = [&](size_t count) { return args.size() == count; };
  std::vector<int> n;
  // n[0] is args[2], the first word after the book. Words that are no number become -1, which
  // works as a marker because negative numbers are refused as well. "note b 3 10 20 hi" gives {3,
  // 10, 20, -1}, and numbersOk(3) looks only at the first three, so the text does no harm.
  for (size_t i = 2; i < args.size(); ++i) n.push_back(number(args[i]).value_or(-1));
  auto numbersOk = [&](size_t count) {
    for (size_t i = 0; i < count && i < n.size(); ++i) {
      if (n[i] < 0) return false;
    }
    return n.size() >= count;
  };

  if (command == "login" && needs(2)) {
    if (server.empty()) return usage(err, "login needs --server");
    return login(args[1], out, err);
  }
  if ((command == "open" || command == "close") && needs(2)) {
    if (server.empty()) return usage(err, command + " needs --server");
    return sync(args[1], command == "open", killAfterMerged, out, err);
  }
  if (command == "marks" && needs(2)) return printMarks(args[1], out, err);
  if (command == "integrity" && needs(1)) {
    // For a sound database SQLite answers with the single value "ok", and only that exact text
    // gives exit status 0. No result at all prints "not checked" and gives 1.
    const auto result = QVDatabaseManager::getUsingDBHelper()->scalar("PRAGMA integrity_check");
    const std::string text = result ? result->stringValue().utf8() : "not checked";
    out << text << "\n";
    return text == "ok" ? 0 : 1;
  }
  if (command == "note" && (needs(5) || needs(6)) && numbersOk(3)) {
    // The passage text is built from the place, so tests can foresee it: chapter 3 and start 10
    // give "passage 3:10". It is stored only for a new mark; an existing one gets just its note
    // changed.
    const std::string text = "passage " + args[2] + ":" + args[3];
    return writeMark(args[1], QVBookMark::kTypeNote, n[0], n[1], n[2], text, needs(6) ? args[5] : "")
               ? 0
               : 1;
  }
  if (command == "bookmark" && needs(5) && numbersOk(2)) {
    return writeMark(args[1], QVBookMark::kTypeBookmark, n[0], n[1], 0, args[4], "") ? 0 : 1;
  }
  if (command == "delete" && needs(5) && numbersOk(3)) {
    auto mark = markAt(args[1], n[0], n[1], n[2]);
    // A mark whose deletion still waits to be sent counts as gone, so deleting the same place
    // twice gives 1 the second time.
    if (!mark || mark->statusForSync() == QVBookMark::kSyncDeleted) {
      err << "qvsync: no mark there\n";
      return 1;
    }
    return QVBookMarkDatabaseManager::deleteBookmark(mark) ? 0 : 1;
  }
  if (command == "position" && (needs(4) || needs(5)) && numbersOk(2)) {
    auto mark = QVBookMark::curReadBookmarkWithBookID_chapterIndex_elementStartIndex(args[1], n[0], n[1]);
    if (needs(5)) {
      // A move at a given time, for tests that need two within one second.
      char* end = nullptr;
      const double when = std::strtod(args[4].c_str(), &end);
      // Written as !(when > 0) so that NaN is refused too, which a test for when <= 0 would let
      // through.
      if (end == args[4].c_str() || *end != '\0' || !(when > 0)) return usage(err, "position TIME is a time");
      mark->setModifyTime(when);
    }
    // The table must exist before the position is stored, and && skips the write when creating it
    // failed.
    return QVBookMarkDatabaseManager::createBookmarkTable() &&
                   QVBookMarkDatabaseManager::insertOrUpdateCurReadBookmark(mark)
               ? 0
               : 1;
  }
  // Known commands end here too when their argument count or a number does not fit, since each
  // test above joins the name with those checks.
  return usage(err, "unknown command or wrong arguments: " + command);
}

}  // namespace qvsync
