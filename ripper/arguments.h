// sondrift-disc's command line: [--test] [--retries N] [--accuraterip FILE | --fetch-accuraterip]
// [--ctdb FILE | --fetch-ctdb] [--format LIST] [--name TEMPLATE] [--image] [PATH] [TRACKS], --info [PATH],
// --find-offset and --analyze with a disc alone, --verify
// [--accuraterip FILE | --fetch-accuraterip] [FOLDER], and -h/--help, --version.
#pragma once

#include <optional>
#include <string>

#include "ripper/track_files.h"
#include "ripper/verified_rip.h"

inline constexpr char kVersion[] = "1.3 Beta";
inline constexpr int kMostRetries = 99;

struct Arguments {
  std::string path;                // the disc (--verify: the folder); empty: as SONDRIFT chooses (the current folder)
  std::string tracks;              // the TRACKS word; empty: every track
  RipPlan plan;
  std::string accurateRipFile;     // --accuraterip FILE
  bool fetchAccurateRip = false;   // --fetch-accuraterip
  std::string ctdbFile;            // --ctdb FILE: the CUETools database's answer
  bool fetchCtdb = false;          // --fetch-ctdb
  std::string driveOffsetsFile;    // --drive-offsets FILE: AccurateRip's drive offset list
  bool info = false;               // --info: tell what the disc holds, rip nothing
  bool findOffset = false;         // --find-offset: find the drive's read offset, rip nothing
  bool analyze = false;            // --analyze: measure what the drive does, rip nothing
  bool verify = false;             // --verify: check an earlier rip's folder against its log, no disc
  bool force = false;              // --force: rip again the tracks an earlier run left complete
  TrackFormats formats = kDefaultFormats;  // --format LIST
  bool formatsGiven = false;
  std::string nameTemplate;        // --name TEMPLATE (file_name_template.h)
  bool nameGiven = false;
  bool image = false;              // --image: one FLAC file of the whole disc
  std::optional<int> exitNow;      // help or version printed (0), or a usage error (2) reported
};

// Parses argv; prints the help or version on standard output, a usage error as one line on
// standard error.
Arguments ParseArguments(int argc, char** argv);
