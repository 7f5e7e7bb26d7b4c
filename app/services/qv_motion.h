// The device's accelerometer, as the shelf's shake detection uses it: one
// manager per detection, samples in g delivered on the main queue while
// updates run, nothing once the manager is stopped or released.
//
// The desktop has no accelerometer: the registered factory makes, until
// another is set, stand-in managers that record what was asked (QVStandIn,
// service "motion") and deliver the samples tests and the desktop shell
// feed them (QVStandInMotion::feed; the shell's F4 feeds a shake). Whether
// an accelerometer is there comes from the "motion" member of the stand-in
// answers: {"available": bool}, YES when missing. An unavailable one
// delivers nothing, as a phone without one would.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

struct QVAcceleration {
  double x = 0;
  double y = 0;
  double z = 0;
};

class QVMotionManager {
 public:
  using Handler = std::function<void(const QVAcceleration&)>;
  virtual ~QVMotionManager() = default;
  virtual bool isAccelerometerAvailable() const = 0;
  virtual double accelerometerUpdateInterval() const = 0;
  virtual void setAccelerometerUpdateInterval(double seconds) = 0;
  // Samples go to `handler` on the main queue until stopped; a second start
  // replaces the handler.
  virtual void startAccelerometerUpdatesWithHandler(Handler handler) = 0;
  virtual void stopAccelerometerUpdates() = 0;
  virtual bool isAccelerometerActive() const = 0;
};

using QVMotionManagerFactory = std::function<std::shared_ptr<QVMotionManager>()>;
// A new manager from the registered factory.
std::shared_ptr<QVMotionManager> qvMakeMotionManager();
// Nil puts the stand-in back.
void qvSetMotionManagerFactory(QVMotionManagerFactory factory);

class QVStandInMotionManager : public QVMotionManager {
 public:
  ~QVStandInMotionManager() override;
  bool isAccelerometerAvailable() const override;
  double accelerometerUpdateInterval() const override { return interval_; }
  void setAccelerometerUpdateInterval(double seconds) override;
  void startAccelerometerUpdatesWithHandler(Handler handler) override;
  void stopAccelerometerUpdates() override;
  bool isAccelerometerActive() const override { return static_cast<bool>(handler_); }

  // Internal: a fed sample, on the main queue.
  void deliver(const QVAcceleration& sample);

 private:
  double interval_ = 0;
  Handler handler_;
  uint64_t id_ = 0;  // in the registry of running stand-ins while non-zero
};

class QVStandInMotion {
 public:
  // The acceleration of each sample of a fed shake (g, along x).
  static constexpr double kShakeX = 2.5;
  static constexpr int kShakeSamples = 3;
  // Hands the sample to every stand-in manager whose updates run, on the
  // main queue after the call returns (each at the turn its sensor would
  // take). The number of managers it went to.
  static int feed(const QVAcceleration& sample);
  // Three samples of x = kShakeX, y and z 0: what a shake of the phone gives.
  static int feedShake();
};
