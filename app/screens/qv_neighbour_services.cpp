#include "app/screens/qv_neighbour_services.h"

#include <algorithm>
#include <fstream>

#include "platform/core/logger.h"
#include "platform/core/singleton.h"
#include "platform/gfx/font.h"
#include "platform/system/bundle.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace {

constexpr const char* kLog = "QVNavigation";

struct Services {
  std::shared_ptr<QVShareService> share = std::make_shared<QVStandInShareService>();
  std::shared_ptr<QVPurchaseService> purchase = std::make_shared<QVStandInPurchaseService>();
  std::shared_ptr<QVDictionaryService> dictionary = std::make_shared<QVStandInDictionaryService>();
  std::shared_ptr<QVAuthTcEngineManager> tencent = std::make_shared<QVStandInAuthTcEngineManager>();
  std::shared_ptr<QVWeiXinShareEngineManager> weixin =
      std::make_shared<QVStandInWeiXinShareEngineManager>();
  std::shared_ptr<QVSinaWeiBoManager> sina = std::make_shared<QVStandInSinaWeiBoManager>();
};

// The first call creates the holder; later calls under the same key get that same one, which is
// why a setter's change is seen by the next getter.
std::shared_ptr<Services> services() {
  return pf::Singleton::shared<Services>("QVNavigation.services",
                                         [] { return std::make_shared<Services>(); });
}

// A null reference is recorded as an empty value, so a call made without a delegate still keeps
// its argument position in the list.
pf::Value objectValue(const pf::Ref<pf::Object>& object) {
  return object ? pf::Value(object) : pf::Value();
}

}  // namespace

// Answers a null sheet, since none is shown; a caller has to allow for that before using the
// result.
pf::Ref<pf::Object> QVStandInShareService::showShareViewWithDic_delegate_from(
    const pf::Dictionary& dic, const pf::Ref<pf::Object>& delegate, int from) {
  pf::logInfo(kLog, "share sheet asked for (no sharing service)");
  calls.push_back({"showShareViewWithDic_delegate_from", {dic, objectValue(delegate), from}});
  return nullptr;
}

namespace {

// Entries larger than this are not a word list's; the list is read no
// further.
constexpr size_t kMaxWordListBytes = 1 << 20;
constexpr double kDictionaryBarHeight = 64;

// The dictionary screen: a bar with the term and a close button over the
// entries found.
class QVStandInDictionaryViewController : public pf::ui::ViewController {
 public:
  std::string className() const override { return "QVStandInDictionaryViewController"; }
  // Has to run before the view loads: viewDidLoad reads both members once, and nothing here
  // refreshes the labels afterwards.
  void setEntries(pf::String term, std::vector<QVDictionaryEntry> entries) {
    term_ = std::move(term);
    entries_ = std::move(entries);
  }
  void viewDidLoad() override {
    pf::ui::ViewController::viewDidLoad();
    auto v = view();
    const double W = v->bounds().width();
    v->setBackgroundColor(pf::gfx::Color::whiteColor());
    auto bar = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                      pf::makeRect(0, 0, W, kDictionaryBarHeight));
    bar->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.97, 1));
    bar->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
    // With W = 320 the title spans 70 to 250 and the close button 256 to 316, so they don't
    // overlap. The max keeps the width from going negative in a view narrower than 140.
    auto title = pf::ui::Label::labelWithFrame(pf::makeRect(70, 20, std::max(0.0, W - 140), 44));
    title->setText(term_);
    title->setTextAlignment(pf::gfx::TextAlignment::Center);
    title->setFont(pf::gfx::Font::boldSystemFontOfSize(17));
    bar->addSubview(title);
    auto close = pf::ui::Button::buttonWithType(pf::ui::ButtonType::System);
    close->setFrame(pf::makeRect(W - 64, 20, 60, 44));
    close->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleLeftMargin);
    close->setTitle_forState(pf::String(QVStandInDictionaryService::kCloseTitle),
                             pf::ui::ControlStateNormal);
    close->addTarget_action_forControlEvents(self(), pf::ui::Action(&QVStandInDictionaryViewController::closeTapped),
                                             pf::ui::ControlEventTouchUpInside);
    bar->addSubview(close);
    auto rule = pf::make<pf::ui::View>(&pf::ui::View::initWithFrame,
                                       pf::makeRect(0, kDictionaryBarHeight - 1, W, 1));
    rule->setBackgroundColor(pf::gfx::Color::colorWithWhite_alpha(0.8, 1));
    rule->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth);
    bar->addSubview(rule);

    std::string text;
    // One label holds all entries: term and pinyin on the first line, the definition below, and a
    // blank line between entries.
    for (const auto& e : entries_) {
      if (!text.empty()) text += "\n\n";
      text += e.term + "  " + e.pinyin + "\n" + e.definition;
    }
    // Reached only when there are no entries, as each entry adds at least its separators to the
    // text.
    if (text.empty()) text = term_.utf8() + "\n" + QVStandInDictionaryService::kNotFoundText;
    // The body starts 16 below the bar and ends 16 above the bottom edge: in a view 480 high it
    // begins at 80 and is 384 high, ending at 464.
    auto body = pf::ui::Label::labelWithFrame(
        pf::makeRect(20, kDictionaryBarHeight + 16, std::max(0.0, W - 40),
                     std::max(0.0, v->bounds().height() - kDictionaryBarHeight - 32)));
    body->setNumberOfLines(0);
    body->setText(pf::String(text));
    body->setAutoresizingMask(pf::ui::ViewAutoresizingFlexibleWidth |
                              pf::ui::ViewAutoresizingFlexibleHeight);
    body->sizeToFit();
    v->addSubview(body);
    // Added after the body so that the bar lies over it where the two meet.
    v->addSubview(bar);
  }
  void closeTapped(pf::ui::Button*) { dismissViewControllerAnimated_completion(true, nullptr); }

 private:
  pf::String term_;
  std::vector<QVDictionaryEntry> entries_;
};

}  // namespace

