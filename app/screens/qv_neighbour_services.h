// What the router needs of the sharing and purchase subsystems, as small
// interfaces those subsystems register at start. Until they do, the
// stand-ins below answer: they record what was asked and do nothing else,
// so the screens around them run and can be checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/value.h"

class QVShareService {
 public:
  virtual ~QVShareService() = default;
  // Shows the share sheet at once; answers the sheet.
  virtual pf::Ref<pf::Object> showShareViewWithDic_delegate_from(
      const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from) = 0;
};

class QVPurchaseService {
 public:
  virtual ~QVPurchaseService() = default;
  virtual void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                                     const pf::Ref<pf::Object>& delegate,
                                                     int from) = 0;
  // Restores earlier purchases for the shelf.
  virtual void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) = 0;
};

// One asked operation, as the stand-ins keep it.
struct QVServiceCall {
  std::string name;
  std::vector<pf::Value> arguments;
};

class QVStandInShareService : public QVShareService {
 public:
  pf::Ref<pf::Object> showShareViewWithDic_delegate_from(const pf::Dictionary& dic,
                                                         const pf::Ref<pf::Object>& delegate,
                                                         int from) override;
  std::vector<QVServiceCall> calls;
};

class QVStandInPurchaseService : public QVPurchaseService {
 public:
  void buyBookWithBookID_IAPPayDelegate_From(const std::string& productId,
                                             const pf::Ref<pf::Object>& delegate,
                                             int from) override;
  void getAppStoreBooksWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) override;
  std::vector<QVServiceCall> calls;
};

// The registered services; the stand-ins until a subsystem registers its own.
std::shared_ptr<QVShareService> qvShareService();
void qvSetShareService(const std::shared_ptr<QVShareService>& service);
std::shared_ptr<QVPurchaseService> qvPurchaseService();
void qvSetPurchaseService(const std::shared_ptr<QVPurchaseService>& service);
