// The test build of the program: the released one plus WebKit's automation mode
// (with --automation) and the test seams of the plugins.

#include <cstring>

#include "host/run_application.hpp"
#include "shell/automation.hpp"

int main(int argc, char** argv) {
  tavro::shell::TestHooks hooks;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0)
      hooks.automation = tavro::shell::install_automation;
  hooks.extra_grants = {"plugin:dialog|test_queue_answers"};
  tavro::host::run_application(std::move(hooks));
}
