// What the fuzz targets share: their start-up, and a place on disk for an input that a reader
// wants as a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sondrift_tests {

// The start-up of every target, for its LLVMFuzzerInitialize to return: standard output goes to
// /dev/null, since the code under test prints reports, and the terminal layer draws nothing
// (SONDRIFT_TERMINAL=none), so that no dialog or message box waits for a key. Aborts when
// standard output cannot be redirected; returns 0.
int StartFuzzTarget();

// Writes the input as the file `name` (a sheet, a TOC) in a scratch folder of the process's own
// beside disc.bin, ten minutes of silent audio sectors (a sparse file) for it to name; returns
// the file's path. The folder is made at the first call and removed at exit. Aborts when the
// input cannot be written.
std::string WriteInputBesideSilentBin(const std::string& name, const std::uint8_t* data, std::size_t size);

}  // namespace sondrift_tests
