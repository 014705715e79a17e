/*
 * Decides whether a URL may be fetched. GLib parses it, it must name a host, and it then passes as
 * https, or as http when the host is loopback. A refusal comes back as an error that quotes the
 * URL.
 */
#include "shell/plugins/updater/url_policy.hpp"

#include <glib.h>

#include <string_view>

namespace tavro::shell::plugins {

namespace {

bool is_loopback_host(std::string_view host) {
  // GUri hands out an IPv6 host without its brackets, so the bare form is compared.
  if (host == "localhost" || host == "::1") return true;
  // Only a dotted-quad address in 127.0.0.0/8, not a name that begins "127.".
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace

Status check_update_url(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) return make_error("invalid URL `" + url + "`: " + error->message);
  std::string_view scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (!host || !*host) return make_error("invalid URL `" + url + "`: it names no host");
  // data() is NUL-terminated here because the view spans GLib's whole C string.
  if (g_ascii_strcasecmp(scheme.data(), "https") == 0) return Ok{};
  if (g_ascii_strcasecmp(scheme.data(), "http") == 0 && is_loopback_host(host)) return Ok{};
  return make_error("refusing URL `" + url + "`: the updater uses HTTPS only");
}

}  // namespace tavro::shell::plugins
