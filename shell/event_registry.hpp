#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace tavro::shell {

// Which events the page listens to, so that an event nobody listens to is dropped
// before it reaches the page. Cleared when the page is replaced.
class EventRegistry {
 public:
  void listen(std::string event, std::int64_t id);
  void unlisten(std::string_view event, std::int64_t id);
  bool has_listener(std::string_view event) const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::set<std::int64_t>, std::less<>> m_listeners;
};

}  // namespace tavro::shell
