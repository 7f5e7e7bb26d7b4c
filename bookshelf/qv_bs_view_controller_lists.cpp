// The shelf's lists: building them from the database in each sort mode,
// quick grouping, and shake detection, which runs quick grouping.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "bookshelf/qv_bs_book_deletion.h"
#include "bookshelf/qv_bs_view_controller.h"
#include "foundation/qv_global.h"
#include "model/qv_database_manager.h"
#include "model/qv_db_transaction.h"
#include "model/qv_ebook_group.h"
#include "platform/core/format.h"
#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/runtime/dispatch_queue.h"

using pf::ui::IndexPath;

namespace {

constexpr const char* kLog = "QVBSViewController";

template <class T>
std::vector<pf::Ref<T>> rowsOf(const std::optional<std::vector<pf::Ref<T>>>& list) {
  return list ? *list : std::vector<pf::Ref<T>>{};
}

double nowSeconds() { return pf::Date::now().timeIntervalSince1970(); }

// Strong samples counted towards a shake, for the whole run: stopping and
// starting detection keeps the count.
struct ShakeCounter {
  int count = 0;
};

std::shared_ptr<ShakeCounter> shakeCounter() {
  return pf::Singleton::shared<ShakeCounter>("QVBSViewController.shakeCounter",
                                             [] { return std::make_shared<ShakeCounter>(); });
}

}  // namespace

QVBSBook::Books QVBSViewController::ShelfBooks::ofGroup(int groupId) const {
  const auto found = byGroup.find(groupId);
  return found == byGroup.end() ? QVBSBook::Books{} : found->second;
}

QVBSViewController::ShelfBooks QVBSViewController::readShelfBooks() {
  ShelfBooks books;
  auto db = QVDatabaseManager::defaultManager();
  books.all = rowsOf(db->getAllEBooks());
  for (const auto& book : books.all) books.byGroup[book->groupId()].push_back(book);
  books.groups = rowsOf(db->getAllEBooksGroup());
  return books;
}

pf::Ref<QVBSBook> QVBSViewController::groupItem(const QVEBookGroup& group, const ShelfBooks& books) {
  auto item = QVBSBook::bsBookWithEBookArray(books.ofGroup(group._id()));
  item->setGroupId(group._id());
  item->setGroupName(group.name());
  item->setOperationTime(group.lastOperaTime());
  return item;
}

pf::Ref<QVBSBook> QVBSViewController::ungroupedItem(QVBSBook::Books books) {
  auto item = QVBSBook::bsBookWithEBookArray(std::move(books));
  item->setGroupId(QVBSBook::kUngroupedGroupId);
  item->setGroupName(pf::String(QVBSBook::kUngroupedGroupName));
  item->setOperationTime(nowSeconds());
  return item;
}

void QVBSViewController::setGroupDestinations(const Items& groups, const ShelfBooks& books) {
  booksGroupArray_ = groups;
  booksGroupArray_.insert(booksGroupArray_.begin(), ungroupedItem(books.ofGroup(QVBSBook::kUngroupedGroupId)));
}

QVBSViewController::ShelfLists QVBSViewController::shelfLists(const ShelfBooks& books, int64_t mode) {
  ShelfLists lists;
  const Items groups = allGroupItems(books);
  lists.groups.reserve(groups.size() + 1);
  lists.groups.push_back(ungroupedItem(books.ofGroup(QVBSBook::kUngroupedGroupId)));
  lists.groups.insert(lists.groups.end(), groups.begin(), groups.end());
  if (mode == 1 || mode == 2) {
    lists.books = lists.groups.front()->booksArray().empty() ? groups : lists.groups;
    return lists;
  }
  lists.books.reserve(books.all.size());
  for (const auto& book : books.all) lists.books.push_back(QVBSBook::bsBookWithEBook(book));
  return lists;
}

void QVBSViewController::showLists(ShelfLists lists) {
  const Items before = std::move(booksArray_);
  booksArray_ = std::move(lists.books);
  booksGroupArray_ = std::move(lists.groups);
  shelfShown_ = true;
  followChoices(before);
  reloadGrid();
}

