/*
 * Digests a service reply in two steps that share the object's fields. checkResult_withError
 * clears the outcome of the previous reply, reads the status and hands out the data part;
 * storeData_withHeaders_withError then turns that data into records, merges them with what
 * previousData returns and passes the result to setAllData. The check has to come first, because
 * it also resets the tail flag that storing works out again. The counting methods and key paths
 * read whatever was stored last.
 */
#include "service/qv_data_manager.h"

#include <vector>

#include "foundation/qv_functions.h"
#include "platform/core/class_registry.h"
#include "platform/core/key_value.h"
#include "platform/core/logger.h"
#include "service/qv_object.h"

namespace {

constexpr const char* kLog = "service";

// Callers may pass null when they do not want the error.
void setServiceError(pf::Error* error) {
  if (error != nullptr) *error = pf::Error{QVServiceErrorDomain, kQVServiceErrorCode, {}};
}

// Nil and values of another type both become an empty dictionary, so callers can look up keys
// without a check.
pf::Dictionary dictionaryOrEmpty(const pf::Value& value) {
  const pf::Dictionary* dictionary = value.dictionary();
  return dictionary != nullptr ? *dictionary : pf::Dictionary();
}

// The stored lists in containers of their own, so building a page never
// changes what a reader of iData holds until setAllData.
pf::Dictionary copyOfLists(const pf::Dictionary& lists) {
  pf::Dictionary copied;
  for (const auto& [key, value] : lists) {
    // Only arrays get a new container; a value of another kind is carried over as it is.
    const pf::Array* list = value.array();
    copied.set(key, list != nullptr ? pf::Value(list->copy()) : value);
  }
  return copied;
}

}  // namespace

QVDataManager::~QVDataManager() { pf::logDebug(kLog, "%@---->>>dealloc", className()); }

bool QVDataManager::init() {
  iLoadDataType_ = kQVLoadDataDefault;
  return true;
}

void QVDataManager::registerClass() {
  using M = QVDataManager;
  pf::ClassBuilder<M>("QVDataManager")
      .property("iData", &M::iData, &M::setIData, {.type = "NSDictionary"})
      .property("iAdditionalData", &M::iAdditionalData, &M::setIAdditionalData,
                {.type = "NSDictionary"})
      .property("iCode", &M::iCode, &M::setICode, {.type = "NSString"})
      .property("iMessage", &M::iMessage, &M::setIMessage)
      .property("iSuccess", &M::iSuccess, &M::setISuccess)
      .property("iLoadDataType", &M::iLoadDataType, &M::setILoadDataType)
      .property("iLoadDataCount", &M::iLoadDataCount, &M::setILoadDataCount)
      .property("iIsTail", &M::iIsTail, &M::setIIsTail)
      .property("iEntityNameAndKey", &M::iEntityNameAndKey, &M::setIEntityNameAndKey)
      .property("iTailKey", &M::iTailKey, &M::setITailKey)
      .property("iTailTureValue", &M::iTailTureValue, &M::setITailTureValue)
      .property("iServiceParameter", &M::iServiceParameter, &M::setIServiceParameter)
      .property("iMasterListSectionKey", &M::iMasterListSectionKey, &M::setIMasterListSectionKey)
      .commit();
}

pf::Value QVDataManager::checkResult_withError(const pf::Value& result, pf::Error* error) {
  // Cleared before anything is read, so a malformed reply cannot leave the code, message or
  // success of the one before. The stored lists are not touched.
  iCode_ = pf::Value();
  iMessage_ = pf::Value();
  iSuccess_ = false;
  iIsTail_ = false;
  if (const pf::Dictionary* reply = result.dictionary()) {
    const pf::Value status = reply->get("status");
    const pf::Value data = reply->get("data");
    if (!status.isNil()) {
      const pf::Dictionary fields = dictionaryOrEmpty(status);
      iCode_ = pf::Value(fields.get("code").description());
      iMessage_ = fields.get("message");
      pf::logDebug(kLog, "code:%@;message:%@", iCode_, iMessage_);
      // The code is compared as text, so a numeric 0 and the text "0" both mean success.
      iSuccess_ = iCode_.stringValue().utf8() == "0";
      // A refusal that still carries data is stored; the owner reads iSuccess.
      if (!data.isNil()) return data;
    }
  }
  // Reached when the reply is no dictionary, or has no status or no data. In the last case iCode
  // and iMessage keep what the status said, so the owner can still show the message.
  setServiceError(error);
  return result;
}

