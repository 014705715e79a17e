#include "host/secret_store_errors.hpp"

#include <string>

#include <gio/gio.h>
#include <libsecret/secret.h>

namespace tavro::host {

namespace {

constexpr std::string_view kNoEntryText = "No matching entry found in secure storage";
constexpr std::string_view kPlatformPrefix = "Platform secure storage failure: ";
constexpr std::string_view kAccessPrefix = "Couldn't access platform secure storage: ";

bool is_missing_provider(const GError* error) {
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return true;
  // An error outside the G_DBUS_ERROR domain can still carry the remote name in its message; the
  // call gives null when there is none.
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return remote && (std::string_view(remote) == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                    std::string_view(remote) == "org.freedesktop.DBus.Error.NameHasNoOwner");
}

}  // namespace

Error no_entry_error() {
  return make_error(std::string(kNoEntryText), ErrorKind::NotFound);
}

Error platform_failure(std::string_view detail) {
  return make_error(std::string(kPlatformPrefix) + std::string(detail));
}

Error access_failure(std::string_view detail) {
  return make_error(std::string(kAccessPrefix) + std::string(detail));
}

Error secret_service_error(const GError* error) {
  if (!error) return platform_failure("DBus error: unknown failure");
  if (is_missing_provider(error))
    return platform_failure("No DBus session or Secret Service provider found");
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
    return access_failure("Secret Service: object locked");
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
    return platform_failure("Secret Service: no result found");
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return access_failure("Secret Service: unlock prompt was dismissed");

  // The remote error's name says nothing the user can act on; its message does.
  GError* copy = g_error_copy(error);
  // Stripping edits the message in place, cutting a "GDBus.Error:NAME: " prefix, so it works on a
  // copy and leaves the caller's const error alone.
  if (g_dbus_error_is_remote_error(copy)) g_dbus_error_strip_remote_error(copy);
  Error mapped = platform_failure(std::string("DBus error: ") + copy->message);
  g_error_free(copy);
  return mapped;
}

}  // namespace tavro::host
