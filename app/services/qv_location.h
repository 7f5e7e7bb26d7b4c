// The device's position, as people nearby asks for it: one manager per
// locating attempt, its delegate told on the main queue of positions, of
// failures and of changes of the user's permission, nothing once the
// manager is stopped or released.
//
// The desktop knows no position: the registered factory makes, until
// another is set, stand-in managers that record what was asked (QVStandIn,
// service "location") and answer from the "location" member of the stand-in
// answers:
//   "enabled"        location services on (YES when missing);
//   "authorization"  "authorized" (when missing), "denied" or "notDetermined";
//   "latitude", "longitude"  degrees: the position each start reports;
//   "failure"        without a position, the error code a start fails with
//                    (0: no position to be had, 1: access denied);
//   "delay"          seconds between a start and its answer (0 when missing).
// A start with the permission denied reports the denial as a change of the
// permission; a start with neither a position nor a failure hears nothing,
// as a phone that cannot find the sky. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/error.h"

struct QVLocation {
  double latitude = 0;
  double longitude = 0;
};

enum class QVAuthorizationStatus : int { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// Codes of a failure's pf::Error (domain kQVLocationErrorDomain).
inline constexpr const char* kQVLocationErrorDomain = "QVLocation";
enum QVLocationErrorCode : int { QVLocationErrorLocationUnknown = 0, QVLocationErrorDenied = 1 };

// The most precise position the device can give, for setDesiredAccuracy.
inline constexpr double kQVLocationAccuracyBest = -1;

class QVLocationManager;

class QVLocationManagerDelegate {
 public:
  virtual ~QVLocationManagerDelegate() = default;
  // The newest position last.
  virtual void locationManager_didUpdateLocations(QVLocationManager& manager, const std::vector<QVLocation>& locations) {}
  virtual void locationManager_didFailWithError(QVLocationManager& manager, const pf::Error& error) {}
  virtual void locationManager_didChangeAuthorizationStatus(QVLocationManager& manager, QVAuthorizationStatus status) {}
};

class QVLocationManager {
 public:
  virtual ~QVLocationManager() = default;
  // Whether the user switched location services on at all.
  static bool locationServicesEnabled();
  static QVAuthorizationStatus authorizationStatus();

  virtual double desiredAccuracy() const = 0;
  virtual void setDesiredAccuracy(double metres) = 0;
  virtual double distanceFilter() const = 0;
  virtual void setDistanceFilter(double metres) = 0;
  // Held weakly; a null delegate hears nothing.
  virtual void setDelegate(std::weak_ptr<QVLocationManagerDelegate> delegate) = 0;
  virtual void startUpdatingLocation() = 0;
  virtual void stopUpdatingLocation() = 0;
  virtual bool isUpdatingLocation() const = 0;
};

using QVLocationManagerFactory = std::function<std::shared_ptr<QVLocationManager>()>;
// A new manager from the registered factory.
std::shared_ptr<QVLocationManager> qvMakeLocationManager();
// Nil puts the stand-in back.
void qvSetLocationManagerFactory(QVLocationManagerFactory factory);

class QVStandInLocationManager : public QVLocationManager {
 public:
  static constexpr const char* kService = "location";

  ~QVStandInLocationManager() override;
  double desiredAccuracy() const override { return desiredAccuracy_; }
  void setDesiredAccuracy(double metres) override;
  double distanceFilter() const override { return distanceFilter_; }
  void setDistanceFilter(double metres) override;
  void setDelegate(std::weak_ptr<QVLocationManagerDelegate> delegate) override { delegate_ = std::move(delegate); }
  void startUpdatingLocation() override;
  void stopUpdatingLocation() override;
  bool isUpdatingLocation() const override { return id_ != 0; }

  // Internal: the answer to a start, on the main queue.
  void answerStart();
  // Internal: a change of the permission, on the main queue.
  void deliverAuthorization(QVAuthorizationStatus status);

 private:
  double desiredAccuracy_ = 0;
  double distanceFilter_ = 0;
  std::weak_ptr<QVLocationManagerDelegate> delegate_;
  uint64_t id_ = 0;  // in the registry of running stand-ins while non-zero
};

class QVStandInLocation {
 public:
  // The user changes the permission in the settings: the stand-in answers
  // change, and every running manager's delegate hears of it on the main
  // queue. The number of managers told.
  static int changeAuthorization(QVAuthorizationStatus status);
  static QVAuthorizationStatus statusFromText(const std::string& text);
};
