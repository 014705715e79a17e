/*
 * Parses version texts into numbers and pre-release identifiers, and orders the results. Parsing
 * cuts the text from the right, first the build part and then the pre-release, so that exactly
 * three numbers must remain. The comparison relies on what parsing has ensured, above all that
 * numeric identifiers carry no leading zeros.
 */
#include "shell/plugins/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tavro::shell::plugins {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
  // "0" is accepted but "01" is not. A number too large for 64 bits is refused by from_chars
  // below, not wrapped.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Empty parts are kept, and an empty text gives one empty part. That is how "1.0.0-" and
// "1.0.0-a..b" come to be refused: the identifier check fails on the empty part.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Numeric identifiers sort below alphanumeric ones, and numerically among themselves.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  bool num_a = is_digits(a), num_b = is_digits(b);
  if (num_a && num_b) {
    // Without leading zeros the longer number is the larger one, and equal lengths compare digit
    // by digit: "9" sorts below "10". No conversion is made, so identifiers of any length work.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (num_a != num_b) return num_a ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build part goes first because it may itself hold a hyphen: in "1.0.0+a-b" the hyphen must
  // not start a pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto part : split(text.substr(plus + 1), '.'))
      if (!is_identifier(part)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::string_view pre;
  bool has_pre = false;
  // Only the first hyphen separates; later ones belong to the identifiers, as in "1.0.0-rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    has_pre = true;
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  SemVer v;
  auto major = parse_number(core[0]), minor = parse_number(core[1]), patch = parse_number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (has_pre) {
    for (auto part : split(pre, '.')) {
      if (!is_identifier(part)) return std::nullopt;
      if (is_digits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
      v.prerelease.emplace_back(part);
    }
  }
  return v;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release sorts above every pre-release of the same version.
  if (a.prerelease.empty() || b.prerelease.empty())
    return b.prerelease.size() == a.prerelease.size() ? std::strong_ordering::equal
           : a.prerelease.empty()                     ? std::strong_ordering::greater
                                                      : std::strong_ordering::less;
  std::size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  // With all shared identifiers equal, the longer list wins: "1.0.0-rc" sorts below "1.0.0-rc.1".
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace tavro::shell::plugins
