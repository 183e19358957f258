// SONDRIFT: lists the audio CD in the drive and copies a range of it into a 32 kHz WAV file.
#include <cstdio>
#include <cstring>

#include "frontend/disc_report.h"
#include "frontend/extraction_dialogue.h"
#include "frontend/program_state.h"

namespace {

const char kHelp[] =
    "usage: sondrift\n"
    "Lists the audio CD in the drive, asks for a file name and a range, and copies that range\n"
    "into a 32 kHz 16-bit stereo WAV file. Answers are read from standard input.\n"
    "\n"
    "Settings (environment variables):\n"
    "  SONDRIFT_DRIVE         auto (default: the first CD drive, else the demo disc), demo,\n"
    "                         none (no CD-ROM extensions), or a device or disc image path\n"
    "  SONDRIFT_DRIVE_MODEL   drive imprecision and faults as key=value pairs separated by\n"
    "                         commas: offset, jitter, slip, error, flaky, speed, seed, log\n"
    "  SONDRIFT_DOS_MEMORY    free conventional memory in bytes (default and most: 651264)\n"
    "  SONDRIFT_DRIVE_LETTER  letter of the CD-ROM drive (default D)\n"
    "  SONDRIFT_TERMINAL      none: draw nothing on the terminal (default: /dev/tty if any)\n"
    "  SONDRIFT_PROGRESS      stderr: one line per chunk on standard error (default: none):\n"
    "                         percent=, read= (sectors), elapsed= and left= (seconds, - while\n"
    "                         not known) and speed= (multiples of 75 sectors a second)\n";

}  // namespace

// The main procedure; the console run time calls it and gives the process its exit status.
int SondriftMain(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  ProgramState state;
  ReportDisc(state);
  WordReader reader(stdin);
  return RunExtractionDialogue(state, reader);
}
