// The run record: what an extraction run did, written on request (SONDRIFT_RUN_RECORD=PATH) when
// the run ends, for a program that runs sondrift and must learn the result without reading the
// human summary line (sondrift-disc reads it back with ReadRunRecord). The file is replaced whole
// at every run's end, in every ending (a run ended by a signal writes it before the program ends
// by that signal). Its form, one `key=value` line each, keys in this order, absent keys meaning
// "not known" or "not so":
//
//   sondrift-run-record 1          the format and its version: always the first line
//   file=NAME                      the final name of the run's file (links followed)
//   partial=NAME                   the name the audio was left under beside an existing file
//                                  (or the temporary name, when the final name could not take it)
//   audio=yes|no                   whether the run left a file of its own holding its audio
//   sectors=N                      sectors of audio in that file (75 a second, as the summary)
//   file-crc32=xxxxxxxx            zlib's CRC-32 of that file's data chunk (32 kHz)
//   data-bytes=N                   with SONDRIFT_RUN_RECORD_BLOCKS=yes: the bytes of that data
//   block-crc32=xxxxxxxxyyyyyyyy…  chunk and the CRC-32 of each 1024 bytes of it (the last
//                                  block may be shorter), eight hex digits each, so that two
//                                  runs' files can be compared without reading them again
//   copy=NAME                      with SONDRIFT_EXACT_COPY: the final name of the exact copy
//   copy-partial=NAME              the name the copy was left under beside an existing file (or
//                                  its temporary name)
//   copy-audio=yes|no              whether the run left a copy of its own (a file of its own)
//   copy-bytes=N                   the audio bytes in that copy: read-bytes, when it is whole
//   read-crc32=xxxxxxxx            zlib's CRC-32 of the audio as read (44.1 kHz); this and the
//                                  peak only when some audio was read
//   read-bytes=N                   bytes of the audio as read that the checksums took
//   accuraterip-v1=xxxxxxxx        the AccurateRip sums, only when the range is one whole track
//   accuraterip-v2=xxxxxxxx
//   ctdb-crc32=xxxxxxxx            zlib's CRC-32 of the part of that track the CUETools database
//                                  takes (platform/ctdb.h), likewise only for a whole track
//   peak=0.500000                  largest sample magnitude read, a fraction of full scale (32768)
//   peak-sample=16384              the same magnitude as a 16-bit sample
//   ending=WORD                    complete, empty, cancelled, signal, stopped, file-failure,
//                                  no-memory
//   signal=SIGTERM                 ending=signal: the signal that ends the program
//   sector=N                       the first sector of the range that is not in the file
//   failing-sector=N               the sector the drive named as failing, when it named one
//   range-start=N                  the range's first sector, when a sector below is listed
//   unreadable=F-L@mm:ss.ff ...    sectors that never read in their attempts (given as silence
//                                  when the run keeps going), as ranges of absolute sectors, each
//                                  with where it begins into the range; one sector is F@mm:ss.ff
//   recovered=F-L@mm:ss.ff ...     sectors that read only when tried again (or whose C2 error
//                                  pointers had them read again until two reads agreed)
//   uncertain=F-L@mm:ss.ff ...     sectors the C2 pointers flagged on which no two reads agreed,
//                                  and sectors beside suspect ones that an agreed read holds
//                                  otherwise than the disc read them
//   retry-reads=N                  the reads the retries of failing sectors sent
//   agreed-sectors=N               sectors taken from an agreed read (SONDRIFT_AGREED_READ), not
//                                  read from the disc: the read CRC and sums cover them too
//   message=CAPTION: TEXT          a message box the run showed (or answered at once), one line
//                                  each, in order
//   text=...                       the ending as the summary line words it (the rest of the line)
//
// Names and text never hold a line end: one would be written as a space. A reader takes the
// ending from `ending=`; `text=` is for people.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/run_report.h"
#include "platform/result.h"

namespace console {

inline constexpr char kRunRecordVariable[] = "SONDRIFT_RUN_RECORD";
inline constexpr char kRunRecordBlocksVariable[] = "SONDRIFT_RUN_RECORD_BLOCKS";
inline constexpr char kRunRecordOnlyVariable[] = "SONDRIFT_RUN_RECORD_ONLY";
inline constexpr char kRunRecordFormat[] = "sondrift-run-record 1";
inline constexpr std::size_t kRecordBlockBytes = 1024;  // of the data chunk: 256 stereo samples at 32 kHz

// Sectors first..last, inclusive.
struct SectorRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool operator==(const SectorRange&) const = default;
};

