/*
 * Asks the library about the drive and its disc, prints the answers and leaves them in the program
 * state for the dialogue that follows. The drive letter comes first because the later queries take
 * it, and the track numbers come before the table that is sized from them. The listing then fills
 * the table, the start sectors and the control bits.
 */
#include "frontend/disc_report.h"

#include "frontend/standard_output.h"
#include "library/kelp.h"

void ListDirectory(ProgramState& state) {
  TrackTable& table = state.trackTable;
  const int nFirst = state.nFirstTrack;
  const int nLast = state.nLastTrack;

  // The lead-out stands as the start of a track after the last, so the last track's length is
  // found like the others.
  if (table.Has(nLast + 1)) table[nLast + 1] = state.dwLeadOut;
  // All starts are fetched before any line is printed, because each line also needs the start of
  // the next track.
  for (int t = nFirst; t <= nLast; ++t) {
    std::uint8_t nControl = 0;
    GETTRACKINFO(state.cDrive, static_cast<std::uint8_t>(t), &table[t], &nControl);
    state.trackControl[static_cast<std::size_t>(t)] = nControl;
  }

  Print("SONDRIFT ver 1.3 Beta\n");
  Print("\n");
  Print("CD-ROM utilities\n");
  Print("Made by the SONDRIFT and KELP developers\n");
  Print("\n");
  Print("Directory of CD Digital Audio in High Sierra format.\n");

  for (int t = nFirst; t <= nLast; ++t) {
    const std::uint32_t dwStart = table[t];
    const std::int32_t lStart = RED2SIERRA(dwStart);
    const std::int32_t lNext = RED2SIERRA(table[t + 1]);
    // Unsigned subtraction wraps where signed subtraction could overflow.
    const std::int32_t lLength =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(lNext) - static_cast<std::uint32_t>(lStart));
    state.trackSector[static_cast<std::size_t>(t)] = lStart;
    // The last pass leaves the lead-out's sector after the last track, where NoteRange looks for
    // that track's end.
    state.trackSector[static_cast<std::size_t>(t + 1)] = lNext;
    // Minutes, seconds and frames lie in one byte each: 0x030A2A prints as 03:10.42.
    Print("Track %02d : %02ld:%02ld.%02ld  %6ld Len = %6ld \n", t,
          static_cast<long>(dwStart >> 16 & 0xFF), static_cast<long>(dwStart >> 8 & 0xFF),
          static_cast<long>(dwStart & 0xFF), static_cast<long>(lStart), static_cast<long>(lLength));
  }
  Print("Total time : %02ld:%02ld.%02ld\n", static_cast<long>(state.dwLeadOut >> 16 & 0xFF),
        static_cast<long>(state.dwLeadOut >> 8 & 0xFF), static_cast<long>(state.dwLeadOut & 0xFF));
}

void ReportDisc(ProgramState& state) {
  state.cDrive = CHECKMSCDEX();
  if (state.cDrive != 0)
    Print("Found CD-ROM drive %c: \n", state.cDrive);
  else
    Print("CD-ROM drive not found.\n");

  char szUpc[14];
  READUPC(state.cDrive, szUpc);
  Print("UPC code : %s\n", szUpc);

  GETDISKINFO(state.cDrive, &state.nFirstTrack, &state.nLastTrack, &state.dwLeadOut);
  state.trackTable = TrackTable(state.nFirstTrack, state.nLastTrack);
  ListDirectory(state);

  char szStatus[10];
  READSTATUS(state.cDrive, szStatus);
  Print("CD-ROM driver status : %s\n", szStatus);

  std::uint16_t wSectorSize = 0;
  SECTORSIZE(state.cDrive, &wSectorSize);
  Print("sector size (bytes) : %u\n", static_cast<unsigned>(wSectorSize));
}
