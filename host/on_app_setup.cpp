#include "host/on_app_setup.hpp"

namespace tavro::host {

void on_app_setup(const shell::AppHandle& app) {
  (void)app;
}

}  // namespace tavro::host
