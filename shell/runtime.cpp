/*
 * Runs posted tasks on threads that share one io_context. The work guard keeps them waiting while
 * the queue is empty, until stop() ends the context and joins them.
 */
#include "shell/runtime.hpp"

#include <boost/asio/post.hpp>

namespace tavro::shell {

Runtime::Runtime(unsigned threads) : m_guard(boost::asio::make_work_guard(m_context)) {
  // hardware_concurrency() may answer 0, and without a thread no task would run.
  if (threads == 0) threads = 1;
  m_threads.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) m_threads.emplace_back([this] { m_context.run(); });
}

Runtime::~Runtime() {
  stop();
}

void Runtime::spawn(std::function<void()> task) {
  boost::asio::post(m_context, std::move(task));
}

void Runtime::stop() {
  m_guard.reset();
  m_context.stop();
  for (auto& t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
}

}  // namespace tavro::shell
