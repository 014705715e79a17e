// Writes 10,000 atoms in the statements of 40 atoms (520 values) that the
// interface's database layer sends, all in one batch (one transaction), and
// reads them back: through the SQL plugin's command path in this process, and
// with the sqlite3 command doing the same inserts in WAL mode in one
// transaction, round after round (A B A B), printing medians and their ratio.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/plugins/sql_plugin.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tavro::shell::CommandRequest;
using tavro::shell::Responder;

// Must be a multiple of kPerStatement, here 10000 / 40 = 250 statements. The loops fill whole
// statements, so another number would write more atoms than this and fail the count check in
// run_plugin.
constexpr int kAtoms = 10000;
constexpr int kPerStatement = 40;
constexpr int kRounds = 5;
constexpr const char* kDb = "sqlite:bench.db";

// Both paths run these before their timers start. The last entry adds the session that the atoms'
// session_id refers to; without it the foreign key would refuse them.
const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS sessions (id TEXT PRIMARY KEY, title TEXT NOT NULL, created_at "
    "INTEGER NOT NULL, updated_at INTEGER NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, "
    "token_count INTEGER NOT NULL DEFAULT 0, origin TEXT NOT NULL DEFAULT 'internal', query TEXT, "
    "url TEXT, subtitle TEXT)",
    "CREATE TABLE IF NOT EXISTS atoms (id TEXT PRIMARY KEY, title TEXT NOT NULL, body TEXT NOT "
    "NULL, parent_id TEXT, session_id TEXT NOT NULL, timestamp INTEGER NOT NULL, noise INTEGER NOT "
    "NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, raw_content TEXT NOT NULL DEFAULT '', "
    "children_parsed INTEGER NOT NULL DEFAULT 0, x REAL, y REAL, color TEXT, FOREIGN KEY "
    "(session_id) REFERENCES sessions(id) ON DELETE CASCADE)",
    "INSERT INTO sessions (id, title, created_at, updated_at) VALUES ('bench', 'Bench', 1, 1)",
};
// Also pasted between double quotes into a shell command, so it must not contain a double quote or
// a dollar sign. The timestamps differ by atom, so the order of the rows is fixed.
constexpr const char* kReadBack =
    "SELECT * FROM atoms WHERE session_id = 'bench' ORDER BY timestamp ASC";

// Gives the 13 values in the column order of the INSERT, derived from i alone so that both paths
// store the same rows. Atom 0 is the root and the parent of the others. Atom 4217 lands at x = 17
// * 280 = 4760 and y = 42 * 90.5 = 3801. Adding i to a 12-digit number keeps the ids equally long.
nlohmann::json atom(int i) {
  return {"00000000-0000-4000-8000-" + std::to_string(100000000000 + i),
          "Atom " + std::to_string(i),
          "The body of atom " + std::to_string(i) +
              ", a paragraph of ordinary length that a parsed answer would give a card.",
          i == 0 ? nlohmann::json(nullptr) : nlohmann::json("00000000-0000-4000-8000-100000000000"),
          "bench",
          1700000000000.0 + i,
          0,
          i == 0 ? 0 : 1,
          "<p>The source text of atom " + std::to_string(i) + ".</p>",
          0,
          (i % 100) * 280.0,
          (i / 100) * 90.5,
          i % 3 ? nlohmann::json(nullptr) : nlohmann::json("#7aa2f7")};
}

std::string insert_statement(int count) {
  std::string sql =
      "INSERT OR REPLACE INTO atoms (id, title, body, parent_id, session_id, timestamp, noise, "
      "depth, raw_content, children_parsed, x, y, color)\nVALUES ";
  for (int k = 0; k < count; ++k) {
    sql += k ? ", (" : "(";
    // Placeholders are numbered through the whole statement: row k = 1 takes $14 to $26, and the
    // last of 40 rows ends at 13 * 39 + 13 = $520. The values must be bound in that same order.
    for (int c = 1; c <= 13; ++c) sql += (c > 1 ? ", $" : "$") + std::to_string(13 * k + c);
    sql += ")";
  }
  return sql;
}

