#include "ripper/track_rip.h"

#include <csignal>
#include <cstring>
#include <filesystem>

#include "common/exit_status.h"
#include "common/setting_names.h"
#include "platform/console/run_record.h"
#include "platform/programs/child_process.h"
#include "ripper/run_record_folder.h"

namespace {

// How a run that exited with `status` ended for the track.
RipEnding EndingOfStatus(int status) {
  switch (status) {
    case exit_status::kComplete: return RipEnding::kComplete;
    case exit_status::kSetting: return RipEnding::kSettings;
    case exit_status::kCancelled: return RipEnding::kCancelled;
    default: return RipEnding::kFailed;
  }
}

// The disc setting for a run that works in another folder: a relative path to a disc, taken
// from `folder`; the words auto, demo and none, and absolute paths, as they are.
std::string DriveFrom(const std::string& setting, const std::filesystem::path& folder) {
  if (setting.empty() || setting.front() == '/' || setting == "auto" || setting == "demo" || setting == "none")
    return setting;
  return (folder / setting).string();
}

}  // namespace

RipResult RipTrack(const std::string& sondrift, const std::string& driveSetting, const std::string& driveModel,
                   const AlbumTrack& track, int pass, const std::string& discProgress, bool blockCrcs,
                   bool summaryInRecordOnly, const std::string& suspects, const std::string& agreed) {
  RipResult result{RipEnding::kNotRun, {}, 0, std::nullopt};
  std::string& detail = result.detail;
  // "TRACKnn" is within the eight characters SONDRIFT keeps of a name.
  const std::string baseName = track.wavName.substr(0, track.wavName.size() - 4);
  // The hidden track before track 1 is no track of the table of contents: its sectors are given.
  const std::string range = track.number == 0 ? std::to_string(track.start) + " " + std::to_string(track.sectors)
                                              : "t" + std::to_string(track.number);
  const std::string answers = baseName + " " + range + "\n";
  // The run tells what it did in a record of its own, in a folder no one else writes.
  const RunRecordFolder folder;
  if (folder.Path().empty()) {
    detail = folder.Error();
    return result;
  }
  // A 32 kHz WAV that is not kept is written in the run's private folder and goes with it; the
  // exact copy goes to the rip's folder, named from here.
  std::error_code failed;
  const std::filesystem::path here = std::filesystem::current_path(failed);
  if (failed) {
    detail = "cannot tell the rip's folder: " + failed.message();
    return result;
  }
  const std::string copy = track.copyName.empty() ? std::string() : (here / track.copyName).string();
  const std::string drive = track.keepWav ? driveSetting : DriveFrom(driveSetting, here);
  const platform::Result<programs::ChildEnding> ending =
      programs::RunChild(sondrift, {},
                         {{setting_name::kDrive, drive},
                          {setting_name::kDriveModel, driveModel},
                          {setting_name::kReadPass, std::to_string(pass)},
                          {setting_name::kDiscProgress, discProgress},
                          {console::kRunRecordVariable, folder.RecordPath()},
                          {console::kRunRecordBlocksVariable, blockCrcs ? "yes" : ""},
                          {console::kRunRecordOnlyVariable, summaryInRecordOnly ? "yes" : ""},
                          // A sector that never reads is silence in the file and told in the
                          // record; no box waits for a key that no one will press.
                          {setting_name::kKeepGoing, "yes"},
                          {setting_name::kUnattended, "yes"},
                          {setting_name::kSuspectSectors, suspects},
                          {setting_name::kAgreedRead, agreed},
                          {setting_name::kExactCopy, copy}},
                         answers, track.keepWav ? std::string() : folder.Path());
  if (!ending.ok()) {
    detail = ending.error();
    return result;
  }
  result.passedOn = ending->passedOn;
  platform::Result<console::RunRecord> record = console::ReadRunRecord(folder.RecordPath());
  if (record.ok()) result.summary = std::move(record).value();
  if (ending->signal != 0) {
    detail = std::string("sondrift was ended by signal ") + std::to_string(ending->signal) + " (" +
             strsignal(ending->signal) + ")";
    // Ctrl-C reaches the child alone (we ignore it meanwhile): the user's cancel. Any other
    // signal (a crash, SIGKILL, the SIGTERM we passed on) ends this track as a failure.
    result.ending = ending->signal == SIGINT ? RipEnding::kCancelled : RipEnding::kFailed;
    // A run that finished its track as the signal came says so in its summary: complete.
    if (result.summary && result.summary->Complete() && result.summary->file == track.wavName)
      result.ending = RipEnding::kComplete;
    return result;
  }
  detail = "sondrift exit status " + std::to_string(ending->exitStatus);
  result.ending = EndingOfStatus(ending->exitStatus);
  // A run that says it read the track must say what it read: without its record the track is
  // not ripped as far as we can tell. A setting refused before any run writes no record.
  if (!record.ok() && result.ending == RipEnding::kComplete) {
    result.ending = RipEnding::kFailed;
    detail = "sondrift ended with exit status 0, but " + record.error();
  } else if (!record.ok() && result.ending == RipEnding::kFailed) {
    detail += " (" + record.error() + ")";
  }
  return result;
}
