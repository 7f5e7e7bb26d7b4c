// The two lists of the reviews home: the hot reviews and the celebrities'.
//
// Each fills the hooks of the card list base: its data manager and cell
// class, the request ("bookReviewHot" / "bookReviewStar" with "txt", the
// manager's page and the refer type), the code of the screens it opens
// (10 / 9) and its group of the community's UI properties (2 / 4). Its one
// section shows the manager's "bookReviews".
//
// The table shows what the manager read from its cache file as soon as the
// view loads, then a refresh asks for the first page. On every login and
// logout (the manager has switched to that user's cache file by then) the
// row layouts are dropped, the table reloaded and refreshed again.
//
// The celebrity list opens the author's person page from the avatar or the
// name (code 9), unless that person's page is open up the chain already.
// Main thread only.
#pragma once

#include <string>

#include "platform/runtime/notification_center.h"
#include "reviews/qv_book_reviews_sub_base_view_controller.h"

class QVBookReviewsHomeListViewController : public QVBookReviewsSubBaseViewController {
 public:
  static constexpr const char* kListKey = "bookReviews";
  static constexpr const char* kTextFieldType = "txt";

  std::string className() const override { return "QVBookReviewsHomeListViewController"; }
  ~QVBookReviewsHomeListViewController() override;
  void viewDidLoad() override;

  pf::Ref<QVServiceParam> paramWithLoadDataType(uint32_t loadType) override;
  void bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) override;

  void inner_LoginSuccess(const pf::Notification& notification);
  void inner_LogoutSuccess(const pf::Notification& notification);

 protected:
  virtual const char* listAction() const = 0;
  virtual const char* referType() const = 0;
  virtual unsigned uiPropertyGroup() const = 0;

 private:
  // Layouts dropped, table reloaded, first page asked for again.
  void reloadForUser();
  bool observing_ = false;
  // Kept for the destructor, which can no longer ask the subclass.
  unsigned propertyGroup_ = 0;
};

class QVBookReviewsHotViewController : public QVBookReviewsHomeListViewController {
 public:
  std::string className() const override { return "QVBookReviewsHotViewController"; }
  std::string dataManagerClassName() override { return "QVBookReviewsHotDataManager"; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsHotCell"; }
  unsigned enterFromVCType() override { return kFromHotList; }

 protected:
  const char* listAction() const override { return "bookReviewHot"; }
  const char* referType() const override { return "hot"; }
  unsigned uiPropertyGroup() const override;
};

class QVBookReviewsCelebrityViewController : public QVBookReviewsHomeListViewController {
 public:
  static constexpr const char* kPersonClassName = "QVBookReviewsPersonContainerViewController";

  std::string className() const override { return "QVBookReviewsCelebrityViewController"; }
  std::string dataManagerClassName() override { return "QVBookReviewsCelebrityDataManager"; }
  std::optional<std::string> cellClassNameWithSection(int64_t) override { return "QVBookReviewsCelebrityCell"; }
  unsigned enterFromVCType() override { return kFromCelebrityList; }
  // Area 3 opens the author's person page; the rest as every card list.
  void bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) override;

 protected:
  const char* listAction() const override { return "bookReviewStar"; }
  const char* referType() const override { return "star"; }
  unsigned uiPropertyGroup() const override;
};

void registerBookReviewsHomeListClasses();
