// The test build's dialogs answer from a queue, and what they answer joins the
// file scope that the fs plugin checks.

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "shell/plugins/dialog_plugin.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "tests/plugins/plugin_harness.hpp"

namespace tavro::tests {
namespace {

using shell::plugins::DialogPlugin;
using shell::plugins::FileScope;
using shell::plugins::FsPlugin;

class DialogSeamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.initialize(app, nullptr)); }
  std::string path_of(const char* name) const { return (dir.path() / name).string(); }

  TempDir dir;
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  std::shared_ptr<FileScope> scope = std::make_shared<FileScope>();
  DialogPlugin dialog{scope};
  FsPlugin fs{scope};
};

TEST_F(DialogSeamTest, ASavedPathCanBeWrittenAndAPathNotPickedCannot) {
  const std::string picked = path_of("export.tavro.json");
  const std::string other = path_of("elsewhere.json");
  call_ok(dialog, "test_queue_answers", {{"answers", {picked, nullptr}}});

  EXPECT_FALSE(call(fs, "write_text_file", {{"path", picked}, {"contents", "{}"}}).ok);
  const nlohmann::json options = {
      {"defaultPath", "export.tavro.json"},
      {"filters", {{{"name", "Tavro Session"}, {"extensions", {"json"}}}}}};
  EXPECT_EQ(call_ok(dialog, "save", options), picked);
  EXPECT_EQ(call_ok(fs, "write_text_file", {{"path", picked}, {"contents", "{}"}}), nullptr);
  EXPECT_EQ(call_ok(fs, "read_text_file", {{"path", picked}}), "{}");
  EXPECT_FALSE(call(fs, "write_text_file", {{"path", other}, {"contents", "{}"}}).ok);

  // A cancelled dialog answers null and adds nothing.
  EXPECT_EQ(call_ok(dialog, "open", options), nullptr);
  EXPECT_EQ(app->posted, 0);
}

TEST_F(DialogSeamTest, SeveralPickedFilesAnswerAsAListAndAllJoinTheScope) {
  const std::string a = path_of("a.json");
  const std::string b = path_of("b.json");
  call_ok(dialog, "test_queue_answers",
          {{"answers", nlohmann::json::array({nlohmann::json::array({a, b})})}});
  EXPECT_EQ(call_ok(dialog, "open", {{"multiple", true}}), nlohmann::json({a, b}));
  EXPECT_TRUE(scope->allows(a));
  EXPECT_TRUE(scope->allows(b));
}

TEST_F(DialogSeamTest, AnEmptyQueueFailsRatherThanWaitingForAChooser) {
  Answer answer = call(dialog, "open", nlohmann::json::object());
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.payload, "plugin dialog: no test answer is queued for open");
  Answer bad = call(dialog, "test_queue_answers", {{"answers", {3}}});
  EXPECT_EQ(bad.payload,
            "invalid args `answers` for command `test_queue_answers`: expected paths, lists of "
            "paths or null");
}

TEST_F(DialogSeamTest, OptionsOfTheWrongTypeAreRefusedBeforeAnyChooser) {
  const std::pair<nlohmann::json, const char*> cases[] = {
      {{{"directory", "yes"}},
       "invalid args `directory` for command `open`: invalid type: string \"yes\", expected a "
       "boolean"},
      {{{"title", 5}},
       "invalid args `title` for command `open`: invalid type: integer `5`, expected a string"},
      {{{"filters", {{{"name", "Text"}, {"extensions", "txt"}}}}},
       "invalid args `filters` for command `open`: expected an array of {name, extensions} with "
       "a text name and a list of texts"},
  };
  for (const auto& [args, rejection] : cases) {
    Answer answer = call(dialog, "open", args);
    EXPECT_FALSE(answer.ok) << args;
    EXPECT_EQ(answer.payload, rejection) << args;
  }
}

}  // namespace
}  // namespace tavro::tests
