// The names of the environment variables that set up sondrift and sondrift-disc, spelled here
// only. The platform reads them, once, into its settings (platform/machine.h); the programs name
// them when they hand a value on: the front end its PATH argument, sondrift-disc each run's
// settings. The run record's variables are named with the run record (platform/console/
// run_record.h), sondrift-disc's own AccurateRip address with its lookup. Constants only: this
// header includes nothing and may be included from every floor.
#pragma once

namespace setting_name {

// The disc: auto, demo, none, or a device or image path.
inline constexpr char kDrive[] = "SONDRIFT_DRIVE";
// A program's PATH argument handed to the machine it boots: it takes the place of kDrive, and
// messages about the disc name the path alone.
inline constexpr char kDriveArgument[] = "SONDRIFT_DRIVE_ARGUMENT";
// The drive model's imprecision and faults, key=value pairs.
inline constexpr char kDriveModel[] = "SONDRIFT_DRIVE_MODEL";
// Which read of a track a run is, for the drive model.
inline constexpr char kReadPass[] = "SONDRIFT_READ_PASS";
// The attempts a failing sector is given before it counts as unreadable.
inline constexpr char kSectorAttempts[] = "SONDRIFT_SECTOR_ATTEMPTS";
// Sectors read again until two reads agree on each byte (F-L,F,...): where earlier reads differed.
inline constexpr char kSuspectSectors[] = "SONDRIFT_SUSPECT_SECTORS";
// FIRST,PATH: an earlier read of sectors from FIRST on (a 44.1 kHz WAV or FLAC file) whose every
// sector but the suspect ones two reads agreed on: those are taken from it, not read again.
inline constexpr char kAgreedRead[] = "SONDRIFT_AGREED_READ";
// yes: a sector that never reads is given as silence and the run goes on (else it stops there).
inline constexpr char kKeepGoing[] = "SONDRIFT_KEEP_GOING";
// yes: no message box waits for a key; its text goes to standard error (a run of sondrift-disc).
inline constexpr char kUnattended[] = "SONDRIFT_UNATTENDED";
// The read offset correction in stereo samples.
inline constexpr char kReadOffset[] = "SONDRIFT_READ_OFFSET";
// A .flac or .wav file that also takes the 44.1 kHz audio exactly as read.
inline constexpr char kExactCopy[] = "SONDRIFT_EXACT_COPY";
// The threads that encode a FLAC exact copy, 1 to 64; unset or empty: from the processor count.
inline constexpr char kFlacThreads[] = "SONDRIFT_FLAC_THREADS";
// The free conventional memory in bytes.
inline constexpr char kDosMemory[] = "SONDRIFT_DOS_MEMORY";
// The letter of the CD-ROM drive.
inline constexpr char kDriveLetter[] = "SONDRIFT_DRIVE_LETTER";
// none: nothing is drawn on the terminal.
inline constexpr char kTerminal[] = "SONDRIFT_TERMINAL";
// stderr: progress records on standard error.
inline constexpr char kProgress[] = "SONDRIFT_PROGRESS";
// The whole disc's progress, handed by sondrift-disc to each run.
inline constexpr char kDiscProgress[] = "SONDRIFT_DISC_PROGRESS";

}  // namespace setting_name
