// tracks.log, the rip log sondrift-disc writes beside the sheet: YAML that a person reads and a
// program parses. It tells the tool, the date, the drive and the settings; the disc (its tracks,
// catalog, IDs and AccurateRip file name); per audio track its file, reads and their CRCs, the
// AccurateRip sums and verdict, the file's CRC and peak, its status and the sectors that failed
// or disagreed; then a verdict for the disc. It is written whole after every track, so that an
// interrupted rip leaves a log that is true of what was done. Its first line is the mark by
// which a later run knows it as its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/audio_file_scan.h"
#include "ripper/accuraterip_response.h"
#include "ripper/album.h"
#include "ripper/ctdb_lookup.h"
#include "ripper/disc_ids.h"
#include "ripper/verified_rip.h"
#include "ripper/wav_scan.h"

inline constexpr char kRipLogName[] = "tracks.log";
// The most of a log a later run reads, both to know it as its own and to resume from it.
inline constexpr std::size_t kMostRipLogBytes = 16 << 20;

struct RipSettings {
  std::string version;      // of sondrift-disc
  std::string date;         // when the rip began, ISO 8601 UTC
  std::string driveSetting; // SONDRIFT_DRIVE as the runs get it
  std::string driveModel;   // SONDRIFT_DRIVE_MODEL, empty for an exact drive
  std::int32_t readOffset = 0;  // SONDRIFT_READ_OFFSET, stereo samples
  RipPlan plan;
  std::string readOffsetSource = "none";  // "setting", "table", "found" or "none"
};

struct TrackLog {
  std::size_t track = 0;          // index into the album's tracks
  std::optional<TrackRip> rip;    // none: not ripped (yet)
  std::optional<double> peak;     // of the audio as read (the run record's)
  AccurateRipVerdict verdict;
  std::vector<SectorRange> disagreeing;
  // Kept from an earlier run instead of ripped (complete, its file unchanged): that run's entry,
  // written again as it was.
  std::optional<std::string> earlier;
  bool earlierGood = false;       // that entry tells a track ripped well
  std::vector<SectorRange> unreadable = {};  // of the kept read: silence in the file
  std::vector<SectorRange> recovered = {};   // in any read, read only when tried again
  std::vector<SectorRange> uncertain = {};   // of the kept read: flagged, no two reads agreed
  bool earlierVerified = false;   // that entry tells a track verified by test and copy
  std::optional<std::uint32_t> earlierCtdbCrc;  // the CUETools database's CRC that entry gives
  // The track's exact copy as read back after its rip, when the run left it at the track's name.
  std::optional<files::AudioFileFacts> copyFacts;
  // The track's kept 32 kHz WAV as read back after its rip, when the run left it at its name.
  std::optional<files::AudioFileFacts> wavFacts;
  // The track is a part of the disc's image (--image): its file is the image, its reads those of
  // the image, its sums and CRCs those of its part of the image (no 32 kHz file of its own).
  bool inImage = false;
};

// The disc's image (--image): the range it reads and the entry of its own reads.
struct ImageLog {
  AlbumTrack range;
  TrackLog entry;
};

struct RipLog {
  const Album* album = nullptr;
  DiscIds ids;
  RipSettings settings;
  const AccurateRipLookup* lookup = nullptr;
  const CtdbLookup* ctdb = nullptr;  // none, or no answer in it: the CUETools database not asked
  std::vector<TrackLog> tracks;   // every audio track, in order (the hidden track first)
  std::optional<ImageLog> image;  // written after the tracks, as "image:"
  bool finished = false;          // the rip ended (else it is under way or was interrupted)
};

// The log's text (the image's section, when there is one, after the tracks: a list of one
// entry in the tracks' form, from "file:" on, its start, sectors and read CRCs those of the
// whole image); its last line, "SHA-256: "HEX"", holds the SHA-256 of every byte before it.
std::string RipLogText(const RipLog& log);

// A range of sectors the rip found suspicious, where it lies.
struct SuspiciousPosition {
  int track = 0;              // its number
  const char* kind = "";      // unreadable, uncertain, recovered, disagreeing
  SectorRange sectors;        // absolute sectors
  std::string at;             // mm:ss.ff into the track
};

// Every such range of the ripped tracks, track by track: unreadable, uncertain, recovered,
// disagreeing.
std::vector<SuspiciousPosition> SuspiciousPositions(const RipLog& log);

// The verdict for the disc, one line: "in progress: ...", or what the finished rip proved.
// The verdict for the disc, one line: "in progress: ...", or what the finished rip proved:
// "good: ..." when every track is accurate by AccurateRip or verified by test and copy,
// "complete, not verified: ..." when every track is whole but some are neither, else
// "not proven: ..." with what keeps each track from proving itself.
std::string DiscVerdict(const RipLog& log);

// The pressing offset at which every audio track of the disc is accurate, when the log holds
// them all and that is one shift other than 0 (ripper/pressing_check.h); else none.
std::optional<std::int32_t> PressingOfDisc(const RipLog& log);

// Whether a file's text is a log this program wrote.
bool IsOwnRipLog(const std::string& text);
