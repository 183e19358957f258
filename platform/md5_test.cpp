// MD5 against RFC 1321's test suite and md5sum: lengths about the 55/56/64-byte padding edges,
// and a text of many blocks fed in odd pieces.
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

std::string Hex(const std::array<std::uint8_t, 16>& digest) {
  std::string hex;
  char two[3];
  for (const std::uint8_t byte : digest) {
    // The zero in %02x keeps a byte such as 0x0a at two digits, so a digest is always 32
    // characters; two has room for the terminating NUL.
    std::snprintf(two, sizeof two, "%02x", byte);
    hex += two;
  }
  return hex;
}

std::string Md5Hex(const std::string& text) {
  platform::Md5 md5;
  md5.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return Hex(md5.Digest());
}

std::string Md5Sum(const std::filesystem::path& file) {
  std::string out;
  FILE* pipe = popen(("md5sum '" + file.string() + "'").c_str(), "r");
  char buffer[128];
  for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pipe) pclose(pipe);
  // md5sum prints the digest first, then the file's name. If the pipe could not be opened this is
  // empty, and the comparison fails.
  return out.substr(0, 32);
}

TEST(Md5, GivesTheDigestsOfRfc1321sTestSuite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, AgreesWithMd5sum) {
  sondrift_tests::ScratchFolder scratch("sondrift-md5");
  const std::filesystem::path file = scratch.path() / "text";
  // At 55 bytes the padding still fits the last block, at 56 it takes another; 119 and 120 are the
  // same edge one block on.
  for (const std::size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 121, 127, 128, 1000, 100000}) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(i * 131 % 251);
    // The temporary stream closes at the end of the statement, so the whole text is in the file
    // before md5sum reads it.
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_EQ(Md5Hex(text), Md5Sum(file)) << length;
  }
}

TEST(Md5, PiecesGiveTheDigestOfTheWhole) {
  std::string text(5000, 'x');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 97);
  platform::Md5 md5;
  // The pieces run 1, 4, 13, 40, 50, 9 and so on, never above 71. The first four leave 58 bytes
  // buffered; the fifth completes the block with 6 and leaves 44. The step adds the old piece to
  // at before working out the next, and min cuts the last one to the text's end.
  for (std::size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece * 3 % 71 + 1)
    md5.Update({reinterpret_cast<const std::uint8_t*>(text.data()) + at, std::min(piece, text.size() - at)});
  EXPECT_EQ(Hex(md5.Digest()), Md5Hex(text));
}

}  // namespace
