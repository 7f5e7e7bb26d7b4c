/*
 * Runs a store from a catalogue loaded once at initialization and a ledger file that is read
 * afresh for each ledger operation and rewritten whole when it changes. A payment takes two
 * separate steps: authorizePayment checks the settings and asks the prompt, while completePurchase
 * issues the transaction and its receipt. No method here holds the settings lock and the ledger
 * lock together. Loading keeps "cannot be read now" apart from "empty", because saving over a
 * ledger wrongly taken for empty would wipe the purchases.
 */
#include "platform/store/local_store_backend.h"

#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/core/base64.h"
#include "platform/core/json.h"
#include "platform/core/logger.h"
#include "platform/core/path.h"
#include "platform/runtime/main_loop.h"
#include "platform/store/receipt.h"
#include "platform/system/bundle.h"
#include "platform/system/file_manager.h"
#include "platform/system/keychain.h"

namespace pf::store {
namespace {

constexpr const char* kLog = "pf.store";
constexpr const char* kKeyService = "net.quorvina.store";
constexpr const char* kKeyAccount = "receipt-key";
constexpr size_t kKeyBytes = 32;
constexpr uint64_t kFirstTransaction = 1000000001;
// Upper bound for the count in the "restore-fails-after" option; applyOptions refuses larger
// numbers.
constexpr size_t kMaxRestoreFailsAfter = 1000000;

// One lock for every ledger file of the process: two backends over one
// ledger (a test's second queue, say) read and write it in turn.
std::mutex& ledgerMutex() {
  static std::mutex mutex;
  return mutex;
}

struct Ledger {
  // The last number handed out, not the next one. Users increment first, so a new ledger starts at
  // 1000000000 and its first transaction is 1000000001.
  uint64_t lastTransaction = kFirstTransaction - 1;
  std::vector<PurchaseRecord> purchases;  // purchase order
  std::vector<std::string> unfinished;    // transaction identifiers, purchase order
};

// Nullopt covers a missing key, a value that is not a string and text over the byte limit. Empty
// text passes, so callers that need content check for it themselves.
std::optional<std::string> boundedText(const Dictionary& object, const char* key) {
  const Value value = object.get(key);
  const String* text = value.string();
  if (text == nullptr || text->utf8().size() > LocalStoreBackend::kMaxFieldBytes) {
    return std::nullopt;
  }
  return text->utf8();
}

// Rounds to the nearest millisecond rather than cutting off, so a date read back from the ledger
// as a fraction of a second returns to the same whole number when saved again.
int64_t millisecondsOf(const Date& date) {
  return static_cast<int64_t>(std::llround(date.timeIntervalSince1970() * 1000));
}

// All or nothing: a single bad entry rejects the whole ledger, and the caller then treats the file
// as damaged. Skipping bad entries instead would drop them for good at the next save.
std::optional<Ledger> parseLedger(const Data& bytes) {
  const std::optional<Value> parsed = jsonParse(bytes.view());
  const Dictionary* root = parsed ? parsed->dictionary() : nullptr;
  if (root == nullptr) return std::nullopt;
  const Value purchases = root->get("purchases");
  const Value unfinished = root->get("unfinished");
  const Value last = root->get("lastTransaction");
  // The sign is checked before the cast below, which would turn -1 into an enormous unsigned
  // number.
  if (purchases.array() == nullptr || unfinished.array() == nullptr ||
      last.kind() != Value::Kind::Integer || last.integerValue() < 0 ||
      purchases.array()->count() > LocalStoreBackend::kMaxLedgerPurchases) {
    return std::nullopt;
  }
  Ledger ledger;
  ledger.lastTransaction = static_cast<uint64_t>(last.integerValue());
  std::set<std::string> known;
  for (const Value& item : *purchases.array()) {
    const Dictionary* entry = item.dictionary();
    if (entry == nullptr) return std::nullopt;
    const auto product = boundedText(*entry, "product");
    const auto transaction = boundedText(*entry, "transaction");
    const auto receipt = boundedText(*entry, "receipt");
    const Value date = entry->get("date");
    // insert reports false for an identifier already seen, so duplicate transactions are refused
    // too. The set then serves to check the unfinished list.
    if (!product || !transaction || !receipt || product->empty() || transaction->empty() ||
        date.kind() != Value::Kind::Integer || !known.insert(*transaction).second) {
      return std::nullopt;
    }
    ledger.purchases.push_back({*product, *transaction,
                                Date(static_cast<double>(date.integerValue()) / 1000), *receipt});
    // Identifiers we issued are numbers; never hand one out twice.
    const uint64_t number = std::strtoull(transaction->c_str(), nullptr, 10);
    // With lastTransaction at 1000000003 and a purchase numbered 1000000007, numbering goes on at
    // 1000000008. An identifier that does not start with a number parses as 0 and changes nothing.
    if (number > ledger.lastTransaction) ledger.lastTransaction = number;
  }
  for (const Value& item : *unfinished.array()) {
    const String* id = item.string();
    // Each unfinished identifier must name a purchase read above; otherwise there would be no
    // record to report for it.
    if (id == nullptr || known.count(id->utf8()) == 0) return std::nullopt;
    ledger.unfinished.push_back(id->utf8());
  }
  return ledger;
}

// The rename of an atomic write is only on the disk once its folder is.
bool syncFolderOf(const std::string& file) {
  const std::string folder = path::deletingLastComponent(file);
  // A file name without a folder part lies in the current directory, hence ".". O_DIRECTORY makes
  // the open fail if the path is not a folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

// A missing ledger is a new account. A damaged one (read, and not a ledger,
// or too large to be one) is one too, but it is moved aside first, under a
// name of its own, so the next write does not destroy what a person may
// still want to look at. A ledger that cannot be read for a passing reason
// (no descriptor free, an input error) is nullopt: it is neither moved nor
// written over, and nothing that needs it happens now.
std::optional<Ledger> loadLedgerLocked(const std::string& file) {
  // Each caller holds ledgerMutex(), and those that save keep it from this load through the save,
  // so no other backend in the process can change the file in between. An empty path also reads as
  // a new account, though saveLedgerLocked will refuse to write it.
  if (file.empty() || !FileManager::fileExists(file)) return Ledger{};
  const std::optional<Data> bytes = Data::contentsOfFile(file, LocalStoreBackend::kMaxLedgerBytes);
  if (!bytes) {
    struct stat info;
    // A failed read has two meanings. A regular file over the size limit counts as damaged and
    // goes on to be moved aside; anything else is taken as a passing trouble and leaves the file
    // alone.
    const bool tooLarge = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                          static_cast<uint64_t>(info.st_size) > LocalStoreBackend::kMaxLedgerBytes;
    if (!tooLarge) {
      logWarning(kLog, "the store ledger %@ cannot be read now (%@); left as it is", file,
                 std::string(std::strerror(errno)));
      return std::nullopt;
    }
  }
  // No bytes at this point means the file was too large, so it takes the same path as one that
  // does not parse.
  std::optional<Ledger> ledger = bytes ? parseLedger(*bytes) : std::nullopt;
  if (ledger) return ledger;
  const std::optional<std::string> aside = FileManager::moveAsideDamagedItem(file);
  // Returning an empty ledger here would let the next save replace the damaged file, so the caller
  // is told the ledger is unavailable instead.
  if (!aside) {
    logWarning(kLog, "the store ledger %@ is damaged and cannot be moved aside; left as it is", file);
    return std::nullopt;
  }
  syncFolderOf(file);
  logWarning(kLog, "the store ledger %@ is damaged; the account reads as empty (kept as %@)", file, *aside);
  return Ledger{};
}

bool saveLedgerLocked(const std::string& file, const Ledger& ledger) {
  // Without a path, saving fails, and completePurchase therefore refuses the purchase rather than
  // keeping it in memory only.
  if (file.empty()) {
    logWarning(kLog, "no place for the store ledger; the purchase is not kept");
    return false;
  }
  const std::string folder = path::deletingLastComponent(file);
  // The mode is narrowed to the owner only for a folder made here; one that already exists keeps
  // its permissions.
  if (!folder.empty() && !FileManager::fileExists(folder)) {
    if (!FileManager::createDirectory(folder, true)) return false;
    ::chmod(folder.c_str(), 0700);
  }
  Array purchases;
  // The keys and value kinds written here must match what parseLedger demands: the date as a whole
  // number of milliseconds, the other three fields as strings. A mismatch would make the next load
  // treat the ledger as damaged.
  for (const PurchaseRecord& record : ledger.purchases) {
    purchases.add(Dictionary{{"product", record.productIdentifier},
                             {"transaction", record.transactionIdentifier},
                             {"date", static_cast<long long>(millisecondsOf(record.date))},
                             {"receipt", record.receipt}});
  }
  Array unfinished;
  for (const std::string& id : ledger.unfinished) unfinished.add(id);
  const Dictionary root{{"version", 1},
                        {"lastTransaction", static_cast<unsigned long long>(ledger.lastTransaction)},
                        {"purchases", purchases},
                        {"unfinished", unfinished}};
  const std::optional<std::string> json = jsonString(root, {.pretty = true});
  // Success needs both the synced atomic write and the sync of the folder that holds the renamed
  // file. Mode 0600 lets only the owner read and write it.
  if (json && Data::fromString(*json).writeToFile(file, true, Data::Durability::kSynced, 0600) &&
      syncFolderOf(file)) {
    return true;
  }
  logWarning(kLog, "cannot write the store ledger %@", file);
  return false;
}

// Answers nullopt for an entry that breaks a rule, and readCatalog then skips just that entry. The
// identifier must not be empty, while the title and description may be.
std::optional<ProductInfo> productFromJson(const Value& item) {
  const Dictionary* entry = item.dictionary();
  if (entry == nullptr) return std::nullopt;
  ProductInfo info;
  const auto identifier = boundedText(*entry, "identifier");
  const auto title = boundedText(*entry, "title");
  const auto description = boundedText(*entry, "description");
  const Value price = entry->get("price");
  // Booleans are ruled out separately, so that a price of true is not taken for a number.
  if (!identifier || identifier->empty() || !title || !description || !price.isNumber() ||
      price.kind() == Value::Kind::Bool) {
    return std::nullopt;
  }
  info.identifier = *identifier;
  info.title = *title;
  info.description = *description;
  info.price = price.doubleValue();
  // Zero is a valid price, so free products pass; the upper bound of 1e9 is itself allowed.
  if (!std::isfinite(info.price) || info.price < 0 || info.price > 1e9) return std::nullopt;
  // A missing currency keeps the default of ProductInfo, but one that is present must be exactly
  // three bytes long or the entry is refused.
  if (entry->contains("currency")) {
    const auto currency = boundedText(*entry, "currency");
    if (!currency || currency->size() != 3) return std::nullopt;
    info.currencyCode = *currency;
  }
  return info;
}

// Unlike the ledger, the catalogue is read leniently: bad or repeated entries cost only
// themselves, and an unreadable file gives an empty list, so initialization still succeeds.
std::vector<ProductInfo> readCatalog(const std::string& file) {
  std::vector<ProductInfo> products;
  const std::optional<Data> bytes =
      file.empty() ? std::nullopt : Data::contentsOfFile(file, LocalStoreBackend::kMaxCatalogBytes);
  Error error;
  const std::optional<Value> parsed = bytes ? jsonParse(bytes->view(), &error) : std::nullopt;
  const Array* items = parsed ? parsed->array() : nullptr;
  if (items == nullptr) {
    logWarning(kLog, "the store catalogue %@ cannot be read; nothing is for sale", file);
    return products;
  }
  std::set<std::string> seen;
  size_t index = 0;
  for (const Value& item : *items) {
    // Checked before the next entry is parsed, so a catalogue of exactly 10000 products loads
    // without the warning. Only accepted products count towards the limit.
    if (products.size() == LocalStoreBackend::kMaxCatalogProducts) {
      logWarning(kLog, "the store catalogue %@ lists more than %zu products; the rest are left out",
                 file, LocalStoreBackend::kMaxCatalogProducts);
      break;
    }
    std::optional<ProductInfo> info = productFromJson(item);
    if (!info) {
      logWarning(kLog, "the store catalogue's entry %zu is not a product; skipped", index);
    } else if (!seen.insert(info->identifier).second) {
      logWarning(kLog, "the store catalogue lists %@ twice; the first entry counts", info->identifier);
    } else {
      products.push_back(std::move(*info));
    }
    // Counts skipped entries as well, so the number in the log is the entry's zero-based position
    // in the file.
    ++index;
  }
  return products;
}

// The key of the device's store, made once and kept in the keychain.
std::string keychainKey() {
  if (auto stored = Keychain::passwordForService(kKeyService, kKeyAccount)) {
    // The keychain holds text, so the raw key is stored as base64. A stored value that does not
    // decode to exactly 32 bytes is replaced, after which receipts signed with the former key no
    // longer verify against the new one.
    if (auto key = base64Decode(*stored); key && key->length() == kKeyBytes) {
      return std::string(key->view());
    }
    logWarning(kLog, "the store key in the keychain is damaged; a new one is made");
  }
  std::string key(kKeyBytes, '\0');
  // RAND_bytes answers 1 on success. On failure the empty string tells initWithConfiguration to
  // refuse, instead of signing with a key of zero bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), static_cast<int>(key.size())) != 1) {
    return {};
  }
  // Failing to store the key is not fatal: it is still returned and used, but the next run will
  // not find it.
  if (!Keychain::setPassword(base64Encode(Data::fromString(key)), kKeyService, kKeyAccount)) {
    logWarning(kLog, "cannot keep the store key; receipts of this run verify only in this run");
  }
  return key;
}

// A variable that is set but empty counts as unset, so callers fall back to their default.
const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

Error storeError(int code, const char* message) { return Error{kStoreErrorDomain, code, message}; }

}  // namespace

const char* outcomeName(PaymentOutcome outcome) {
  switch (outcome) {
    case PaymentOutcome::Approved: return "approve";
    case PaymentOutcome::Cancelled: return "cancel";
    case PaymentOutcome::Failed: return "fail";
    case PaymentOutcome::Purchasing: return "purchasing";
  }
  return "";
}

std::optional<PaymentOutcome> outcomeNamed(std::string_view name) {
  // Compares against outcomeName, so both directions share one set of spellings. An outcome added
  // to the enum must be added to this list too, or its name will not be recognised.
  for (PaymentOutcome outcome : {PaymentOutcome::Approved, PaymentOutcome::Cancelled,
                                 PaymentOutcome::Failed, PaymentOutcome::Purchasing}) {
    if (name == outcomeName(outcome)) return outcome;
  }
  return std::nullopt;
}

// Answers at once, before returning, so the caller's answer runs inside this call.
void ConfiguredPurchasePrompt::askToBuy(const Ref<Product>& product, PaymentOutcome configured,
                                        std::function<void(PaymentOutcome)> answer) {
  // A payment configured to stay purchasing is one nobody answers.
  if (configured != PaymentOutcome::Purchasing) answer(configured);
}

std::string LocalStoreBackend::defaultCatalogPath() {
  if (const char* named = environment("QV_STORE_CATALOG")) return named;
  return Bundle::mainBundle()->pathForResource("catalog", "json", "store");
}

std::string LocalStoreBackend::defaultLedgerPath() {
  const std::string keychain = Keychain::storePath();
  // Without a keychain file there is no folder to put the ledger beside. The empty path then loads
  // as an empty account and makes saves fail.
  if (keychain.empty()) return {};
  return path::appendingComponent(path::deletingLastComponent(keychain), "store-ledger.json");
}

// Must finish before other threads use the object, because the members set here are later read
// without a lock. Each empty field of the configuration falls back to its own default, so a test
// may override just one.
bool LocalStoreBackend::initWithConfiguration(const LocalStoreConfiguration& configuration) {
  catalogPath_ = configuration.catalogPath.empty() ? defaultCatalogPath() : configuration.catalogPath;
  ledgerPath_ = configuration.ledgerPath.empty() ? defaultLedgerPath() : configuration.ledgerPath;
  key_ = configuration.key.empty() ? keychainKey() : configuration.key;
  if (key_.empty()) {
    logError(kLog, "the store has no key to sign receipts with");
    return false;
  }
  bundleIdentifier_ = Bundle::mainBundle()->bundleIdentifier();
  catalog_ = readCatalog(catalogPath_);
  return true;
}

// The pointer leads into catalog_ and stays valid because the list does not change after
// initialization. It ignores the "missing" setting, which callers check themselves where it
// matters.
const ProductInfo* LocalStoreBackend::productFor(const std::string& identifier) const {
  for (const ProductInfo& info : catalog_) {
    if (info.identifier == identifier) return &info;
  }
  return nullptr;
}

void LocalStoreBackend::setPaymentsAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.paymentsAllowed = allowed;
}