// One command as the bridge hands it over: the arguments arrive as JSON text
// and the answer leaves as JSON text.
std::string call(tavro::shell::Plugin& plugin, const char* command, const std::string& args_text) {
  // The responder holds this promise by reference, so the function must not return before the
  // answer has come; get() blocks until then. The arguments are parsed in here as well, so a timer
  // around call() includes that cost.
  std::promise<std::pair<bool, std::string>> promise;
  auto future = promise.get_future();
  plugin.handle(command, CommandRequest{std::string("plugin:sql|") + command,
                                        nlohmann::json::parse(args_text), false,
                                        Responder([&](bool ok, std::string payload) {
                                          promise.set_value({ok, std::move(payload)});
                                        })});
  auto [ok, payload] = future.get();
  // A failed command ends the benchmark, since its time would be no measure of the work.
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", command, payload.c_str());
    std::exit(1);
  }
  return payload;
}

// Turns one value of atom() into SQL text for the sqlite3 script. Quotes inside strings are
// doubled, so it's becomes 'it''s'.
std::string sql_literal(const nlohmann::json& value) {
  if (value.is_null()) return "NULL";
  if (value.is_string()) {
    std::string out = "'";
    for (char c : value.get<std::string>())
      out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  char buffer[64];
  // 17 significant digits bring a double back exactly. Whole numbers such as the timestamp
  // 1700000000042 come out without an exponent or a decimal point.
  std::snprintf(buffer, sizeof buffer, "%.17g", value.get<double>());
  return buffer;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
  double write = 0;
  double read = 0;
};

// Expects an empty folder: the session row is a plain INSERT and would break the primary key in a
// database that already has it. Loading and creating the tables stay outside both timings.
Figures run_plugin(const fs::path& dir, const std::string& batch) {
  tavro::shell::plugins::SqlPlugin plugin([dir]() -> tavro::Result<fs::path> { return dir; });
  call(plugin, "load", nlohmann::json{{"db", kDb}}.dump());
  for (const char* sql : kSchema)
    call(plugin, "execute",
         nlohmann::json{{"db", kDb}, {"query", sql}, {"values", nlohmann::json::array()}}.dump());

  Figures figures;
  auto start = Clock::now();
  // The batch arrives as finished text, so building it is not timed, while parsing it and writing
  // the rows are.
  call(plugin, "batch", batch);
  figures.write = seconds_since(start);

  start = Clock::now();
  const std::string rows =
      call(plugin, "select",
           nlohmann::json{{"db", kDb}, {"query", kReadBack}, {"values", nlohmann::json::array()}}
               .dump());
  // Taken before the rows are parsed for the count check, so the figure covers producing the JSON
  // text but not reading it here.
  figures.read = seconds_since(start);
  if (nlohmann::json::parse(rows).size() != kAtoms) {
    std::fprintf(stderr, "plugin read back the wrong number of atoms\n");
    std::exit(1);
  }
  plugin.on_exit();
  return figures;
}

// Writes its scripts first so that formatting the literals is not timed. What is timed includes
// starting a shell and the sqlite3 process and parsing the SQL text.
Figures run_sqlite3(const fs::path& dir) {
  const fs::path file = dir / "bench.db";
  const fs::path schema = dir / "schema.sql";
  const fs::path inserts = dir / "inserts.sql";
  {
    std::ofstream out(schema);
    out << "PRAGMA journal_mode = WAL;\n";
    for (const char* sql : kSchema) out << sql << ";\n";
  }
  {
    std::ofstream out(inserts);
    // Foreign keys are a setting of the connection and each sqlite3 process opens a new one, so it
    // is switched on here. It must come before BEGIN, as SQLite ignores it inside a transaction.
    out << "PRAGMA journal_mode = WAL;\nPRAGMA foreign_keys = ON;\nBEGIN;\n";
    for (int first = 0; first < kAtoms; first += kPerStatement) {
      out << "INSERT OR REPLACE INTO atoms (id, title, body, parent_id, session_id, timestamp, "
             "noise, depth, raw_content, children_parsed, x, y, color)\nVALUES ";
      for (int i = first; i < first + kPerStatement; ++i) {
        out << (i > first ? ", (" : "(");
        const auto values = atom(i);
        for (size_t c = 0; c < values.size(); ++c) out << (c ? ", " : "") << sql_literal(values[c]);
        out << ")";
      }
      out << ";\n";
    }
    out << "COMMIT;\n";
  }
  // The single quotes keep a path with spaces as one word for the shell.
  const std::string quoted = "'" + file.string() + "'";
  if (std::system(("sqlite3 " + quoted + " < '" + schema.string() + "' > /dev/null").c_str()) != 0)
    std::exit(1);

  Figures figures;
  auto start = Clock::now();
  if (std::system(("sqlite3 " + quoted + " < '" + inserts.string() + "' > /dev/null").c_str()) != 0)
    std::exit(1);
  figures.write = seconds_since(start);
  start = Clock::now();
  // With -json the command also has to format the rows as JSON, which keeps the work close to that
  // of the plugin's select.
  const std::string read = "sqlite3 -json " + quoted + " \"" + kReadBack + "\" > /dev/null";
  if (std::system(read.c_str()) != 0) std::exit(1);
  figures.read = seconds_since(start);
  return figures;
}

// Deletes what an earlier process with the same PID may have left, so a round starts without a
// database. The folders share one parent, which main removes at the end.
fs::path fresh_dir(const char* name) {
  const fs::path dir =
      fs::temp_directory_path() / ("tavro-bench-sql-" + std::to_string(getpid())) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

// Takes a copy, so sorting does not disturb the caller's round order. The list must not be empty;
// with five values it returns index 2.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int main() {
  auto statements = nlohmann::json::array();
  const std::string statement = insert_statement(kPerStatement);
  for (int first = 0; first < kAtoms; first += kPerStatement) {
    nlohmann::json values = nlohmann::json::array();
    // Atom after atom, 13 values at a time, which gives the 520 values in the order of the
    // placeholders.
    for (int i = first; i < first + kPerStatement; ++i)
      for (auto& value : atom(i)) values.push_back(std::move(value));
    statements.push_back({{"query", statement}, {"values", std::move(values)}});
  }
  // Built once and sent unchanged in each round, so the rounds do the same work.
  const std::string batch = nlohmann::json{{"db", kDb}, {"statements", statements}}.dump();

  std::printf("%d atoms in %d statements of %d atoms (%d values each), in one transaction\n",
              kAtoms, kAtoms / kPerStatement, kPerStatement, kPerStatement * 13);
  std::printf("%-8s %-28s %10s %10s\n", "round", "path", "write s", "read s");
  std::vector<double> plugin_write, plugin_read, cli_write, cli_read;
  for (int round = 1; round <= kRounds; ++round) {
    // Both paths run within the same round, so a slow spell of the machine tends to touch both and
    // not just one.
    const Figures plugin = run_plugin(fresh_dir(("plugin" + std::to_string(round)).c_str()), batch);
    const Figures cli = run_sqlite3(fresh_dir(("cli" + std::to_string(round)).c_str()));
    std::printf("%-8d %-28s %10.3f %10.3f\n", round, "plugin command path", plugin.write,
                plugin.read);
    std::printf("%-8d %-28s %10.3f %10.3f\n", round, "sqlite3 command (WAL)", cli.write, cli.read);
    plugin_write.push_back(plugin.write);
    plugin_read.push_back(plugin.read);
    cli_write.push_back(cli.write);
    cli_read.push_back(cli.read);
  }
  std::printf("median: plugin write %.3f s, read %.3f s; sqlite3 write %.3f s, read %.3f s\n",
              median(plugin_write), median(plugin_read), median(cli_write), median(cli_read));
  // A ratio of the medians, not a median of the rounds' ratios. Above 1 the plugin is slower:
  // 0.150 s against 0.100 s prints 1.50x.
  std::printf("plugin / sqlite3: write %.2fx, read %.2fx (goal: within 1.5x)\n",
              median(plugin_write) / median(cli_write), median(plugin_read) / median(cli_read));
  fs::remove_all(fs::temp_directory_path() / ("tavro-bench-sql-" + std::to_string(getpid())));
  return 0;
}
