#include "shell/plugins/sql_database.hpp"

#include <system_error>

namespace tavro::shell::plugins {

Result<std::unique_ptr<SqlDatabase>> SqlDatabase::open(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec)
    return make_error("cannot create directory " + file.parent_path().string() + ": " +
                      ec.message());
  auto writer = TRY(SqlConnection::open(file));
  std::unique_ptr<SqlDatabase> database(new SqlDatabase(file));
  database->m_writer = std::move(writer);
  // The thread keeps a raw pointer, which stays valid when the unique_ptr moves to the caller.
  // m_writer is set first because the thread uses it without the lock.
  database->m_writer_thread = std::thread([db = database.get()] { db->serve_writes(); });
  return database;
}

SqlDatabase::~SqlDatabase() {
  close();
}

bool SqlDatabase::submit_write(Job job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closing) return false;
    m_writes.push_back(std::move(job));
    ++m_writes_submitted;
  }
  m_write_ready.notify_one();
  return true;
}

bool SqlDatabase::submit_read(Job job) {
  bool grow = false;
  {
    std::lock_guard lock(m_mutex);
    if (m_closing) return false;
    // With three writes submitted so far, the read waits until m_writes_done reaches 3; writes
    // queued later do not delay it.
    m_reads.push_back(Read{m_writes_submitted, std::move(job)});
    // Readers still opening count as idle. One busy reader and one queued read give idle 0, and 1
    // > 0 opens a second; the leading 1 in the limit is the writer.
    const size_t idle = m_readers.size() + m_readers_opening - m_readers_busy;
    grow = m_reads.size() > idle && 1 + m_readers.size() + m_readers_opening < kMaxConnections;
    if (grow) ++m_readers_opening;
  }
  if (grow) add_reader();
  m_read_ready.notify_all();
  return true;
}

// Opens a reader outside the lock, since opening touches the file.
void SqlDatabase::add_reader() {
  auto reader = SqlConnection::open(m_file, SqlConnection::Role::Reader);
  std::lock_guard lock(m_mutex);
  --m_readers_opening;
  m_idle.notify_all();
  if (!reader) {
    // The readers there are serve the reads; with none at all, the writer's
    // thread takes over the waiting reads, behind the writes queued before.
    if (!m_readers.empty() || m_readers_opening > 0) return;
    for (auto& read : m_reads) {
      m_writes.push_back(std::move(read.job));
      ++m_writes_submitted;
    }
    m_reads.clear();
    m_write_ready.notify_one();
    return;
  }
  SqlConnection& connection = **reader;
  m_readers.push_back(std::move(*reader));
  m_reader_threads.emplace_back([this, &connection] { serve_reads(connection); });
}

void SqlDatabase::serve_writes() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_write_ready.wait(lock, [&] { return m_closing || !m_writes.empty(); });
    // Reached with an empty queue only when closing, so writes already queued run before the
    // thread ends.
    if (m_writes.empty()) return;
    Job job = std::move(m_writes.front());
    m_writes.pop_front();
    m_writer_busy = true;
    lock.unlock();
    job(*m_writer);
    lock.lock();
    m_writer_busy = false;
    ++m_writes_done;
    m_read_ready.notify_all();
    m_idle.notify_all();
  }
}

void SqlDatabase::serve_reads(SqlConnection& connection) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    // Reads are queued in order of submission, so when the first one still
    // waits for a write, so do all behind it.
    m_read_ready.wait(lock, [&] {
      if (!m_reads.empty()) return m_reads.front().after_writes <= m_writes_done;
      return m_closing;
    });
    if (m_reads.empty()) return;
    Read read = std::move(m_reads.front());
    m_reads.pop_front();
    ++m_readers_busy;
    lock.unlock();
    read.job(connection);
    lock.lock();
    --m_readers_busy;
    m_idle.notify_all();
  }
}

void SqlDatabase::close() {
  {
    std::lock_guard lock(m_mutex);
    if (m_closing && !m_writer_thread.joinable()) return;
    m_closing = true;
  }
  {
    std::unique_lock lock(m_mutex);
    // An opening reader still adds to m_reader_threads. With m_closing set no further opening
    // starts, so after this wait the threads can be joined without the lock.
    m_idle.wait(lock, [&] { return m_readers_opening == 0; });
  }
  m_write_ready.notify_all();
  m_read_ready.notify_all();
  if (m_writer_thread.joinable()) m_writer_thread.join();
  for (auto& thread : m_reader_threads)
    if (thread.joinable()) thread.join();
  m_reader_threads.clear();
  m_readers.clear();
  m_writer.reset();
}

// The probe runs with the mutex held, so it must not call back into this object.
void SqlDatabase::for_each_connection(const std::function<void(SqlConnection&)>& probe) {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [&] {
    return !m_writer_busy && m_writes.empty() && m_readers_busy == 0 && m_reads.empty();
  });
  if (m_writer) probe(*m_writer);
  for (auto& reader : m_readers) probe(*reader);
}

size_t SqlDatabase::connection_count() {
  std::lock_guard lock(m_mutex);
  return (m_writer ? 1 : 0) + m_readers.size();
}

}  // namespace tavro::shell::plugins
