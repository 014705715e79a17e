// The updater end to end: a real loopback update server, packages signed by the
// minisign tool, and a temporary file standing in for the running AppImage.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <numeric>

#include "shell/plugins/updater/updater_plugin.hpp"
#include "tests/updater/test_support.hpp"

namespace tavro::shell::plugins {
namespace {

using nlohmann::json;
using updater_test::Answer;
using updater_test::call;
using updater_test::EmittedEvent;
using updater_test::FakeApp;
using updater_test::files_in;
using updater_test::KeyPair;
using updater_test::LoopbackServer;
using updater_test::make_key_pair;
using updater_test::read_file;
using updater_test::sign_file;
using updater_test::TempDir;
using updater_test::write_file;

// Sent as the `channel` argument and expected back as the name of the progress events.
constexpr const char* kChannel = "updater://progress/1";

std::string contains_note(const Answer& a, const std::string& part) {
  return "answer: " + a.payload + "\nexpected to contain: " + part;
}

// Gives each test its own keys, served folder, image and server. The order of the members matters:
// the key pair is written into `keys` and the server is started on `www`, so both folders must
// exist first. Destruction runs the other way, so the plugin goes before the application and the
// server stops before its folder is removed.
class UpdaterTest : public ::testing::Test {
 protected:
  TempDir keys;
  TempDir www;      // what the server serves
  TempDir install;  // the folder of the running image
  KeyPair key = make_key_pair(keys, "release");
  std::string image = install / "Tavro.AppImage";
  std::string old_image = "the running version\n";
  LoopbackServer server{www.path()};
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>();
  // Offers are measured against this version and this target, so 1.0.5 for linux-x86_64 is news
  // and 1.0.4 is not.
  UpdaterPlugin plugin{UpdaterOptions{"1.0.4", "linux-x86_64", FetchOptions{5, 5}, 1 << 20}};