const std::vector<QVDictionaryEntry>& QVStandInDictionaryService::words() {
  if (loaded_) return words_;
  // Set before the file is opened, so a missing list is tried and warned about once, not on every
  // lookup.
  loaded_ = true;
  const std::string path = pf::Bundle::mainBundle()->pathForResource("QVDictionaryWords", "txt");
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) {
    pf::logWarning(kLog, "the dictionary's word list is missing");
    return words_;
  }
  std::string line;
  size_t read = 0;
  // The running total counts line bytes without their newlines. The line that takes it past the
  // limit is dropped and reading stops, while entries already stored stay.
  while (std::getline(in, line) && (read += line.size()) <= kMaxWordListBytes) {
    if (line.empty() || line[0] == '#') continue;
    // The first two tabs split the line; later ones stay in the definition. For "ab\tcd\tef", a is
    // 2 and b is 5, giving "ab", "cd" and "ef". A line with fewer than two tabs, or with an empty
    // term, is skipped.
    const size_t a = line.find('\t');
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos || a == 0) continue;
    words_.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return words_;
}

std::vector<QVDictionaryEntry> QVStandInDictionaryService::entriesForTerm(const pf::String& term) {
  const auto& list = words();
  // A linear search in which the first of several entries with the same term wins. The pointer
  // stays valid because the list no longer changes once loaded.
  auto find = [&](const std::string& t) -> const QVDictionaryEntry* {
    for (const auto& e : list) {
      if (e.term == t) return &e;
    }
    return nullptr;
  };
  // A selection may carry the blanks and line ends around the word.
  std::string trimmed = term.utf8();
  const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!trimmed.empty() && blank(trimmed.back())) trimmed.pop_back();
  size_t lead = 0;
  while (lead < trimmed.size() && blank(trimmed[lead])) ++lead;
  trimmed.erase(0, lead);
  // An entry for the whole term wins alone, without those of its characters. A term of blanks only
  // finds nothing here, as no stored term is empty, and the loop below then has nothing to walk.
  if (const auto* e = find(trimmed)) return {*e};
  std::vector<QVDictionaryEntry> found;
  const pf::String whole(trimmed);
  // The limit counts entries found, so characters without an entry, and repeats, don't use it up.
  for (size_t i = 0; i < whole.length() && found.size() < kMaxCharacterEntries;) {
    // One character, a surrogate pair kept whole.
    const char16_t unit = whole.characterAtIndex(i);
    // Indices are UTF-16 units. U+20000 is stored as D840 DC00, so n is 2 and both units go into
    // one lookup; a high unit at the very end is taken alone to stay within the string.
    const size_t n = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < whole.length() ? 2 : 1;
    const std::string character = whole.substring(i, n).utf8();
    i += n;
    const auto* e = find(character);
    // Repeats are dropped by comparing whole entries, so a character occurring twice in the term
    // is shown once, at its first place.
    if (e && std::find(found.begin(), found.end(), *e) == found.end()) found.push_back(*e);
  }
  return found;
}

