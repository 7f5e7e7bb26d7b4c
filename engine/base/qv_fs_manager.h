// QVFSManager: the process's one file-system manager.
//
// The engine's application object calls createInstance() when it is built and
// destroyInstance() when it goes away. Code that runs without an application
// object (tools, tests) gets one made on first use of instance(), so no caller
// ever meets a null manager. destroyInstance() must not run while another
// thread still uses this layer.
#pragma once

#include "engine/base/zl_unix_fs_manager.h"

class QVFSManager : public ZLUnixFSManager {
 public:
  // Returns the existing instance or makes it.
  static QVFSManager* createInstance();
  // Deletes the instance and clears the pointer.
  static void destroyInstance();
  // The instance, made if there is none yet.
  static QVFSManager& instance();

 private:
  QVFSManager() = default;
};
