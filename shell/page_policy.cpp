/*
 * Copies a policy directive by directive and inserts script hashes into script-src.
 */
#include "shell/page_policy.hpp"

namespace tavro::shell {

std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string>& hashes) {
  std::string out;
  size_t start = 0;
  while (start <= policy.size()) {
    size_t end = policy.find("; ", start);
    std::string_view directive =
        policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!out.empty()) out += "; ";
    // With the hash 'sha256-x', script-src 'self' blob: becomes script-src 'self' 'sha256-x'
    // blob:. The hashes go in as given, so they have to bring their own quotes. A script-src that
    // does not begin with 'self' is copied unchanged.
    if (directive == "script-src 'self'" || directive.starts_with("script-src 'self' ")) {
      out += "script-src 'self'";
      for (const auto& h : hashes) out += " " + h;
      out += directive.substr(std::string_view("script-src 'self'").size());
    } else {
      out += directive;
    }
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return out;
}

}  // namespace tavro::shell
