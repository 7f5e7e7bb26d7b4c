// QVBookReviewsFavorateManager: adds the book of a review's card to the
// user's favourites or takes it out, keeping the application's favourites
// set (QVNavigation::isCollectionExit and friends) and the server
// ("addFavoriteNew", "deleteFavorite") in step.
//
// Logged in, the set changes at once and the request goes; the completion
// waits for the server: 0 when it took the change, 1 when it refused or did
// not answer. The owner puts the set back on 1, so the set never claims a
// favourite the server does not hold.
//
// Logged out, the login block is asked to show the login and the operation
// waits. The next didLoginNotification carries it out as above; a
// didLoginCancelNotification reports 2 instead. Either ends the wait: a
// later login (after a logout, or by another user) repeats nothing, so no
// favourite is ever changed behind the user's back.
//
// The completion is called at most once per operation and dropped then.
// Each call starts a new operation, replacing one that waits; a request
// still running is cancelled and reports nothing. Releasing the manager
// cancels its request too.
//
// Main thread only; the service reports on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/runtime/notification_center.h"
#include "service/qv_data_manager.h"
#include "service/qv_service.h"

class QVBookReviewsFavorateManager : public pf::Object {
 public:
  // Results handed to the completion.
  enum Result : unsigned { kResultDone = 0, kResultFailed = 1, kResultLoginCancelled = 2 };
  // Actions.
  enum Action : unsigned { kActionAdd = 0, kActionRemove = 1 };

  using Completion =
      std::function<void(QVBookReviewsFavorateManager& manager, unsigned result, unsigned action)>;
  using Login = std::function<void(QVBookReviewsFavorateManager& manager)>;

  ~QVBookReviewsFavorateManager() override;
  std::string className() const override { return "QVBookReviewsFavorateManager"; }
  // Listens for the login and its cancellation.
  bool init() override;

  // Removes the book when the favourites set holds it, adds it otherwise.
  void operationFavorateWithProductId_withCompletion_withLogin(const std::string& productId,
                                                              Completion completion, Login login);
  void addFavorateWithProductId_withCompletion_withLogin(const std::string& productId,
                                                        Completion completion, Login login);
  void removeFavorateWithProductId_withCompletion_withLogin(const std::string& productId,
                                                           Completion completion, Login login);

  const std::string& productId() const { return productId_; }
  unsigned action() const { return action_; }
  // True from a logged-out call until the login is done or cancelled.
  bool isWaitingForLogin() const { return waitingForLogin_; }
  bool hasCompletion() const { return static_cast<bool>(completion_); }
  const pf::Ref<QVService>& service() const { return service_; }
  const pf::Ref<QVDataManager>& dataManager() const { return dataManager_; }
  // Seconds without progress before the request gives up; 0 leaves the
  // service's default.
  double iTimeOutSeconds() const { return iTimeOutSeconds_; }
  void setITimeOutSeconds(double seconds) { iTimeOutSeconds_ = seconds; }

 private:
  void start(const std::string& productId, unsigned action, Completion completion, Login login);
  // Changes the set and tells the server.
  void perform();
  void sendRequest();
  void requestEnded(uint32_t state);
  // Calls the completion once, if it is still set.
  void report(unsigned result);
  void didLogin(const pf::Notification& notification);
  void didCancelLogin(const pf::Notification& notification);

  std::string productId_;
  unsigned action_ = kActionAdd;
  Completion completion_;
  Login login_;
  bool waitingForLogin_ = false;
  pf::Ref<QVService> service_;
  pf::Ref<QVDataManager> dataManager_;
  // Owns the manager's services in the service factory; it outlives the
  // manager's own references, so the release can still cancel them.
  pf::Ref<pf::Object> requests_;
  double iTimeOutSeconds_ = 0;
};
