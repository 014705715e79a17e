/*
 * Checks that work handed to a named thread runs there with the requested stack size, and that the
 * application context built on such a thread keeps the assets given to it.
 */
#include "host/context_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

namespace tavro::host {
namespace {

size_t current_stack_size() {
  pthread_attr_t attr;
  size_t size = 0;
  // Asks for the running thread's real attributes; a freshly initialised attr would only give
  // defaults.
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &size);
  pthread_attr_destroy(&attr);
  return size;
}

TEST(ContextThread, RunsOnItsOwnThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  pthread_t thread{};
  char name[32] = {};
  // The body writes to locals by reference and they are read right after the call, so the call
  // must not return before the body has finished. The name is 15 characters, the most Linux allows
  // for a thread.
  run_on_own_thread("gen-app-context", kContextThreadStackSize, [&] {
    stack = current_stack_size();
    thread = pthread_self();
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  EXPECT_EQ(stack, 8u * 1024 * 1024);
  EXPECT_FALSE(pthread_equal(thread, pthread_self()));
  EXPECT_STREQ(name, "gen-app-context");
}

TEST(ContextThread, BuildsTheContextWithTheAssetsMovedIn) {
  static const unsigned char kByte[] = {0x3b};
  shell::EmbeddedAssetTable assets;
  assets.files.push_back({"/index.html", {kByte, 1}});
  assets.script_hashes = {"'sha256-x'"};
  shell::AppContext ctx = build_context_on_thread(std::move(assets));
  EXPECT_EQ(ctx.identifier, "com.tavro.app");
  ASSERT_EQ(ctx.assets.files.size(), 1u);
  EXPECT_EQ(ctx.assets.files[0].key, "/index.html");
  EXPECT_EQ(ctx.assets.script_hashes, std::vector<std::string>{"'sha256-x'"});
}

}  // namespace
}  // namespace tavro::host
