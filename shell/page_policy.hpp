#pragma once

// The content policy sent with an HTML page of the app scheme.

#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell {

// `policy` with `hashes` added to script-src behind 'self', so the page's inline
// scripts run and no others.
std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string>& hashes);

}  // namespace tavro::shell
