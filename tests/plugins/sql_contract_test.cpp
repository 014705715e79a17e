// Runs the request/answer cases of fixtures/sql_contract.json against the SQL
// plugin; the interface's fake of the plugin runs the same file.

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "shell/plugins/sql_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {
namespace {

// Replays recorded cases against the SQL plugin, each with its own plugin and empty home directory
// so that no data passes between cases. The steps of a case run in order on the same plugin, so a
// later step sees what earlier ones did, and each must match a stated error text or answer.
nlohmann::json load_contract() {
  std::ifstream in(std::string(TAVRO_PLUGINS_FIXTURES) + "/sql_contract.json");
  return nlohmann::json::parse(in);
}

TEST(SqlContract, EveryCaseAnswersAsTheContractSays) {
  const nlohmann::json contract = load_contract();
  // Without this, a fixture with no cases would pass with nothing tested.
  ASSERT_FALSE(contract["cases"].empty());
  for (const auto& c : contract["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // Declared before the plugin, whose callback refers to it, so it outlives the plugin.
    TempDir home;
    shell::plugins::SqlPlugin plugin(
        [&]() -> Result<std::filesystem::path> { return home.path() / "com.tavro.app"; });
    int index = 0;
    for (const auto& step : c["steps"]) {
      SCOPED_TRACE("step " + std::to_string(index++) + ": " + step["command"].get<std::string>());
      Answer answer = call(plugin, step["command"].get<std::string>(), step["args"]);
      if (step.contains("error")) {
        EXPECT_FALSE(answer.ok) << answer.payload;
        EXPECT_EQ(answer.payload, step["error"].get<std::string>());
      } else {
        ASSERT_TRUE(step.contains("answer")) << "a step states its answer or its error";
        ASSERT_TRUE(answer.ok) << answer.payload;
        EXPECT_EQ(answer.value(), step["answer"]);
      }
    }
    plugin.on_exit();
  }
}

}  // namespace
}  // namespace tavro::tests