bool QVDataManager::storeData_withHeaders_withError(const pf::Value& data,
                                                    const pf::net::Headers& headers,
                                                    pf::Error* error) {
  // No data, plain text or a bare array holds no keyed lists. That counts as success and leaves
  // the lists, the additional data and iLoadDataCount as they were.
  if (data.isNil() || data.string() != nullptr || data.array() != nullptr) return true;
  const pf::Dictionary* page = data.dictionary();
  // Other kinds, such as a bare number, are refused before any field is changed.
  if (page == nullptr) {
    setServiceError(error);
    return false;
  }

  const pf::Value tail = iTailKey_.empty() ? pf::Value() : page->get(iTailKey_);
  // Compared as text too: with a true value of "1", a numeric 1 in the page marks the last page
  // and 0 does not.
  if (!tail.isNil()) iIsTail_ = tail.description() == iTailTureValue_;

  auto helper = QVObjectHelper::shareObjectHelper();
  // previousData is virtual, so a subclass can supply another starting point; the loop below works
  // on the copy.
  pf::Dictionary lists = copyOfLists(previousData());
  uint32_t pageCount = 0;
  // Without a tail value the master list decides, by what it held before
  // this page: empty then, the list has ended.
  const pf::Value storedMaster = lists.get(iMasterListSectionKey_);
  // Must be taken before the loop, which may replace or extend the master list in the copy.
  const uint32_t masterCount = storedMaster.array() != nullptr
                                   ? static_cast<uint32_t>(storedMaster.array()->count())
                                   : 0;
  std::vector<std::string> listKeys;
  for (const auto& [key, className] : iEntityNameAndKey_) {
    // Noted even if the page lacks the key or holds an unusable value, so such an entry stays out
    // of iAdditionalData.
    listKeys.push_back(key);
    const pf::Value value = page->get(key);
    pf::Value items;
    if (value.dictionary() != nullptr) {
      items = pf::Array{value};  // one record given on its own
    } else if (value.array() != nullptr) {
      items = value;
    } else {
      // A skipped key keeps its stored list, in the replacing modes as well.
      continue;
    }
    const pf::Array records = helper->convertWithDataClass_fromDictionaryList(
        QVObjectClassNamed(className.stringValue().utf8()), items);
    // Counts the converted records, not the raw items, and adds up over all mapped lists: 10 of
    // one and 3 of another give 13.
    pageCount += static_cast<uint32_t>(records.count());
    // With 20 records stored and 10 in the page, append mode ends with 30 and the other modes with
    // 10; iLoadDataCount is 10 either way.
    if (iLoadDataType_ == kQVLoadDataAppend) {
      const pf::Value stored = lists.get(key);
      pf::Array appended = stored.array() != nullptr ? *stored.array() : pf::Array();
      for (const pf::Value& record : records) appended.add(record);
      lists.set(key, appended);
    } else {
      lists.set(key, records);
    }
  }
  iLoadDataCount_ = pageCount;

  // A tail value found in the page has already settled the flag and is not overruled here.
  if (tail.isNil()) {
    // Without a tail value the list ends when this page brought no records
    // at all, or, with a master key, when the master list was empty before
    // the page came.
    iIsTail_ = iMasterListSectionKey_.empty() ? pageCount == 0 : masterCount == 0;
  }
  // An override of setAllData can already read the new iLoadDataCount and iIsTail, but
  // iAdditionalData is still that of the earlier pages.
  setAllData(lists);

  // The tail value steers paging only, so it is removed along with the lists before the rest is
  // merged.
  if (!iTailKey_.empty()) listKeys.push_back(iTailKey_);
  iAdditionalData_ = QVDictionaryByAddingMissingEntries(QVDictionaryByRemovingKeys(*page, listKeys),
                                                        dictionaryOrEmpty(iAdditionalData_));
  return true;
}

pf::Dictionary QVDataManager::previousData() const { return dictionaryOrEmpty(iData_); }

void QVDataManager::setAllData(const pf::Dictionary& data) { iData_ = data; }

// With iData nil the totals are 0, and unless previousData is overridden the next append starts
// from empty lists.
void QVDataManager::cleanup() {
  iData_ = pf::Value();
  iAdditionalData_ = pf::Value();
  iCode_ = pf::Value();
  iMessage_ = pf::Value();
  iServiceParameter_ = nullptr;
}

// Sums the lists by key: 3 records under one and 2 under another give 5. An entry that is no array
// adds nothing.
uint32_t QVDataManager::dataTotalCount() const {
  uint32_t total = 0;
  if (const pf::Dictionary* lists = iData_.dictionary()) {
    for (const std::string& key : lists->keys()) total += dataTotalCountWithSection(key);
  }
  return total;
}

uint32_t QVDataManager::dataTotalCountWithSection(std::string_view key) const {
  const pf::Dictionary* lists = iData_.dictionary();
  if (lists == nullptr) return 0;
  const pf::Value list = lists->get(key);
  return list.array() != nullptr ? static_cast<uint32_t>(list.array()->count()) : 0;
}

pf::Value QVDataManager::valueForKeyPath(std::string_view path) const {
  pf::Error error;
  // The value needs a non-const reference to this object, hence the cast; the path is only read.
  pf::Value value = pf::valueForKeyPath(
      pf::Value(std::const_pointer_cast<QVDataManager>(self<QVDataManager>())), path, &error);
  // An empty error domain means the lookup worked. Otherwise the error is dropped and the caller
  // just gets nil.
  return error.domain.empty() ? value : pf::Value();
}

bool QVDataManager::setValueForKeyPath(const pf::Value& value, std::string_view path) {
  return pf::setValueForKeyPath(pf::Value(self<QVDataManager>()), value, path);
}
