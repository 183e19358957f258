/*
 * Turns the bytes of a drive offset list into entries and looks a drive up among them.
 * ReadDriveOffsets collects the file and hands it to ParseDriveOffsets. Names pass through
 * Normalised both when an entry is made and when a drive is looked up, so plain equality is enough
 * to match them.
 */
#include "ripper/drive_offsets.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Upper case, runs of spaces as one, none at either end: INQUIRY pads its fields with spaces,
// and the list's names are typed by whoever submitted them.
std::string Normalised(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      // A space goes in only after a character that is not one, which drops leading spaces and
      // makes "DVDR   PX" into "DVDR PX".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

platform::Result<std::vector<DriveOffsetEntry>> ParseDriveOffsets(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % kDriveOffsetRecordBytes != 0)
    return platform::Failure{std::to_string(bytes.size()) + " bytes are no whole number of 69-byte records"};
  std::vector<DriveOffsetEntry> table;
  for (std::size_t at = 0; at < bytes.size(); at += kDriveOffsetRecordBytes) {
    const std::span<const std::uint8_t> record = bytes.subspan(at, kDriveOffsetRecordBytes);
    DriveOffsetEntry entry;
    // Low byte first, and the cast to 16 bits brings back the sign: 0x74 0xFB is 0xFB74, or 64372,
    // which becomes -1164.
    entry.correction = static_cast<std::int16_t>(record[0] | (record[1] << 8));
    const std::span<const std::uint8_t> name = record.subspan(2);
    std::string text;
    for (const std::uint8_t c : name) {
      if (c == 0) break;
      text += static_cast<char>(c);
    }
    // The spaces are part of the separator, so "HL-DT-ST - DVDRAM" splits after "HL-DT-ST". A name
    // without it becomes the model, with an empty vendor.
    const std::size_t dash = text.find(" - ");
    entry.vendor = Normalised(dash == std::string::npos ? std::string() : text.substr(0, dash));
    entry.model = Normalised(dash == std::string::npos ? text : text.substr(dash + 3));
    table.push_back(std::move(entry));
  }
  return table;
}

platform::Result<std::vector<DriveOffsetEntry>> ReadDriveOffsets(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::Failure{path + ": " + std::strerror(errno)};
  std::vector<std::uint8_t> bytes;
  char chunk[4096];
  // The last short read fails yet still delivers bytes, so gcount() keeps the file's tail from
  // being dropped.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMostDriveOffsetBytes) return platform::Failure{path + ": larger than a drive offset list"};
  }
  if (in.bad()) return platform::Failure{path + ": cannot be read"};
  platform::Result<std::vector<DriveOffsetEntry>> table = ParseDriveOffsets(bytes);
  if (!table.ok()) return platform::Failure{path + ": not a drive offset list: " + table.error()};
  return table;
}

std::optional<std::int32_t> DriveCorrection(const std::vector<DriveOffsetEntry>& table, const disc::DriveIdentity& drive) {
  const std::string vendor = Normalised(drive.vendor);
  const std::string model = Normalised(drive.model);
  // A record with an empty name would otherwise match a drive that gives no names.
  if (vendor.empty() && model.empty()) return std::nullopt;
  // Of several entries with the same names, the first one decides.
  for (const DriveOffsetEntry& entry : table)
    if (entry.vendor == vendor && entry.model == model) return entry.correction;
  return std::nullopt;
}
