/*
 * Turns the command line into an exit status that ends the program, or into the go-ahead for the
 * run. Words are taken from left to right, and the first one that asks for text or cannot be
 * accepted decides the outcome through Print or Refuse, whose result becomes the exit status. A
 * disc path is only remembered during that pass and reaches the rest of the program through the
 * environment, so this has to run before anything reads the settings.
 */
#include "frontend/arguments.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/exit_status.h"
#include "common/setting_names.h"

namespace {

// The variable names are literal text here, not built from setting_name, so a name, default or
// limit that changes elsewhere has to be changed here by hand too.
const char kHelp[] =
    "usage: sondrift [PATH]\n"
    "       sondrift -h | --help | --version\n"
    "Lists the audio CD in the drive, asks for a file name and a range, and copies that range\n"
    "into a 32 kHz 16-bit stereo WAV file. Answers are read from standard input. PATH names the\n"
    "disc, a device or a disc image (CUE/BIN, cdrdao TOC, NRG), as SONDRIFT_DRIVE does.\n"
    "\n"
    "Answers (one word each; several may stand on one line, e.g. \"song t2\"):\n"
    "  file name              up to 8 characters, .wav is added; longer names are cut\n"
    "  start sector           t and a track number (t2) picks the whole track; else the first\n"
    "                         sector, the leading decimal digits of the word\n"
    "  number of sectors      75 a second: decimal, 0x20 hexadecimal, 010 octal\n"
    "\n"
    "Settings (environment variables):\n"
    "  SONDRIFT_DRIVE         auto (default: the first CD drive, else the demo disc), demo,\n"
    "                         none (no CD-ROM extensions), or a device or disc image path\n"
    "  SONDRIFT_DRIVE_MODEL   drive imprecision and faults as key=value pairs separated by\n"
    "                         commas: offset, jitter, slip, error, garble, flaky, speed, seed,\n"
    "                         log\n"
    "  SONDRIFT_DOS_MEMORY    free conventional memory in bytes (default and most: 651264)\n"
    "  SONDRIFT_DRIVE_LETTER  letter of the CD-ROM drive (default D)\n"
    "  SONDRIFT_READ_OFFSET   the drive's read offset correction in stereo samples, -5880 to\n"
    "                         +5880 (default 0), as AccurateRip lists it for the drive model\n"
    "  SONDRIFT_READ_PASS     which read of the range this is (default 1; sondrift-disc sets it\n"
    "                         when it reads a track again): the drive model's faults differ\n"
    "  SONDRIFT_TERMINAL      none: draw nothing on the terminal (default: /dev/tty if any)\n"
    "  SONDRIFT_PROGRESS      stderr: one line per chunk on standard error (default: none):\n"
    "                         percent=, read= (sectors), elapsed= and left= (seconds, - while\n"
    "                         not known) and speed= (multiples of 75 sectors a second)\n"
    "  SONDRIFT_RUN_RECORD    a file each run replaces, as it ends, with a record of what it did\n"
    "                         (key=value lines: file, sectors, read and file CRC-32s, AccurateRip\n"
    "                         sums, peak, ending, failing sector) for programs that run sondrift\n"
    "  SONDRIFT_EXACT_COPY    a .flac or .wav file that also takes the 44.1 kHz audio exactly as\n"
    "                         read (the bytes the read CRC-32 covers), kept as the WAV is kept\n"
    "\n"
    "Progress dialog: Esc, c, Enter, Space or Ctrl-C cancel the run, keeping what was read.\n"
    "\n"
    "After each run one line on standard error names the file, the audio it holds, its CRC-32,\n"
    "the CRC-32 of the audio as read (the one two rips compare by) with the AccurateRip sums of\n"
    "a whole track, and how the run ended. Exit status: 0 the whole range reached the file; 1 a fault, an\n"
    "empty range or input that ended at a prompt; 2 a setting or argument that cannot be\n"
    "honoured; 3 a cancelled run; a hang-up, SIGTERM or SIGQUIT ends it by that signal.\n"
    "sondrift-disc rips every track of a disc; man sondrift tells more.\n";

const char kVersion[] = "sondrift 1.3 Beta\n";

// Prints the help or the version: 0, or 1 with the reason when standard output takes none of it
// (a full disk, a closed pipe), so that a caller never takes a lost text for a printed one.
int Print(const char* lpszText) {
  // fputs may do no more than fill the stream's buffer, so a full disk can first show at the
  // flush; both must succeed. When fputs fails the flush is skipped, which keeps errno at the
  // first failure.
  if (std::fputs(lpszText, stdout) != EOF && std::fflush(stdout) == 0) return exit_status::kComplete;
  std::fprintf(stderr, "sondrift: cannot write to standard output: %s\n", std::strerror(errno));
  return exit_status::kFault;
}

// Gives back the status so that a caller can report and leave in one statement: "unknown option"
// with -x prints "sondrift: unknown option: -x (sondrift --help lists the usage)" and yields
// kSetting.
int Refuse(const char* lpszWhat, const char* lpszArg) {
  std::fprintf(stderr, "sondrift: %s: %s (sondrift --help lists the usage)\n", lpszWhat, lpszArg);
  return exit_status::kSetting;
}

}  // namespace

// The environment is touched only after the loop has accepted every word, so a refused line or a
// request for help leaves it as it was.
int ApplyArguments(int argc, char** argv) {
  const char* lpszPath = nullptr;
  bool bOptionsEnd = false;
  // Order matters: "a.cue --help" prints the help, while "a.cue b.cue --help" is refused at b.cue
  // before the help is reached.
  for (int i = 1; i < argc; ++i) {
    const char* lpszArg = argv[i];
    // An empty word starts with its terminator, not a dash, and so falls through to the path
    // checks; a lone "-" counts as an option and is refused.
    if (!bOptionsEnd && lpszArg[0] == '-') {
      if (std::strcmp(lpszArg, "-h") == 0 || std::strcmp(lpszArg, "--help") == 0) {
        return Print(kHelp);
      }
      if (std::strcmp(lpszArg, "--version") == 0) {
        return Print(kVersion);
      }
      // Lets a path begin with a dash: "-- -x.cue" names the disc -x.cue. A second "--" is itself
      // taken as a path.
      if (std::strcmp(lpszArg, "--") == 0) {
        bOptionsEnd = true;
        continue;
      }
      return Refuse("unknown option", lpszArg);
    }
    if (lpszPath) return Refuse("more than one disc given", lpszArg);
    // The quotes stand in for the word, which would otherwise leave a gap in the message.
    if (!*lpszArg) return Refuse("an empty disc path", "\"\"");
    // Keeps a pointer into argv, not a copy; being non-null also marks that a disc was given.
    lpszPath = lpszArg;
  }
  // The machine takes the disc from this variable in place of SONDRIFT_DRIVE and names the path
  // alone in its messages; one inherited from elsewhere is never taken for an argument.
  if (lpszPath ? setenv(setting_name::kDriveArgument, lpszPath, 1) != 0 : unsetenv(setting_name::kDriveArgument) != 0)
    return Refuse("cannot take the disc path", lpszPath ? lpszPath : "\"\"");
  return kArgumentsGoOn;
}
