// The Tencent microblog engine as the application talks to it: a URL its
// client sent back to us. The launch hands such URLs over and the router's
// engine holder gives the engine out; the sharing subsystem brings the real
// one, the stand-ins answer until then.
#pragma once

#include <string>

class QVTcEngine {
 public:
  virtual ~QVTcEngine() = default;
  virtual bool handleOpenURL(const std::string& url) = 0;
};