void LocalStoreBackend::setProductMissing(const std::string& identifier, bool missing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (missing) {
    settings_.missing.insert(identifier);
  } else {
    settings_.missing.erase(identifier);
  }
}

void LocalStoreBackend::setRequestsFail(bool fail) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.requestsFail = fail;
}

void LocalStoreBackend::setPaymentOutcome(PaymentOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.standingOutcome = outcome;
}

void LocalStoreBackend::setNextPaymentOutcome(PaymentOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.nextOutcome = outcome;
}

void LocalStoreBackend::setRestoreFailsAfter(std::optional<size_t> count) {
  std::lock_guard<std::mutex> lock(mutex_);
  settings_.restoreFailsAfter = count;
}

void LocalStoreBackend::setPurchasePrompt(Ref<PurchasePrompt> prompt) {
  std::lock_guard<std::mutex> lock(mutex_);
  prompt_ = std::move(prompt);
}

bool LocalStoreBackend::applyOptions(std::string_view options, Error* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Changes go to a copy, which replaces the settings only after the last item is accepted. The
  // lock is held throughout, so a setter on another thread cannot have its change overwritten by
  // an older copy.
  Settings settings = settings_;
  size_t at = 0;
  while (at < options.size()) {
    // Stops at either a comma or a space. In "payments=off,next=fail" the first item ends at 12
    // and the search resumes at 13; "a, b" yields an empty item between the separators, which is
    // skipped.
    const size_t end = options.find_first_of(", ", at);
    const std::string_view item =
        options.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    at = end == std::string_view::npos ? options.size() : end + 1;
    if (item.empty()) continue;
    const size_t equals = item.find('=');
    const std::string_view name = item.substr(0, equals);
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    // An item without "=" or with nothing after it is refused whatever its name. Each branch below
    // may clear ok again for a bad value.
    bool ok = equals != std::string_view::npos && !value.empty();
    if (!ok) {
    } else if (name == "payments") {
      ok = value == "on" || value == "off";
      settings.paymentsAllowed = value == "on";
    } else if (name == "missing") {
      settings.missing.insert(std::string(value));
    } else if (name == "requests") {
      ok = value == "ok" || value == "fail";
      settings.requestsFail = value == "fail";
    } else if (name == "payment" || name == "next") {
      const std::optional<PaymentOutcome> outcome = outcomeNamed(value);
      ok = outcome.has_value();
      if (ok && name == "payment") settings.standingOutcome = *outcome;
      if (ok && name == "next") settings.nextOutcome = *outcome;
    } else if (name == "restore-fails-after") {
      if (value == "never") {
        settings.restoreFailsAfter.reset();
      } else {
        char* stop = nullptr;
        const std::string digits(value);
        const unsigned long long count = std::strtoull(digits.c_str(), &stop, 10);
        // strtoull would accept leading blanks and signs, so the first character must be a digit,
        // and nothing may follow the number. A number too large for the type comes back as its
        // maximum and fails the limit.
        ok = digits[0] >= '0' && digits[0] <= '9' && *stop == '\0' &&
             count <= kMaxRestoreFailsAfter;
        settings.restoreFailsAfter = static_cast<size_t>(count);
      }
    } else {
      ok = false;
    }
    if (!ok) {
      if (error != nullptr) {
        *error = Error{kStoreErrorDomain, kStoreErrorUnknown,
                       "unknown store option \"" + std::string(item) + "\""};
      }
      return false;
    }
  }
  settings_ = std::move(settings);
  return true;
}

