/*
 * Turns the text of a minisign key or signature into fixed-size arrays and checks a package
 * against them. Both parsers remove an optional outer base64 layer, split the text into lines and
 * decode the binary ones, answering an error for a wrong line count, length or algorithm.
 * Verification compares the key ids, then checks the package's signature, and last the second
 * signature that covers the trusted comment. The file variant maps the file into memory and runs
 * the same check on the mapped bytes.
 */
#include "shell/plugins/updater/minisign.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

namespace tavro::shell::plugins {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// Ends with a space, unlike the untrusted prefix, because whatever follows this prefix is taken as
// the signed text.
constexpr std::string_view kTrusted = "trusted comment: ";

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // An upper bound, shrunk once the real length is known: the 56 characters of a key line get 56 /
  // 4 * 3 + 3 = 45 bytes of room for the 42 they decode to.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stopped at a foreign character,
  // so the stop position is compared with the end of the text. Without that, valid base64 followed
  // by other text would pass. Blanks and line ends are skipped.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

// The views point into `text`, so the string behind it must outlive them. Blank lines are dropped,
// and a last line without a newline still counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto at = text.find('\n');
    auto line = trim_line(text.substr(0, at));
    if (!line.empty()) lines.push_back(line);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return lines;
}

// Base64 of a key or signature text starts with the encoded "untrusted comment:".
std::string decode_if_wrapped(std::string_view text) {
  std::string_view trimmed = trim_line(text);
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n'))
    trimmed.remove_prefix(1);
  if (trimmed.starts_with(kUntrusted)) return std::string(trimmed);
  // A bare key line is valid base64 too, but its bytes start with "Ed" and not with the comment
  // prefix, so it falls through and is returned undecoded.
  if (auto bytes = decode_base64(trimmed)) {
    std::string decoded(bytes->begin(), bytes->end());
    if (decoded.starts_with(kUntrusted)) return decoded;
  }
  return std::string(trimmed);
}

bool sodium_ready() {
  // sodium_init answers 0 on the first call, 1 when the library is already initialized and -1 on
  // failure. The static runs it once, even when several threads arrive together.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number, in hex without
  // leading zeros.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Goes from the last byte to the first: the bytes 21 43 followed by six zero bytes give
  // "0000000000004321", which is cut to "4321".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0xF]);
  }
  auto first = out.find_first_not_of('0');
  return first == std::string::npos ? "0" : out.substr(first);
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  // Held in a local because `lines` only views it.
  std::string key_text = decode_if_wrapped(text);
  auto lines = lines_of(key_text);
  if (lines.empty()) return make_error("invalid public key: it is empty");
  // The key is on the last line whether or not a comment line precedes it.
  std::string_view key_line = lines.back();
  if (lines.size() > 2 || (lines.size() == 2 && !lines[0].starts_with(kUntrusted)))
    return make_error("invalid public key: expected a comment line and a key line");
  auto bytes = decode_base64(key_line);
  // The 42 bytes are 2 of algorithm, 8 of key id from offset 2 and 32 of key from offset 10. This
  // check keeps the copies below within the buffer.
  if (!bytes || bytes->size() != 42) return make_error("invalid public key: malformed key line");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return make_error("invalid public key: unsupported algorithm");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view text) {
  std::string sig_text = decode_if_wrapped(text);
  auto lines = lines_of(sig_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error("invalid signature: expected the four lines of a minisign signature");
  auto sig = decode_base64(lines[1]);
  // Same layout as a key line, with 64 signature bytes in place of the key: 2 + 8 + 64 = 74.
  if (!sig || sig->size() != 74) return make_error("invalid signature: malformed signature line");
  MinisignSignature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
    out.form = SignedForm::Legacy;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
    out.form = SignedForm::Prehashed;
  else
    return make_error("invalid signature: unsupported algorithm");
  std::memcpy(out.key_id.data(), sig->data() + 2, out.key_id.size());
  std::memcpy(out.signature.data(), sig->data() + 10, out.signature.size());
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64)
    return make_error("invalid signature: malformed global signature line");
  std::memcpy(out.global_signature.data(), global->data(), out.global_signature.size());
  return out;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> package) {
  if (!sodium_ready()) return make_error("cannot verify the signature: libsodium is unusable");
  // Compared first so that a package signed with another key gets an error naming both ids, not
  // the general mismatch text.
  if (signature.key_id != key.key_id)
    return make_error("the package was signed with another key (key id " +
                      key_id_text(signature.key_id) + ", expected " + key_id_text(key.key_id) +
                      ")");

  int verified = -1;
  if (signature.form == SignedForm::Prehashed) {
    // The digest must have the full 64 bytes: BLAKE2b mixes the output length into the hash, so a
    // shorter digest is not a prefix of this one.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), package.data(), package.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(),
                                           key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), package.data(),
                                           package.size(), key.key.data());
  }
  if (verified != 0) return make_error("the package's signature does not match its contents");

  // The trusted comment is bound to the package's signature by a second one.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  // The signed message is the 64 signature bytes followed directly by the comment's text, without
  // its prefix.
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0)
    return make_error("the signature's trusted comment does not match its global signature");
  return Ok{};
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error("cannot read the package: " + std::string(std::strerror(errno)));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    return make_error("cannot read the package: " + std::string(std::strerror(err)));
  }
  auto size = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file is checked as an empty span.
  if (size == 0) {
    ::close(fd);
    return verify_minisign(key, signature, {});
  }
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping stays valid after its descriptor is closed, but errno has to be kept across that
  // call.
  int err = errno;
  ::close(fd);
  if (map == MAP_FAILED)
    return make_error("cannot read the package: " + std::string(std::strerror(err)));
  // The span views the mapping, so the check has to finish before the unmapping.
  Status result = verify_minisign(key, signature, {static_cast<const std::uint8_t*>(map), size});
  ::munmap(map, size);
  return result;
}

}  // namespace tavro::shell::plugins
