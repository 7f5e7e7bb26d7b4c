/*
 * Keeps the choice in a map ordered by index path and flattens it for counting and listing. The
 * isList flag says which half of an entry counts, so numberOfBooks, listForKey and allBooks test
 * it before reading.
 */
#include "bookshelf/qv_bs_selection.h"

int QVBSSelection::numberOfBooks() const {
  int n = 0;
  // A single book, a list of three and an empty list give 1 + 3 + 0 = 4, while count() says 3.
  for (const auto& [key, entry] : entries_) n += entry.isList ? static_cast<int>(entry.list.size()) : 1;
  return n;
}

// The pointer leads into the map and dies when its key is removed.
const QVBSSelection::Entry* QVBSSelection::entryForKey(const pf::ui::IndexPath& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

QVBSSelection::Items QVBSSelection::listForKey(const pf::ui::IndexPath& key) const {
  const Entry* entry = entryForKey(key);
  return entry && entry->isList ? entry->list : Items{};
}

void QVBSSelection::setItemForKey(const pf::ui::IndexPath& key, const pf::Ref<QVBSBook>& item) {
  entries_[key] = Entry{false, item, {}};
}

void QVBSSelection::setListForKey(const pf::ui::IndexPath& key, Items list) {
  entries_[key] = Entry{true, nullptr, std::move(list)};
}

QVBSSelection::Items QVBSSelection::allBooks() const {
  Items books;
  for (const auto& [key, entry] : entries_) {
    if (!entry.isList) {
      if (entry.item) books.push_back(entry.item);
      continue;
    }
    books.insert(books.end(), entry.list.begin(), entry.list.end());
  }
  return books;
}
