#include "ripper/drive_name.h"

namespace {

// A name as a drive gives it, its bytes outside printable ASCII as '?': INQUIRY data is the
// drive's to fill, and a terminal takes no escapes from it.
std::string Printable(std::string text) {
  for (char& c : text)
    if (c < 0x20 || c > 0x7e) c = '?';
  return text;
}

}  // namespace

std::string SourceKind(const Album& album) {
  if (!album.deviceNode.empty()) return "drive";
  return album.image.empty() ? "built-in disc" : "image";
}

std::string SourcePath(const Album& album) { return album.deviceNode.empty() ? album.image : album.deviceNode; }

std::string SourceText(const Album& album) {
  if (album.deviceNode.empty())
    return album.image.empty() ? std::string("the built-in demo disc") : "image " + album.image;
  std::string names;
  for (const std::string* part : {&album.drive.vendor, &album.drive.model, &album.drive.revision})
    if (!part->empty()) names += (names.empty() ? "" : " ") + Printable(*part);
  return "drive " + album.deviceNode + ": " + (names.empty() ? std::string("no INQUIRY names") : names);
}