void QVBSViewController::followChoices(const Items& before) {
  // The selection's keys are places on the shelf, and a refresh (an import,
  // a download, a group gone) moves the items: each choice is found again
  // by what it names - a book by its row, a group by its id - so the ticks
  // shown stay the ones acted on. A choice whose item is gone goes too.
  std::unordered_map<int, int64_t> bookRows;
  std::unordered_map<int, int64_t> groupRows;
  for (size_t i = 0; i < booksArray_.size(); ++i) {
    const auto& item = booksArray_[i];
    if (item->isGrouped()) {
      groupRows.emplace(item->groupId(), static_cast<int64_t>(i));
    } else if (item->eBook()) {
      bookRows.emplace(item->eBook()->_id(), static_cast<int64_t>(i));
    }
  }
  // The group at `row` of the lists before, or nothing.
  auto groupRowNow = [&](int64_t row) -> std::optional<int64_t> {
    if (row < 0 || static_cast<size_t>(row) >= before.size() || !before[static_cast<size_t>(row)]->isGrouped()) {
      return std::nullopt;
    }
    const auto found = groupRows.find(before[static_cast<size_t>(row)]->groupId());
    if (found == groupRows.end()) return std::nullopt;
    return found->second;
  };
  if (currentIndexPath_) {
    const auto row = groupRowNow(currentIndexPath_->row);
    // A group gone from the shelf keeps no place: what its open screen
    // chooses lands under no item and goes with the next refresh.
    currentIndexPath_ = IndexPath::forItem_inSection(row ? *row : static_cast<int64_t>(booksArray_.size()) + 1, 0);
    if (expandGroupController_) expandGroupController_->setCurrentIndexPath(*currentIndexPath_);
  }
  if (!selectedDic_ || selectedDic_->isEmpty()) return;
  const auto entries = selectedDic_->entries();
  selectedDic_->removeAll();
  for (const auto& [key, entry] : entries) {
    if (!entry.isList) {
      if (!entry.item || !entry.item->eBook()) continue;
      const auto found = bookRows.find(entry.item->eBook()->_id());
      if (found == bookRows.end()) continue;
      selectedDic_->setItemForKey(IndexPath::forItem_inSection(found->second, 0),
                                  booksArray_[static_cast<size_t>(found->second)]);
      continue;
    }
    const auto row = groupRowNow(key.row);
    if (!row) continue;
    std::unordered_set<int> chosen;
    for (const auto& item : entry.list) {
      if (item && item->eBook()) chosen.insert(item->eBook()->_id());
    }
    // The group's books as read now, in its order: a book that left the
    // group or the shelf is no longer chosen.
    QVBSSelection::Items list;
    for (const auto& book : booksArray_[static_cast<size_t>(*row)]->booksArray()) {
      if (chosen.count(book->_id()) != 0) list.push_back(QVBSBook::bsBookWithEBook(book));
    }
    selectedDic_->setListForKey(IndexPath::forItem_inSection(*row, 0), std::move(list));
  }
  if (editing_) setTitleNumber(selectedDic_->numberOfBooks());
}

pf::Ref<pf::DispatchQueue> QVBSViewController::readQueue() { return QVBSShelfQueue(); }

QVBSViewController::Items QVBSViewController::allGroupItems(const ShelfBooks& books) {
  Items groups;
  groups.reserve(books.groups.size());
  for (const auto& group : books.groups) groups.push_back(groupItem(*group, books));
  return groups;
}

void QVBSViewController::initBooksArrayByTime() { initBooksArrayByTime(readShelfBooks()); }

void QVBSViewController::initBooksArrayByTime(const ShelfBooks& books) { showLists(shelfLists(books, 0)); }

void QVBSViewController::initBooksArrayByGruop() { initBooksArrayByGruop(readShelfBooks()); }

void QVBSViewController::initBooksArrayByGruop(const ShelfBooks& books) { showLists(shelfLists(books, 1)); }

void QVBSViewController::initGroupBooksArray() {
  // Read on the shelf's queue, behind any bulk write asked for before: a
  // read here would wait at the database's lock for that write's whole
  // transaction, and would miss what it changes.
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  readQueue()->async([weak] {
    auto books = std::make_shared<ShelfBooks>(readShelfBooks());
    auto groups = std::make_shared<Items>(allGroupItems(*books));
    pf::DispatchQueue::main()->async([weak, books, groups] {
      if (auto screen = weak.lock()) screen->setGroupDestinations(*groups, *books);
    });
  });
}

