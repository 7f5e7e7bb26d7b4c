/*
 * Builds a sample application over the platform's views and moves between its pages by name.
 * Launching makes a window with two tabs and then calls showPage, which a tap on a list row and
 * the destructor use as well. For a view page, showPage finds its entry in kPages and pushes a
 * PageController, whose loadView calls the entry's function and keeps the resulting Page: the
 * view, the object that answers its events, and work to do on appearing. What needs a window, such
 * as the popover or the text selection, waits for that last step. The alert and the sheet have no
 * entry and are shown over the second tab.
 */
#include "tools/uidemo/gallery.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/gfx/color.h"
#include "platform/gfx/font.h"
#include "platform/system/screen.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/hud.h"
#include "platform/ui/indicators.h"
#include "platform/ui/menu_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover.h"
#include "platform/ui/small_views.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/value_controls.h"
#include "platform/ui/view_controller.h"

namespace uidemo {

using namespace pf;
using namespace pf::ui;

namespace {

Ref<gfx::Color> rgb(uint32_t hex) { return gfx::Color::colorWithHex(hex); }

Ref<Label> label(const Rect& frame, const String& text, double size = 15, bool bold = false) {
  auto l = Label::labelWithFrame(frame);
  l->setText(text);
  l->setFont(bold ? gfx::Font::boldSystemFontOfSize(size) : gfx::Font::systemFontOfSize(size));
  return l;
}

Ref<Button> button(const Rect& frame, const String& title) {
  auto b = Button::buttonWithType(ButtonType::System);
  b->setFrame(frame);
  b->setTitle_forState(title, ControlStateNormal);
  return b;
}

// A button on a white rounded card, as the pages lay their main buttons out.
Ref<Button> cardButton(const Rect& frame, const String& title) {
  auto b = button(frame, title);
  b->setBackgroundColor(gfx::Color::whiteColor());
  b->layer()->setCornerRadius(8);
  return b;
}

// A page of grey background holding `owner`'s views.
template <class Owner>
std::pair<Ref<View>, Ref<Owner>> pageWithOwner(const Rect& frame) {
  auto view = View::viewWithFrame(frame);
  view->setBackgroundColor(rgb(0xF2F2F7));
  return {view, make<Owner>()};
}

// What one page consists of while it is shown.
struct Page {
  Ref<View> view;
  // The page's own reference to its event target or data source, so that object's life does not
  // hang on what the controls keep. Null for the text, HUD and animation pages, which have none.
  Ref<Object> owner;
  // Filled in by the controls page alone; Gallery::tapButton hands out null for the others.
  Ref<Button> tapButton;
  // Filled in by the tables page alone, where it is the same object as view.
  Ref<TableView> table;
  // Once the page is in the window.
  std::function<void()> didAppear;
};

// -- controls ------------------------------------------------------------------

class ControlsOwner : public Object {
 public:
  // The count goes into the button's own title, so a second tap leaves "Tapped 2", which is what
  // the test reads back.
  void tapped(Button* sender) {
    ++taps;
    sender->setTitle_forState(format("Tapped %d", taps), ControlStateNormal);
  }
  // Writes to status without a null check, as slid does, so controlsPage sets the label before it
  // wires the switch and the slider.
  void switched(Switch* sender) { status->setText(sender->isOn() ? "Switch on" : "Switch off"); }
  void slid(Slider* sender) { status->setText(format("Slider %.2f", sender->value())); }
  int taps = 0;
  Ref<Label> status;

