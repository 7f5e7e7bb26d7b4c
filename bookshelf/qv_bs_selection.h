// QVBSSelection: the shelf's chosen books, one object shared by the shelf
// screen and the group opened over it, so a choice made in either is seen by
// both.
//
// Keys are index paths of shelf items (row = the item's place on the shelf,
// section 0), kept in row order. Under a single book's key lies that book's
// item; under a group's key the list of the group's chosen book items (it
// may be empty). A book counts once however it is chosen: one for a single
// item, the list's length for a group. Main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "bookshelf/qv_bs_book.h"
#include "platform/core/object.h"
#include "platform/ui/index_path.h"

class QVBSSelection : public pf::Object {
 public:
  using Items = std::vector<pf::Ref<QVBSBook>>;
  struct Entry {
    bool isList = false;
    pf::Ref<QVBSBook> item;  // a single book's
    Items list;              // a group's chosen books
  };

  std::string className() const override { return "QVBSSelection"; }
  static pf::Ref<QVBSSelection> selection() { return pf::make<QVBSSelection>(); }

  bool isEmpty() const { return entries_.empty(); }
  // The number of keys.
  size_t count() const { return entries_.size(); }
  // The number of chosen books: a list by its length, a single item one.
  int numberOfBooks() const;
  const std::map<pf::ui::IndexPath, Entry>& entries() const { return entries_; }
  // Null when the key holds nothing.
  const Entry* entryForKey(const pf::ui::IndexPath& key) const;
  // The group's list under `key`; empty when there is none (or a single
  // item lies there).
  Items listForKey(const pf::ui::IndexPath& key) const;
  void setItemForKey(const pf::ui::IndexPath& key, const pf::Ref<QVBSBook>& item);
  void setListForKey(const pf::ui::IndexPath& key, Items list);
  void removeKey(const pf::ui::IndexPath& key) { entries_.erase(key); }
  void removeAll() { entries_.clear(); }
  // Every chosen book item in key order, a list's item by item.
  Items allBooks() const;

 private:
  std::map<pf::ui::IndexPath, Entry> entries_;
};
