// A fresh, empty folder of a test's own under $TMPDIR (else /tmp), named `<prefix>-XXXXXX` so that
// one left behind by a killed run says whose it was. The folder and everything in it are removed
// when the ScratchFolder goes, on every path out of the test (a failed assertion, an exception),
// folders the test made unwritable included. Making it throws std::system_error when the folder
// cannot be made. Movable, not copyable; a moved-from ScratchFolder owns nothing.
#pragma once

#include <filesystem>
#include <string_view>

namespace sondrift_tests {

class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view prefix);
  // The same, in `parent` (a file system of the test's choosing).
  ScratchFolder(std::string_view prefix, const std::filesystem::path& parent);
  ~ScratchFolder();
  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Usable wherever a folder's path is wanted.
  operator const std::filesystem::path&() const { return path_; }
  // The path of `name` inside the folder (nothing is made there).
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  void Remove() noexcept;

  std::filesystem::path path_;
};

}  // namespace sondrift_tests
