#pragma once

// The paths that the user picked in a file dialog during this run: the only
// paths the file-system plugin reads or writes, the exports write and the
// opener reveals. The dialog plugin adds to it; the others ask it.

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::shell::plugins {

class FileScope {
 public:
  void allow(const std::string& path);
  // Only the path exactly as the dialog answered it: a path spelled another
  // way (with "..", or through a link) could name another file.
  bool allows(const std::string& path) const;
  // `allows`, as the refusal "forbidden path: PATH (ONLY)" when it does not;
  // `only` says what the command may be given instead.
  Status check(const std::string& path, std::string_view only) const;

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_paths;
};

}  // namespace tavro::shell::plugins
