// The run record's private folder: made for this process alone, and gone with what it holds.
#include "ripper/run_record_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace {

TEST(RunRecordFolder, IsPrivateAndGoesWithEverythingInIt) {
  std::string path;
  {
    const RunRecordFolder folder;
    ASSERT_FALSE(folder.Path().empty()) << folder.Error();
    path = folder.Path();
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms::owner_all);
    std::FILE* f = std::fopen(folder.RecordPath().c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
