#pragma once

#include <string_view>

namespace tavro::shell {

// The script injected into our own pages before any of theirs: the frozen
// `window.__TAVRO__` (invoke, listen, unlisten) and the event entry point that
// native code calls with the event's name and its payload as JSON text.
extern const std::string_view kPageShim;

// Hands the page's mark "first-session-shown" to the handler `tavroFirstFrame`.
extern const std::string_view kFirstFrameReport;

// The function body native code runs to deliver an event; `name` and `payload`
// are passed as arguments, never pasted into the source.
extern const std::string_view kDispatchEventBody;

}  // namespace tavro::shell
