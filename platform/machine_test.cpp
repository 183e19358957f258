// The settings as the environment gives them: the terminal's, and the drive model as SONDRIFT
// reads it and as sondrift-disc takes it (its description as set, left to the runs to parse).
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/console/run_record.h"

namespace platform {
namespace {

// The variables a case sets; every other SONDRIFT_ setting is unset meanwhile, and all are put
// back as they were afterwards.
using Values = std::map<std::string, std::string>;

// The constructor sets up the process's environment and the destructor puts it back, so a case is
// undone on every way out of its scope, a failed ASSERT's early return included. Two may nest if
// the inner one ends first.
class Environment {
 public:
  explicit Environment(const Values& values) {
    for (const char* name : kNames) {
      // Copied into a string before unsetenv, since getenv's pointer leads into the environment
      // itself. A name that was unset gets no entry, which tells it from one set to an empty
      // string.
      if (const char* v = std::getenv(name)) saved_[name] = v;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
  }
  ~Environment() {
    // Everything is cleared first: a variable that the case set and that was unset before has no
    // entry in saved_, and would otherwise outlive the case.
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  // A variable that a case sets must be listed here: the constructor would set any other name too,
  // but nothing would save it or take it away again.
  static constexpr const char* kNames[] = {
      setting_name::kDrive,       setting_name::kDriveArgument, setting_name::kDriveModel,
      setting_name::kReadPass,    setting_name::kReadOffset,    setting_name::kDosMemory,
      setting_name::kDriveLetter, setting_name::kTerminal,      setting_name::kProgress,
      setting_name::kDiscProgress, console::kRunRecordVariable, console::kRunRecordBlocksVariable,
      setting_name::kFlacThreads};
  std::map<std::string, std::string> saved_;
};

TEST(SettingsFromEnvironment, TheTerminalIsDrawnOnUnlessSetToNone) {
  const struct {
    std::optional<std::string> value;
    bool drawn;
  } cases[] = {{std::nullopt, true}, {"", true}, {"none", false}};
  for (const auto& c : cases) {
    Values values;
    // An absent value leaves the name out, so the variable stays unset, while "" is set as an
    // empty string. Both must give a drawn terminal.
    if (c.value) values[setting_name::kTerminal] = *c.value;
    const Environment env(values);
    const Result<Settings> settings = SettingsFromEnvironment();
    ASSERT_TRUE(settings.ok()) << c.value.value_or("(unset)");
    EXPECT_EQ(settings->drawOnTerminal, c.drawn) << c.value.value_or("(unset)");
  }
  const Environment env(Values{{setting_name::kTerminal, "off"}});
  const Result<Settings> settings = SettingsFromEnvironment();
  ASSERT_FALSE(settings.ok());
  EXPECT_EQ(settings.error(), "SONDRIFT_TERMINAL: not a setting this program knows (only none): off");
}

TEST(SettingsFromEnvironment, TheDriveModelIsParsedOrLeftToTheRunsAsSet) {
  const struct {
    std::string model, pass;
    DriveModelSetting how;
    std::optional<std::string> refused;  // the reason, when the settings are refused
    bool parsed;
  } cases[] = {
      {"jitter=8", "4", DriveModelSetting::kRead, std::nullopt, true},
      {"jitter=8", "4", DriveModelSetting::kLeftToRuns, std::nullopt, false},
      // What the runs read is theirs to refuse: sondrift-disc hands each its own pass.
      {"jitter=8", "0", DriveModelSetting::kLeftToRuns, std::nullopt, false},
      {"jitter=8", "0", DriveModelSetting::kRead, "SONDRIFT_READ_PASS: not a whole number from 1 to 999999: 0", false},
      {"bogus", "", DriveModelSetting::kLeftToRuns, std::nullopt, false},
  };
  for (const auto& c : cases) {
    const Environment env(Values{{setting_name::kDriveModel, c.model}, {setting_name::kReadPass, c.pass}});
    const Result<Settings> settings = SettingsFromEnvironment(c.how);
    if (c.refused) {
      ASSERT_FALSE(settings.ok()) << c.model << " pass " << c.pass;
      EXPECT_EQ(settings.error(), *c.refused);
      continue;
    }
    // error() may be streamed here though it throws on a result that holds a value: the message is
    // evaluated only when the assertion fails.
    ASSERT_TRUE(settings.ok()) << c.model << " pass " << c.pass << ": " << settings.error();
    EXPECT_EQ(settings->driveModelDescription, c.model);
    // An ASSERT, since driveModel is dereferenced next. The description is kept in both modes, the
    // parsed model only under kRead.
    ASSERT_EQ(settings->driveModel.has_value(), c.parsed) << c.model << " pass " << c.pass;
    if (c.parsed) {
      EXPECT_EQ(settings->driveModel->pass, 4u);
    }
  }
  const Environment env(Values{{setting_name::kDriveModel, "bogus"}});
  const Result<Settings> settings = SettingsFromEnvironment(DriveModelSetting::kRead);
  ASSERT_FALSE(settings.ok());
  // rfind with position 0 matches only at the very start, so this checks which variable is named
  // and leaves the rest of the wording open.
  EXPECT_EQ(settings.error().rfind("SONDRIFT_DRIVE_MODEL: ", 0), 0u) << settings.error();
}

TEST(SettingsFromEnvironment, AnEmptySettingMeansItsDefault) {
  // Lives to the end of the test, around each env of the loop: env finds the listed names unset
  // and leaves them so, and its settings differ from the defaults' by one empty variable alone.
  const Environment unset(Values{});
  const Result<Settings> defaults = SettingsFromEnvironment();
  ASSERT_TRUE(defaults.ok()) << defaults.error();
  for (const char* name : {setting_name::kDrive, setting_name::kDriveModel, setting_name::kReadPass,
                           setting_name::kReadOffset, setting_name::kDosMemory, setting_name::kDriveLetter,
                           setting_name::kTerminal, setting_name::kProgress, setting_name::kDiscProgress,
                           console::kRunRecordVariable, console::kRunRecordBlocksVariable,
                           setting_name::kFlacThreads}) {
    const Environment env(Values{{name, ""}});
    const Result<Settings> settings = SettingsFromEnvironment();
    ASSERT_TRUE(settings.ok()) << name << "=: " << settings.error();
    EXPECT_EQ(settings->readOffset, defaults->readOffset) << name;
    EXPECT_EQ(settings->dosMemory, defaults->dosMemory) << name;
    EXPECT_EQ(settings->driveLetter, defaults->driveLetter) << name;
    EXPECT_EQ(settings->drive, defaults->drive) << name;
    EXPECT_EQ(settings->runRecord, defaults->runRecord) << name;
    EXPECT_EQ(settings->flacThreads, defaults->flacThreads) << name;
  }
}

// Both ends of the range are tried from either side (1 and 64 taken, 0 and 65 refused), then text
// that a lenient parser would take in part: "4x" for its leading digit, " 4" after skipping the
// space.
TEST(SettingsFromEnvironment, FlacThreadsAreAWholeNumberUpTo64) {
  const struct {
    const char* value;
    unsigned threads;  // 0 with `refused`: not taken
    bool refused;
  } cases[] = {{"1", 1, false},  {"8", 8, false},   {"64", 64, false}, {"0", 0, true},
               {"65", 0, true}, {"4x", 0, true},   {"-2", 0, true},   {" 4", 0, true}};
  for (const auto& c : cases) {
    const Environment env(Values{{setting_name::kFlacThreads, c.value}});
    const Result<Settings> settings = SettingsFromEnvironment();
    if (c.refused) {
      ASSERT_FALSE(settings.ok()) << c.value;
      EXPECT_EQ(settings.error(), std::string("SONDRIFT_FLAC_THREADS: not a whole number from 1 to 64: ") + c.value);
    } else {
      ASSERT_TRUE(settings.ok()) << c.value << ": " << settings.error();
      EXPECT_EQ(settings->flacThreads, c.threads) << c.value;
    }
  }
}

}  // namespace
}  // namespace platform
