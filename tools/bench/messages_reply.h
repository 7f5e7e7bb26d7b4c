// The public messages reply the messages benches answer with: `messages`
// notices going back from 2024-06-01 00:00 UTC over four days, one in three
// unread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace bench {

inline std::string messagesReply(int messages) {
  constexpr int64_t kNewest = 1717200000;
  std::string list;
  list.reserve(size_t(messages) * 120);
  for (int i = 0; i < messages; ++i) {
    const int64_t time = kNewest - int64_t(i) * (4 * 86400 / std::max(1, messages));
    if (!list.empty()) list += ",";
    list += "{\"id\":" + std::to_string(1000 + i) + ",\"title\":\"第" + std::to_string(i + 1) +
            "条消息：新书上架，限时免费阅读\",\"createdTime\":" + std::to_string(time) +
            ",\"type\":0,\"status\":" + std::to_string(i % 3 == 0) + ",\"parameter\":\"\"}";
  }
  return "{\"status\":{\"code\":0,\"message\":\"\"},\"data\":{\"messageList\":[" + list + "]}}";
}

}  // namespace bench
