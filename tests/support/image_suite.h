// A GoogleTest fixture for a suite of runs of the built program on one generated disc image:
//   const test_disc::DiscPlan& Plan();                   // the suite's disc
//   class ExtractionE2E : public ImageSuite<Plan> { ... };
// The image is written once for the suite, in an ImageFolder named after the suite that is removed
// when the suite ends; each test gets a fresh work folder inside it, named after the test, in which
// its runs start (the slashes of a parameterized suite's and test's names become dashes there).
// A suite that sets up more calls ImageSuite's SetUpTestSuite and SetUp first.
//
// OrdinaryUserImageSuite is the same for runs that drop root (ProgramOptions::dropRoot), so that
// file permissions apply to them: the suite's folder is open to every user for reading, each work
// folder for writing too; permissionsHold_ tells whether such a run can start here at all (under
// root it runs as nobody, who may not reach the build).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/image_folder.h"
#include "tests/support/run_program.h"
#include "tests/support/wav_file.h"

namespace sondrift_tests {

template <const test_disc::DiscPlan& (*plan)()>
class ImageSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ImageFolder>(
        plan(), "sondrift-" + FolderName(::testing::UnitTest::GetInstance()->current_test_suite()->name()));
  }
  static void TearDownTestSuite() { folder_.reset(); }
  void SetUp() override {
    work_ = *folder_ / FolderName(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(work_);
  }

  // The suite's folder and the image's sheet in it.
  static const std::filesystem::path& Folder() { return folder_->path(); }
  static std::string Image() { return folder_->image(); }

  // A run in the test's work folder on the image with `answers` on standard input; a drive that
  // `env` names wins over the image.
  ProgramOptions OnImage(const std::string& answers, std::map<std::string, std::string> env = {}) const {
    ProgramOptions options;
    options.env = std::move(env);
    options.env.emplace("SONDRIFT_DRIVE", Image());
    options.input = answers;
    options.workingDirectory = work_.string();
    return options;
  }

  // Such a run of sondrift.
  ProgramRun Sondrift(const std::string& answers, std::map<std::string, std::string> env = {}) const {
    return RunProgram(SondriftPath(), OnImage(answers, std::move(env)));
  }
  // The WAV file `name` in the work folder, as ReadWavFile finds it.
  WavFile Wav(const std::string& name) const { return ReadWavFile((work_ / name).string()); }

  std::filesystem::path work_;  // the test's work folder

 private:
  // A suite's or test's name as one folder's: the slashes of a parameterized one's
  // ("Prefix/Suite", "Test/Case") as dashes.
  static std::string FolderName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
  }

  static inline std::unique_ptr<ImageFolder> folder_;
};

template <const test_disc::DiscPlan& (*plan)()>
class OrdinaryUserImageSuite : public ImageSuite<plan> {
 protected:
  static void SetUpTestSuite() {
    namespace fs = std::filesystem;
    ImageSuite<plan>::SetUpTestSuite();
    fs::permissions(ImageSuite<plan>::Folder(),
                    fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    ProgramOptions probe;
    probe.args = {"--help"};
    probe.dropRoot = true;
    permissionsHold_ = RunProgram(SondriftPath(), probe).exitStatus == 0;
  }
  void SetUp() override {
    ImageSuite<plan>::SetUp();
    std::filesystem::permissions(this->work_, std::filesystem::perms::all);
  }

  static inline bool permissionsHold_ = false;
};

}  // namespace sondrift_tests
