// A scratch folder holding a generated disc image: disc.cue and its disc.bin, written from a plan
// when the folder is made (see tests/test_disc.h) and removed with the folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/scratch_folder.h"
#include "tests/test_disc.h"

namespace sondrift_tests {

class ImageFolder : public ScratchFolder {
 public:
  // Throws as ScratchFolder and test_disc::WriteImage do.
  ImageFolder(const test_disc::DiscPlan& plan, std::string_view prefix);

  // The image's sheet, <folder>/disc.cue, as a drive setting names it.
  std::string image() const { return (path() / "disc.cue").string(); }
};

}  // namespace sondrift_tests
