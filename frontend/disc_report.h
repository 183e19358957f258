// The first half of SONDRIFT's run: finds the drive and reports the disc (UPC code, banner,
// directory of audio tracks, total time, driver status, sector size), filling the track table.
#pragma once

#include "frontend/program_state.h"

void ReportDisc(ProgramState& state);

// Fills the track table from the disc and prints the banner, the track lines and the total time.
void ListDirectory(ProgramState& state);
