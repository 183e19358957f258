#include "ripper/track_rip.h"

#include <csignal>
#include <cstring>

#include "platform/shell/child_process.h"

RipEnding RipTrack(const std::string& sondrift, const std::string& driveSetting, const AlbumTrack& track,
                   std::string& detail) {
  // "TRACKnn" is within the eight characters SONDRIFT keeps of a name.
  const std::string baseName = track.fileName.substr(0, track.fileName.size() - 4);
  const std::string answers = baseName + " t" + std::to_string(track.number) + "\n";
  const std::optional<shell::ChildEnding> ending =
      shell::RunChild(sondrift, {}, {{"SONDRIFT_DRIVE", driveSetting}}, answers, detail);
  if (!ending) return RipEnding::kNotRun;
  if (ending->signal != 0) {
    detail = std::string("sondrift was ended by signal ") + std::to_string(ending->signal) + " (" +
             strsignal(ending->signal) + ")";
    return RipEnding::kCancelled;
  }
  detail = "sondrift exit status " + std::to_string(ending->exitStatus);
  switch (ending->exitStatus) {
    case 0: return RipEnding::kComplete;
    case 2: return RipEnding::kSettings;
    case 3: return RipEnding::kCancelled;
    default: return RipEnding::kFailed;
  }
}
