// sondrift-disc never writes over a file that is not one of its own outputs: before it rips, every
// name it will write (the tracks' WAV files, tracks.cue, tracks.m3u, tracks.log) must be free, or
// hold what an earlier run wrote there: a sheet, playlist or rip log bearing its mark, a WAV file
// such a sheet names, and beside it a partial file (TRACKnn.partial.wav) that is a sondrift WAV. Anything else there (another file, a folder, a link, a device) stops the
// run before it starts.
#pragma once

#include <string>

#include "platform/files/folder_lock.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "platform/status.h"
#include "ripper/album.h"
#include "ripper/drive_model_setting.h"

// The lock file by which one run at a time rips in a folder.
inline constexpr char kLockName[] = ".sondrift-disc.lock";

// Ok when every output name of the album may be written; else a one-line reason naming the first
// name that may not.
platform::Status MayWriteOutputs(const Album& album);

// The folder for this run: its `lock` taken, no file in the way, the temporary files a killed run
// left under the output names removed, the drive model's log begun (opened with `settings` for
// the runs' `drive`); exit_status::kComplete, else the exit status with the reason told.
int ClaimFolder(const platform::Result<files::FolderLock>& lock, const Album& album, const RipDriveModel& model,
                const platform::Settings& settings, const std::string& drive);
