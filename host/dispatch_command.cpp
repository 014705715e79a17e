#include "host/dispatch_command.hpp"

namespace tavro::host {

bool dispatch_command(shell::CommandRequest& request) {
  (void)request;
  return false;
}

}  // namespace tavro::host
