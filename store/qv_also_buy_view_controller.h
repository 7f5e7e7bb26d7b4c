// QVAlsoBuyViewController: "买过此书的用户还买过", the books that buyers of a
// book also bought, three to a page in a horizontally paged strip with a
// page control. The host (the book detail, the reader's ending pages) sets
// the product id and itself as delegate, places the view, and hears when
// the list changed and which book was tapped.
//
// Loading the view asks the server once ("alsoBuy", first page of twelve);
// a failure or a refusing reply leaves the strip empty and says nothing.
// Leaving the host cancels a request still running. Main thread only.
#pragma once

#include <vector>

#include "app/screens/qv_base_view_controller.h"
#include "platform/net/request.h"
#include "platform/ui/indicators.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "service/qv_book.h"
#include "store/store_classes.h"
#include "ui/qv_web_image_view.h"

class QVAlsoBuyViewDelegate {
 public:
  virtual ~QVAlsoBuyViewDelegate() = default;
  // After every display update, also without books.
  virtual void alsoBuyDataUpdated() = 0;
  // The tapped book's product id.
  virtual void aBookClicked(const pf::Value& productId) = 0;
};

class QVAlsoBuyViewController : public QVBaseViewController, public pf::ui::ScrollViewDelegate {
 public:
  static constexpr const char* kTitle = "买过此书的用户还买过";
  static constexpr const char* kAction = "alsoBuy";
  static constexpr int kPageSize = 12;
  static constexpr int kBooksPerPage = 3;
  static constexpr double kCoverWidth = 63;
  static constexpr double kCoverHeight = 90;
  static constexpr double kCoverTop = 45;
  static constexpr double kTitleTop = 140;

  ~QVAlsoBuyViewController() override;
  std::string className() const override { return "QVAlsoBuyViewController"; }
  bool init() override;
  void viewDidLoad() override;

  const pf::Value& productId() const { return productId_; }
  void setProductId(const pf::Value& productId) { productId_ = productId; }
  const std::vector<pf::Ref<QVBook>>& otherBooksArray() const { return otherBooksArray_; }
  pf::Weak<QVAlsoBuyViewDelegate> iAlsoBuyDelegate() const { return iAlsoBuyDelegate_; }
  void setIAlsoBuyDelegate(const pf::Weak<QVAlsoBuyViewDelegate>& d) { iAlsoBuyDelegate_ = d; }
  const pf::Ref<pf::ui::ScrollView>& scrollView() const { return scrollView_; }
  const pf::Ref<pf::ui::PageControl>& pageControl() const { return pageControl_; }
  const pf::Ref<pf::net::Request>& otherBookRequest() const { return otherBookRequest_; }
  const pf::Ref<pf::ui::Label>& titleLabel() const { return titleLabel_; }
  // The cover buttons, by book.
  const std::vector<pf::Ref<QVWebImageView>>& coverButtons() const { return coverButtons_; }

  // Asks for the list again, cancelling a request still running.
  void requestOtherBooks();
  void cancelRequest();
  void updateBooks();

  void scrollViewDidEndDecelerating(pf::ui::ScrollView& scrollView) override;

  // The cover address the strip shows for a list cover: its last "cover_c_"
  // becomes "cover_d_".
  static std::string coverURLForImageURL(const std::string& imgUrl);
  // Left edge of book `index` on a strip `width` wide.
  static double coverLeftForIndex_stripWidth(size_t index, double width);

 private:
  void buildViews();
  void handleReply(const pf::Value& result);
  void handleCoverButton(pf::ui::Control* sender);
  void handlePageControl(pf::ui::PageControl* sender);

  pf::Value productId_;
  std::vector<pf::Ref<QVBook>> otherBooksArray_;
  pf::Weak<QVAlsoBuyViewDelegate> iAlsoBuyDelegate_;
  pf::Ref<pf::ui::Label> titleLabel_;
  pf::Ref<pf::ui::ScrollView> scrollView_;
  pf::Ref<pf::ui::PageControl> pageControl_;
  pf::Ref<pf::net::Request> otherBookRequest_;
  std::vector<pf::Ref<pf::ui::View>> bookViews_;  // what updateBooks put in the strip
  std::vector<pf::Ref<QVWebImageView>> coverButtons_;
};