bool LocalStoreBackend::canMakePayments() {
  std::lock_guard<std::mutex> lock(mutex_);
  return settings_.paymentsAllowed;
}

std::optional<ProductLookup> LocalStoreBackend::lookUpProducts(
    const std::vector<std::string>& identifiers, Error* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (settings_.requestsFail) {
    if (error != nullptr) *error = storeError(kStoreErrorClientInvalid, "cannot connect to the store");
    return std::nullopt;
  }
  ProductLookup lookup;
  // Each requested identifier lands in exactly one of the two lists, in the order asked. A product
  // set as missing is reported just like one the catalogue does not have.
  for (const std::string& identifier : identifiers) {
    const ProductInfo* info = productFor(identifier);
    if (info != nullptr && settings_.missing.count(identifier) == 0) {
      lookup.products.push_back(*info);
    } else {
      lookup.invalidIdentifiers.push_back(identifier);
    }
  }
  return lookup;
}

void LocalStoreBackend::authorizePayment(const Ref<Payment>& payment,
                                         std::function<void(std::optional<Error>)> answer) {
  Ref<PurchasePrompt> prompt;
  PaymentOutcome configured = PaymentOutcome::Approved;
  std::optional<Error> refusal;
  // Safe to call before taking the lock, since the catalogue is fixed after initialization.
  const ProductInfo* info = productFor(payment->productIdentifier());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!settings_.paymentsAllowed) {
      refusal = storeError(kStoreErrorPaymentNotAllowed, "payments are not allowed on this device");
    } else if (info == nullptr || settings_.missing.count(info->identifier) != 0) {
      refusal = storeError(kStoreErrorPaymentInvalid, "the product is not for sale");
    } else {
      configured = settings_.nextOutcome.value_or(settings_.standingOutcome);
      // Reached only by payments that pass both checks, so a refused payment does not use up the
      // outcome set for the next one.
      settings_.nextOutcome.reset();
      prompt = prompt_ ? prompt_ : pf::make<ConfiguredPurchasePrompt>();
    }
  }
  // Answers and prompts run unlocked: they may well call back into the store.
  if (refusal) {
    answer(refusal);
    return;
  }
  auto product = pf::make<Product>(&Product::initWithInfo, *info);
  // The callback owns the answer and does not capture this backend, so a prompt may keep it and
  // reply after this method has returned. Approval is passed on as no error; nothing has been
  // written to the ledger yet.
  prompt->askToBuy(product, configured, [answer = std::move(answer)](PaymentOutcome outcome) {
    switch (outcome) {
      case PaymentOutcome::Approved:
        answer(std::nullopt);
        break;
      case PaymentOutcome::Cancelled:
        answer(storeError(kStoreErrorPaymentCancelled, "the payment was cancelled"));
        break;
      case PaymentOutcome::Failed:
        answer(storeError(kStoreErrorUnknown, "the payment failed"));
        break;
      case PaymentOutcome::Purchasing:
        // Not an end state: the answer is not called and the payment stays open.
        break;
    }
  });
}

