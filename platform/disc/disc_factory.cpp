/*
 * Narrows down what a path is before an image reader gets it. The stat result sorts out devices,
 * folders and special files; for a regular file the extension picks the opener, and content is
 * consulted only when the extension settles nothing. Refusals travel back as reasons in the
 * Result.
 */
#include "platform/disc/disc_factory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/disc/libcdio/drive.h"
#include "platform/disc/libcdio/image.h"
#include "platform/disc/toc_image.h"

namespace disc {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which bytes above 0x7F are where char is
  // signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A BIN alone: its sheet of the same name tells the tracks.
platform::Result<std::unique_ptr<Disc>> OpenBinThroughItsSheet(const std::string& path) {
  for (const char* sheet : {".cue", ".CUE"}) {
    const std::string cue = fs::path(path).replace_extension(sheet).string();
    // The BIN's own path goes along because the sheet may name another data file.
    if (access(cue.c_str(), R_OK) == 0) return OpenCueImage(cue, path);
  }
  return platform::Failure{"a BIN needs its cue sheet; name the .cue file"};
}

}  // namespace

std::unique_ptr<Disc> OpenFirstHardwareDrive() { return OpenFirstLibcdioDrive(); }

platform::Result<std::unique_ptr<Disc>> OpenDiscPath(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a drive's node counts as the drive.
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ELOOP) return platform::Failure{"it is a loop of symbolic links"};
    return platform::Failure{std::string("cannot open it: ") + std::strerror(errno)};
  }
  if (S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode)) return OpenLibcdioDrive(path);
  if (S_ISDIR(st.st_mode)) return platform::Failure{"it is a folder, not a disc image or a drive"};
  // Devices, folders and links are ruled out by now, which leaves FIFOs and sockets.
  if (!S_ISREG(st.st_mode))
    return platform::Failure{std::string("it is ") + (S_ISFIFO(st.st_mode) ? "a FIFO" : "a socket") +
                   ", not a disc image or a drive"};
  if (access(path.c_str(), R_OK) != 0) return platform::Failure{std::string("cannot read it: ") + std::strerror(errno)};
  const std::string ext = Lower(fs::path(path).extension().string());
  if (ext == ".cue") return OpenCueImage(path);
  if (ext == ".toc") return OpenTocImage(path);
  if (ext == ".nrg") return OpenNrgImage(path);
  if (ext == ".bin") return OpenBinThroughItsSheet(path);
  if (IsNrgImage(path)) return OpenNrgImage(path);
  return platform::Failure{"not a disc image libcdio reads (a .cue, .toc or .nrg file) nor a drive"};
}

}  // namespace disc
