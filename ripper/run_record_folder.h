// The private folder a SONDRIFT run writes its run record in (platform/console/run_record.h),
// so that no one else can write or replace the record sondrift-disc reads back.
#pragma once

#include <string>

// What the folders' names begin with: sondrift-disc-PID-XXXXXX, PID this process's.
inline constexpr char kRunRecordFolderPrefix[] = "sondrift-disc";

// A folder of this process's own (mode 0700) under $TMPDIR, else /tmp, for one run's record;
// removed with everything in it when the object goes (one that a killed run left, the next run
// removes: files::RemoveEndedProcessFolders).
class RunRecordFolder {
 public:
  // Path() is empty, and Error() says why, when the folder could not be made.
  RunRecordFolder();
  ~RunRecordFolder();
  RunRecordFolder(const RunRecordFolder&) = delete;
  RunRecordFolder& operator=(const RunRecordFolder&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  // The record's path inside the folder.
  std::string RecordPath() const { return path_ + "/run.record"; }

 private:
  std::string path_;
  std::string error_;
};
