#include "personal/personal_tour.h"

#include "app/screens/qv_tour.h"
#include "platform/core/pf_string.h"

void registerPersonalTour() {
  QVTourStep messages;
  messages.screen = "QVNotificationViewController";
  messages.parameter = pf::Value(pf::Dictionary{{"iCurSegIndex", 0}, {"referType", "personal"}});
  messages.tab = 3;
  messages.state = "messages, the public list";
  QVTourSteps::add(QVTourThreeRoutes(messages, "126-personal-messages"));
  QVTourStep history;
  history.screen = "QVPersonHistoryViewController";
  history.parameter = pf::Value(pf::Dictionary{{"referType", "personal"}});
  history.tab = 3;
  history.needsLogin = true;
  history.state = "the reading history under its own bar picture";
  QVTourSteps::add(QVTourThreeRoutes(history, "127-personal-history"));
}
