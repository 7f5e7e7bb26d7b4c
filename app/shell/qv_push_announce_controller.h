// QVPushAnnounceController: the text of an announcement the server keeps as
// a content block under a code, opened from a push notification. The block
// is fetched once; a screen closed before the reply is not kept alive by it.
#pragma once

#include <optional>
#include <string>

#include "app/screens/qv_base_view_controller.h"
#include "platform/ui/web/web_view.h"

class QVPushAnnounceController : public QVBaseViewController {
 public:
  std::string className() const override { return "QVPushAnnounceController"; }
  void viewDidLoad() override;

  const pf::Value& annouceBlockCode() const { return annouceBlockCode_; }
  void setAnnouceBlockCode(const pf::Value& code) { annouceBlockCode_ = code; }
  const pf::String& annouceTitle() const { return annouceTitle_; }
  void setAnnouceTitle(const pf::String& title) { annouceTitle_ = title; }
  const pf::Value& annouceTime() const { return annouceTime_; }
  void setAnnouceTime(const pf::Value& time) { annouceTime_ = time; }
  const std::optional<std::string>& iText() const { return iText_; }
  void setIText(const std::optional<std::string>& text) { iText_ = text; }
  const pf::Ref<pf::ui::web::WebView>& webView() const { return webView_; }

  void initContentView();
  void loadData();

 private:
  pf::Value annouceBlockCode_;
  pf::String annouceTitle_;
  pf::Value annouceTime_;
  std::optional<std::string> iText_;
  pf::Ref<pf::ui::web::WebView> webView_;
};
