#pragma once

// The plugin "fs": UTF-8 text files, only at paths in the file scope.
//
//   read_text_file  {path}            -> the file's text
//   write_text_file {path, contents}  -> null (a new file renamed over the old)

#include <memory>

#include "shell/plugin.hpp"
#include "shell/plugins/file_scope.hpp"

namespace tavro::shell::plugins {

class FsPlugin final : public Plugin {
 public:
  explicit FsPlugin(std::shared_ptr<const FileScope> scope) : m_scope(std::move(scope)) {}
  std::string_view name() const override { return "fs"; }
  void handle(std::string_view command, CommandRequest request) override;

 private:
  CommandResult run(std::string_view command, const CommandRequest& request);

  std::shared_ptr<const FileScope> m_scope;
};

}  // namespace tavro::shell::plugins
