/*
 * Reads and writes whole files in binary mode, so that no newline translation alters the bytes.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>

namespace sondrift_tests {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> FileByteVector(const std::filesystem::path& path) {
  const std::string bytes = FileBytes(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  // The stream is a temporary, closed at the end of this statement, so buffered bytes are flushed
  // before the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace sondrift_tests
