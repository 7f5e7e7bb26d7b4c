/*
 * Finds the layout and creation functions of a cell class at run time and remembers the layouts
 * they compute. Registration fills one table under a lock; the layout cache asks it for a row's
 * class on a miss, and cells are made from the same table by class name. A class has to be
 * registered, itself or through an ancestor, before its first lookup, which otherwise gives null.
 * The cache relies on its owner to set the section count before reporting row counts.
 */
#include "reviews/qv_book_reviews_cell.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "foundation/qv_functions.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/format.h"
#include "platform/gfx/color.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

struct CellFunctions {
  QVBookReviewsCell::LayoutFunction layout = nullptr;
  QVBookReviewsCell::Maker maker = nullptr;
};

// The class methods of the registered cell classes; filled at start, read
// from any thread.
std::mutex& cellFunctionsLock() {
  // Built on first use, so registration works whatever the order in which other static objects are
  // initialised.
  static std::mutex lock;
  return lock;
}
std::unordered_map<const pf::ClassInfo*, CellFunctions>& cellFunctions() {
  static std::unordered_map<const pf::ClassInfo*, CellFunctions> functions;
  return functions;
}

// The functions of `cls` or of its nearest registered ancestor, when the
// class derives from QVBookReviewsCell.
std::optional<CellFunctions> functionsOf(const pf::ClassInfo* cls) {
  if (cls == nullptr || !cls->isSubclassOf("QVBookReviewsCell")) return std::nullopt;
  std::lock_guard lock(cellFunctionsLock());
  // Climbs from the class itself, so its own entry wins over an ancestor's. An unregistered
  // subclass of QVBookReviewsNoDataCell gets that cell's 44 point layout, and its maker too, which
  // creates a plain QVBookReviewsNoDataCell.
  for (const pf::ClassInfo* c = cls; c != nullptr; c = c->superclass()) {
    // Returned as a copy, so callers run the function after the lock is released. A layout
    // function may therefore look up another class without blocking on this non-recursive mutex.
    if (auto found = cellFunctions().find(c); found != cellFunctions().end()) return found->second;
  }
  return std::nullopt;
}

}  // namespace

// -- Layout.

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsCellLayout::layoutWithSize(pf::Size size) {
  auto layout = pf::make<QVBookReviewsCellLayout>();
  layout->setCellSize(size);
  return layout;
}

std::optional<pf::Rect> QVBookReviewsCellLayout::frame(std::string_view key) const {
  // The map's transparent comparator takes the view directly, without building a string for each
  // lookup.
  auto found = frames_.find(key);
  if (found == frames_.end()) return std::nullopt;
  return found->second;
}

std::optional<pf::Size> QVBookReviewsCellLayout::cellSize() const {
  // A layout without a stored size gives nullopt, which callers can tell from a size of zero.
  auto f = frame(kQVBookReviewsCellSize);
  if (!f) return std::nullopt;
  return f->size;
}

// -- Cell.

