#include "extension_server/connection_registry.hpp"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <bit>

#include "extension_server/http_message.hpp"

namespace tavro::extension_server {

namespace {

constexpr auto kTrimInterval = std::chrono::seconds(1);

}  // namespace

ConnectionGuard::ConnectionGuard(std::shared_ptr<ConnectionRegistry> registry,
                                 boost::asio::io_context::executor_type executor, int fd)
    : m_registry(std::move(registry)), m_timer(executor), m_fd(fd) {}

// The guard goes after the connection's buffers, so the last one to go
// finds them freed.
ConnectionGuard::~ConnectionGuard() {
  m_registry->forget(*this);
}

const ServerLimits& ConnectionGuard::limits() const {
  return m_registry->limits();
}

void ConnectionGuard::enter(ConnectionPhase phase, Clock::duration time_allowed) {
  enter_until(phase, Clock::now() + time_allowed);
}

void ConnectionGuard::enter_until(ConnectionPhase phase, Clock::time_point deadline) {
  m_phase.store(phase);
  Clock::rep when = deadline.time_since_epoch().count();
  m_deadline.store(when);
  if (when >= m_armed.load()) return;  // the timer fires first and waits on
  std::lock_guard lock(m_mutex);
  if (m_released || when >= m_armed.load()) return;
  arm(deadline);
}

// Under m_mutex. A wait this one replaces may already have completed;
// on_timer tells it apart by the expiry it finds.
void ConnectionGuard::arm(Clock::time_point expiry) {
  m_armed.store(expiry.time_since_epoch().count());
  m_timer.expires_at(expiry);
  m_timer.async_wait([self = shared_from_this()](boost::system::error_code ec) {
    if (!ec) self->on_timer();
  });
}

void ConnectionGuard::on_timer() {
  std::lock_guard lock(m_mutex);
  auto now = Clock::now();
  if (m_released || m_timer.expiry() > now) return;
  Clock::time_point deadline{Clock::duration(m_deadline.load())};
  if (deadline > now) return arm(deadline);
  ::shutdown(m_fd, SHUT_RDWR);
}

void ConnectionGuard::shut_down() {
  std::lock_guard lock(m_mutex);
  if (!m_released) ::shutdown(m_fd, SHUT_RDWR);
}

void ConnectionGuard::release() {
  {
    std::lock_guard lock(m_mutex);
    if (m_released) return;
    m_released = true;
    m_timer.cancel();
  }
  m_registry->leave(*this);
}

BodyReservation::~BodyReservation() {
  if (!m_registry) return;
  bool trim = false;
  {
    std::lock_guard lock(m_registry->m_mutex);
    m_registry->m_body_bytes -= m_bytes;
    trim = m_registry->m_body_bytes == 0 && m_registry->trim_due();
  }
  if (trim) ::malloc_trim(0);
}

std::optional<Admission> ConnectionRegistry::admit(boost::asio::io_context::executor_type executor,
                                                   int fd) {
  std::shared_ptr<ConnectionGuard> victim;
  std::shared_ptr<ConnectionGuard> guard;
  {
    std::lock_guard lock(m_mutex);
    if (m_open.size() >= m_limits.max_connections) {
      victim = take_place_back();
      if (!victim) return std::nullopt;
    }
    guard = std::make_shared<ConnectionGuard>(shared_from_this(), executor, fd);
    m_open.push_back(guard);
    guard->m_place = std::prev(m_open.end());
  }
  if (victim) victim->shut_down();
  return Admission(std::move(guard));
}

std::shared_ptr<ConnectionGuard> ConnectionRegistry::take_place_back() {
  for (ConnectionPhase wanted : {ConnectionPhase::Idle, ConnectionPhase::Header}) {
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
      auto guard = it->lock();  // an expired one is on its way out already
      if (!guard || guard->m_phase != wanted) continue;
      m_open.erase(it);
      guard->m_place.reset();
      return guard;
    }
  }
  return nullptr;
}

std::optional<BodyReservation> ConnectionRegistry::reserve_body(std::optional<std::size_t> length) {
  std::size_t bytes = std::max(m_limits.min_body_charge, length.value_or(0));
  if (!charge(bytes)) return std::nullopt;
  return BodyReservation(shared_from_this(), bytes);
}

bool ConnectionRegistry::charge(std::size_t bytes) {
  std::lock_guard lock(m_mutex);
  if (bytes > m_limits.body_budget - m_body_bytes) return false;
  m_body_bytes += bytes;
  return true;
}

// Doubling steps keep a growing body's charge within twice its bytes, and
// its buffer, reserved to the step, within its charge.
bool BodyReservation::cover(std::size_t received) {
  std::size_t step = std::bit_ceil(std::max(received, m_registry->limits().min_body_charge));
  step = std::max(m_bytes, std::min(step, kBodyLimit));
  if (step == m_bytes) return true;
  if (!m_registry->charge(step - m_bytes)) return false;
  m_bytes = step;
  return true;
}

void ConnectionRegistry::leave(ConnectionGuard& guard) {
  std::lock_guard lock(m_mutex);
  if (!guard.m_place) return;
  m_open.erase(*guard.m_place);
  guard.m_place.reset();
}

void ConnectionRegistry::forget(ConnectionGuard& guard) {
  leave(guard);
  bool trim = false;
  {
    std::lock_guard lock(m_mutex);
    trim = m_open.empty() && trim_due();
  }
  if (trim) ::malloc_trim(0);
}

// glibc keeps what a burst of bodies or connections freed in its heaps; when
// none is left, those pages go back to the system (at most once a second),
// so the burst leaves the process as it found it.
bool ConnectionRegistry::trim_due() {
  auto now = std::chrono::steady_clock::now();
  if (now - m_last_trim < kTrimInterval) return false;
  m_last_trim = now;
  return true;
}

}  // namespace tavro::extension_server
