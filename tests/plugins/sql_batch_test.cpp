// Several statements in one transaction.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "tests/plugins/sql_test_support.hpp"

namespace tavro::tests {
namespace {

// Exercises the batch command, which runs a list of statements as one transaction. Setup creates
// the tables and the session 's' that the atoms refer to, so ordinary inserts satisfy the foreign
// key and a test can break it on purpose with another session name. Statements are built in
// chunks, sent in a single call, and judged both by the answer and by the number of atoms left in
// the table afterwards.
class SqlBatchTest : public SqlPluginTest {
 protected:
  void SetUp() override {
    // GoogleTest calls only the most derived SetUp, so the base fixture's has to be called here,
    // before the database is loaded.
    SqlPluginTest::SetUp();
    load();
    execute(kCreateSessions);
    execute(kCreateAtoms);
    execute("INSERT INTO sessions (id, title, created_at, updated_at) VALUES ('s', 'S', 1, 1)");
  }

  // `count` atoms from `first` on, 40 to a statement, as the database layer sends them.
  static nlohmann::json atom_statements(int first, int count) {
    auto statements = nlohmann::json::array();
    for (int start = first; start < first + count; start += 40) {
      // The last statement takes what is left: 90 atoms become statements of 40, 40 and 10.
      const int n = std::min(40, first + count - start);
      nlohmann::json values = nlohmann::json::array();
      for (int i = start; i < start + n; ++i)
        for (auto& v : atom_values(i, "s")) values.push_back(v);
      // The values of all n rows lie one after another in a single flat array, in the order of the
      // rows that atoms_insert(n) expects.
      statements.push_back({{"query", atoms_insert(n)}, {"values", values}});
    }
    return statements;
  }

  Answer batch(nlohmann::json statements) {
    return call(plugin, "batch", {{"db", kDb}, {"statements", std::move(statements)}});
  }
  int atom_count() { return select("SELECT count(*) AS n FROM atoms")[0]["n"].get<int>(); }
};

TEST_F(SqlBatchTest, EveryStatementLandsAndEachAnswersItsCounts) {
  Answer answer = batch(atom_statements(0, 1000));
  ASSERT_TRUE(answer.ok) << answer.payload;
  const auto answers = answer.value();
  // 1000 atoms at 40 to a statement make 25 statements, with one answer each; the first number in
  // an answer is the count of rows changed.
  ASSERT_EQ(answers.size(), 25u);
  EXPECT_EQ(answers[0][0], 40);
  EXPECT_EQ(atom_count(), 1000);
  EXPECT_EQ(select("SELECT title FROM atoms WHERE id = 'atom-999'")[0]["title"], "Title 999");

  // An empty batch is no transaction at all and succeeds.
  Answer empty = batch(nlohmann::json::array());
  ASSERT_TRUE(empty.ok) << empty.payload;
  EXPECT_EQ(empty.value(), nlohmann::json::array());
}

TEST_F(SqlBatchTest, AFailingStatementUndoesTheOnesBeforeItAndNamesItsError) {
  // This atom is written outside the batch, so a rollback that keeps it can be told from a table
  // that was emptied.
  execute(atoms_insert(1), atom_values(5000, "s"));
  auto statements = atom_statements(0, 200);
  // Number 300 lies outside the 0 to 199 used above, so the id does not clash and the missing
  // session is the only cause of failure.
  auto bad = atom_values(300, "no-such-session");
  statements.push_back({{"query", atoms_insert(1)}, {"values", bad}});
  // If the batch went on after the error, this would delete atom 5000 and the count below would be
  // 0 instead of 1.
  statements.push_back({{"query", "DELETE FROM atoms"}, {"values", nlohmann::json::array()}});

  Answer answer = batch(statements);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "FOREIGN KEY constraint failed");
  EXPECT_EQ(atom_count(), 1);

  // The writer is left outside any transaction: the next batch and write work.
  statements.erase(statements.end() - 2, statements.end());
  ASSERT_TRUE(batch(statements).ok);
  // The five good inserts add 200 atoms to the one that was there before.
  EXPECT_EQ(atom_count(), 201);
  execute("DELETE FROM atoms WHERE id = 'atom-5000'");
  EXPECT_EQ(atom_count(), 200);
}

TEST_F(SqlBatchTest, AStatementCannotEndTheBatchsTransaction) {
  for (const char* control : {"COMMIT", "END", "ROLLBACK", "BEGIN"}) {
    auto statements = atom_statements(0, 40);
    statements.push_back({{"query", control}, {"values", nlohmann::json::array()}});
    // This insert would break the foreign key, so getting "not authorized" instead shows that the
    // batch stopped at the control statement. Had a COMMIT taken effect, the 40 atoms before it
    // would have stayed.
    statements.push_back({{"query", atoms_insert(1)}, {"values", atom_values(99, "gone")}});
    Answer answer = batch(statements);
    EXPECT_FALSE(answer.ok) << control;
    EXPECT_EQ(answer.payload, "not authorized") << control;
    EXPECT_EQ(atom_count(), 0) << control;
  }
}

TEST_F(SqlBatchTest, MalformedStatementsAreRefusedBeforeAnyRuns) {
  const nlohmann::json insert = atom_statements(0, 1)[0];
  struct Case {
    nlohmann::json args;
    const char* error;
  };
  // Where a list has a bad statement, a valid insert comes first. The errors therefore name index
  // 1, and the empty table at the end shows that index 0 was not run before the rest was checked.
  const Case cases[] = {
      {{{"db", kDb}}, "invalid args `statements`: expected an array"},
      {{{"db", kDb}, {"statements", insert}}, "invalid args `statements`: expected an array"},
      {{{"db", kDb}, {"statements", nlohmann::json::array({insert, "DELETE FROM atoms"})}},
       "invalid args `statements[1]`: expected an object"},
      {{{"db", kDb},
        {"statements", nlohmann::json::array({insert, {{"values", nlohmann::json::array()}}})}},
       "invalid args `statements[1].query`: expected a string"},
      {{{"db", kDb},
        {"statements", nlohmann::json::array({insert, {{"query", "SELECT 1"}, {"values", 1}}})}},
       "invalid args `statements[1].values`: expected an array"},
      {{{"statements", nlohmann::json::array({insert})}}, "invalid args `db`: expected a string"},
      {{{"db", "sqlite:other.db"}, {"statements", nlohmann::json::array({insert})}},
       "database sqlite:other.db is not loaded"},
  };
  for (const auto& c : cases) {
    Answer answer = call(plugin, "batch", c.args);
    EXPECT_FALSE(answer.ok) << c.args;
    EXPECT_EQ(answer.payload, c.error);
  }
  EXPECT_EQ(atom_count(), 0);
  // Values may be left out of a statement that binds none.
  ASSERT_TRUE(
      batch(nlohmann::json::array({insert, {{"query", "DELETE FROM atoms WHERE id = 'x'"}}})).ok);
  // The insert that left no row in the refused calls adds one here, so it was valid all along.
  EXPECT_EQ(atom_count(), 1);
}

}  // namespace
}  // namespace tavro::tests
