// Stored values: property lists (XML and binary), JSON and keyed archives,
// the forms in which the preferences, the purchase receipts, the server's
// replies and the caches come back from disk or the network. Every input is
// read by all three readers.
//
// Beyond "nothing crashes", what a reader accepts must survive a round trip:
// the writer either takes the value or refuses it with its own error (never
// by stopping the process), and what it writes reads back into a value that
// writes the very same bytes again.
//
// Keyed archives carry a CRC-32 of their payload, which random bytes never
// match: an input that starts with the archive's magic has its checksum
// fixed up first, so the payload itself is what gets explored. One record
// class is registered, so archived objects decode too.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/data.h"
#include "platform/core/json.h"
#include "platform/core/keyed_archiver.h"
#include "platform/core/object.h"
#include "platform/core/plist.h"
#include "tools/fuzz/fuzz_support.h"

namespace {

constexpr size_t kArchiveHeader = 14;  // magic, version, payload length, CRC-32

class FuzzRecord : public pf::Object, public pf::Coding {
 public:
  std::string className() const override { return "QVFuzzRecord"; }
  bool initWithCoder(pf::KeyedUnarchiver& coder) {
    name_ = coder.decodeObject("name");
    child_ = coder.decodeObject("child");
    count_ = coder.decodeInt64("count");
    small_ = coder.decodeInt32("small");
    ratio_ = coder.decodeDouble("ratio");
    on_ = coder.decodeBool("on");
    return true;
  }
  void encodeWithCoder(pf::KeyedArchiver& coder) const override {
    coder.encodeObject(name_, "name");
    coder.encodeObject(child_, "child");
    coder.encodeInt64(count_, "count");
    coder.encodeInt32(small_, "small");
    coder.encodeDouble(ratio_, "ratio");
    coder.encodeBool(on_, "on");
  }

 private:
  pf::Value name_;
  pf::Value child_;
  int64_t count_ = 0;
  int32_t small_ = 0;
  double ratio_ = 0;
  bool on_ = false;
};

void propertyList(const pf::Data& input) {
  pf::Error error;
  const pf::Value value = pf::plist::read(input, &error);
  if (value.isNil()) {
    if (error.domain != "pf.plist") __builtin_trap();
    return;
  }
  pf::Error writeError;
  const pf::Data xml = pf::plist::write(value, &writeError);
  if (xml.isEmpty()) {
    // Only values without a property-list form (a date out of range) may be
    // refused; the reader hands out nothing else the writer would not take.
    if (writeError.code != pf::plist::kPlistUnsupportedValue) __builtin_trap();
    return;
  }
  pf::Error backError;
  const pf::Value back = pf::plist::read(xml, &backError);
  if (back.isNil()) __builtin_trap();
  if (pf::plist::write(back).view() != xml.view()) __builtin_trap();
}

void json(const pf::Data& input) {
  pf::Error error;
  const std::optional<pf::Value> value = pf::jsonParse(input.view(), &error);
  if (!value) {
    if (error.domain.empty()) __builtin_trap();
    return;
  }
  const std::optional<std::string> text = pf::jsonString(*value);
  if (!text) return;  // nested too deeply to write, or a value JSON has no form for
  const std::optional<pf::Value> back = pf::jsonParse(*text);
  if (!back) __builtin_trap();
  if (pf::jsonString(*back) != text) __builtin_trap();
}

void keyedArchive(const pf::Data& input) {
  std::string bytes(input.view());
  if (bytes.size() >= kArchiveHeader && bytes.compare(0, 4, "QVKA") == 0) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= uint32_t{static_cast<uint8_t>(bytes[6 + i])} << (8 * i);
    const size_t covered = std::min<size_t>(length, bytes.size() - kArchiveHeader);
    const auto crc = static_cast<uint32_t>(
        crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data() + kArchiveHeader), covered));
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<char>(crc >> (8 * i));
  }
  const pf::Data archive = pf::Data::fromString(bytes);
  const pf::Value value = pf::KeyedUnarchiver::unarchiveObjectWithData(archive);
  const bool described = pf::KeyedUnarchiver::describeArchive(archive).has_value();
  // Both read the same bytes by the same rules; only an unknown class name
  // stops the unarchiver where the dump goes on.
  if (!value.isNil() && !described) __builtin_trap();
  if (value.isNil()) return;
  const std::optional<pf::Data> again = pf::KeyedArchiver::archivedDataWithRootObject(value);
  if (!again) __builtin_trap();
  const pf::Value back = pf::KeyedUnarchiver::unarchiveObjectWithData(*again);
  if (back.isNil()) __builtin_trap();
  const std::optional<pf::Data> third = pf::KeyedArchiver::archivedDataWithRootObject(back);
  if (!third || third->view() != again->view()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qvfuzz::initialize(argc, argv,
                     {"-rss_limit_mb=2048", "-malloc_limit_mb=768", "-timeout=20",
                      "-max_len=65536"});
  pf::registerCodingClass<FuzzRecord>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pf::Data input(data, size);
  propertyList(input);
  json(input);
  keyedArchive(input);
  return 0;
}
