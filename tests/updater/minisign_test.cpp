// Verification against keys and signatures made by the minisign tool itself.

#include <gtest/gtest.h>

#include <sodium.h>

#include "shell/plugins/updater/minisign.hpp"
#include "tests/updater/test_support.hpp"

namespace tavro::shell::plugins {
namespace {

using updater_test::base64;
using updater_test::KeyPair;
using updater_test::make_key_pair;
using updater_test::read_file;
using updater_test::sign_file;
using updater_test::TempDir;
using updater_test::write_file;

// Takes the text between the first and second newline, which is the key without its comment line.
std::string key_line(const KeyPair& key) {
  auto text = key.public_text;
  auto start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Replaces the signature file's line `index` (0 to 3).
std::string with_line(const std::string& sig, int index, const std::string& line) {
  // at() throws if the text has too few lines, so a bad index cannot pass unnoticed. Each line is
  // written back with a newline, including the last.
  std::vector<std::string> lines;
  std::istringstream in(sig);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Each test gets a new directory, key pair and package. The members depend on their order: dir
// must exist before make_key_pair and package_path use it.
class MinisignTest : public ::testing::Test {
 protected:
  TempDir dir;
  KeyPair key = make_key_pair(dir, "release");
  std::string package_path = dir / "package.bin";
  // The explicit length of 27 keeps the bytes after the NUL; without it the string would end
  // there.
  std::string package = std::string("AppImage bytes \0 with a NUL", 27);
  void SetUp() override { write_file(package_path, package); }

  MinisignPublicKey public_key() const { return *parse_minisign_public_key(key.pubkey_setting()); }
  Status verify(const std::string& sig_text) const {
    // A parse error is returned from here as it is, so a failed Status may come from parsing or
    // from verification. Tests that care which one look at the error text.
    auto sig = TRY(parse_minisign_signature(sig_text));
    return verify_minisign_file(public_key(), sig, package_path);
  }
};

TEST_F(MinisignTest, ReadsTheKeyInEveryForm) {
  auto from_setting = parse_minisign_public_key(key.pubkey_setting());
  ASSERT_TRUE(from_setting) << from_setting.error();
  auto from_text = parse_minisign_public_key(key.public_text);
  auto from_line = parse_minisign_public_key(key_line(key));
  ASSERT_TRUE(from_text && from_line);
  EXPECT_EQ(from_text->key, from_setting->key);
  EXPECT_EQ(from_line->key_id, from_setting->key_id);
  // The comment names the same id that the key carries.
  std::string comment = key.public_text.substr(0, key.public_text.find('\n'));
  // The id is the last word of the comment line, so the text after the last space is compared.
  EXPECT_EQ(comment.substr(comment.rfind(' ') + 1), key_id_text(from_setting->key_id));
}

TEST(MinisignKeyId, IsPrintedAsMinisignPrintsIt) {
  // The bytes are printed last to first as one hexadecimal number: 0x54 comes first in the array
  // and ends up as the final "54". Leading zeros are dropped, so a last byte of 0x0D prints as "D"
  // and gives 15 digits, while all zeros still print one "0".
  EXPECT_EQ(key_id_text({0x54, 0x93, 0x0A, 0x3C, 0x36, 0x41, 0x8C, 0xAD}), "AD8C41363C0A9354");
  EXPECT_EQ(key_id_text({0x54, 0x93, 0x0A, 0x3C, 0x36, 0x41, 0x8C, 0x0D}), "D8C41363C0A9354");
  EXPECT_EQ(key_id_text({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

TEST_F(MinisignTest, RefusesMalformedKeys) {
  for (const std::string& text : std::vector<std::string>{
           std::string(), std::string("not a key"), base64("garbage\n"), key_line(key).substr(4),
           std::string("untrusted comment: x\nRWQ=\n")})
    EXPECT_FALSE(parse_minisign_public_key(text)) << text;
}

TEST_F(MinisignTest, AcceptsBothSignedFormsAsTextOrBase64) {
  for (SignedForm form : {SignedForm::Legacy, SignedForm::Prehashed}) {
    auto sig = sign_file(key, package_path, form, "timestamp:1\tfile:package.bin");
    auto parsed = parse_minisign_signature(sig);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->form, form);
    // The parsed comment comes without its "trusted comment: " label.
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1\tfile:package.bin");
    Status as_text = verify(sig);
    EXPECT_TRUE(as_text) << as_text.error();
    Status as_base64 = verify(base64(sig));
    EXPECT_TRUE(as_base64) << as_base64.error();
  }
}

TEST_F(MinisignTest, RefusesWhatDoesNotMatch) {
  TempDir other_dir;
  KeyPair other = make_key_pair(other_dir, "other");
  for (SignedForm form : {SignedForm::Legacy, SignedForm::Prehashed}) {
    SCOPED_TRACE(form == SignedForm::Legacy ? "legacy" : "prehashed");
    auto sig = sign_file(key, package_path, form, "file:package.bin");

    // A changed byte of the package.
    write_file(package_path, package.substr(0, 5) + "X" + package.substr(6));
    Status tampered = verify(sig);
    ASSERT_FALSE(tampered);
    EXPECT_NE(tampered.error().find("does not match its contents"), std::string::npos);
    // The steps below need the original package back, or they would fail for the wrong reason.
    write_file(package_path, package);

    // A trusted comment changed after signing.
    Status comment = verify(with_line(sig, 2, "trusted comment: file:evil.bin"));
    ASSERT_FALSE(comment);
    EXPECT_NE(comment.error().find("trusted comment"), std::string::npos) << comment.error();

    // Signed by another key: its id is not the configured one.
    auto foreign = sign_file(other, package_path, form, "file:package.bin");
    Status wrong_id = verify(foreign);
    ASSERT_FALSE(wrong_id);
    EXPECT_NE(wrong_id.error().find("another key"), std::string::npos) << wrong_id.error();

    // Signed by another key that claims the configured key's id.
    auto ours = *parse_minisign_signature(sig);
    auto theirs = *parse_minisign_signature(foreign);
    // With the id made equal, the key id check no longer stops it and the signature itself has to
    // fail against the configured key. The error is therefore the one about contents, not the one
    // about another key.
    theirs.key_id = ours.key_id;
    Status forged = verify_minisign_file(public_key(), theirs, package_path);
    ASSERT_FALSE(forged);
    EXPECT_NE(forged.error().find("does not match its contents"), std::string::npos);
  }
}

TEST_F(MinisignTest, RefusesMalformedSignatures) {
  auto sig = sign_file(key, package_path, SignedForm::Prehashed, "file:package.bin");
  for (const std::string& text : std::vector<std::string>{
           std::string(), with_line(sig, 1, "RUQ="), with_line(sig, 2, "comment: x"),
           with_line(sig, 3, "AAAA"), sig.substr(0, sig.rfind('\n', sig.size() - 2))})
    EXPECT_FALSE(parse_minisign_signature(text)) << text;
}

}  // namespace
}  // namespace tavro::shell::plugins