 private:
  template <class T>
  static String format(const char* f, T v) {
    // T has to fit the format: an int for %d, a floating-point value for %.2f. Text beyond 63
    // characters is cut by snprintf, not written past the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f, v);
    return String(buffer);
  }
};

// Places are fixed for a page 320 points wide: the wide controls start at 20 and measure 280,
// which leaves 20 on the right. The button, the first switch and the slider report to the owner;
// the rest just show a state.
Page controlsPage(const Rect& frame) {
  Page p;
  auto [view, owner] = pageWithOwner<ControlsOwner>(frame);
  p.view = view;
  // Page knows the owner as a plain Object. The typed reference stays in this function for setting
  // status and for the member function targets.
  p.owner = owner;
  auto& v = *p.view;
  p.tapButton = cardButton(makeRect(20, 20, 280, 44), "Tap me");
  p.tapButton->addTarget_action_forControlEvents(owner, Action(&ControlsOwner::tapped), ControlEventTouchUpInside);
  v.addSubview(p.tapButton);

  owner->status = label(makeRect(20, 74, 280, 20), "Switch off", 13);
  owner->status->setTextColor(rgb(0x6D6D72));
  v.addSubview(owner->status);

  auto sw = Switch::switchWithFrame(makeRect(20, 104, 51, 31));
  sw->addTarget_action_forControlEvents(owner, Action(&ControlsOwner::switched), ControlEventValueChanged);
  v.addSubview(sw);
  auto sw2 = Switch::switchWithFrame(makeRect(90, 104, 51, 31));
  sw2->setOn(true);
  v.addSubview(sw2);
  auto check = CheckBox::checkBoxWithTitle("Remember me");
  check->setFrame(makeRect(160, 104, 140, CheckBox::kHeight));
  check->setChecked(true);
  v.addSubview(check);

  auto slider = Slider::sliderWithFrame(makeRect(20, 150, 280, 31));
  slider->setValue(0.35);
  slider->addTarget_action_forControlEvents(owner, Action(&ControlsOwner::slid), ControlEventValueChanged);
  v.addSubview(slider);

  auto segments = SegmentedControl::segmentedControlWithItems({"Day", "Week", "Month"});
  segments->setFrame(makeRect(20, 196, 280, 29));
  segments->setSelectedSegmentIndex(1);
  v.addSubview(segments);

  auto progress = make<ProgressView>(&ProgressView::initWithProgressViewStyle, ProgressViewStyle::Default);
  progress->setFrame(makeRect(20, 244, 280, ProgressView::kHeight));
  progress->setProgress(0.6);
  v.addSubview(progress);

  auto pages = make<PageControl>(&PageControl::initWithFrame, makeRect(20, 256, 280, PageControl::kHeight));
  pages->setNumberOfPages(5);
  pages->setCurrentPage(2);
  pages->setPageIndicatorTintColor(rgb(0xC7C7CC));
  pages->setCurrentPageIndicatorTintColor(rgb(0x007AFF));
  v.addSubview(pages);

  auto spinner = ActivityIndicatorView::activityIndicatorWithStyle(ActivityIndicatorViewStyle::Gray);
  // The centre at y 320 is also the middle of the label beside it, which runs from 310 to 330.
  spinner->setCenter(Point{40, 320});
  spinner->startAnimating();
  v.addSubview(spinner);
  v.addSubview(label(makeRect(64, 310, 120, 20), "Working…", 13));

  auto badge = make<BadgeView>(&BadgeView::initWithFrame, makeRect(200, 310, 40, BadgeView::kHeight));
  badge->setCount(7);
  // Comes after setCount, so that the badge is measured with its number in it and the width of 40
  // is just a start.
  badge->sizeToFit();
  v.addSubview(badge);
  auto dot = make<BadgeView>(&BadgeView::initWithFrame, makeRect(250, 315, 8, 8));
  dot->setDot(true);
  v.addSubview(dot);
  return p;
}

// -- tables ------------------------------------------------------------------------

class TableOwner : public Object, public TableViewDataSource, public TableViewDelegate {
 public:
  // Sizes kTitles too. A larger count needs more titles with it, since entries left out of the
  // array would be null pointers.
  static constexpr int kSections = 4;
  static constexpr int kRows = 25;
  int64_t tableView_numberOfRowsInSection(TableView&, int64_t) override { return kRows; }
  std::optional<int64_t> numberOfSectionsInTableView(TableView&) override { return kSections; }
  std::optional<String> tableView_titleForHeaderInSection(TableView&, int64_t section) override {
    static const char* kTitles[kSections] = {"Shelf", "Reading", "Finished", "Wishlist"};
    // The index is used unchecked: it relies on the table asking for sections 0 to kSections - 1.
    return String(kTitles[section]);
  }
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
    // A reused cell still carries another row's content, so the title, the detail and the
    // accessory are all set again below.
    auto cell = table.dequeueReusableCellWithIdentifier("row");
    if (!cell) cell = TableViewCell::cellWithStyle(TableViewCellStyle::Subtitle, "row");
    const auto row = path.row;
    // Numbers run on across sections: section 2, row 0 gives 2 * 25 + 0 + 1, "Book 51".
    cell->textLabel()->setText(String("Book " + std::to_string(path.section * kRows + row + 1)));
    // A figure that looks scattered but is the same on each run, as a picture test needs. It stays
    // within 10 to 99: row 3 gives 10 + 111 % 90 = 31.
    cell->detailTextLabel()->setText(String(std::to_string(10 + (row * 37) % 90) + "% read"));
    // None is set explicitly, because a reused cell may come with the arrow of a row divisible by
    // three.
    cell->setAccessoryType(row % 3 == 0 ? TableViewCellAccessoryType::DisclosureIndicator
                                        : TableViewCellAccessoryType::None);
    return cell;
  }
  void tableView_didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
    // These rows open nothing, so the highlight is taken off again right away.
    table.deselectRowAtIndexPath_animated(path, true);
  }
};

