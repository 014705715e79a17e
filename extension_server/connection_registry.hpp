#pragma once

// The server's open connections under the cap, each with its deadline, and
// the budget of body bytes they hold.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include "extension_server/server_limits.hpp"

namespace tavro::extension_server {

// What a connection is waiting for; idle and header-reading connections give
// their place up to a newer one when the server is full.
enum class ConnectionPhase { Idle, Header, Busy, Closing };

class ConnectionRegistry;

// One connection's place and deadline. When the deadline passes, or when the
// place is taken back, the socket is shut down (never closed) so that the
// connection's pending operation fails and it closes as on any failure.
// A new deadline costs two atomic stores; the timer is moved only when the
// deadline comes earlier than it is set for, and a timer that fires before
// a later deadline waits again, so a busy connection rarely touches it.
class ConnectionGuard : public std::enable_shared_from_this<ConnectionGuard> {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionGuard(std::shared_ptr<ConnectionRegistry> registry,
                  boost::asio::io_context::executor_type executor, int fd);
  ~ConnectionGuard();

  void enter(ConnectionPhase phase, Clock::duration time_allowed);
  void enter_until(ConnectionPhase phase, Clock::time_point deadline);
  // Before the socket closes, so a reused descriptor is never shut down.
  void release();

  const ServerLimits& limits() const;
  ConnectionRegistry& registry() { return *m_registry; }

 private:
  friend class ConnectionRegistry;
  void shut_down();
  void arm(Clock::time_point expiry);
  void on_timer();

  std::shared_ptr<ConnectionRegistry> m_registry;
  std::mutex m_mutex;  // the timer and m_released
  boost::asio::steady_timer m_timer;
  int m_fd;
  bool m_released = false;
  std::atomic<Clock::rep> m_deadline{0};
  std::atomic<Clock::rep> m_armed{std::numeric_limits<Clock::rep>::max()};  // the timer's expiry
  std::atomic<ConnectionPhase> m_phase{ConnectionPhase::Idle};
  std::optional<std::list<std::weak_ptr<ConnectionGuard>>::iterator> m_place;  // likewise
};

// Releases the guard when the connection that owns it ends; declared after
// the socket, so that it goes before the socket closes.
class Admission {
 public:
  explicit Admission(std::shared_ptr<ConnectionGuard> guard) : m_guard(std::move(guard)) {}
  Admission(Admission&&) = default;
  Admission& operator=(Admission&&) = default;
  ~Admission() {
    if (m_guard) m_guard->release();
  }
  ConnectionGuard* operator->() const { return m_guard.get(); }

 private:
  std::shared_ptr<ConnectionGuard> m_guard;
};

// Body bytes counted against the budget until it is dropped. Declare it
// before what holds the body, so the body is freed first. A body whose
// length was announced is charged that length at once; one without starts
// at the floor and grows with what arrives (cover), so a body announced
// and never sent holds no more than one announced as tiny.
class BodyReservation {
 public:
  BodyReservation(std::shared_ptr<ConnectionRegistry> registry, std::size_t bytes)
      : m_registry(std::move(registry)), m_bytes(bytes) {}
  BodyReservation(BodyReservation&& other) noexcept
      : m_registry(std::move(other.m_registry)), m_bytes(other.m_bytes) {}
  BodyReservation& operator=(BodyReservation&& other) noexcept {
    std::swap(m_registry, other.m_registry);
    std::swap(m_bytes, other.m_bytes);
    return *this;
  }
  ~BodyReservation();

  // Grows the charge to the step that covers `received` bytes: the next
  // power of two, from the floor up to the largest body. False, with the
  // charge unchanged, when the budget has no room for the step.
  bool cover(std::size_t received);
  std::size_t bytes() const { return m_bytes; }

 private:
  std::shared_ptr<ConnectionRegistry> m_registry;
  std::size_t m_bytes;
};

class ConnectionRegistry : public std::enable_shared_from_this<ConnectionRegistry> {
 public:
  explicit ConnectionRegistry(const ServerLimits& limits) : m_limits(limits) {}

  // A place for the connection on `fd`. When the server is full, the oldest
  // idle connection (else the oldest still reading a header) is shut down to
  // make room; when every place is busy, there is none.
  std::optional<Admission> admit(boost::asio::io_context::executor_type executor, int fd);

  // Room in the budget for a body of `length` bytes (unknown: the floor,
  // grown by BodyReservation::cover as it arrives); none when the budget is
  // spent.
  std::optional<BodyReservation> reserve_body(std::optional<std::size_t> length);

  const ServerLimits& limits() const { return m_limits; }

 private:
  friend class ConnectionGuard;
  friend class BodyReservation;
  void leave(ConnectionGuard& guard);
  void forget(ConnectionGuard& guard);  // leave, and trim when it was the last
  bool charge(std::size_t bytes);       // to the body budget, if it has room
  bool trim_due();                      // under m_mutex
  std::shared_ptr<ConnectionGuard> take_place_back();

  const ServerLimits m_limits;
  std::mutex m_mutex;
  std::list<std::weak_ptr<ConnectionGuard>> m_open;  // oldest first
  std::size_t m_body_bytes = 0;
  std::chrono::steady_clock::time_point m_last_trim;
};

}  // namespace tavro::extension_server
