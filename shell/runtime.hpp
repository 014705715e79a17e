#pragma once

// The asynchronous runtime: an io_context served by as many worker threads as
// there are processors. Plugin commands and the extension server run here.

#include <functional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace tavro::shell {

class Runtime {
 public:
  explicit Runtime(unsigned threads = std::thread::hardware_concurrency());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

  void spawn(std::function<void()> task);
  // Tasks posted to one strand run one after the other, in order.
  Strand make_strand() { return boost::asio::make_strand(m_context); }
  boost::asio::io_context& context() { return m_context; }
  void stop();

 private:
  boost::asio::io_context m_context;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_guard;
  std::vector<std::thread> m_threads;
};

}  // namespace tavro::shell
