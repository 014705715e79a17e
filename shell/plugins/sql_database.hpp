#pragma once

// The connections of one database file: one writer and up to nine readers,
// each connection served by a thread of its own.
//
// Writes go to the writer's queue and run one after another in the order they
// were submitted, which keeps the order in which the page issued them even
// when it does not wait for the answers. A read may run on any reader, but
// only once every write submitted before it has finished, so it sees them.
// Readers are opened on demand while reads wait and every reader is busy.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/result.hpp"
#include "shell/plugins/sql_connection.hpp"

namespace tavro::shell::plugins {

class SqlDatabase {
 public:
  static constexpr size_t kMaxConnections = 10;
  using Job = std::function<void(SqlConnection&)>;

  // Creates the file's directories and the file itself when they are missing
  // and opens the writer connection.
  static Result<std::unique_ptr<SqlDatabase>> open(const std::filesystem::path& file);
  ~SqlDatabase();
  SqlDatabase(const SqlDatabase&) = delete;
  SqlDatabase& operator=(const SqlDatabase&) = delete;

  // Each returns false, without running the job, once the database is closing.
  bool submit_write(Job job);
  bool submit_read(Job job);

  // Runs what was submitted before, then closes every connection (the last
  // one to close checkpoints the write-ahead log into the file).
  void close();

  // For diagnostics and tests: runs `probe` on every open connection once all
  // of them are idle, writer first.
  void for_each_connection(const std::function<void(SqlConnection&)>& probe);
  size_t connection_count();

 private:
  struct Read {
    uint64_t after_writes;
    Job job;
  };

  explicit SqlDatabase(std::filesystem::path file) : m_file(std::move(file)) {}
  void serve_writes();
  void serve_reads(SqlConnection& connection);
  void add_reader();

  std::filesystem::path m_file;
  std::mutex m_mutex;
  std::condition_variable m_write_ready;
  std::condition_variable m_read_ready;
  std::condition_variable m_idle;
  bool m_closing = false;

  std::unique_ptr<SqlConnection> m_writer;
  std::thread m_writer_thread;
  std::deque<Job> m_writes;
  bool m_writer_busy = false;
  uint64_t m_writes_submitted = 0;
  uint64_t m_writes_done = 0;

  std::vector<std::unique_ptr<SqlConnection>> m_readers;
  std::vector<std::thread> m_reader_threads;
  std::deque<Read> m_reads;
  size_t m_readers_busy = 0;
  size_t m_readers_opening = 0;
};

}  // namespace tavro::shell::plugins
