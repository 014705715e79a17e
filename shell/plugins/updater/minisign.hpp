#pragma once

// Minisign public keys and signatures, and their verification with libsodium.
//
// A public key is the two-line text "untrusted comment: ...\n" + base64 of
// "Ed" || key id (8 bytes) || Ed25519 key (32 bytes). A signature file has four
// lines: an untrusted comment, base64 of algorithm (2 bytes) || key id || the
// package's signature (64 bytes), "trusted comment: " + text, and base64 of the
// global signature over the package's signature followed by the trusted text.
// The algorithm "Ed" signs the package itself, "ED" its BLAKE2b-512 digest.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavro::shell::plugins {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class SignedForm { Legacy, Prehashed };

struct MinisignSignature {
  SignedForm form = SignedForm::Prehashed;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Takes the standard base64 of the key text (as the updater is configured), the
// key text itself, or its key line alone.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Takes the signature file's text or its standard base64.
Result<MinisignSignature> parse_minisign_signature(std::string_view text);

// Hex of the key id as minisign prints it.
std::string key_id_text(const KeyId& id);

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::span<const std::uint8_t> package);

// Verifies the file's bytes as they are on disk now.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::string& path);

}  // namespace tavro::shell::plugins
