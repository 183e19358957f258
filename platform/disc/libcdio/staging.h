// A temporary folder of its own (under $TMPDIR, else /tmp) for the files a sheet is handed to
// libcdio through: copies of text and links to data files. Everything in it, and the folder,
// is removed when the StagingFolder goes.
#pragma once

#include <string>
#include <vector>

#include "platform/result.h"

namespace disc {

class StagingFolder {
 public:
  // A new empty folder, or the reason none could be made.
  static platform::Result<StagingFolder> Create();

  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  ~StagingFolder();

  // The path of `name` in the folder, once the file is written (or linked): or the reason not.
  platform::Result<std::string> Write(const std::string& name, const std::string& text);
  platform::Result<std::string> Link(const std::string& name, const std::string& target);

 private:
  explicit StagingFolder(std::string folder) : folder_(std::move(folder)) {}

  std::string folder_;
  std::vector<std::string> entries_;
};

}  // namespace disc