  // The plugin finds the image through APPIMAGE. Mode 0751 is an unusual one, so an install that
  // gave the new file some common mode would be noticed.
  void SetUp() override {
    write_file(image, old_image);
    ::chmod(image.c_str(), 0751);
    ::setenv("APPIMAGE", image.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("APPIMAGE"); }

  void start(const std::string& endpoint, const std::string& pubkey) {
    Status s = plugin.initialize(app, {{"endpoints", {endpoint}}, {"pubkey", pubkey}});
    ASSERT_TRUE(s) << s.error();
  }
  void start() { start(server.url("/manifest.json"), key.pubkey_setting()); }

  // A package of `size` bytes signed by `signer`, and a manifest that offers it.
  std::string publish(const std::string& version, std::size_t size, const KeyPair& signer,
                      SignedForm form = SignedForm::Prehashed, const std::string& query = "") {
    // The bytes run 7, 138, 18 and so on, and repeat every 251. As 251 is a prime, the pattern
    // does not line up with buffers of a power of two, and a piece lost or put in the wrong place
    // changes the contents.
    std::string package(size, '\0');
    for (std::size_t i = 0; i < size; ++i) package[i] = static_cast<char>((i * 131 + 7) % 251);
    write_file(www / "Tavro.AppImage", package);
    // The package must be on disk before it is signed, and the manifest needs the finished
    // signature, so these steps keep their order.
    std::string sig = sign_file(signer, www / "Tavro.AppImage", form, "file:Tavro.AppImage");
    write_manifest({{"version", version},
                    {"notes", "Faster cards."},
                    {"pub_date", "2026-12-01T10:00:00Z"},
                    {"platforms",
                     {{"linux-x86_64",
                       {{"url", server.url("/Tavro.AppImage" + query)},
                        {"signature", updater_test::base64(sig)}}}}}});
    // Lets the caller compare the installed image with the exact bytes that were offered.
    return package;
  }
  void write_manifest(const json& manifest) { write_file(www / "manifest.json", manifest.dump()); }

  // Runs a check that must succeed and answers the offer, whose `rid` the later commands refer to.
  // A failed check is recorded and gives a null value.
  json offered() {
    Answer a = call(plugin, *app, "check",
                    {{"headers", json::array({json::array({"X-App-Version", "1.0.4"})})}});
    EXPECT_TRUE(a.ok) << a.payload;
    return a.ok ? a.value() : json();
  }
  // Hands back the whole offer as `check` answered it; `DownloadThenInstall` shows that the bare
  // `rid` does as well.
  Answer install_offer(const json& update) {
    return call(plugin, *app, "download_and_install", {{"update", update}, {"channel", kChannel}});
  }
  // Looks at the folder too, since a temporary file left beside the image would also be a trace of
  // the failed update.
  void expect_image_untouched() {
    EXPECT_EQ(read_file(image), old_image);
    struct stat st {};
    ::stat(image.c_str(), &st);
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(files_in(install.path()), std::vector<std::string>{"Tavro.AppImage"});
  }
};

TEST_F(UpdaterTest, NothingIsOfferedWithoutANewerRelease) {
  struct Case {
    const char* what;
    const char* path;
    const char* version;
  };
  for (const Case& c : {Case{"204", "/status/204", ""}, Case{"equal", "/manifest.json", "1.0.4"},
                        Case{"older", "/manifest.json", "1.0.3"},
                        Case{"pre-release of ours", "/manifest.json", "1.0.4-rc.2"},
                        Case{"equal but for build", "/manifest.json", "1.0.4+b9"}}) {
    SCOPED_TRACE(c.what);
    // The endpoint is handed over in `initialize`, so each case gets a plugin of its own.
    UpdaterPlugin fresh;
    ASSERT_TRUE(fresh.initialize(
        app, {{"endpoints", {server.url(c.path)}}, {"pubkey", key.pubkey_setting()}}));
    // A manifest of an older release need not carry a package for us.
    write_manifest({{"version", c.version}, {"platforms", json::object()}});
    Answer a = call(fresh, *app, "check", json::object());
    ASSERT_TRUE(a.ok) << a.payload;
    // Having nothing to offer is a success with the value null, not an error.
    EXPECT_EQ(a.value(), nullptr);
  }
}

TEST_F(UpdaterTest, ANewerReleaseIsOfferedAndTheHeadersAreSent) {
  start();
  publish("1.0.5", 100, key);
  json update = offered();
  EXPECT_EQ(update["version"], "1.0.5");
  EXPECT_EQ(update["currentVersion"], "1.0.4");
  EXPECT_EQ(update["body"], "Faster cards.");
  EXPECT_EQ(update["date"], "2026-12-01T10:00:00Z");
  EXPECT_EQ(update["target"], "linux-x86_64");
  EXPECT_EQ(update["downloadUrl"], server.url("/Tavro.AppImage"));
  EXPECT_TRUE(update["rid"].is_number_integer());

  auto requests = server.requests();
  // Publishing only writes files, so the single request in the log is the check itself.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/manifest.json");
  EXPECT_EQ(requests[0]["headers"]["X-App-Version"], "1.0.4");

  // Release notes are optional.
  write_manifest(
      {{"version", "2.0.0"},
       {"platforms", {{"linux-x86_64", {{"url", "https://x.test/a"}, {"signature", "s"}}}}}});
  // This offer succeeds with a made-up address and the signature "s": a check neither fetches the
  // package nor verifies it. Both wait until the download.
  json bare = offered();
  EXPECT_EQ(bare["body"], nullptr);
  EXPECT_EQ(bare["date"], nullptr);
  // Each check that finds a release gives its offer a new id, so the two can be told apart.
  EXPECT_NE(bare["rid"], update["rid"]);
}

TEST_F(UpdaterTest, EndpointFailuresAreToldClearly) {
  struct Case {
    const char* what;
    std::string endpoint;
    json manifest;
    std::string error;
  };
  std::string unreachable =
      "http://127.0.0.1:" + std::to_string(updater_test::unused_port()) + "/manifest.json";
  // The errors are searched for as parts of the answer. The unreachable case gives only the prefix
  // and leaves the reason after it open.
  const Case cases[] = {
      {"unreachable", unreachable, json::object(), "cannot check for updates: "},
      {"server error", server.url("/status/500"), json::object(),
       "cannot check for updates: the update endpoint answered HTTP 500"},
      {"not JSON", server.url("/manifest.json"), "<html>",
       "invalid update manifest: it is not JSON"},
      {"bad version",
       server.url("/manifest.json"),
       {{"version", "soon"}},
       "`version` \"soon\" is not a semantic version"},
      {"no package for us",
       server.url("/manifest.json"),
       {{"version", "1.0.5"}, {"platforms", {{"windows-x86_64", {{"url", "https://a"}}}}}},
       "invalid update manifest: no package for linux-x86_64"},
      {"package without signature",
       server.url("/manifest.json"),
       {{"version", "1.0.5"}, {"platforms", {{"linux-x86_64", {{"url", "https://a"}}}}}},
       "package has no `signature`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterPlugin fresh;
    ASSERT_TRUE(
        fresh.initialize(app, {{"endpoints", {c.endpoint}}, {"pubkey", key.pubkey_setting()}}));
    // A string is written as it stands. Dumped, "<html>" would gain quotes and become valid JSON,
    // and the case would no longer test a parse error.
    write_file(www / "manifest.json",
               c.manifest.is_string() ? c.manifest.get<std::string>() : c.manifest.dump());
    Answer a = call(fresh, *app, "check", json::object());
    ASSERT_FALSE(a.ok) << a.payload;
    EXPECT_NE(a.payload.find(c.error), std::string::npos) << contains_note(a, c.error);
  }
}

TEST_F(UpdaterTest, ASilentEndpointTimesOut) {
  // The stall of 4 lies between the limits 1 and 5, so the first limit has to be the one that ends
  // the wait.
  UpdaterPlugin impatient{UpdaterOptions{"1.0.4", "linux-x86_64", FetchOptions{1, 5}, 1 << 20}};
  ASSERT_TRUE(impatient.initialize(
      app, {{"endpoints", {server.url("/stall/4")}}, {"pubkey", key.pubkey_setting()}}));
  // Waited out, the endpoint would answer 204 and the check null.
  Answer a = call(impatient, *app, "check", json::object());
  ASSERT_FALSE(a.ok) << a.payload;
  EXPECT_TRUE(a.payload.starts_with("cannot check for updates: ")) << a.payload;
}

TEST_F(UpdaterTest, AnUntrustedCertificateIsRefused) {
  TempDir tls_dir;
  auto certificate = updater_test::make_self_signed_certificate(tls_dir);
  LoopbackServer tls_server(www.path(), certificate.cert_path, certificate.key_path);
  UpdaterPlugin fresh;
  ASSERT_TRUE(fresh.initialize(
      app, {{"endpoints", {tls_server.url("/status/204")}}, {"pubkey", key.pubkey_setting()}}));
  Answer a = call(fresh, *app, "check", json::object());
  ASSERT_FALSE(a.ok) << a.payload;
  EXPECT_TRUE(a.payload.starts_with("cannot check for updates: ")) << a.payload;
  // Tells the refused certificate from other failures that share the same prefix, such as a
  // refused connection.
  EXPECT_NE(a.payload.find("TLS"), std::string::npos) << a.payload;
}

// The Started, Progress... and Finished events of one download, in order.
void expect_progress(const std::vector<EmittedEvent>& events, std::size_t size, bool length_known) {
  // The least is Started, one Progress and Finished. The assertion also ends the function before
  // front() and back() could meet an empty list.
  ASSERT_GE(events.size(), 3u);
  for (const auto& e : events) EXPECT_EQ(e.name, kChannel);
  EXPECT_EQ(events.front().payload["event"], "Started");
  if (length_known)
    EXPECT_EQ(events.front().payload["data"]["contentLength"], size);
  else
    EXPECT_FALSE(events.front().payload["data"].contains("contentLength"));
  // Compares the whole payload, so Finished may carry no `data`.
  EXPECT_EQ(events.back().payload, json({{"event", "Finished"}}));
  // Each `chunkLength` counts one piece, not the total so far, so the pieces must add up to the
  // size. The first and last events are left out of the sum.
  std::size_t received = 0;
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].payload["event"], "Progress");
    received += events[i].payload["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(received, size);
  // A package larger than one read arrives in several pieces.
  if (size > 64 * 1024) {
    // Two Progress events at least, besides Started and Finished.
    EXPECT_GE(events.size(), 4u);
  }
}

TEST_F(UpdaterTest, AGoodPackageReplacesTheImageKeepingItsMode) {
  start();
  for (SignedForm form : {SignedForm::Prehashed, SignedForm::Legacy}) {
    SCOPED_TRACE(form == SignedForm::Legacy ? "legacy" : "prehashed");
    // That makes 204817 bytes: above the 64 KiB from which `expect_progress` wants several pieces,
    // and with an odd rest for the last one.
    std::string package = publish("1.0.5", 200 * 1024 + 17, key, form);
    json update = offered();
    // `run_main` answers all events since the application was made. The count taken here marks
    // where this download's events begin: 0 in the first round, the first round's events in the
    // second.
    std::size_t before = app->run_main().size();

    Answer a = install_offer(update);
    ASSERT_TRUE(a.ok) << a.payload;
    EXPECT_EQ(a.value(), nullptr);
    EXPECT_EQ(read_file(image), package);
    struct stat st {};
    ::stat(image.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(files_in(install.path()), std::vector<std::string>{"Tavro.AppImage"});

    auto events = app->run_main();
    expect_progress({events.begin() + static_cast<std::ptrdiff_t>(before), events.end()},
                    package.size(), true);
    // Both rounds publish the same bytes, so without the old contents back in place the second
    // would pass even if nothing were installed. Writing into the existing file keeps its mode.
    write_file(image, old_image);
  }
}

TEST_F(UpdaterTest, ProgressWithoutAKnownLength) {
  start();
  // The query goes into the package's address and makes the server leave out the length, so
  // Started must come without `contentLength`.
  std::string package = publish("1.0.5", 50000, key, SignedForm::Prehashed, "?nolength");
  Answer a = install_offer(offered());
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(read_file(image), package);
  expect_progress(app->run_main(), package.size(), false);
}

TEST_F(UpdaterTest, AFailedDownloadOrVerificationLeavesTheImageUntouched) {
  TempDir other_keys;
  KeyPair other = make_key_pair(other_keys, "other");
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string error;
  };
  // Each `spoil` damages what `publish` has just laid out and leaves the manifest readable, so the
  // check still succeeds and the failure comes from the install.
  const Case cases[] = {
      {"package missing", [&] { std::filesystem::remove(www / "Tavro.AppImage"); },
       "cannot download the update: the server answered HTTP 404"},
      {"package changed after signing",
       [&] {
         std::string p = read_file(www / "Tavro.AppImage");
         // Flips the lowest bit of one byte, here from 236 to 237. The size stays 4096, so only
         // the signature can tell the difference.
         p[1000] ^= 1;
         write_file(www / "Tavro.AppImage", p);
       },
       "cannot verify the update: the package's signature does not match its contents"},
      {"signed by another key", [&] { publish("1.0.5", 4096, other); },
       "cannot verify the update: the package was signed with another key"},
      {"signature not minisign",
       [&] {
         write_manifest({{"version", "1.0.5"},
                         {"platforms",
                          {{"linux-x86_64",
                            {{"url", server.url("/Tavro.AppImage")}, {"signature", "bogus"}}}}}});
       },
       "cannot verify the update: invalid signature"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Publishing anew in each round undoes the damage of the case before.
    publish("1.0.5", 4096, key);
    c.spoil();
    Answer a = install_offer(offered());
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.payload.find(c.error), std::string::npos) << contains_note(a, c.error);
    expect_image_untouched();
  }
}

// A server that sends more than any package can be must not fill the disk,
// whether it says so up front or not.
TEST_F(UpdaterTest, APackageOverTheSizeBoundIsRefusedOrStopped) {
  constexpr std::uint64_t kBound = 100'000;
  UpdaterPlugin bounded{
      UpdaterOptions{"1.0.4", "linux-x86_64", FetchOptions{5, 5}, 1 << 20, kBound}};
  ASSERT_TRUE(bounded.initialize(
      app, {{"endpoints", {server.url("/manifest.json")}}, {"pubkey", key.pubkey_setting()}}));
  const std::string too_large =
      "cannot download the update: the package is larger than the 100000 bytes an update may "
      "have";
  for (const char* query : {"", "?nolength"}) {
    SCOPED_TRACE(query);
    publish("1.0.5", 3 * kBound, key, SignedForm::Prehashed, query);
    Answer check = call(bounded, *app, "check", json::object());
    ASSERT_TRUE(check.ok) << check.payload;
    std::size_t before = app->run_main().size();
    Answer a = call(bounded, *app, "download_and_install",
                    {{"update", check.value()}, {"channel", kChannel}});
    ASSERT_FALSE(a.ok);
    EXPECT_EQ(a.payload, too_large);
    expect_image_untouched();
    // Announced too long, nothing is taken; unannounced, no more than the bound.
    std::size_t received = 0;
    auto events = app->run_main();
    for (auto e = events.begin() + static_cast<std::ptrdiff_t>(before); e != events.end(); ++e)
      if (e->payload["event"] == "Progress")
        received += e->payload["data"]["chunkLength"].get<std::size_t>();
    if (*query)
      EXPECT_LE(received, kBound);
    else
      EXPECT_EQ(received, 0u);
  }
  // The same package within the bound installs.
  std::string package = publish("1.0.5", kBound, key);
  Answer check = call(bounded, *app, "check", json::object());
  ASSERT_TRUE(check.ok) << check.payload;
  Answer a = call(bounded, *app, "download_and_install",
                  {{"update", check.value()}, {"channel", kChannel}});
  ASSERT_TRUE(a.ok) << a.payload;
  EXPECT_EQ(read_file(image), package);
}

TEST_F(UpdaterTest, AKeyWithTheRightIdButOtherBytesIsRefused) {
  TempDir other_keys;
  KeyPair other = make_key_pair(other_keys, "other");
  // Our key's comment and id with the other pair's Ed25519 key.
  auto ours = *parse_minisign_public_key(key.public_text);
  auto theirs = *parse_minisign_public_key(other.public_text);
  // A minisign public key is the base64 of "Ed", the 8-byte key id and the 32-byte Ed25519 key.
  // Joining our id to the other pair's key gives a well-formed text that passes the comparison of
  // ids.
  std::string raw = "Ed";
  raw.append(ours.key_id.begin(), ours.key_id.end());
  raw.append(theirs.key.begin(), theirs.key.end());
  std::string forged =
      "untrusted comment: minisign public key\n" + updater_test::base64(raw) + "\n";
  // The plugin is set up with the forged key, while the package below is signed with the real one.
  start(server.url("/manifest.json"), updater_test::base64(forged));

  publish("1.0.5", 4096, key);
  Answer a = install_offer(offered());
  ASSERT_FALSE(a.ok);
  // The message has to be this one and not "signed with another key": the ids agree, so the
  // refusal must come from the signature itself.
  EXPECT_NE(a.payload.find("does not match its contents"), std::string::npos) << a.payload;
  expect_image_untouched();
}

TEST_F(UpdaterTest, WithoutAnAppImageNothingIsDownloaded) {
  start();
  publish("1.0.5", 4096, key);
  // Taken while APPIMAGE is still set, so only the install runs without it.
  json update = offered();
  ::unsetenv("APPIMAGE");
  Answer a = install_offer(update);
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.payload, "cannot install the update: not running from an AppImage");
  // The log may hold the check's request but none for the package: the missing image is noticed
  // before the download.
  for (const auto& r : server.requests()) EXPECT_NE(r["path"], "/Tavro.AppImage");
  // Not even Started was sent.
  EXPECT_TRUE(app->run_main().empty());
  EXPECT_EQ(read_file(image), old_image);
}

TEST_F(UpdaterTest, PlainHttpIsRefusedOffTheLoopback) {
  start();
  publish("1.0.5", 4096, key);
  // The first address is refused as it stands in the manifest. The second begins on the loopback,
  // where plain HTTP is allowed, and leaves it by a redirect, so the rule must hold for each hop
  // as well.
  for (const std::string& url :
       std::vector<std::string>{std::string("http://updates.example/Tavro.AppImage"),
                                server.url("/redirect?to=http://updates.example/Tavro.AppImage")}) {
    SCOPED_TRACE(url);
    // Only the address is replaced; the signature stays valid and cannot be the reason for the
    // refusal.
    json manifest = json::parse(read_file(www / "manifest.json"));
    manifest["platforms"]["linux-x86_64"]["url"] = url;
    write_manifest(manifest);
    Answer a = install_offer(offered());
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.payload.find("the updater uses HTTPS only"), std::string::npos) << a.payload;
    expect_image_untouched();
  }

