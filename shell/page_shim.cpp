#include "shell/page_shim.hpp"

namespace tavro::shell {

// The native caller has to supply arguments under exactly these two names; `payload` stays text,
// since dispatch parses it.
const std::string_view kDispatchEventBody = "window.__TAVRO_IPC__.dispatch(name, payload);";

}  // namespace tavro::shell
