#include "tests/host/private_bus.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <glib.h>

namespace tavro::test {

PrivateBus::PrivateBus() {
  char dir[] = "/tmp/tavro-bus.XXXXXX";
  if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
  m_dir = dir;
  const std::string config = m_dir + "/bus.conf";
  std::ofstream(config) << "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:dir="
                        << m_dir
                        << "</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";

  const std::string config_arg = "--config-file=" + config;
  const char* argv[] = {"dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1",
                        nullptr};
  GPid pid = 0;
  gint out = -1;
  GError* error = nullptr;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<gchar**>(argv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
          nullptr, &pid, nullptr, &out, nullptr, &error)) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot start dbus-daemon: " + text);
  }
  m_pid = pid;

  char c = 0;
  while (read(out, &c, 1) == 1 && c != '\n') m_address += c;
  close(out);
  if (m_address.empty()) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    throw std::runtime_error("dbus-daemon printed no address");
  }
}

PrivateBus::~PrivateBus() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  std::remove((m_dir + "/bus.conf").c_str());
  g_autoptr(GDir) dir = g_dir_open(m_dir.c_str(), 0, nullptr);
  while (const gchar* name = dir ? g_dir_read_name(dir) : nullptr)
    std::remove((m_dir + "/" + name).c_str());
  rmdir(m_dir.c_str());
}

}  // namespace tavro::test
