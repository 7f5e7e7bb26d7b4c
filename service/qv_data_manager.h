// QVDataManager: what a service hands each decoded reply to.
//
// It checks the reply envelope ({"status": {"code", "message"}, "data"}),
// turns the lists of the data into records by a map from reply key to record
// class, keeps them page after page (appending in load mode 3, replacing
// otherwise), decides whether the list has further pages, and keeps the rest
// of the data in iAdditionalData, merged over the pages.
//
// Threads: main thread only. The service decodes a reply body on a queue of
// its own but runs the envelope check and the storing on the main loop, so a
// screen reading the data manager never sees a page half stored; that is why
// there is no lock here.
//
// A subclass sets up iEntityNameAndKey (and optionally iTailKey with
// iTailTureValue, and iMasterListSectionKey) in init(), builds
// iServiceParameter in loadServiceParameter(), sets iLoadDataType before each
// load, and may override storeData (calling the base first), previousData,
// setAllData and cleanup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/error.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/net/request.h"
#include "service/qv_service_param.h"

inline constexpr const char* QVServiceErrorDomain = "QVServiceErrorDomain";
inline constexpr int kQVServiceErrorCode = 1024;

// Load modes a data manager is given before a load.
enum QVLoadDataType : uint32_t {
  kQVLoadDataFirst = 0,
  kQVLoadDataDefault = 1,  // what init() sets
  kQVLoadDataRefresh = 2,
  kQVLoadDataAppend = 3,   // the only mode that appends
  kQVLoadDataCache = 4,
};

// What a QVService asks of the object that digests its replies.
class QVDataManagerInterface {
 public:
  virtual ~QVDataManagerInterface() = default;

  // The data part of a reply, or the reply itself with an error of
  // QVServiceErrorDomain when the envelope is not what it should be.
  virtual pf::Value checkResult_withError(const pf::Value& result, pf::Error* error) = 0;
  // Stores a page; false with the error when the data does not suit.
  virtual bool storeData_withHeaders_withError(const pf::Value& data,
                                               const pf::net::Headers& headers,
                                               pf::Error* error) = 0;
  virtual void loadDefaultData() = 0;
  virtual void loadServiceParameter() = 0;
  virtual void cleanup() = 0;
  virtual uint32_t dataTotalCount() const = 0;
  virtual uint32_t dataTotalCountWithSection(std::string_view key) const = 0;

  virtual const pf::Value& iData() const = 0;
  virtual void setIData(pf::Value data) = 0;
  virtual const pf::Value& iAdditionalData() const = 0;
  virtual void setIAdditionalData(pf::Value data) = 0;
  virtual const pf::Value& iCode() const = 0;
  virtual void setICode(pf::Value code) = 0;
  virtual const pf::Value& iMessage() const = 0;
  virtual void setIMessage(pf::Value message) = 0;
  virtual bool iSuccess() const = 0;
  virtual void setISuccess(bool success) = 0;
  virtual uint32_t iLoadDataType() const = 0;
  virtual void setILoadDataType(uint32_t type) = 0;
  virtual uint32_t iLoadDataCount() const = 0;
  virtual void setILoadDataCount(uint32_t count) = 0;
  virtual bool iIsTail() const = 0;
  virtual void setIIsTail(bool tail) = 0;
  virtual const pf::Dictionary& iEntityNameAndKey() const = 0;
  virtual void setIEntityNameAndKey(pf::Dictionary map) = 0;
  virtual const std::string& iTailKey() const = 0;
  virtual void setITailKey(std::string key) = 0;
  virtual const std::string& iTailTureValue() const = 0;
  virtual void setITailTureValue(std::string value) = 0;
  virtual const pf::Ref<QVServiceParam>& iServiceParameter() const = 0;
  virtual void setIServiceParameter(pf::Ref<QVServiceParam> param) = 0;
  virtual const std::string& iMasterListSectionKey() const = 0;
  virtual void setIMasterListSectionKey(std::string key) = 0;
};

