// Whole files as bytes, for tests that compare what a run wrote or hand a program a file, and the
// names a folder holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sondrift_tests {

// Every byte of the file at `path`, as it is on disk; empty when it is absent or cannot be read.
std::string FileBytes(const std::filesystem::path& path);

// The same bytes as a vector, for comparing with audio and WAV buffers.
std::vector<std::uint8_t> FileByteVector(const std::filesystem::path& path);

// Makes the file at `path` hold exactly `bytes`: created, or truncated and rewritten.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The names of the entries of `folder`, sorted; throws std::filesystem::filesystem_error when it
// cannot be listed.
std::vector<std::string> Listing(const std::filesystem::path& folder);

}  // namespace sondrift_tests