pf::Ref<QVBSBook> QVBSViewController::fileCategoryBooks(const QVEBookCategory& category, GroupingState& state,
                                                         Items& items) {
  auto db = QVDatabaseManager::defaultManager();
  const pf::String& name = category.CategoryName();
  int groupId = 0;
  bool existing = false;
  if (const auto found = state.groupByName.find(name.utf8()); found != state.groupByName.end()) {
    groupId = found->second;
    existing = true;
  } else {
    // Each new group of one run a little later than the one before, so a
    // refresh by group lists them in this run's order; no waiting for the
    // clock to move.
    double time = nowSeconds();
    if (state.lastNewGroupTime > 0) time = std::max(time, state.lastNewGroupTime + kNewGroupTimeStep);
    auto group = pf::make<QVEBookGroup>();
    group->setName(name);
    group->setCTime(time);
    group->setLastOperaTime(time);
    int64_t rowId = 0;
    // The id comes from this insert itself: the last id of the table could
    // be another row's, and books filed under it would show in no list.
    if (!db->insertModelWithWithObject(group, &rowId) || rowId <= 0) {
      pf::logWarning(kLog, "group %@ not stored; its books stay ungrouped", name);
      return nullptr;
    }
    state.lastNewGroupTime = time;
    groupId = static_cast<int>(rowId);
    state.groupByName.emplace(name.utf8(), groupId);
  }
  QVBSBook::Books& shown = state.books.byGroup[groupId];
  // One statement files the category's books; only their group is written,
  // the rest of each row stays as stored, even where a download wrote it
  // after the shelf was read.
  const bool stored = db->fileUngroupedEBooksOfCategory(category._id(), groupId, [&](int bookRowId) {
    pf::Ref<QVEBook> book;
    if (const auto read = state.ungroupedById.find(bookRowId); read != state.ungroupedById.end()) {
      book = read->second;
    } else {
      // Stored after the shelf was read (an import's batch).
      book = pf::cast<QVEBook>(db->getModelWithModelClass_modelId(*pf::classFor<QVEBook>(), pf::Value(bookRowId)));
    }
    if (!book) return;
    book->setGroupId(groupId);
    shown.push_back(book);
    ++state.moved;
    QVBSShelfWriteStep("row");
  });
  if (!stored) pf::logWarning(kLog, "books of %@ not filed into their group", name);
  if (shown.empty()) return nullptr;
  // Most recently changed first, as the shelf lists them; a group that held
  // books already shows once, with all of them.
  std::stable_sort(shown.begin(), shown.end(), [](const pf::Ref<QVEBook>& a, const pf::Ref<QVEBook>& b) {
    return a->operationTime() > b->operationTime();
  });
  if (existing) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [groupId](const pf::Ref<QVBSBook>& item) { return item->groupId() == groupId; }),
                items.end());
  }
  auto item = QVBSBook::bsBookWithEBookArray(shown);
  item->setGroupId(groupId);
  item->setGroupName(name);
  item->setOperationTime(category.CategoryCTime());
  return item;
}

QVBSViewController::Grouping QVBSViewController::groupByCategory() {
  auto db = QVDatabaseManager::defaultManager();
  // The shelf is read once: each category's books and each group's name
  // come from this read, not from a query apiece.
  GroupingState state;
  state.books = readShelfBooks();
  Items items;
  for (const auto& item : allGroupItems(state.books)) {
    if (!item->booksArray().empty()) items.push_back(item);
  }
  // The first group of a name is the one a look-up by name finds.
  for (const auto& group : state.books.groups) {
    auto [at, added] = state.groupByName.emplace(group->name().utf8(), group->_id());
    if (!added) at->second = std::min(at->second, group->_id());
  }
  std::unordered_set<int> withBooks;
  for (const auto& book : state.books.ofGroup(QVBSBook::kUngroupedGroupId)) {
    state.ungroupedById.emplace(book->_id(), book);
    withBooks.insert(book->categoryId());
  }
  const Items before = items;
  // The whole grouping is one transaction: one journal sync however many
  // books move, and a process ended part-way leaves the shelf as it was
  // (a shake or the menu simply groups again).
  const bool committed = QVPerformInTransaction([&] {
    for (const auto& category : rowsOf(db->getAllEBooksCategory())) {
      if (withBooks.count(category->_id()) == 0) continue;
      auto item = fileCategoryBooks(*category, state, items);
      if (item) items.insert(items.begin(), item);
    }
    return true;
  });
  Grouping grouping;
  grouping.moved = state.moved;
  if (!committed) {
    pf::logWarning(kLog, "quick grouping not stored; the shelf stays as it was");
    items = before;
    grouping.moved = 0;
  } else {
    QVBSShelfWriteStep("committed");
  }
  // As stored now: a book stored after the shelf was read and left
  // ungrouped shows too.
  const QVBSBook::Books ungrouped = rowsOf(db->getAllUngroupedEBooks());
  if (!ungrouped.empty()) {
    items.insert(items.begin(), ungroupedItem(ungrouped));
    grouping.lists.groups = items;
  } else {
    grouping.lists.groups = items;
    grouping.lists.groups.insert(grouping.lists.groups.begin(), ungroupedItem({}));
  }
  grouping.lists.books = std::move(items);
  return grouping;
}

void QVBSViewController::initBooksArrayByIntelligent() {
  // The rows are read, filed and written on the reading queue, in one
  // transaction, where a shelf of thousands of books costs no frames; the
  // main thread only puts the lists in place and shows the tip. The queue
  // is serial: a refresh asked for meanwhile reads the grouped shelf.
  const std::shared_ptr<std::atomic<uint64_t>> reads = shelfReads_;
  const uint64_t read = ++*reads;
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  readQueue()->async([weak, reads, read] {
    auto done = std::make_shared<Grouping>(groupByCategory());
    pf::DispatchQueue::main()->async([weak, reads, read, done] {
      auto screen = weak.lock();
      if (!screen) return;
      // A refresh begun since may have read the shelf before the grouping
      // was stored: the shelf is read again, after it.
      if (reads->load() == read) {
        screen->showLists(std::move(done->lists));
      } else {
        screen->refreshBookShelfInBackground();
      }
      screen->showTips(pf::String(pf::format(kQuickGroupTip, done->moved)));
    });
  });
}