pf::Ref<pf::ui::ViewController> QVStandInDictionaryService::referenceLibraryViewControllerWithTerm(
    const pf::String& term) {
  calls.push_back({"referenceLibraryViewControllerWithTerm", {term}});
  auto screen = pf::make<QVStandInDictionaryViewController>(&pf::ui::ViewController::init);
  // The title gets the term as it was passed; only the lookup trims it. The screen keeps its own
  // copies of the entries and doesn't depend on the service afterwards.
  if (screen) screen->setEntries(term, entriesForTerm(term));
  return screen;
}

const char* purchaseOutcomeMessage(QVPurchaseOutcome outcome) {
  switch (outcome) {
    case QVPurchaseOutcome::kPaid:
      return "购买成功";
    case QVPurchaseOutcome::kConfirming:
      return "付款已完成，正在确认购买，确认后即可下载阅读，请勿重复购买";
    case QVPurchaseOutcome::kAwaitingApproval:
      return "付款正在等待批准，批准后即可下载阅读，请勿重复购买";
    case QVPurchaseOutcome::kRefused:
      return "书城未能确认这笔购买，购买凭证已保存，请稍后在“同步App Store”中同步";
    case QVPurchaseOutcome::kAlreadyPaid:
      return "这本书已在本机购买，可直接下载阅读";
    case QVPurchaseOutcome::kNotOffered:
      return "App Store 暂不出售这本书，未扣款";
    case QVPurchaseOutcome::kTryLater:
      return "暂时无法读取本机的购买记录，未扣款，请稍后再试";
    // These two share the text after the switch, which invites the buyer to buy again; the
    // messages for payments still being settled ask them not to.
    case QVPurchaseOutcome::kCancelled:
    case QVPurchaseOutcome::kFailed:
      break;
  }
  return "交易未成功,请重新购买";
}

// kAlreadyPaid answers false although this attempt charged nothing: with true, the default
// purchaseEnded would report it as processViewStyle(false), a failure, instead of showing its own
// message. An outcome added later also answers false until it is listed here.
bool purchaseChargedNothing(QVPurchaseOutcome outcome) {
  return outcome == QVPurchaseOutcome::kFailed || outcome == QVPurchaseOutcome::kCancelled ||
         outcome == QVPurchaseOutcome::kNotOffered || outcome == QVPurchaseOutcome::kTryLater;
}

// The default purchaseEnded comes here for kConfirming, kAwaitingApproval, kRefused and
// kAlreadyPaid.
void showPurchaseOutcomeAlert(QVPurchaseOutcome outcome) {
  pf::ui::AlertView::alert(pf::String("提示"), pf::String(purchaseOutcomeMessage(outcome)), {},
                           pf::String("关闭"))
      ->show();
}

void QVStandInPurchaseService::buyBookWithBookID_IAPPayDelegate_From(
    const std::string& productId, const pf::Ref<pf::Object>& delegate, int from) {
  pf::logInfo(kLog, "purchase of %@ asked for (no purchase service)", productId);
  calls.push_back({"buyBookWithBookID_IAPPayDelegate_From",
                   {pf::String(productId), objectValue(delegate), from}});
  // Only the latest request is remembered, so a second purchase replaces the first as the target
  // of finishPurchase. The requester is held weakly, and may be gone by then.
  buyer_ = delegate;
  bookId_ = productId;
}

