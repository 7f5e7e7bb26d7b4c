// The text selection's state as the page container and the page views see
// it: 0 while no selection is under way.
//
// The selection layer sits above this library's users but below nothing it
// needs, so it registers how its state is read instead of being called
// directly. Until something registers, the answer is 0. Main thread only.
#pragma once

#include <functional>

class QVSelectionStatus {
 public:
  // The shared selection master's status; 0 before a query is registered.
  static int status();
  // Installs the query (a null one goes back to answering 0).
  static void registerStatusQuery(std::function<int()> query);
};
