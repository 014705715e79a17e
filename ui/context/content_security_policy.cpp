#include <utility>

#include "build_settings.hpp"
#include "ui/context/app_context.hpp"

namespace tavro::context {

namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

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

std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<std::string>& hashes) {
  std::string out;
  size_t start = 0;
  while (start <= policy.size()) {
    size_t end = policy.find("; ", start);
    std::string_view directive =
        policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!out.empty()) out += "; ";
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

}  // namespace tavro::context
