// A kept track's file read back: only a WAV file exactly as sondrift writes one (its 44-byte
// header of 16-bit stereo PCM at 32 kHz, sizes that state the data and a file that holds that
// data and nothing after it) is taken, with the CRC-32 of its data. A header edited to another
// format, or bytes appended after the data, make it a file sondrift did not write. The same test
// tells a partial file beside a track's file (TRACKnn.partial.wav) as the rip's own.
#pragma once

#include <optional>
#include <string>

#include "ripper/wav_scan.h"

// The file's data, or nullopt when it cannot be read or is not byte for byte a sondrift WAV file.
std::optional<WavScan> ScanSondriftWav(const std::string& path);

// The name beside a track's file `fileName` (TRACK02.wav, TRACK02.flac) where a run that does not
// rip the track whole leaves its audio when the file is there already: TRACK02.partial.wav,
// TRACK02.partial.flac.
std::string PartialName(const std::string& fileName);

// Whether the partial file of `fileName` is one a rip left: a sondrift WAV file, or a whole FLAC
// or WAV file of 44.1 kHz audio (an exact copy's). Only sondrift writes one under that name,
// beside a file of the rip.
bool IsOwnPartial(const std::string& fileName);

// Removes the partial file of `fileName` when it is the rip's own (a later rip took the track
// whole); a file that is not is left, and so is one that cannot be removed (told).
void RemoveOwnPartial(const std::string& fileName);