class QVDataManager : public pf::Object, public QVDataManagerInterface {
 public:
  ~QVDataManager() override;
  std::string className() const override { return "QVDataManager"; }
  // Load mode 1.
  bool init() override;
  static void registerClass();

  pf::Value checkResult_withError(const pf::Value& result, pf::Error* error) override;
  bool storeData_withHeaders_withError(const pf::Value& data, const pf::net::Headers& headers,
                                       pf::Error* error) override;
  // What a new page is added to; iData here.
  virtual pf::Dictionary previousData() const;
  // Stores the result of a page; sets iData here.
  virtual void setAllData(const pf::Dictionary& data);
  void loadDefaultData() override {}
  void loadServiceParameter() override {}
  // Back to empty, keeping the set-up (map, tail key and value, master key,
  // load mode).
  void cleanup() override;
  uint32_t dataTotalCount() const override;
  uint32_t dataTotalCountWithSection(std::string_view key) const override;

  // Key-value coding that gives nil (or sets nothing) for a key path the
  // data manager does not have.
  pf::Value valueForKeyPath(std::string_view path) const;
  bool setValueForKeyPath(const pf::Value& value, std::string_view path);

  const pf::Value& iData() const override { return iData_; }
  void setIData(pf::Value data) override { iData_ = std::move(data); }
  const pf::Value& iAdditionalData() const override { return iAdditionalData_; }
  void setIAdditionalData(pf::Value data) override { iAdditionalData_ = std::move(data); }
  const pf::Value& iCode() const override { return iCode_; }
  void setICode(pf::Value code) override { iCode_ = std::move(code); }
  const pf::Value& iMessage() const override { return iMessage_; }
  void setIMessage(pf::Value message) override { iMessage_ = std::move(message); }
  bool iSuccess() const override { return iSuccess_; }
  void setISuccess(bool success) override { iSuccess_ = success; }
  uint32_t iLoadDataType() const override { return iLoadDataType_; }
  void setILoadDataType(uint32_t type) override { iLoadDataType_ = type; }
  uint32_t iLoadDataCount() const override { return iLoadDataCount_; }
  void setILoadDataCount(uint32_t count) override { iLoadDataCount_ = count; }
  bool iIsTail() const override { return iIsTail_; }
  void setIIsTail(bool tail) override { iIsTail_ = tail; }
  const pf::Dictionary& iEntityNameAndKey() const override { return iEntityNameAndKey_; }
  void setIEntityNameAndKey(pf::Dictionary map) override { iEntityNameAndKey_ = std::move(map); }
  const std::string& iTailKey() const override { return iTailKey_; }
  void setITailKey(std::string key) override { iTailKey_ = std::move(key); }
  const std::string& iTailTureValue() const override { return iTailTureValue_; }
  void setITailTureValue(std::string value) override { iTailTureValue_ = std::move(value); }
  const pf::Ref<QVServiceParam>& iServiceParameter() const override { return iServiceParameter_; }
  void setIServiceParameter(pf::Ref<QVServiceParam> param) override {
    iServiceParameter_ = std::move(param);
  }
  const std::string& iMasterListSectionKey() const override { return iMasterListSectionKey_; }
  void setIMasterListSectionKey(std::string key) override { iMasterListSectionKey_ = std::move(key); }

 private:
  pf::Value iData_;            // Dictionary: reply key -> Array of records
  pf::Value iAdditionalData_;  // Dictionary
  pf::Value iCode_;            // text
  pf::Value iMessage_;
  bool iSuccess_ = false;
  uint32_t iLoadDataType_ = kQVLoadDataDefault;
  uint32_t iLoadDataCount_ = 0;
  bool iIsTail_ = false;
  pf::Dictionary iEntityNameAndKey_;  // reply key -> record class name
  std::string iTailKey_;
  std::string iTailTureValue_;
  pf::Ref<QVServiceParam> iServiceParameter_;
  std::string iMasterListSectionKey_;
};
