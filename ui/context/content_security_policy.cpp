/*
 * Builds the content security policy from a table of directives and sources, flattened in table
 * order into text that starts "default-src 'self'; script-src 'self'".
 */
#include <utility>

#include "build_settings.hpp"
#include "ui/context/app_context.hpp"

namespace tavro::context {

namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

// The inner single quotes are part of the policy syntax: without them, self would be read as a
// host name. Fetch types with no entry here, such as fonts, fall back to default-src.
std::vector<Directive> directives() {
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "https:"}},
      {"connect-src",
       {"'self'", "ipc:", "http://ipc.localhost", "https://api.anthropic.com",
        "https://api.openai.com", "https://generativelanguage.googleapis.com",
        build_settings::kWebsite, "https://localhost:7222", "http://localhost:11434",
        "ws://localhost:1420", "http://localhost:1420"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"frame-ancestors", {"'none'"}},
  };
}

std::string join(const std::vector<Directive>& list) {
  std::string out;
  for (const auto& [name, sources] : list) {
    // The text is empty only before the first directive, so no separator leads or trails.
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

}  // namespace

std::string content_security_policy() {
  return join(directives());
}
}  // namespace tavro::context
