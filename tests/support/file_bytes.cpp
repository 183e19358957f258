/*
 * Moves whole files in binary mode, so that no byte is translated on the way, and lists folders in
 * a repeatable order.
 */
#include "tests/support/file_bytes.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace sondrift_tests {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that did not open equals the end iterator at once, which gives the empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> FileByteVector(const std::filesystem::path& path) {
  const std::string bytes = FileBytes(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary stream closes with this statement, so the bytes have left its buffer before the
  // caller goes on.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Listing(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sondrift_tests