std::optional<PurchaseRecord> LocalStoreBackend::completePurchase(
    const std::string& productIdentifier, Error* error) {
  // Checks the catalogue only. The payment settings were applied in authorizePayment and are not
  // consulted again, so a change made since then does not stop an approved purchase.
  if (productFor(productIdentifier) == nullptr) {
    if (error != nullptr) *error = storeError(kStoreErrorPaymentInvalid, "the product is not for sale");
    return std::nullopt;
  }
  std::lock_guard<std::mutex> lock(ledgerMutex());
  std::optional<Ledger> loaded = loadLedgerLocked(ledgerPath_);
  if (!loaded) {
    if (error != nullptr) *error = storeError(kStoreErrorUnknown, "the account's purchases cannot be read now");
    return std::nullopt;
  }
  Ledger& ledger = *loaded;
  // parseLedger refuses more purchases than this limit, so one too many would make the whole
  // ledger read as damaged at the next load.
  if (ledger.purchases.size() >= kMaxLedgerPurchases) {
    if (error != nullptr) *error = storeError(kStoreErrorUnknown, "the account is full");
    return std::nullopt;
  }
  PurchaseRecord record;
  record.productIdentifier = productIdentifier;
  record.transactionIdentifier = std::to_string(++ledger.lastTransaction);
  // Kept to the millisecond, as the receipt and the ledger keep it.
  record.date = Date(static_cast<double>(millisecondsOf(Date::now())) / 1000);
  // The receipt is signed over the rounded date, so it agrees with the record that a later load
  // rebuilds from the ledger.
  record.receipt = makeReceipt(
      {productIdentifier, record.transactionIdentifier, record.date, bundleIdentifier_}, key_);
  ledger.purchases.push_back(record);
  // Stays listed until finishPurchase removes it, so a purchase cut short by a crash is reported
  // again by unfinishedPurchases.
  ledger.unfinished.push_back(record.transactionIdentifier);
  // A purchase the ledger does not keep would be lost at the next start;
  // fail the payment instead of pretending it went through.
  if (!saveLedgerLocked(ledgerPath_, ledger)) {
    if (error != nullptr) *error = storeError(kStoreErrorUnknown, "the purchase cannot be recorded");
    return std::nullopt;
  }
  return record;
}

