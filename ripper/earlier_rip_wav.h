// A kept track's file read back: only a WAV file exactly as sondrift writes one (its 44-byte
// header of 16-bit stereo PCM at 32 kHz, sizes that state the data and a file that holds that
// data and nothing after it) is taken, with the CRC-32 of its data. A header edited to another
// format, or bytes appended after the data, make it a file sondrift did not write.
#pragma once

#include <optional>
#include <string>

#include "ripper/wav_scan.h"

// The file's data, or nullopt when it cannot be read or is not byte for byte a sondrift WAV file.
std::optional<WavScan> ScanSondriftWav(const std::string& path);