Page tablesPage(const Rect& frame) {
  Page p;
  auto owner = make<TableOwner>();
  p.owner = owner;
  p.table = TableView::tableViewWithFrame(frame, TableViewStyle::Plain);
  p.table->setRowHeight(54);
  p.table->setDataSource(owner);
  p.table->setDelegate(owner);
  // The table is the whole page, with no grey container around it as on the controls page.
  p.view = p.table;
  return p;
}

// -- grid ----------------------------------------------------------------------------

class GridCell : public CollectionViewCell {
 public:
  // The view tree prints this name, and the grid's test searches for it.
  std::string className() const override { return "GridCell"; }
  bool initWithFrame(const Rect& frame) override {
    // A refusal by the base class is passed on before contentView is touched.
    if (!CollectionViewCell::initWithFrame(frame)) return false;
    // The frame can be empty here because layoutSubviews gives the label the content view's
    // bounds.
    number = Label::labelWithFrame(Rect{});
    number->setTextAlignment(gfx::TextAlignment::Center);
    number->setTextColor(gfx::Color::whiteColor());
    number->setFont(gfx::Font::boldSystemFontOfSize(18));
    number->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    contentView()->addSubview(number);
    layer()->setCornerRadius(6);
    setClipsToBounds(true);
    return true;
  }
  void layoutSubviews() override { number->setFrame(contentView()->bounds()); }
  Ref<Label> number;
};

class GridOwner : public Object, public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  int64_t collectionView_numberOfItemsInSection(CollectionView&, int64_t) override { return 60; }
  Ref<CollectionViewCell> collectionView_cellForItemAtIndexPath(CollectionView& view,
                                                                const IndexPath& path) override {
    // The cast relies on gridPage having registered GridCell under "cell". The result is used
    // without a check, so the identifier and the class have to change together.
    auto cell = std::dynamic_pointer_cast<GridCell>(
        view.dequeueReusableCellWithReuseIdentifier_forIndexPath("cell", path));
    static const uint32_t kColours[] = {0xFF3B30, 0xFF9500, 0xFFCC00, 0x4CD964,
                                        0x5AC8FA, 0x007AFF, 0x5856D6, 0xFF2D55};
    // The eight colours repeat: item 8, shown as "9", is red again like item 0.
    cell->setBackgroundColor(rgb(kColours[path.item() % 8]));
    cell->number->setText(String(std::to_string(path.item() + 1)));
    return cell;
  }
};

