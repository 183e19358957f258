// The run record a SONDRIFT run writes when SONDRIFT_RUN_RECORD names a file (its form:
// platform/console/run_record.h), read back as a RunSummary, and the private folder it is
// written in.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "ripper/run_summary.h"

// The summary a record's text tells; a one-line reason when the text is not a whole record of
// the format this program knows.
platform::Result<RunSummary> ParseRunRecord(std::string_view text);

// ParseRunRecord of the file at `path`; a reason naming it when it cannot be read.
platform::Result<RunSummary> ReadRunRecord(const std::string& path);

// A folder of this process's own (mode 0700) under $TMPDIR, else /tmp, for one run's record;
// removed with everything in it when the object goes.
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
