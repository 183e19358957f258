/*
 * Carries the probe's reads to the Disc seam. ReadRun keeps the bytes and C2 pointers of one
 * request, for reads whose content is compared, while Walk::Read throws its bytes away, as it
 * reads merely to put other sectors between two such reads, and keeps its place from call to call.
 */
#include "ripper/drive_probe_reads.h"

#include <algorithm>

namespace probe {
namespace {

// A request of the walk: a few sectors, as a ripper's reads are.
constexpr std::uint32_t kWalkRequest = 16;

}  // namespace

ReadOutcome ReadRun(disc::Disc& disc, std::int32_t first, std::uint32_t count) {
  ReadOutcome outcome;
  outcome.delivered.bytes.assign(std::size_t{count} * disc::kRawSectorBytes, 0);
  outcome.status = disc.ReadAsSent(first, count, outcome.delivered.bytes);
  if (!outcome.status.ok()) return outcome;
  const std::span<const std::uint8_t> c2 = disc.LastC2Pointers();
  // C2 pointers hold one bit per byte, so 2352 / 8 = 294 bytes a sector. A shorter answer leaves
  // c2 empty, which stands for none given.
  if (c2.size() >= std::size_t{count} * (disc::kRawSectorBytes / 8))
    outcome.delivered.c2.assign(c2.begin(), c2.begin() + static_cast<std::ptrdiff_t>(count * (disc::kRawSectorBytes / 8)));
  return outcome;
}

bool Walk::Read(std::uint64_t n) {
  std::vector<std::uint8_t> scratch(std::size_t{kWalkRequest} * disc::kRawSectorBytes);
  while (n > 0 && end_ > first_) {
    // Requests stop at the stretch's end before wrapping: 5 sectors short of it, n = 40 is read as
    // 5, 16, 16 and 3.
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>({n, kWalkRequest, static_cast<std::uint64_t>(end_ - next_)}));
    if (!disc_.ReadAsSent(next_, count, scratch).ok()) return false;
    n -= count;
    next_ += static_cast<std::int32_t>(count);
    if (next_ == end_) next_ = first_;
  }
  return true;
}

const char* DriveErrorText(disc::DriveError error) {
  switch (error) {
    case disc::DriveError::kNotReady: return "drive not ready";
    case disc::DriveError::kSectorNotFound: return "sector not found";
    case disc::DriveError::kReadFault: return "read fault";
    case disc::DriveError::kSeekError: return "seek error";
    case disc::DriveError::kCrcError: return "CRC error";
    case disc::DriveError::kUnknownMedia: return "unknown medium";
    case disc::DriveError::kGeneralFailure: return "general failure";
    case disc::DriveError::kBadRequestLength: return "request refused as too long";
    default: return "drive error";
  }
}

}  // namespace probe