void LocalStoreBackend::finishPurchase(const std::string& transactionIdentifier) {
  std::lock_guard<std::mutex> lock(ledgerMutex());
  std::optional<Ledger> loaded = loadLedgerLocked(ledgerPath_);
  if (!loaded) return;  // still unfinished: reported again later
  Ledger& ledger = *loaded;
  const auto found =
      std::find(ledger.unfinished.begin(), ledger.unfinished.end(), transactionIdentifier);
  // Finishing twice, or finishing an identifier the ledger does not list, does nothing and avoids
  // a needless write. Restored transactions get here as well, as their new identifiers are not
  // added to the list.
  if (found == ledger.unfinished.end()) return;
  ledger.unfinished.erase(found);
  saveLedgerLocked(ledgerPath_, ledger);
}

std::vector<PurchaseRecord> LocalStoreBackend::unfinishedPurchases() {
  std::lock_guard<std::mutex> lock(ledgerMutex());
  const std::optional<Ledger> loaded = loadLedgerLocked(ledgerPath_);
  std::vector<PurchaseRecord> records;
  // An unreadable ledger looks the same to the caller as one with nothing unfinished.
  if (!loaded) return records;
  const Ledger& ledger = *loaded;
  // Walks the purchases rather than the unfinished list, because only they hold the full records;
  // the result keeps purchase order.
  for (const PurchaseRecord& record : ledger.purchases) {
    if (std::find(ledger.unfinished.begin(), ledger.unfinished.end(),
                  record.transactionIdentifier) != ledger.unfinished.end()) {
      records.push_back(record);
    }
  }
  return records;
}