// Sorted sectors joined into ranges of consecutive ones.
std::vector<SectorRange> RangesOfSectors(const std::vector<std::int32_t>& sectors);

struct AccurateRipSums {
  std::uint32_t v1 = 0;
  std::uint32_t v2 = 0;
  bool operator==(const AccurateRipSums&) const = default;
};

struct RunRecord {
  std::string file;
  std::string partial;  // empty when the audio is at the final name or there is none
  bool audio = false;   // sectors and fileCrc are set
  std::uint64_t sectors = 0;
  std::uint32_t fileCrc = 0;             // of the WAV file's data (32 kHz)
  std::uint64_t dataBytes = 0;
  std::vector<std::uint32_t> blockCrcs;  // of each kRecordBlockBytes of the data
  std::string copy;         // the exact copy's final name; empty when none was asked for
  std::string copyPartial;  // empty when the copy is at its final name or there is none
  bool copyAudio = false;   // the run left a copy of its own, of copyBytes of audio
  std::uint64_t copyBytes = 0;
  std::optional<std::uint32_t> readCrc;  // of the audio as read (44.1 kHz); nothing was read: none
  std::uint64_t readBytes = 0;
  std::optional<AccurateRipSums> accurateRip;  // of the audio as read, for a whole track
  std::optional<std::uint32_t> ctdbCrc;        // likewise: the CUETools database's track CRC
  std::optional<std::uint32_t> peakSample;     // 0 to 32768; nothing was read: none
  RunEnding ending = RunEnding::kComplete;
  std::string signal;
  std::int64_t sector = 0;
  std::optional<std::int64_t> failingSector;  // as the drive named it
  std::int64_t rangeStart = 0;               // where the positions below count from
  std::vector<SectorRange> unreadable;       // never read: silence in the file when kept going
  std::vector<SectorRange> recovered;        // read only when tried again
  std::vector<SectorRange> uncertain;        // flagged, and no two reads agreed
  std::uint64_t retryReads = 0;
  std::uint64_t agreedSectors = 0;           // taken from an agreed read, not read again
  std::vector<std::string> messages;         // the message boxes, "caption: text"
  std::string text;  // "complete", "stopped at sector 8823: Read fault. (sector 9000)", ...

  bool operator==(const RunRecord&) const = default;
  bool Complete() const { return ending == RunEnding::kComplete; }
  // The largest sample magnitude read, a fraction of full scale.
  std::optional<double> Peak() const;
  // The sector the drive named as failing, or where a stopped run stopped when it named none.
  std::optional<std::int64_t> FailingSector() const;
};

// The record's text, as described above.
std::string FormatRunRecord(const RunRecord& record);

// The record a text holds; a one-line reason when it is not a whole record of this format.
platform::Result<RunRecord> ParseRunRecord(std::string_view text);

// ParseRunRecord of the file at `path`; a reason naming it when it cannot be read.
platform::Result<RunRecord> ReadRunRecord(const std::string& path);

// The path SONDRIFT_RUN_RECORD names: empty when it is unset or empty; refused when it cannot be
// a regular file (a folder, a FIFO, a device, a name in a folder that does not exist) or its
// folder takes no new file.
platform::Result<std::string> RunRecordSetting(const char* value);

// Whether SONDRIFT_RUN_RECORD_BLOCKS asks for the block CRCs: yes; unset or empty: no; any other
// value is refused.
platform::Result<bool> RunRecordBlocksSetting(const char* value);

// Whether SONDRIFT_RUN_RECORD_ONLY asks that the summary go into the run record only, not on
// standard error as well (sondrift-disc's test reads, whose copy tells the same): yes; unset or
// empty: no; any other value is refused.
platform::Result<bool> RunRecordOnlySetting(const char* value);

// Writes the record to `path` (from RunRecordSetting) when it is not empty, replacing the file
// whole. A record that cannot be written is told in a note.
void WriteRunRecord(const std::string& path, const RunRecord& record);

}  // namespace console