Page gridPage(const Rect& frame) {
  Page p;
  auto owner = make<GridOwner>();
  p.owner = owner;
  auto layout = CollectionViewFlowLayout::layout();
  // Four cells fill a row at a width of 320: the insets leave 296, and 4 * 66 + 3 * 10 is 294. A
  // fifth would need 370. The 60 items thus make 15 rows.
  layout->itemSize = Size{66, 66};
  layout->minimumInteritemSpacing = 10;
  layout->minimumLineSpacing = 10;
  layout->sectionInset = EdgeInsets{12, 12, 12, 12};
  auto grid = CollectionView::collectionViewWithFrame(frame, layout);
  grid->setBackgroundColor(gfx::Color::whiteColor());
  // Registered before the data source is set, so the identifier is known by the time a cell can be
  // asked for.
  grid->registerCellClass<GridCell>("cell");
  grid->setDataSource(owner);
  grid->setDelegate(owner);
  p.view = grid;
  return p;
}

// -- text ---------------------------------------------------------------------------

Page textPage(const Rect& frame) {
  Page p;
  p.view = View::viewWithFrame(frame);
  p.view->setBackgroundColor(rgb(0xF2F2F7));
  auto field = TextField::textFieldWithFrame(makeRect(20, 20, 280, 36));
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  field->setBackgroundColor(gfx::Color::whiteColor());
  field->setPlaceholder("Search the shelf");
  field->setText("Hello, shelf");
  field->setClearButtonMode(TextFieldViewMode::WhileEditing);
  p.view->addSubview(field);
  auto text = TextView::textViewWithFrame(makeRect(20, 70, 280, 150));
  text->setText(
      "A text view scrolls its own text. Click it and type; Backspace, Return and the arrows "
      "edit, Ctrl+C and Ctrl+V go through the desktop's clipboard.\n\n床前明月光，疑是地上霜。");
  text->setFont(gfx::Font::systemFontOfSize(15));
  p.view->addSubview(text);
  // Weak, so that the closure kept in the page does not hold the field alive by itself.
  Weak<TextField> weakField = field;
  p.didAppear = [weakField] {
    auto f = weakField.lock();
    // Taking the focus has to wait until the field is in a window, hence didAppear. If the field
    // is gone or refuses, there is no selection and no menu.
    if (!f || !f->becomeFirstResponder()) return;
    // The first word selected, with the edit menu over it.
    f->setSelectedRange(TextRange{0, 5});
    auto menu = MenuController::sharedMenuController();
    // The rectangle is in the field's own coordinates and lies about where the first word is
    // drawn. It is given before the menu is made visible, so the menu has a place to open at.
    menu->setTargetRect_inView(makeRect(10, 0, 50, 36), f);
    menu->setMenuVisible(true);
  };
  return p;
}

// -- hud and popover ------------------------------------------------------------------

Page hudPage(const Rect& frame) {
  Page p;
  p.view = View::viewWithFrame(frame);
  p.view->setBackgroundColor(gfx::Color::whiteColor());
  p.view->addSubview(label(makeRect(20, 20, 280, 40), "The loading box stays until its work ends.", 14));
  Weak<View> weak = p.view;
  p.didAppear = [weak] {
    auto view = weak.lock();
    if (!view) return;
    auto hud = ProgressHUD::hud();
    view->addSubview(hud);
    // The bounds are read on appearing, not when the page is built, because the controller's view
    // may have been resized from its first 320 by 400. The box sits 40 points above the middle.
    hud->setCenter(Point{view->bounds().width() / 2, view->bounds().height() / 2 - 40});
    hud->setCaption("Loading books…");
    // Nothing on this page hides the box again, so it stays up while the page does.
    hud->show();
  };
  return p;
}