void QVStandInPurchaseService::finishPurchase(bool success) {
  finishPurchase(success ? QVPurchaseOutcome::kPaid : QVPurchaseOutcome::kFailed);
}

void QVStandInPurchaseService::finishPurchase(QVPurchaseOutcome outcome) {
  // Nothing is told when the requester is gone or isn't a QVIAPPayDelegate. The buyer and book are
  // not cleared, so one purchase can end as kConfirming and then be told again as kPaid.
  if (auto buyer = std::dynamic_pointer_cast<QVIAPPayDelegate>(buyer_.lock())) {
    buyer->purchaseEndedForBook(bookId_, outcome);
  }
}

// Recorded only: the delegate hears no end of the restore, and finishPurchase doesn't reach it, as
// buyer_ is left alone.
void QVStandInPurchaseService::getAppStoreBooksWithIAPPayDelegate(
    const pf::Ref<pf::Object>& delegate) {
  calls.push_back({"getAppStoreBooksWithIAPPayDelegate", {objectValue(delegate)}});
}

void QVStandInPurchaseService::syncBookToUserWithIAPPayDelegate(const pf::Ref<pf::Object>& delegate) {
  calls.push_back({"syncBookToUserWithIAPPayDelegate", {objectValue(delegate)}});
}

bool QVStandInPurchaseService::CanMakePay() {
  // The question itself is recorded, so it counts among the calls beside real purchase requests.
  calls.push_back({"CanMakePay", {}});
  return canPay;
}

std::shared_ptr<QVShareService> qvShareService() { return services()->share; }
// Replaces the pointer for later getters only; a caller that already holds the earlier service
// keeps using it.
void qvSetShareService(const std::shared_ptr<QVShareService>& service) {
  services()->share = service;
}
std::shared_ptr<QVDictionaryService> qvDictionaryService() { return services()->dictionary; }
void qvSetDictionaryService(const std::shared_ptr<QVDictionaryService>& service) {
  services()->dictionary = service;
}
std::shared_ptr<QVPurchaseService> qvPurchaseService() { return services()->purchase; }
void qvSetPurchaseService(const std::shared_ptr<QVPurchaseService>& service) {
  services()->purchase = service;
}

bool QVStandInAuthTcEngine::handleOpenURL(const std::string& url) {
  pf::logInfo(kLog, "Tencent microblog URL not handled (no sharing service)");
  calls.push_back({"handleOpenURL", {pf::String(url)}});
  return false;
}

bool QVStandInWeiXinShareEngineManager::handleOpenURL(const std::string& url) {
  pf::logInfo(kLog, "WeChat URL not handled (no sharing service)");
  calls.push_back({"handleOpenURL", {pf::String(url)}});
  return false;
}

void QVStandInSinaWeiBoManager::logOut() {
  // Recorded even when no login was held, so the list shows that sign-out was asked for whatever
  // the state.
  calls.push_back({"logOut", {}});
  loggedIn = false;
}

// The parameter is called d because the member it sets is named delegate.
void QVStandInSinaWeiBoManager::setDelegate(const pf::Ref<pf::Object>& d) {
  calls.push_back({"setDelegate", {objectValue(d)}});
  delegate = d;
}

std::shared_ptr<QVAuthTcEngineManager> QVAuthTcEngineManager::defaultInstance() {
  return services()->tencent;
}
void QVAuthTcEngineManager::setDefaultInstance(const std::shared_ptr<QVAuthTcEngineManager>& m) {
  services()->tencent = m;
}
std::shared_ptr<QVWeiXinShareEngineManager>
QVWeiXinShareEngineManager::sharedQVWeiXinShareEngineManager() {
  return services()->weixin;
}
void QVWeiXinShareEngineManager::setShared(const std::shared_ptr<QVWeiXinShareEngineManager>& m) {
  services()->weixin = m;
}
std::shared_ptr<QVSinaWeiBoManager> QVSinaWeiBoManager::defaultSinaWeiBoManager() {
  return services()->sina;
}
void QVSinaWeiBoManager::setDefaultSinaWeiBoManager(const std::shared_ptr<QVSinaWeiBoManager>& m) {
  services()->sina = m;
}
