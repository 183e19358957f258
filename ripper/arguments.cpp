/*
 * Turns argv into one Arguments, stopping at the first thing to report. ParseArguments offers each
 * word to ReadFlag, then ReadValueOption, then ReadOperand, which fill Arguments and the LineState
 * beside it; CheckModes and CheckFiles then test the combinations that can only be judged once the
 * whole line is read. exitNow is the state they share: once set, by printed help or a usage error,
 * the loop ends and the later checks leave it alone, so the first status stands. A caller has to
 * look at exitNow before using the other fields.
 */
#include "ripper/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "ripper/file_name_template.h"
#include "ripper/image_files.h"
#include "ripper/track_choice.h"

namespace {

const char kHelp[] =
    "usage: sondrift-disc [--test] [--retries N] [--accuraterip FILE | --fetch-accuraterip]\n"
    "                     [--drive-offsets FILE] [--resume | --force] [--format LIST]\n"
    "                     [--name TEMPLATE] [PATH] [TRACKS]\n"
    "       sondrift-disc --image [--name TEMPLATE] [--test] [...] [PATH]\n"
    "       sondrift-disc --info [PATH]\n"
    "       sondrift-disc --find-offset (--accuraterip FILE | --fetch-accuraterip) [PATH]\n"
    "       sondrift-disc --analyze [--accuraterip FILE | --fetch-accuraterip] [PATH]\n"
    "       sondrift-disc --verify [--accuraterip FILE | --fetch-accuraterip] [FOLDER]\n"
    "       sondrift-disc -h | --help | --version\n"
    "Rips every audio track of the disc into TRACK01.flac, TRACK02.flac, ... (the audio exactly\n"
    "as read, tagged from the disc) in the current folder, running sondrift once per track, and\n"
    "writes tracks.cue (a CUE sheet of the files, with the disc's catalog number, CD-TEXT titles\n"
    "and performers, ISRCs), tracks.m3u and tracks.log (a YAML rip log: the disc, its IDs, each\n"
    "track's reads, checksums and status).\n"
    "PATH names the disc (a device or a disc image) as SONDRIFT_DRIVE does; the other SONDRIFT_\n"
    "settings apply to every run. Data tracks are skipped. Files of those names are replaced\n"
    "only when an earlier sondrift-disc run wrote them. TRACKS rips only the tracks it lists,\n"
    "such as 3 or 1,4-6; a word of digits, commas and dashes only is TRACKS, not PATH (give\n"
    "such a disc path as ./123). One run at a time rips in a folder. --info prints the disc's\n"
    "table of contents, catalog, CD-TEXT, ISRCs and IDs, and rips nothing. --verify checks a rip\n"
    "with no disc: every claim of FOLDER's tracks.log (default the current folder) against the\n"
    "files, each decoded and summed again, and the log against its SHA-256 line.\n"
    "  --resume             keep the tracks an earlier run of this disc left complete (verified,\n"
    "                       with --test) whose files are unchanged: the default\n"
    "  --force              rip every chosen track again\n"
    "  --format LIST        the files kept of each track, one or a comma list: flac (the\n"
    "                       default) or wav, the audio as read (44.1 kHz), and wav32, sondrift's\n"
    "                       32 kHz TRACKnn.wav; a folder of an earlier 32 kHz rip stays wav32\n"
    "                       unless --format or --force is given\n"
    "  --name TEMPLATE      the exact copies' names: %n the track's number (two digits, needed),\n"
    "                       %t its title, %p its performer, %a the album's title, %A its\n"
    "                       performer, %% a percent sign (default TRACK%n); '/', control\n"
    "                       characters and leading dots become '_'\n"
    "  --image              one FLAC file of the whole disc instead (disc.flac, or --name with\n"
    "                       %a, %A, %%): sector 0 (a hidden track too) to the last audio\n"
    "                       track's end, the disc's table in its CUESHEET block, tracks.cue\n"
    "                       pointing into it; each track's sums are those of its part\n"
    "\n"
    "  --test               test and copy: read every track twice and compare the read CRCs;\n"
    "                       when they differ, read again until two reads agree\n"
    "  --retries N          with --test: reads after the second when they disagree (0 to 99,\n"
    "                       default 4)\n"
    "  --accuraterip FILE   check the tracks against an AccurateRip response (dBAR-....bin)\n"
    "  --fetch-accuraterip  fetch that response from SONDRIFT_ACCURATERIP_URL (default\n"
    "                       http://www.accuraterip.com/accuraterip) and check the tracks\n"
    "  --find-offset        rip nothing: find the drive's read offset from the disc in it and\n"
    "                       the AccurateRip response (--accuraterip or --fetch-accuraterip)\n"
    "  --analyze            rip nothing: measure what secure reading must know of the drive\n"
    "                       (its cache, its C2 pointers, the audio before track 1, and with\n"
    "                       a response its read offset), a line a finding\n"
    "  --ctdb FILE          check the tracks and the disc against a CUETools database answer\n"
    "                       (its XML); a track either database confirms is accurate\n"
    "  --fetch-ctdb         fetch that answer from SONDRIFT_CTDB_URL (default\n"
    "                       http://db.cuetools.net) and check the tracks\n"
    "  --drive-offsets FILE AccurateRip's drive offset list (DriveOffsets.bin): the read offset\n"
    "                       of the drive it names, when SONDRIFT_READ_OFFSET is not set\n"
    "\n"
    "Exit status: 0 every audio track ripped completely (and with --test verified); 1 a track\n"
    "failed or stayed unverified (the others are still ripped) or the disc cannot be ripped\n"
    "(--verify: a claim of the log does not hold);\n"
    "2 a setting or argument that cannot be honoured; 3 a run was cancelled.\n";

// "--name VALUE" or "--name=VALUE"; the value, advancing i, or nullopt when arg is not the option.
std::optional<std::string> OptionValue(const std::string& name, const std::string& arg, int argc, char** argv,
                                       int& i, bool& missing) {
  // The two-word form takes the next word whatever it looks like: "--name --test" makes "--test"
  // the template and leaves the test option unread.
  if (arg == name) {
    if (i + 1 >= argc) {
      // An empty string rather than nullopt tells the caller that the option did match, so its
      // branch runs and reports the missing value instead of trying the next option.
      missing = true;
      return std::string();
    }
    return std::string(argv[++i]);
  }
  // The "=" in the prefix keeps a longer option of the same beginning from matching. "--ctdb="
  // yields an empty value with missing still false, which is why the file options test for
  // emptiness too.
  if (arg.rfind(name + "=", 0) == 0) return arg.substr(name.size() + 1);
  return std::nullopt;
}

// Limiting the text to two digits is what bounds the value at 99 and keeps atoi from overflowing:
// "07" gives 7, while "", "-1" and "100" give nullopt.
std::optional<int> Retries(const std::string& text) {
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::atoi(text.c_str());
}

// Prints the help or the version: 0, or 1 with the reason when standard output takes none of it.
int Print(const std::string& text) {
  // Standard output may be buffered, so a full disk can show only at the flush; testing fputs
  // alone would report success for text that was lost.
  if (std::fputs(text.c_str(), stdout) != EOF && std::fflush(stdout) == 0) return exit_status::kComplete;
  std::fprintf(stderr, "sondrift-disc: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_status::kFault;
}

// Both prints the line and yields the status, so a second call for the same command line would
// print a second message; the loop and the later checks test exitNow first to prevent that.
int Usage(const char* what, const std::string& arg) {
  std::fprintf(stderr, "sondrift-disc: %s: %s (sondrift-disc --help lists the usage)\n", what, arg.c_str());
  return exit_status::kSetting;
}

// --verify takes a folder and an AccurateRip response: the first option given for a rip, or
// two folders, is a usage error. A folder named as a list of tracks is the folder.
std::optional<int> CheckVerify(Arguments& a, bool resume) {
  // The order of the rows, not of the command line, picks the option that is named: "--verify
  // --test --info" reports --info. Either CTDB option is reported as "--ctdb". --retries has no
  // row because CheckModes refuses it without --test, and --test is refused here.
  const struct {
    bool given;
    const char* option;
  } ripOnly[] = {{a.info, "--info"},
                 {a.findOffset, "--find-offset"},
                 {a.analyze, "--analyze"},
                 {a.image, "--image"},
                 {a.plan.test, "--test"},
                 {resume, "--resume"},
                 {a.force, "--force"},
                 {a.formatsGiven, "--format"},
                 {a.nameGiven, "--name"},
                 {!a.ctdbFile.empty() || a.fetchCtdb, "--ctdb"},
                 {!a.driveOffsetsFile.empty(), "--drive-offsets"}};
  for (const auto& option : ripOnly)
    if (option.given) return Usage("--verify takes a folder and an AccurateRip response only", option.option);
  // ReadOperand files a folder called "2024" under tracks, as it is all digits, so with path empty
  // that word is moved over. Both being filled means two folders were given.
  if (!a.tracks.empty() && !a.path.empty()) return Usage("--verify takes one folder", a.tracks);
  if (a.path.empty()) a.path = a.tracks;
  a.tracks.clear();
  return std::nullopt;
}

// What reading the line keeps beside the arguments themselves.
struct LineState {
  bool optionsEnd = false;   // "--" read: every later word is a disc or a list of tracks
  // Serves to refuse --resume beside --force or --verify and is then dropped; resuming is the
  // default, so Arguments carries force alone.
  bool resume = false;
  std::string retriesGiven;  // the --retries word, when given
};

// An option that takes no value: false when `arg` is none.
bool ReadFlag(const std::string& arg, Arguments& a, LineState& line) {
  if (arg == "--") {
    line.optionsEnd = true;
  } else if (arg == "-h" || arg == "--help") {
    // Setting exitNow ends the loop in ParseArguments, so words after --help are never looked at,
    // even wrong ones.
    a.exitNow = Print(kHelp);
  } else if (arg == "--version") {
    a.exitNow = Print(std::string("sondrift-disc ") + kVersion + "\n");
  } else if (arg == "--test") {
    a.plan.test = true;
  } else if (arg == "--info") {
    a.info = true;
  } else if (arg == "--image") {
    a.image = true;
  } else if (arg == "--find-offset") {
    a.findOffset = true;
  } else if (arg == "--analyze") {
    a.analyze = true;
  } else if (arg == "--verify") {
    a.verify = true;
  } else if (arg == "--resume" || arg == "--force") {
    // The option that comes second is the one named in the error; repeating the same one is
    // accepted.
    if ((arg == "--force" && line.resume) || (arg == "--resume" && a.force))
      a.exitNow = Usage("give --resume or --force, not both", arg);
    (arg == "--force" ? a.force : line.resume) = true;
  } else if (arg == "--fetch-accuraterip") {
    a.fetchAccurateRip = true;
  } else if (arg == "--fetch-ctdb") {
    a.fetchCtdb = true;
  } else {
    return false;
  }
  return true;
}

// An option that takes a value, advancing i past it: false when `arg` is none.
bool ReadValueOption(const std::string& arg, int argc, char** argv, int& i, Arguments& a, LineState& line) {
  // One variable serves the whole chain: a call that sets it also returns a value, so that call's
  // branch is taken and no later option sees it true.
  bool missing = false;
  if (const auto ctdb = OptionValue("--ctdb", arg, argc, argv, i, missing)) {
    if (missing || ctdb->empty()) a.exitNow = Usage("--ctdb takes a file", arg);
    else a.ctdbFile = *ctdb;
  } else if (const auto retries = OptionValue("--retries", arg, argc, argv, i, missing)) {
    const std::optional<int> n = Retries(*retries);
    if (missing || !n) a.exitNow = Usage("--retries takes a number from 0 to 99", missing ? arg : *retries);
    else a.plan.retries = *n;
    // Keeps the word as typed, "--retries" or "--retries=3": not being empty, it tells CheckModes
    // that the option was given, and it is what the error shows.
    line.retriesGiven = arg;
  } else if (const auto list = OptionValue("--format", arg, argc, argv, i, missing)) {
    platform::Result<TrackFormats> formats = ParseFormats(missing ? std::string() : *list);
    if (!formats.ok()) a.exitNow = Usage(("--format: " + formats.error()).c_str(), missing ? arg : *list);
    else a.formats = *formats;
    a.formatsGiven = true;
  } else if (const auto pattern = OptionValue("--name", arg, argc, argv, i, missing)) {
    // Checked once the whole line is read: an image's template names no track.
    if (missing) a.exitNow = Usage("--name: a template", arg);
    else a.nameTemplate = *pattern;
    // Tells "--name=" from no --name at all, since nameTemplate is empty in both cases and
    // CheckFiles fills in a default for an empty one.
    a.nameGiven = true;
  } else if (const auto file = OptionValue("--accuraterip", arg, argc, argv, i, missing)) {
    if (missing || file->empty()) a.exitNow = Usage("--accuraterip takes a file", arg);
    else a.accurateRipFile = *file;
  } else if (const auto offsets = OptionValue("--drive-offsets", arg, argc, argv, i, missing)) {
    if (missing || offsets->empty()) a.exitNow = Usage("--drive-offsets takes a file", arg);
    else a.driveOffsetsFile = *offsets;
  } else {
    return false;
  }
  return true;
}

// A word that is no option: the list of tracks or the disc's path; an unknown option or a
// second disc or list is a usage error.
void ReadOperand(const std::string& arg, Arguments& a, const LineState& line) {
  // The first list-like word becomes the tracks. One with a leading dash needs "--" before it,
  // else it is not accepted as a list. arg[0] is valid for an empty word too, as std::string ends
  // in a null character.
  if (IsTrackListWord(arg) && a.tracks.empty() && (line.optionsEnd || arg[0] != '-')) {
    a.tracks = arg;
  } else if ((!line.optionsEnd && arg[0] == '-') || arg.empty() || !a.path.empty() || IsTrackListWord(arg)) {
    // A second list, as in "1,4 5-6", is refused even while path is empty, not taken as a disc;
    // "./5" gets through as a path because it has characters no list has.
    const char* what = IsTrackListWord(arg) ? "more than one list of tracks given"
                       : !a.path.empty()    ? "more than one disc given"
                       : arg.empty()        ? "an empty disc path"
                                            : "unknown option";
    a.exitNow = Usage(what, arg);
  } else {
    a.path = arg;
  }
}

// The modes (--find-offset, --analyze, --verify, --info) and --retries held against the rest of
// the line.
void CheckModes(Arguments& a, const LineState& line) {
  // Each test begins with exitNow so that the first conflict found is the only one printed, and
  // help that ended the line with 0 keeps its status.
  if (!a.exitNow && a.findOffset && (a.info || !a.tracks.empty()))
    a.exitNow = Usage("--find-offset takes a disc alone", a.info ? "--info" : a.tracks);
  if (!a.exitNow && a.findOffset && a.accurateRipFile.empty() && !a.fetchAccurateRip)
    a.exitNow = Usage("--find-offset needs --accuraterip FILE or --fetch-accuraterip", "--find-offset");
  if (!a.exitNow && a.analyze && (a.info || a.findOffset || !a.tracks.empty()))
    a.exitNow = Usage("--analyze takes a disc alone", a.info ? "--info" : a.findOffset ? "--find-offset" : a.tracks);
  if (!a.exitNow && a.verify) a.exitNow = CheckVerify(a, line.resume);
  if (!a.exitNow && a.info && !a.tracks.empty()) a.exitNow = Usage("--info takes no list of tracks", a.tracks);
  // Retries are reads after a test and a copy that disagree: without --test there are none.
  if (!a.exitNow && !line.retriesGiven.empty() && !a.plan.test)
    a.exitNow = Usage("--retries takes effect only with --test", line.retriesGiven);
}

// --image beside the options it cannot go with.
void CheckImage(Arguments& a) {
  if (a.exitNow || !a.image) return;
  // The order of these cases must match that of the word picked for Usage below, or the message
  // and the word it names would disagree. "--format flac" passes because it asks for what --image
  // writes anyway; "flac,wav" does not.
  const char* refused = a.info || a.findOffset || a.analyze ? "--image rips the disc; --info, --find-offset and --analyze rip nothing"
                        : !a.tracks.empty()    ? "--image rips the whole disc: give no list of tracks"
                        : a.formatsGiven && !(a.formats == TrackFormats{true, false, false})
                            ? "--image writes one FLAC file: give no --format but flac"
                            : nullptr;
  if (refused)
    a.exitNow = Usage(refused, a.info         ? "--info"
                               : a.findOffset ? "--find-offset"
                               : a.analyze    ? "--analyze"
                               : !a.tracks.empty() ? a.tracks
                                                   : "--format");
}

// The files' names and formats, then the databases' sources, each given once.
void CheckFiles(Arguments& a) {
  // Runs while nameTemplate still holds what was typed; once the default is filled in, an empty
  // "--name=" could no longer be told apart.
  if (!a.exitNow && a.nameGiven) {
    const std::optional<std::string> error = a.image ? ImageNameError(a.nameTemplate) : NameTemplateError(a.nameTemplate);
    if (error) a.exitNow = Usage(("--name: " + *error).c_str(), a.nameTemplate);
  }
  CheckImage(a);
  // Has to come after the check of a given template and before FormatsError, which is handed the
  // template the files will really have. It fills in the default even when exitNow is set.
  if (a.nameTemplate.empty()) a.nameTemplate = a.image ? kDefaultImageTemplate : kDefaultNameTemplate;
  if (const auto error = a.exitNow ? std::nullopt : FormatsError(a.formats, a.nameTemplate, a.nameGiven))
    a.exitNow = Usage(error->c_str(), a.nameGiven ? a.nameTemplate : "--format");
  if (!a.exitNow && a.fetchAccurateRip && !a.accurateRipFile.empty())
    a.exitNow = Usage("give --accuraterip FILE or --fetch-accuraterip, not both", "--fetch-accuraterip");
  if (!a.exitNow && a.fetchCtdb && !a.ctdbFile.empty())
    a.exitNow = Usage("give --ctdb FILE or --fetch-ctdb, not both", "--fetch-ctdb");
}

}  // namespace

Arguments ParseArguments(int argc, char** argv) {
  Arguments a;
  LineState line;
  // argv[0] is the program's name. i is passed by reference to ReadValueOption, which steps over a
  // value it takes, so "--retries 3" uses up two words in one round.
  for (int i = 1; i < argc && !a.exitNow; ++i) {
    const std::string arg = argv[i];
    if (line.optionsEnd || !(ReadFlag(arg, a, line) || ReadValueOption(arg, argc, argv, i, a, line)))
      ReadOperand(arg, a, line);
  }
  // Modes are checked before files, so "--info 3 --name=x" reports the list of tracks, not the
  // template.
  CheckModes(a, line);
  CheckFiles(a);
  return a;
}