// Opens the sort popover beside the button that was tapped and keeps hold of it. The page's
// didAppear calls present as well, so the popover is open without a tap.
class PopoverOwner : public Object {
 public:
  // Put away while the popover is still whole: its own teardown cannot.
  ~PopoverOwner() override {
    if (popover && popover->isPopoverVisible()) popover->dismissPopoverAnimated(false);
  }
  void present(Button* sender) {
    // A call while the popover is showing changes nothing. Once it has been dismissed, the next
    // call builds a new one in its place.
    if (popover && popover->isPopoverVisible()) return;
    auto content = View::viewWithFrame(makeRect(0, 0, 200, 120));
    content->setBackgroundColor(gfx::Color::whiteColor());
    const char* items[] = {"Sort by title", "Sort by author", "Sort by date"};
    // The rows start at 8, 44 and 80 and are 30 high, so the last ends at 110, inside the
    // content's 120.
    for (int i = 0; i < 3; ++i) content->addSubview(label(makeRect(14, 8 + i * 36, 180, 30), items[i]));
    popover = make<PopoverController>(&PopoverController::initWithContentView, content);
    popover->setContentSize(Size{200, 120});
    // The rectangle is the button's bounds and the view is the button itself, so both are in the
    // same coordinates and the arrow points at the button wherever it lies.
    popover->presentPopoverFromRect_inView_permittedArrowDirections_animated(
        sender->bounds(), sender->self<View>(), PopoverArrowDirectionAny, true);
  }
  // Null until the first present, which both present and the destructor allow for.
  Ref<PopoverController> popover;
};

Page popoverPage(const Rect& frame) {
  Page p;
  auto [view, owner] = pageWithOwner<PopoverOwner>(frame);
  p.view = view;
  p.owner = owner;
  auto sort = cardButton(makeRect(90, 30, 140, 40), "Sort…");
  sort->addTarget_action_forControlEvents(owner, Action(&PopoverOwner::present), ControlEventTouchUpInside);
  p.view->addSubview(sort);
  // Weak references again: the closure presents the popover if owner and button are both still
  // there, and otherwise does nothing.
  Weak<PopoverOwner> weakOwner = owner;
  Weak<Button> weakSort = sort;
  p.didAppear = [weakOwner, weakSort] {
    auto o = weakOwner.lock();
    auto b = weakSort.lock();
    if (o && b) o->present(b.get());
  };
  return p;
}

// -- animation ----------------------------------------------------------------------

Page animationPage(const Rect& frame) {
  Page p;
  p.view = View::viewWithFrame(frame);
  p.view->setBackgroundColor(gfx::Color::whiteColor());
  auto square = View::viewWithFrame(makeRect(110, 80, 100, 100));
  square->setBackgroundColor(rgb(0x007AFF));
  square->layer()->setCornerRadius(12);
  p.view->addSubview(square);
  auto ball = View::viewWithFrame(makeRect(30, 300, 40, 40));
  ball->setBackgroundColor(rgb(0xFF9500));
  ball->layer()->setCornerRadius(20);
  p.view->addSubview(ball);
  p.view->addSubview(label(makeRect(20, 400, 280, 40), "A turn every 3 s; the ball crosses every 1.5 s.", 13));
  Weak<View> weakSquare = square, weakBall = ball;
  // The animations are added on appearing, when the layers belong to views in the window. Weak
  // references let the step fall away if the page has gone.
  p.didAppear = [weakSquare, weakBall] {
    auto s = weakSquare.lock();
    auto b = weakBall.lock();
    if (!s || !b) return;
    auto spin = BasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin->setFromValue(0.0);
    // A full turn ends at the angle it began with, so the endless repeat shows no jump.
    spin->setToValue(2 * M_PI);
    spin->setDuration(3);
    spin->setRepeatCount(Animation::kForever);
    s->layer()->addAnimation_forKey(spin, "spin");
    auto cross = BasicAnimation::animationWithKeyPath("position.x");
    // The values are for the ball's centre. It is laid out at x 30 and 40 wide, so 50 is its
    // resting place, and at 270 its right edge reaches 290, inside the 320 points.
    cross->setFromValue(50.0);
    cross->setToValue(270.0);
    cross->setDuration(1.5);
    cross->setRepeatCount(Animation::kForever);
    cross->setTimingFunction(MediaTimingFunction::functionWithName(TimingFunctionName::EaseInEaseOut));
    b->layer()->addAnimation_forKey(cross, "cross");
  };
  return p;
}

