// QVBaseReaderViewController: the common base of the reading screens. It
// holds the book being read and the opener's two blocks that present and
// dismiss the screen, stamps the book's first reading when the screen
// loads, and on closing stamps the reading and operation times, writes the
// book back to the shelf and moves its shelf group to the front.
//
// Main thread only.
#pragma once

#include <functional>

#include "app/screens/qv_base_view_controller.h"
#include "app/screens/qv_navigation.h"
#include "model/qv_ebook.h"
#include "reader/controller/qv_pdf_content_controller.h"
#include "reader/screen/qv_reader_book_handler.h"

class QVBaseReaderViewController : public QVBaseViewController, public QVReaderScreen {
 public:
  using Block = std::function<void(const pf::Ref<QVBaseReaderViewController>& screen)>;

  // Kinds of screen that opened the reader.
  enum From : int32_t { kFromBookshelf = 0, kFromReview = 1, kFromStoreBook = 2 };

  std::string className() const override { return "QVBaseReaderViewController"; }

  // Each reading screen makes itself here; the base has no screen to make.
  static pf::Ref<QVBaseReaderViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVReadBook>& book, Block showBlock, Block hideBlock) {
    return nullptr;
  }

  pf::Ref<QVReadBook> book() const { return book_; }
  void setBook(pf::Ref<QVReadBook> book) { book_ = std::move(book); }
  const Block& showBlock() const { return showBlock_; }
  void setShowBlock(Block block) { showBlock_ = std::move(block); }
  const Block& hideBlock() const { return hideBlock_; }
  void setHideBlock(Block block) { hideBlock_ = std::move(block); }
  int32_t from() const { return from_; }
  void setFrom(int32_t from) { from_ = from; }

  void viewDidLoad() override;
  void show();
  void close() override;

 protected:
  // Writes the book's shelf row; false (and a warning) when it cannot.
  bool storeBook();

 private:
  pf::Ref<QVReadBook> book_;
  Block showBlock_;
  Block hideBlock_;
  int32_t from_ = kFromBookshelf;
};

// The router's opener for one kind of reading screen: makes `Screen` through
// its own `openReaderWithReadBook_showBlock_hideBlock` and hands it the
// opener code as its `from`.
template <typename Screen>
class QVReaderScreenOpener : public QVReaderOpener {
 public:
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock(
      const pf::Ref<QVEBook>& book, const Block& show, const Block& hide) override {
    return openReaderWithReadBook_showBlock_hideBlock_from(book, show, hide, 0);
  }
  pf::Ref<pf::ui::ViewController> openReaderWithReadBook_showBlock_hideBlock_from(
      const pf::Ref<QVEBook>& book, const Block& show, const Block& hide, int from) override {
    auto readBook = std::dynamic_pointer_cast<QVReadBook>(book);
    if (!readBook) readBook = QVReadBook::readBookWithEBook(book);
    auto screen = Screen::openReaderWithReadBook_showBlock_hideBlock(
        readBook, [show](const auto&) { if (show) show(); }, [hide](const auto&) { if (hide) hide(); });
    if (screen) screen->setFrom(from);
    return screen;
  }
  bool openShelfBook(const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& navigation,
                     std::function<void()> dismissHandler, int from) override {
    QVReaderBookHandler::openBookWithEBook_viewController_dismissHandler_from(book, navigation,
                                                                           std::move(dismissHandler), from);
    return true;
  }
};
