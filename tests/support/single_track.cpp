/*
 * Runs the program with "single tN" as its answer, reads the single.wav it leaves and removes it,
 * so that a later call does not return an earlier track's bytes.
 */
#include "tests/support/single_track.h"

#include "tests/support/file_bytes.h"
#include "tests/support/run_program.h"

namespace sondrift_tests {

std::string SingleTrackWav(const std::string& drive, int n, const std::filesystem::path& folder,
                           std::map<std::string, std::string> env) {
  ProgramOptions options;
  options.env = std::move(env);
  // Assigned after the move, so `drive` wins over an entry in env.
  options.env["SONDRIFT_DRIVE"] = drive;
  options.input = "single t" + std::to_string(n) + "\n";
  options.workingDirectory = folder.string();
  RunProgram(SondriftPath(), options);
  const std::string bytes = FileBytes(folder / "single.wav");
  std::filesystem::remove(folder / "single.wav");
  return bytes;
}

}  // namespace sondrift_tests