// Ties a page's command-line name and its title to the function that builds it. That function runs
// in PageController::loadView, so each push gets a fresh Page.
struct PageKind {
  const char* name;
  const char* title;
  Page (*make)(const Rect&);
};

// The order here is that of the list's rows and of pageNames. The tests tap the first row
// expecting "controls", and a new entry needs a golden picture and a case in uidemo_test.cpp.
const PageKind kPages[] = {
    {"controls", "Controls", controlsPage}, {"tables", "Tables", tablesPage},
    {"grid", "Grid", gridPage},             {"text", "Text", textPage},
    {"hud", "HUD", hudPage},                {"popover", "Popover", popoverPage},
    {"animation", "Animation", animationPage},
};

// Pages that are not views pushed from the list.
constexpr const char* kListPage = "list";
constexpr const char* kAlertPage = "alert";
constexpr const char* kSheetPage = "sheet";

// Null for "list", "alert" and "sheet" as well as for unknown names; showPage relies on that to
// stay at the root for "list". The pointer leads into a static array, so a controller may keep it.
const PageKind* kindNamed(const std::string& name) {
  for (const auto& k : kPages) {
    if (name == k.name) return &k;
  }
  return nullptr;
}

// One page of the gallery, pushed from the list.
class PageController : public ViewController {
 public:
  std::string className() const override { return "PageController"; }
  void loadView() override {
    // kind has to be set before the view is first asked for. The size is just a start, since the
    // resizing mask below lets the view follow its container.
    page = kind->make(makeRect(0, 0, 320, 400));
    page.view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(page.view);
  }
  void viewDidAppear(bool) override {
    // A page can appear more than once, for instance on coming back from the other tab. The flag
    // keeps the HUD, the popover or the animations from being set up again, and is set before the
    // call so that a nested appearance cannot repeat it.
    if (appeared || !page.didAppear) return;
    appeared = true;
    page.didAppear();
  }
  // Set by showPage before the push; loadView and Gallery::page use it without a check.
  const PageKind* kind = nullptr;
  // Empty until loadView has run, so tapButton and table give null before that.
  Page page;
  bool appeared = false;
};

// The list of pages, the root of the gallery's tab; a row pushes its page.
class ListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  std::string className() const override { return "ListController"; }
  void loadView() override {
    auto table = TableView::tableViewWithFrame(makeRect(0, 0, 320, 400), TableViewStyle::Plain);
    table->setDataSource(self<ListController>());
    table->setDelegate(self<ListController>());
    table->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(table);
  }
  int64_t tableView_numberOfRowsInSection(TableView&, int64_t) override {
    return static_cast<int64_t>(std::size(kPages));
  }
  Ref<TableViewCell> tableView_cellForRowAtIndexPath(TableView& table, const IndexPath& path) override {
    auto cell = table.dequeueReusableCellWithIdentifier("page");
    if (!cell) cell = TableViewCell::cellWithStyle(TableViewCellStyle::Default, "page");
    // The row count is the size of kPages, so a row is directly an index into it.
    cell->textLabel()->setText(kPages[path.row].title);
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  void tableView_didSelectRowAtIndexPath(TableView& table, const IndexPath& path) override {
    table.deselectRowAtIndexPath_animated(path, true);
    // Goes through the gallery and not straight to the navigation controller, so a tap takes the
    // same path as --page does.
    if (auto g = gallery.lock()) g->showPage(kPages[path.row].name, true);
  }
  // Weak because the gallery holds the navigation controller, which holds this list; a strong
  // reference would close a cycle and none of them would be freed.
  Weak<Gallery> gallery;
};

