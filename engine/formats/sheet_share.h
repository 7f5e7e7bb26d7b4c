// Where readers share parsed style sheets. The book cache keeps one parse
// per sheet path for every chapter of the open book; it lives with the
// application object above this folder, which installs itself here when it
// starts. Without a share each reader parses and keeps its own sheet.
//
// Threads: installed once at start-up and read without a lock afterwards;
// the share guards its own state.
#pragma once

#include "engine/base/qv_shared_ptr.h"

class CssParse;

class IStyleSheetShare {
 public:
  virtual ~IStyleSheetShare();
  // The shared parse of the sheet at `path`; empty when there is none.
  virtual qv_shared_ptr<CssParse> cssParse(const char* path) = 0;
  // Offers a parse for sharing: 1 when taken, 0 when there is nowhere to keep it.
  virtual int putCssParse(const char* path, const qv_shared_ptr<CssParse>& parse) = 0;
};

// Installs the share used from now on (not owned; it must outlive every
// use); null removes it. Returns the previous one.
IStyleSheetShare* setStyleSheetShare(IStyleSheetShare* share);
// The share in use; null when none is installed.
IStyleSheetShare* styleSheetShare();