void QVBSViewController::refreshBookShelf() {
  ++*shelfReads_;
  showShelf(readShelfBooks());
}

int64_t QVBSViewController::shownSortMode() {
  const int64_t mode = QVGlobal::getBookshelfSortedMode();
  if (mode == 0 || mode == 1 || mode == 2) return mode;
  // A value no version stores (a damaged setting) shows the shelf by time
  // rather than an empty grid; the value itself is left as it is.
  pf::logWarning(kLog, "sort mode %d unknown: the shelf shows by time", static_cast<int>(mode));
  return 0;
}

void QVBSViewController::showShelf(const ShelfBooks& books) { showLists(shelfLists(books, shownSortMode())); }

void QVBSViewController::refreshBookShelfInBackground(std::function<void(QVBSViewController&)> then) {
  const std::shared_ptr<std::atomic<uint64_t>> reads = shelfReads_;
  const uint64_t read = ++*reads;
  const int64_t mode = shownSortMode();
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  readQueue()->async([weak, reads, read, mode, then = std::move(then)] {
    // A refresh begun since shows a newer shelf than this read would: of a
    // run of import batches only the last one's read is made.
    if (reads->load() != read) return;
    // The rows are read and their items made here, where a wait at the
    // database's lock (an import's transaction) or a long shelf costs no
    // frames; the main thread only puts the lists in place.
    struct Read {
      ShelfBooks books;
      ShelfLists lists;
    };
    auto done = std::make_shared<Read>();
    done->books = readShelfBooks();
    done->lists = shelfLists(done->books, mode);
    pf::DispatchQueue::main()->async([weak, reads, read, mode, done, then] {
      auto screen = weak.lock();
      if (!screen || reads->load() != read) return;
      // The sort mode changed meanwhile: the lists are made again for it.
      if (shownSortMode() != mode) {
        screen->showShelf(done->books);
      } else {
        screen->showLists(std::move(done->lists));
      }
      if (then) then(*screen);
    });
  });
}

void QVBSViewController::refreshBookShelfWhenCreateNewGroup(const pf::Ref<QVBSBook>& group) {
  setEditing(false);
  QVGlobal::setBookshelfSortedMode(1);
  // The shelf by group is read off the main thread (a move of every book
  // of a long shelf changed all of it); the group opens once it shows.
  const int groupId = group ? group->groupId() : 0;
  const bool named = group != nullptr;
  refreshBookShelfInBackground([groupId, named](QVBSViewController& screen) {
    const Items& items = screen.booksArray_;
    size_t index = 0;
    if (named) {
      for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->groupId() == groupId) {
          index = i;
          break;
        }
      }
    }
    if (index < items.size() && items[index]->isGrouped() && !items[index]->booksArray().empty()) {
      screen.showCollectionGroupView(pf::ui::IndexPath::forItem_inSection(static_cast<int64_t>(index), 0));
    }
  });
}

// -- Shake detection.

void QVBSViewController::shakeDevice() {
  saveClickWithAction("waveInGroupSort");
  stopShakeDetection();
  cmManager_ = qvMakeMotionManager();
  if (!cmManager_->isAccelerometerAvailable()) pf::logInfo(kLog, "CMMotionManager unavailable");
  cmManager_->setAccelerometerUpdateInterval(kAccelerometerInterval);
  pf::Weak<QVBSViewController> weak = weakSelf<QVBSViewController>();
  cmManager_->startAccelerometerUpdatesWithHandler([weak](const QVAcceleration& sample) {
    if (auto screen = weak.lock()) screen->accelerometerSample(sample);
  });
}

void QVBSViewController::stopShakeDetection() {
  if (!cmManager_) return;
  cmManager_->stopAccelerometerUpdates();
  cmManager_.reset();
}

void QVBSViewController::accelerometerSample(const QVAcceleration& sample) {
  // Only x counts: a phone shaken in the hand swings sideways.
  if (!(std::fabs(sample.x) > kShakeThreshold)) return;
  auto counter = shakeCounter();
  if (++counter->count < kShakeSamplesNeeded) return;
  counter->count = 0;
  pf::logInfo(kLog, "检测到晃动 = %d", kShakeSamplesNeeded);
  initBooksArrayByIntelligent();
  QVGlobal::setBookshelfSortedMode(2);
}