// Buttons that bring up an alert and an action sheet.
class PromptsController : public ViewController, public AlertViewDelegate, public ActionSheetDelegate {
 public:
  std::string className() const override { return "PromptsController"; }
  void loadView() override {
    auto view = View::viewWithFrame(makeRect(0, 0, 320, 400));
    view->setBackgroundColor(rgb(0xF2F2F7));
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    auto alertButton = cardButton(makeRect(20, 20, 280, 44), "Show an alert");
    alertButton->addTarget_action_forControlEvents(self<PromptsController>(), Action(&PromptsController::showAlert),
                                                   ControlEventTouchUpInside);
    view->addSubview(alertButton);
    auto sheetButton = cardButton(makeRect(20, 80, 280, 44), "Show an action sheet");
    sheetButton->addTarget_action_forControlEvents(self<PromptsController>(), Action(&PromptsController::showSheet),
                                                   ControlEventTouchUpInside);
    view->addSubview(sheetButton);
    // Made with the view, so the view has to be loaded before a prompt can be answered: both
    // answer methods write to this label unchecked.
    answer = label(makeRect(20, 140, 280, 24), "No answer yet", 14);
    answer->setTextColor(rgb(0x6D6D72));
    view->addSubview(answer);
    setView(view);
  }
  void showAlert() {
    AlertView::alert("Delete the book?", "Its notes and bookmarks go with it.", self<PromptsController>(),
                     "Cancel", {"Delete"})
        ->show();
  }
  void showSheet() {
    auto sheet = make<ActionSheet>(
        &ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles,
        String("Share the passage"), Weak<ActionSheetDelegate>(self<PromptsController>()), String("Cancel"),
        String("Report"), std::vector<String>{"Copy", "Send to a friend"});
    // Shown over the controller's own view, which showPage loads before it calls this.
    sheet->showInView(view());
  }
  void alertView_clickedButtonAtIndex(AlertView&, int64_t index) override {
    // Button 0 is "Cancel" and 1 is "Delete". With just these two, anything other than 0 counts as
    // the deletion; a third button would need a case of its own.
    answer->setText(index == 0 ? "Alert: cancelled" : "Alert: deleted");
  }
  void actionSheet_clickedButtonAtIndex(ActionSheet&, int64_t index) override {
    // The sheet has four buttons, so the label gives the plain index.
    answer->setText(String("Sheet: button " + std::to_string(index)));
  }
  Ref<Label> answer;
};

}  // namespace

const std::vector<std::string>& pageNames() {
  // Built on the first call and kept, so the returned reference stays valid. The order is "list",
  // the seven entries of kPages, "alert", "sheet": ten names.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out{kListPage};
    for (const auto& k : kPages) out.emplace_back(k.name);
    out.emplace_back(kAlertPage);
    out.emplace_back(kSheetPage);
    return out;
  }();
  return names;
}

Ref<Gallery> Gallery::gallery(const std::vector<std::string>& args, std::string* error) {
  std::string page = kListPage;
  for (size_t i = 0; i < args.size(); ++i) {
    // When --page is given twice, the last one wins. With no name after it, it falls through and
    // is refused as an unknown argument.
    if (args[i] == "--page" && i + 1 < args.size()) {
      page = args[++i];
    } else {
      if (error != nullptr) *error = "unknown argument " + args[i] + " (--page NAME)";
      return nullptr;
    }
  }
  // Checked against the same names that --list-pages prints, before anything is launched. From
  // here on page_ holds a name that showPage knows.
  if (std::find(pageNames().begin(), pageNames().end(), page) == pageNames().end()) {
    if (error != nullptr) *error = "--page " + page + ": no such page";
    return nullptr;
  }
  auto g = make<Gallery>();
  g->page_ = page;
  return g;
}

Gallery::~Gallery() {
  // tabs_ is null if the application never launched, and then there is no page to leave. In the
  // destructor's body the members still exist, so showPage can pop the page without animation
  // before they are released.
  if (tabs_) showPage(kListPage, false);
}

