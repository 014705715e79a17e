/*
 * Hands control to main_entry, which does not come back.
 */
#include "host/run_application.hpp"

int main() {
  tavro::host::main_entry();
}
