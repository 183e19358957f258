// SONDRIFT: lists the audio CD in the drive and copies a range of it into a 32 kHz WAV file.
#include <cstdio>

#include "frontend/arguments.h"
#include "frontend/disc_report.h"
#include "frontend/extraction_dialogue.h"
#include "frontend/program_state.h"

int main(int argc, char** argv) {
  if (const int nStatus = ApplyArguments(argc, argv); nStatus >= 0) return nStatus;
  ProgramState state;
  ReportDisc(state);
  WordReader reader(stdin);
  return RunExtractionDialogue(state, reader);
}
