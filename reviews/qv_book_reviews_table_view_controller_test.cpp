// What the list base answers and builds before any subclass fills it in:
// its manager and service by class name, its look, its frame from the
// container. Paging against a server, and the tips a failure shows, are
// tested with the bookstore (tools/bookstore/actions_reviews_list_test.cpp).
#include "reviews/qv_book_reviews_table_view_controller.h"

#include <gtest/gtest.h>

#include "platform/testing/ui_test.h"
#include "reviews/reviews_classes.h"
#include "ui/qv_book_reviews_ui_property.h"

namespace {

class UnknownClassesList : public QVBookReviewsDataTableViewController {
 public:
  std::string className() const override { return "UnknownClassesList"; }
  std::string dataManagerClassName() override { return "NoSuchManager"; }
  std::string serviceClassName() override { return "NoSuchService"; }
};

class ListBaseTest : public pf::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    registerReviewsClasses();
  }
  template <class T>
  pf::Ref<T> load() {
    auto list = pf::make<T>();
    window()->setRootViewController(list);
    list->view()->setFrame(pf::makeRect(0, 0, 320, 500));
    list->view()->layoutIfNeeded();
    return list;
  }
};

TEST_F(ListBaseTest, TheBaseMakesItsManagerAndServiceAndLooksLikeAReviewTable) {
  auto list = load<QVBookReviewsDataTableViewController>();
  ASSERT_TRUE(list->iDataManager());
  EXPECT_EQ(list->iDataManager()->className(), "QVDataManager");
  ASSERT_TRUE(list->iService());
  EXPECT_EQ(list->iService()->iDataManager(), list->iDataManager());
  EXPECT_EQ(list->iTableViewKind(), QVTableViewController::KindBoth);
  EXPECT_TRUE(list->externalAdjustmentFrame());
  EXPECT_EQ(list->edgesForExtendedLayout(), 0u) << "nothing under the bars";
  EXPECT_TRUE(list->iDataSource().empty());
  EXPECT_EQ(list->enterFromVCType(), 10u);
  EXPECT_EQ(list->tableView()->separatorStyle(), pf::ui::TableViewCellSeparatorStyle::None);
  EXPECT_FALSE(list->tableView()->clipsToBounds());
  EXPECT_EQ(list->view()->backgroundColor(), QVBookReviewsUIProperty::shareProperty()->iCellBackgroundColor());

  // The table fills the view; the container's rectangle replaces that.
  EXPECT_EQ(list->tableView()->frame(), pf::makeRect(0, 0, 320, 500));
  list->layoutControllerView(pf::makeRect(0, 40, 320, 300));
  EXPECT_EQ(list->tableView()->frame(), pf::makeRect(0, 40, 320, 300));
}

TEST_F(ListBaseTest, WithoutItsClassesAListHasNoServiceAndRefreshesNothing) {
  auto list = load<UnknownClassesList>();
  EXPECT_FALSE(list->iDataManager());
  EXPECT_FALSE(list->iService());
  list->refresh();
  list->tableViewControllerLoadMore(*list);
  settle();
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 1);
  EXPECT_EQ(list->tableView_numberOfRowsInSection(*list->tableView(), 0), 0);
}

}  // namespace
