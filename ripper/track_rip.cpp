#include "ripper/track_rip.h"

#include <csignal>
#include <cstring>

#include "common/exit_status.h"
#include "platform/programs/child_process.h"

RipResult RipTrack(const std::string& sondrift, const std::string& driveSetting, const AlbumTrack& track) {
  RipResult result{RipEnding::kNotRun, {}, 0};
  std::string& detail = result.detail;
  // "TRACKnn" is within the eight characters SONDRIFT keeps of a name.
  const std::string baseName = track.fileName.substr(0, track.fileName.size() - 4);
  const std::string answers = baseName + " t" + std::to_string(track.number) + "\n";
  const platform::Result<programs::ChildEnding> ending =
      programs::RunChild(sondrift, {}, {{"SONDRIFT_DRIVE", driveSetting}}, answers);
  if (!ending.ok()) {
    detail = ending.error();
    return result;
  }
  result.passedOn = ending->passedOn;
  if (ending->signal != 0) {
    detail = std::string("sondrift was ended by signal ") + std::to_string(ending->signal) + " (" +
             strsignal(ending->signal) + ")";
    result.ending = RipEnding::kCancelled;
    return result;
  }
  detail = "sondrift exit status " + std::to_string(ending->exitStatus);
  switch (ending->exitStatus) {
    case exit_status::kComplete: result.ending = RipEnding::kComplete; break;
    case exit_status::kSetting: result.ending = RipEnding::kSettings; break;
    case exit_status::kCancelled: result.ending = RipEnding::kCancelled; break;
    default: result.ending = RipEnding::kFailed; break;
  }
  return result;
}
