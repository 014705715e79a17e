#pragma once

#include <webkit2/webkit2.h>

namespace tavro::shell {

// With TAVRO_PRINT_FIRST_FRAME set, the page's mark "first-session-shown" (its
// first frame with the first session's atoms drawn) is printed on standard
// error as "first-session-shown EPOCH_MS", for the start-up benchmark.
// Without it nothing is added to the page.
void report_first_frame_if_asked(WebKitUserContentManager* manager);

}  // namespace tavro::shell