bool QVBookReviewsCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                      const std::string& identifier) {
  if (!TableViewCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  setSelectionStyle(pf::ui::TableViewCellSelectionStyle::None);
  cellPosition_ = kQVBookReviewsCellPositionNone;
  return true;
}

void QVBookReviewsCell::registerCellFunctions(const pf::ClassInfo* cls, LayoutFunction layout, Maker maker) {
  if (cls == nullptr) return;
  std::lock_guard lock(cellFunctionsLock());
  // try_emplace keeps the first entry, so a repeated registration cannot replace functions already
  // in use.
  cellFunctions().try_emplace(cls, CellFunctions{layout, maker});
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsCell::layoutWithClass(const pf::ClassInfo* cls,
                                                                    const pf::Value& data, double width) {
  auto functions = functionsOf(cls);
  // Null can also come from the function itself: the base cell is registered with one that returns
  // no layout.
  if (!functions || functions->layout == nullptr) return nullptr;
  return functions->layout(data, width);
}

pf::Ref<QVBookReviewsCell> QVBookReviewsCell::cellWithClassName(std::string_view name,
                                                                const std::string& identifier) {
  auto functions = functionsOf(pf::classNamed(name));
  if (!functions || functions->maker == nullptr) return nullptr;
  return functions->maker(identifier);
}

std::string QVBookReviewsCell::identifierWithClassName(std::string_view name) {
  // "QVBookReviewsNoDataCell" gives "QVBookReviewsNoDataCell_Identifier", the text of that class's
  // kIdentifier; the two have to stay equal.
  return std::string(name) + "_Identifier";
}

// -- No-data cell.

bool QVBookReviewsNoDataCell::initWithStyle_reuseIdentifier(pf::ui::TableViewCellStyle style,
                                                            const std::string& identifier) {
  if (!QVBookReviewsCell::initWithStyle_reuseIdentifier(style, identifier)) return false;
  auto property = QVBookReviewsUIProperty::shareProperty();
  setBackgroundColor(pf::gfx::Color::clearColor());
  contentView()->setBackgroundColor(pf::gfx::Color::clearColor());
  label_ = pf::ui::Label::labelWithFrame(pf::Rect{});
  label_->setBackgroundColor(pf::gfx::Color::clearColor());
  label_->setFont(property->iNoDataFont());
  label_->setTextColor(property->iNoDataColor());
  label_->setText(pf::String("没有数据"));
  contentView()->addSubview(label_);
  return true;
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsNoDataCell::layoutWithData_withCellWidth(const pf::Value&,
                                                                                       double width) {
  return QVBookReviewsCellLayout::layoutWithSize(pf::Size{width, kHeight});
}

void QVBookReviewsNoDataCell::setNoDataDesc(const pf::String& text) {
  label_->setText(text);
  // The label's frame follows its text, so new text needs a new layout pass.
  setNeedsLayout();
}

void QVBookReviewsNoDataCell::layoutSubviews() {
  QVBookReviewsCell::layoutSubviews();
  const pf::Size size = QVSingleLineTextSize(label_->text(), label_->font());
  const pf::Rect bounds = contentView()->bounds();
  // A text of 60 by 16 in a content view of 320 by 44 lands at (130, 14). A text wider than the
  // view gets a negative x and sticks out equally on both sides.
  label_->setFrame(pf::makeRect((bounds.width() - size.width) / 2, (bounds.height() - size.height) / 2,
                                size.width, size.height));
}

// -- Layout cache.

bool QVBookReviewsLayoutCache::initWithTableView(const pf::Ref<pf::ui::TableView>& table) {
  if (!init()) return false;
  // Held weakly, so the cache does not keep its table alive.
  tableView_ = table;
  return true;
}

std::string QVBookReviewsLayoutCache::keyWithIndexPath(const pf::ui::IndexPath& path) {
  return "Section:" + std::to_string(path.section) + ";Row:" + std::to_string(path.row);
}

pf::Ref<QVBookReviewsCellLayout> QVBookReviewsLayoutCache::cellLayoutWithClass_withCellWidth_withObject_withIndexPath(
    const pf::ClassInfo* cls, double width, const pf::Value& object, const pf::ui::IndexPath& path) {
  const std::string key = keyWithIndexPath(path);
  auto found = buffer_.find(key);
  // Widths are compared exactly, and a row has one entry, so a new width replaces the old layout.
  // A new record at the same row and width still gets the stored one until the entry is dropped.
  if (found != buffer_.end() && found->second.width == width) return found->second.layout;
  auto layout = QVBookReviewsCell::layoutWithClass(cls, object, width);
  if (layout) {
    buffer_[key] = Stored{width, layout};
  } else if (found != buffer_.end()) {
    // The class gave no layout for the new width, so the one for the old width goes too. Nothing
    // is stored for null, and the next request asks the class again.
    buffer_.erase(found);
  }
  return layout;
}

void QVBookReviewsLayoutCache::setSection_count(int64_t section, int64_t count) {
  // With two sections, section 1 growing from 20 to 40 rows drops "Section:1;Row:19" and keeps
  // rows 0 to 18. A first report or an old count of 0 has no former last row to drop. After
  // clear() no section matches until the section count is set again.
  if (sectionCount_ == section + 1) {
    auto old = bufferCount_.find(section);
    if (old != bufferCount_.end() && old->second != count && old->second > 0) {
      buffer_.erase(keyWithIndexPath(pf::ui::IndexPath::forRow_inSection(old->second - 1, section)));
    }
  }
  // Stored last, because the step above needs the previous count.
  bufferCount_[section] = count;
}

void QVBookReviewsLayoutCache::clear() {
  sectionCount_ = 0;
  buffer_.clear();
  bufferCount_.clear();
}

void registerBookReviewsCellClasses() {
  static pf::RegistrationOnce once;
  once([] {
    // Parents come before children: the platform's views, then the base cell, then the cell
    // derived from it.
    pf::ui::registerUiClasses();
    QVBookReviewsCell::registerCellClass<QVBookReviewsCell, pf::ui::View>("QVBookReviewsCell");
    QVBookReviewsCell::registerCellClass<QVBookReviewsNoDataCell, QVBookReviewsCell>("QVBookReviewsNoDataCell");
  });
}