RestoreResult LocalStoreBackend::restorePurchases() {
  std::optional<size_t> failsAfter;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied so that the settings lock is released before the ledger lock is taken, and file work
    // does not hold up the setters.
    failsAfter = settings_.restoreFailsAfter;
  }
  std::lock_guard<std::mutex> lock(ledgerMutex());
  std::optional<Ledger> loaded = loadLedgerLocked(ledgerPath_);
  RestoreResult result;
  if (!loaded) {
    result.failure = storeError(kStoreErrorUnknown, "the account's purchases cannot be read now");
    return result;
  }
  Ledger& ledger = *loaded;
  const Date now = Date::now();
  for (const PurchaseRecord& record : ledger.purchases) {
    // Checked before each entry, so a count of 0 delivers nothing. With three purchases and a
    // count of 2, two entries are delivered and the failure follows.
    if (failsAfter && result.entries.size() == *failsAfter) break;
    // Each entry pairs the original purchase with a fresh identifier: after 1000000003 the first
    // restored one is 1000000004. The purchase records themselves stay unchanged.
    result.entries.push_back({record, std::to_string(++ledger.lastTransaction), now});
  }
  // A configured count makes the restore fail even when it is larger than the number of purchases.
  // The entries gathered so far are returned along with the failure.
  if (failsAfter) {
    result.failure = storeError(kStoreErrorUnknown, "the restore was interrupted");
  }
  // The restored transactions' identifiers are spent even if this write
  // fails; at worst one is handed out twice, which harms nothing here.
  if (!result.entries.empty()) saveLedgerLocked(ledgerPath_, ledger);
  return result;
}

}  // namespace pf::store
