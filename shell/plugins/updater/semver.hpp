#pragma once

// Release versions in the MAJOR.MINOR.PATCH[-PRE][+BUILD] form, ordered by
// semantic-version precedence (build metadata does not count).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::shell::plugins {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // the dot-separated identifiers after "-"
};

// Accepts an optional leading "v"; answers nothing for any other form.
std::optional<SemVer> parse_semver(std::string_view text);

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace tavro::shell::plugins
