#include "extension_server/extension_server.hpp"

namespace tavro::extension_server {

void run_extension_server(ExtensionServerState state) {
  (void)state;
}

}  // namespace tavro::extension_server
