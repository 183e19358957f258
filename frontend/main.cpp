// SONDRIFT: lists the audio CD in the drive and copies a range of it into a 32 kHz WAV file.
#include <cstdio>

#include "frontend/arguments.h"
#include "frontend/disc_report.h"
#include "frontend/extraction_dialogue.h"
#include "frontend/program_state.h"

// The main procedure; the console run time calls it and gives the process its exit status.
int SondriftMain(int argc, char** argv) {
  if (const int nStatus = ApplyArguments(argc, argv); nStatus != kArgumentsGoOn) return nStatus;
  ProgramState state;
  ReportDisc(state);
  WordReader reader(stdin);
  return RunExtractionDialogue(state, reader);
}
