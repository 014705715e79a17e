#include "tests/host/private_keyring.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gio/gio.h>

namespace tavro::test {

namespace {

bool secret_service_is_up(const std::string& bus_address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, nullptr);
  if (!connection) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

}  // namespace

PrivateKeyring::PrivateKeyring(const std::string& bus_address) {
  char home[] = "/tmp/tavro-keyring.XXXXXX";
  if (!mkdtemp(home)) throw std::runtime_error("mkdtemp failed");
  m_home = home;
  std::filesystem::create_directories(m_home + "/data");
  std::filesystem::create_directories(m_home + "/config");
  std::filesystem::create_directories(m_home + "/run");
  std::filesystem::permissions(m_home + "/run", std::filesystem::perms::owner_all);

  std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus_address,
                                  "HOME=" + m_home,
                                  "XDG_DATA_HOME=" + m_home + "/data",
                                  "XDG_CONFIG_HOME=" + m_home + "/config",
                                  "XDG_RUNTIME_DIR=" + m_home + "/run",
                                  std::string("PATH=") + (getenv("PATH") ? getenv("PATH") : "")};
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                        nullptr};

  GPid pid = 0;
  gint in = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<gchar**>(argv), envp.data(),
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &pid, &in, nullptr, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start gnome-keyring-daemon: " + text);
  }
  m_pid = pid;
  const std::string password = "tavro-test";
  (void)!write(in, password.data(), password.size());
  close(in);

  for (int i = 0; i < 100 && !secret_service_is_up(bus_address); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

PrivateKeyring::~PrivateKeyring() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_home, ignored);
}

}  // namespace tavro::test
