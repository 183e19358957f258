// SHA-256 against sha256sum: lengths about the 55/56/64-byte padding edges, and a text of many
// blocks fed in odd pieces.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

// Reads the tool's output through a pipe; if popen fails the result is empty, which matches no
// digest, so the test fails rather than passes.
std::string Sha256Sum(const std::filesystem::path& file) {
  std::string out;
  FILE* pipe = popen(("sha256sum '" + file.string() + "'").c_str(), "r");
  char buffer[128];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  // 32 bytes make 64 hex digits; the file name printed after them is cut off.
  return out.substr(0, 64);
}

TEST(Sha256, AgreesWithSha256sum) {
  sondrift_tests::ScratchFolder scratch("sondrift-sha256");
  const std::filesystem::path file = scratch.path() / "text";
  // 55 bytes plus the 0x80 mark and 8 length bytes fill one block exactly; 56 need a second.
  for (const std::size_t length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 100000}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(i * 131 % 251);
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // sha256sum reads it.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(platform::Sha256Hex(text), Sha256Sum(file)) << length;
  }
  EXPECT_EQ(platform::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
  std::string text(5000, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 97);
  platform::Sha256 sha;
  // Pieces run 1, 4, 13, 40, 50, 9 and so on, never 0, so the loop advances.
  for (std::size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece * 3 % 71 + 1)
    sha.Update({reinterpret_cast<const std::uint8_t*>(text.data()) + at, std::min(piece, text.size() - at)});
  std::string hex;
  char two[3];
  for (const std::uint8_t byte : sha.Digest()) {
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  EXPECT_EQ(hex, platform::Sha256Hex(text));
}

}  // namespace
