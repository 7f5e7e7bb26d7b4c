/*
 * Runs the two lists of the reviews home on one shared base, which takes the request's action, its
 * refer type and the property group from its subclasses. Loading the view fills the property
 * group, shows the rows at hand, asks for fresh ones and starts listening for login and logout,
 * both of which lead to the same reload. The destructor undoes the group and the listening. Taps
 * on a card go on to the card list base, except that the celebrity list handles the person area
 * itself.
 */
#include "reviews/qv_book_reviews_hot_view_controller.h"

#include "app/frame/qv_controller_manager.h"
#include "foundation/qv_book_reviews_controller_navigation.h"
#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "platform/core/class_registry_marks.h"
#include "platform/core/logger.h"
#include "reviews/qv_book_reviews_list_managers.h"
#include "service/qv_object.h"
#include "service/qv_command.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {
constexpr const char* kLog = "QVBookReviewsHomeList";
}  // namespace

QVBookReviewsHomeListViewController::~QVBookReviewsHomeListViewController() {
  // The flag is set at the end of viewDidLoad. A list whose view never loaded has filled no
  // property group and must not clean up one that another screen may be using.
  if (observing_) {
    pf::NotificationCenter::defaultCenter()->removeObserver(this);
    QVBookReviewsUIProperty::shareProperty()->cleanupDetailUIProperty(propertyGroup_);
  }
}

void QVBookReviewsHomeListViewController::viewDidLoad() {
  QVBookReviewsSubBaseViewController::viewDidLoad();
  propertyGroup_ = uiPropertyGroup();
  // Has to come before the first reload, since the rows are measured and drawn with this group's
  // fonts and colors.
  QVBookReviewsUIProperty::shareProperty()->initDetailUIProperty(propertyGroup_);
  iDataSource()[0] = kListKey;
  // What the manager read from its cache file shows before the first reply.
  tableView()->reloadData();
  refresh();
  auto center = pf::NotificationCenter::defaultCenter();
  auto me = self<QVBookReviewsHomeListViewController>();
  center->addObserver(me, &QVBookReviewsHomeListViewController::inner_LoginSuccess, didLoginNotification);
  center->addObserver(me, &QVBookReviewsHomeListViewController::inner_LogoutSuccess, didLogoutNotification);
  observing_ = true;
}

// The load type is ignored: which page is asked for depends on the manager's iPage alone. A
// manager of another class yields a nil page.
pf::Ref<QVServiceParam> QVBookReviewsHomeListViewController::paramWithLoadDataType(uint32_t) {
  pf::Dictionary parameter{{"action", listAction()}, {"textFieldType", kTextFieldType}};
  auto manager = std::dynamic_pointer_cast<QVBookReviewsPageDataManager>(iDataManager());
  QVSetObjectForKeySafely(parameter, manager ? manager->iPage() : pf::Value(), "pageIndex");
  QVSetObjectForKeySafely(parameter, pf::Value(referType()), "referType");
  pf::logDebug(kLog, "%@ %@", className(), pf::Value(parameter).description());
  return QVServiceParam::serviceParamWithBaseURLString_withParameter(baseURLString(), parameter);
}

void QVBookReviewsHomeListViewController::bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) {
  auto* parent = parentViewController();
  pf::logDebug(kLog, "%@ area %@ in %@", className(), area, parent ? parent->className() : std::string("(none)"));
  QVBookReviewsSubBaseViewController::bookReviewsCell_area(cell, area);
}

void QVBookReviewsHomeListViewController::inner_LoginSuccess(const pf::Notification&) { reloadForUser(); }

void QVBookReviewsHomeListViewController::inner_LogoutSuccess(const pf::Notification&) { reloadForUser(); }

void QVBookReviewsHomeListViewController::reloadForUser() {
  if (!isViewLoaded()) return;
  // The layouts go before the reload; otherwise the table could place the new user's rows with
  // frames measured for the old ones.
  if (iLayoutCache()) iLayoutCache()->clear();
  tableView()->reloadData();
  refresh();
}

unsigned QVBookReviewsHotViewController::uiPropertyGroup() const { return QVBookReviewsUIProperty::kGroupHot; }

unsigned QVBookReviewsCelebrityViewController::uiPropertyGroup() const {
  return QVBookReviewsUIProperty::kGroupCelebrity;
}

void QVBookReviewsCelebrityViewController::bookReviewsCell_area(QVBaseBookReviewsCell& cell, unsigned area) {
  if (area != kQVBookReviewsAreaPerson) {
    QVBookReviewsHomeListViewController::bookReviewsCell_area(cell, area);
    return;
  }
  // The id is read by key path, so the record's class does not matter here. A cell without a
  // record gives nil, and the tap ends below.
  auto record = cell.data().object<QVObject>();
  const pf::Value customerId = record ? record->valueForKeyPath("customerId") : pf::Value();
  if (customerId.isNil() || !QVBookReviewsControllerNavigation::defaultNavigation()->canPushWithWithUserId(customerId))
    return;
  // The id is passed on as a string, whether the record holds it as a number or as text.
  auto person = QVControllerManager::shareManager()->controllerWithClassName_parameter(
      kPersonClassName, pf::Value(pf::Dictionary{{"iUserId", pf::Value(pf::String(customerId.description()))},
                                                 {"iFrom", pf::Value(kFromCelebrityList)}}));
  if (!person) {
    pf::logInfo(kLog, "no person page in this build");
    return;
  }
  QVControllerManager::shareManager()->navigateTo_parent(person, self<pf::ui::ViewController>());
}

// The base classes are registered first because both builders name one of them as parent.
// QVBookReviewsHomeListViewController is abstract and is not registered itself.
void registerBookReviewsHomeListClasses() {
  static pf::RegistrationOnce once;
  once([] {
    registerBookReviewsSubBaseClasses();
    pf::ClassBuilder<QVBookReviewsHotViewController, QVBookReviewsSubBaseViewController>(
        "QVBookReviewsHotViewController")
        .commit();
    pf::ClassBuilder<QVBookReviewsCelebrityViewController, QVBookReviewsSubBaseViewController>(
        "QVBookReviewsCelebrityViewController")
        .commit();
  });
}
