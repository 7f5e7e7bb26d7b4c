// QVReaderBookHandler: the one way the rest of the application opens a shelf
// book for reading. It works out the book file from the kind of book, has the
// router make the reading screen of that kind and presents it modally over
// the opener's navigation controller; when the screen closes it is dismissed
// and the opener's handler runs.
//
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "model/qv_ebook.h"
#include "platform/core/error.h"
#include "platform/ui/view_controller.h"

class QVReaderBookHandler {
 public:
  using DismissHandler = std::function<void()>;

  // The opening waits one frame of the screen (drawn at most 60 times a
  // second), so that the tap that asked for it has been drawn before the
  // reading screen is built; no longer, as the reader is waiting for the
  // page. The wait is a deferral on the main loop, which keeps running.
  static constexpr double kOpeningDelay = 1.0 / 60;

  // `viewController` must be a navigation controller; anything else opens
  // nothing and never calls the handler. `from` is the opener's code (0 the
  // shelf, 1 a comment, 2 the store's book detail).
  static void openBookWithEBook_viewController_dismissHandler_from(
      const pf::Ref<QVEBook>& book, const pf::Ref<pf::ui::ViewController>& viewController,
      DismissHandler dismissHandler, int from);

  // Whether the folder's first entry, in the order the file system lists
  // them, is itself a folder: how an unpacked EPUB book is recognised. NO
  // for an empty or missing folder.
  static bool scanDir(const std::string& path);

  // Puts a copy of a book file from outside the sandbox at `copy`. A copy
  // that an earlier opening left stays, so the book reopens where it
  // stopped, unless the file has changed since (another size or
  // modification time): then the copy is replaced, and the layout and
  // chapter-list caches of the old copy go with it. The shelf record, marks
  // and reading position stay. A folder (an unpacked EPUB) is copied once.
  // False, with the cause in `error`, when no copy could be made; a failed
  // replacement leaves the old copy.
  static bool placeCopyOfBookFile(const std::string& source, const std::string& copy,
                                  pf::Error* error);

  // The file or unpacked folder to open for the book; empty when the book
  // names none (an unknown import kind, or a name that would leave its
  // folder).
  static std::string filePathForBook(const QVEBook& book);
};
