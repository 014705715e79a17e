/*
 * Keeps a set of listener ids for each event name, with one mutex held in each method so that any
 * thread may call them.
 */
#include "shell/event_registry.hpp"

namespace tavro::shell {

void EventRegistry::listen(std::string event, std::int64_t id) {
  std::lock_guard lock(m_mutex);
  m_listeners[std::move(event)].insert(id);
}

void EventRegistry::unlisten(std::string_view event, std::int64_t id) {
  std::lock_guard lock(m_mutex);
  auto it = m_listeners.find(event);
  if (it == m_listeners.end()) return;
  it->second.erase(id);
  // An emptied set is removed, because has_listener tests only whether the name is present.
  if (it->second.empty()) m_listeners.erase(it);
}

bool EventRegistry::has_listener(std::string_view event) const {
  std::lock_guard lock(m_mutex);
  return m_listeners.find(event) != m_listeners.end();
}

void EventRegistry::clear() {
  std::lock_guard lock(m_mutex);
  m_listeners.clear();
}

}  // namespace tavro::shell
