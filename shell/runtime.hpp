#pragma once

// The asynchronous runtime: an io_context served by as many worker threads as
// there are processors. Plugin commands and the extension server run here.

#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

namespace tavro::shell {

class Runtime {
 public:
  explicit Runtime(unsigned threads = std::thread::hardware_concurrency());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  boost::asio::io_context& context() { return m_context; }
  void stop();

 private:
  boost::asio::io_context m_context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
  std::vector<std::thread> m_threads;
};

}  // namespace tavro::shell