  // For an endpoint the same rule already applies in `initialize`, before any command runs.
  UpdaterPlugin fresh;
  Status s = fresh.initialize(
      app, {{"endpoints", {"http://updates.example/check"}}, {"pubkey", key.pubkey_setting()}});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("HTTPS only"), std::string::npos);
}

TEST_F(UpdaterTest, DownloadThenInstall) {
  start();
  std::string package = publish("1.0.5", 30000, key);
  json update = offered();

  // An offer alone is not enough for `install`, which fetches nothing by itself.
  Answer early = call(plugin, *app, "install", {{"update", update}});
  ASSERT_FALSE(early.ok);
  EXPECT_NE(early.payload.find("the update was not downloaded"), std::string::npos);

  Answer got = call(plugin, *app, "download", {{"update", update["rid"]}, {"channel", kChannel}});
  ASSERT_TRUE(got.ok) << got.payload;
  expect_progress(app->run_main(), package.size(), true);
  // A finished download leaves no file beside the image and does not touch it; the replacement
  // happens in `install`.
  expect_image_untouched();

  Answer done = call(plugin, *app, "install", {{"update", update["rid"]}});
  ASSERT_TRUE(done.ok) << done.payload;
  EXPECT_EQ(read_file(image), package);
}

TEST_F(UpdaterTest, BadArgumentsAreRefusedBeforeAnyRequest) {
  start();
  struct Case {
    const char* command;
    json args;
    std::string error;
  };
  // The value with "\r\n" would end its header and begin a second one, so it is refused rather
  // than sent. Id 99 is well formed but unknown, since no check has run here, while an offer
  // without a `rid` already fails as an argument.
  const Case cases[] = {
      {"check",
       {{"headers", "X-App-Version: 1.0.4"}},
       "invalid args `headers` for command `check`"},
      {"check",
       {{"headers", json::array({json::array({"X-App-Version"})})}},
       "invalid args `headers`"},
      {"check",
       {{"headers", json::array({json::array({"Bad Name", "1"})})}},
       "`Bad Name` is not a header name"},
      {"check",
       {{"headers", json::array({json::array({"X-A", "1\r\nX-Injected: 1"})})}},
       "holds a line break"},
      {"download_and_install", json::object(),
       "invalid args `update` for command `download_and_install`"},
      {"download_and_install", {{"update", 99}}, "no such update was offered"},
      {"download_and_install", {{"update", {{"version", "1.0.5"}}}}, "invalid args `update`"},
      {"download_and_install", {{"update", 1}, {"channel", 5}}, "invalid args `channel`"},
      {"restart", json::object(), "Command plugin:updater|restart not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    Answer a = call(plugin, *app, c.command, c.args);
    ASSERT_FALSE(a.ok);
    EXPECT_NE(a.payload.find(c.error), std::string::npos) << contains_note(a, c.error);
  }
  // Looked at once after all the cases: a single request from any of them would show in the log.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(UpdaterTest, ConfigurationIsCheckedAtStart) {
  struct Case {
    const char* what;
    json config;
    std::string error;
  };
  // The rows go from no configuration at all to one that is complete but has an unusable key, and
  // each must name the setting at fault.
  const Case cases[] = {
      {"none", nullptr, "the updater needs `endpoints` and `pubkey`"},
      {"no endpoints",
       {{"endpoints", json::array()}, {"pubkey", key.pubkey_setting()}},
       "`endpoints` must list at least one URL"},
      {"no key", {{"endpoints", {"https://tavro.test/u"}}}, "`pubkey` must hold"},
      {"bad key",
       {{"endpoints", {"https://tavro.test/u"}}, {"pubkey", "AAAA"}},
       "`pubkey`: invalid public key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UpdaterPlugin fresh;
    Status s = fresh.initialize(app, c.config);
    ASSERT_FALSE(s);
    EXPECT_NE(s.error().find(c.error), std::string::npos) << s.error();
    // A failed `initialize` leaves the plugin able to answer, and its commands report the missing
    // configuration instead of using half of it.
    Answer a = call(fresh, *app, "check", json::object());
    EXPECT_EQ(a.payload, "the updater is not configured");
  }
}

}  // namespace
}  // namespace tavro::shell::plugins
