/*
 * Holds the picked paths in a set behind a mutex, so one thread can add while another asks; adding
 * a path twice changes nothing, and nothing here removes one.
 */
#include "shell/plugins/file_scope.hpp"

namespace tavro::shell::plugins {

void FileScope::allow(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_paths.insert(path);
}

bool FileScope::allows(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  return m_paths.contains(path);
}

Status FileScope::check(const std::string& path, std::string_view only) const {
  if (allows(path)) return Ok{};
  return make_error("forbidden path: " + path + " (" + std::string(only) + ")");
}

}  // namespace tavro::shell::plugins
