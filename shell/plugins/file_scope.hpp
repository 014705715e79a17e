#pragma once

// The paths that the user picked in a file dialog during this run: the only
// paths the file-system plugin reads or writes. Shared by the dialog plugin,
// which adds to it, and the file-system plugin, which asks it.

#include <mutex>
#include <set>
#include <string>

namespace tavro::shell::plugins {

class FileScope {
 public:
  void allow(const std::string& path);
  // Only the path exactly as the dialog answered it: a path spelled another
  // way (with "..", or through a link) could name another file.
  bool allows(const std::string& path) const;

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_paths;
};

}  // namespace tavro::shell::plugins