std::optional<bool> Gallery::application_didFinishLaunchingWithOptions(Application&, const Dictionary&) {
  const auto screen = Screen::mainScreen();
  // Without a screen the window falls back to 320 by 568 points.
  const Rect bounds = screen ? screen->bounds() : makeRect(0, 0, 320, 568);
  window_ = Window::windowWithFrame(bounds);
  window_->setBackgroundColor(gfx::Color::whiteColor());

  auto list = make<ListController>();
  list->gallery = self<Gallery>();
  list->setTitle("Gallery");
  // Keeps the content from running under the bars, so a page's y 0 is the lower edge of the
  // navigation bar. The tap points in the tests count on it.
  list->setEdgesForExtendedLayout(RectEdgeNone);
  nav_ = NavigationController::withRoot(list);
  nav_->tabBarItem()->setTitle("Views");

  auto prompts = make<PromptsController>();
  prompts->setTitle("Prompts");
  prompts->setEdgesForExtendedLayout(RectEdgeNone);
  // Held as a plain ViewController, because PromptsController is local to this source file and the
  // header cannot name it. showPage casts it back.
  prompts_ = prompts;
  auto promptsNav = NavigationController::withRoot(prompts);
  promptsNav->tabBarItem()->setTitle("Prompts");
  promptsNav->tabBarItem()->setBadgeValue("2");

  tabs_ = make<TabBarController>();
  // The order fixes the indices: 0 for the views, 1 for the prompts. showPage and page() use these
  // numbers.
  tabs_->setViewControllers({nav_, promptsNav});
  window_->setRootViewController(tabs_);
  window_->makeKeyAndVisible();
  // Comes last, as showPage needs the tabs, the navigation stack and the prompts controller, and a
  // prompt needs a window to appear over.
  showPage(page_, false);
  return true;
}

void Gallery::showPage(const std::string& name, bool animated) {
  // Before launch the call is dropped, and the name is not remembered either.
  if (!tabs_) return;
  // At launch, name refers to page_ itself; assigning a string to itself leaves it unchanged.
  page_ = name;
  if (name == kAlertPage || name == kSheetPage) {
    tabs_->setSelectedIndex(1);
    auto prompts = std::dynamic_pointer_cast<PromptsController>(prompts_);
    // Asking for the view loads it, which creates the label that receives the answer.
    prompts->view();
    if (name == kAlertPage) {
      prompts->showAlert();
    } else {
      prompts->showSheet();
    }
    return;
  }
  tabs_->setSelectedIndex(0);
  // Back to the root first, so pages do not pile up when one is shown after another. Not animated,
  // so that the stack is settled before the push.
  nav_->popToRootViewControllerAnimated(false);
  const PageKind* kind = kindNamed(name);
  // "list" ends here, with the root showing.
  if (kind == nullptr) return;
  auto controller = make<PageController>();
  // Set before the push, because loading the view already reads it.
  controller->kind = kind;
  controller->setTitle(kind->title);
  controller->setEdgesForExtendedLayout(RectEdgeNone);
  nav_->pushViewController_animated(controller, animated);
}

Ref<Button> Gallery::tapButton() const {
  // Looks at the views stack whichever tab is selected. The cast gives null when the list is on
  // top, and a null nav_ covers the time before launch.
  auto top = std::dynamic_pointer_cast<PageController>(nav_ ? nav_->topViewController() : nullptr);
  return top ? top->page.tapButton : nullptr;
}

Ref<TableView> Gallery::table() const {
  auto top = std::dynamic_pointer_cast<PageController>(nav_ ? nav_->topViewController() : nullptr);
  return top ? top->page.table : nullptr;
}

std::string Gallery::page() const {
  // Worked out from the tabs and the stack, since the back button or a tap on a tab changes the
  // screen without showPage. page_ just tells the sheet from the alert, so reaching the tab by a
  // tap reports "alert".
  if (tabs_ && tabs_->selectedIndex() == 1) return page_ == kSheetPage ? kSheetPage : kAlertPage;
  auto top = std::dynamic_pointer_cast<PageController>(nav_ ? nav_->topViewController() : nullptr);
  return top ? top->kind->name : kListPage;
}

}  // namespace uidemo
