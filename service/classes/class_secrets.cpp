/*
 * Draws ids, join codes and tokens from getrandom, and hashes and compares tokens. RandomSymbols
 * and NewTeacherToken both fill their buffers through RandomBytes, which throws rather than return
 * fewer bytes than asked.
 */
#include "class_secrets.h"

#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "class_rules.h"

namespace {

void RandomBytes(uint8_t* bytes, size_t count) {
  while (count > 0) {
    // getrandom may be interrupted or give fewer bytes than asked, so the loop continues after
    // those it has.
    ssize_t got = ::getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    bytes += got;
    count -= static_cast<size_t>(got);
  }
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < count; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

}  // namespace

std::string RandomSymbols(std::string_view alphabet, size_t count) {
  // A byte at or past the largest multiple of the alphabet's size is drawn
  // again, so that no symbol comes up more often than another.
  const size_t usable = 256 - 256 % alphabet.size();
  std::string symbols;
  uint8_t pool[64];
  while (symbols.size() < count) {
    RandomBytes(pool, sizeof pool);
    for (uint8_t byte : pool)
      if (byte < usable && symbols.size() < count) symbols += alphabet[byte % alphabet.size()];
  }
  return symbols;
}

std::string NewClassId() { return RandomSymbols(kClassIdAlphabet, kClassIdLength); }

std::string NewJoinCode() { return RandomSymbols(kJoinCodeAlphabet, kJoinCodeLength); }

std::string NewTeacherToken() {
  uint8_t bytes[16];
  RandomBytes(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

std::string TokenHash(std::string_view token) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, token.size(), reinterpret_cast<const uint8_t*>(token.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);
  return Hex(digest, sizeof digest);
}

// The lengths are compared first because memeql_sec reads a.size() bytes from both.
bool SameHash(std::string_view a, std::string_view b) {
  return a.size() == b.size() && memeql_sec(a.data(), b.data(), a.size());
}
