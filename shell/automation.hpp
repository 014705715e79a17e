#pragma once

// WebKit's automation mode, for the end-to-end tests. Compiled only into the test
// build; the released program has none of it.

#include <functional>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tavro::shell {

void install_automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

}  // namespace tavro::shell
