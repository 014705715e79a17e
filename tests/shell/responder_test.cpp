// A call is answered exactly once: by its handler, or with a rejection once the
// last copy of its responder goes unanswered.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/command_request.hpp"

namespace tavro::shell {
namespace {

struct Given {
  bool ok;
  std::string payload;
  bool operator==(const Given&) const = default;
};

struct Recorder {
  std::vector<Given> answers;
  Responder responder() {
    return Responder([this](bool ok, std::string payload) {
      answers.push_back({ok, std::move(payload)});
    });
  }
};

TEST(ResponderTest, AnAnswerIsGivenOnceAndTheFirstOneStands) {
  struct Case {
    const char* what;
    void (*answer)(const Responder&);
    Given expected;
  };
  const Case cases[] = {
      {"resolve",
       [](const Responder& r) {
         r.resolve({{"a", 1}});
       },
       {true, R"({"a":1})"}},
      {"reject", [](const Responder& r) { r.reject("no"); }, {false, "no"}},
      {"a value result",
       [](const Responder& r) { r.answer(nlohmann::json("x")); },
       {true, R"("x")"}},
      {"an error result",
       [](const Responder& r) { r.answer(make_error("failed: why")); },
       {false, "failed: why"}},
      {"resolve, then reject",
       [](const Responder& r) {
         r.resolve(nullptr);
         r.reject("late");
       },
       {true, "null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder recorder;
    c.answer(recorder.responder());
    EXPECT_EQ(recorder.answers, std::vector<Given>{c.expected});
  }
}

TEST(ResponderTest, TheLastCopyGoneUnansweredRejects) {
  Recorder recorder;
  std::optional<Responder> first(recorder.responder());
  std::optional<Responder> copy(*first);

  first.reset();
  EXPECT_TRUE(recorder.answers.empty()) << "a copy still holds the call";

  copy.reset();
  EXPECT_EQ(recorder.answers, (std::vector<Given>{{false, std::string(kUnansweredText)}}));
}

TEST(ResponderTest, AnAnsweredCallIsNotRejectedWhenDropped) {
  Recorder recorder;
  {
    CommandRequest request{"cmd", nlohmann::json::object(), false, recorder.responder()};
    CommandRequest handed_on = request;
    handed_on.respond.resolve(true);
  }
  EXPECT_EQ(recorder.answers, (std::vector<Given>{{true, "true"}}));
}

}  // namespace
}  // namespace tavro::shell
