/*
 * Converts between the bytes of a response and its submissions, and judges a track's checksums
 * against them. ParseAccurateRipResponse accepts a response only if every submission is complete
 * and carries the disc's own IDs; AccurateRipResponseBytes writes the same layout back. CheckTrack
 * then looks up one track's place across all submissions, and DescribeVerdict words the outcome.
 */
#include "ripper/accuraterip_response.h"

#include <cstdio>

namespace {

// One byte of track count and three 32-bit IDs; an entry is one confidence byte and two 32-bit
// sums.
constexpr std::size_t kHeaderBytes = 13;
constexpr std::size_t kEntryBytes = 9;

// Does no bounds check: the caller makes sure that four bytes exist from `at`. The bytes a1 13 00
// 00 give 0x000013a1.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// The confidences of the entries for the track that hold `sum`, summed.
unsigned ConfidenceOf(const std::vector<AccurateRipSubmission>& submissions, std::size_t place, std::uint32_t sum) {
  // Two submissions holding the same sum at confidences 3 and 2 give 5; a result of 0 means no
  // match.
  unsigned confidence = 0;
  for (const AccurateRipSubmission& submission : submissions) {
    if (place >= submission.tracks.size()) continue;
    const AccurateRipEntry& entry = submission.tracks[place];
    if (entry.confidence > 0 && entry.checksum == sum) confidence += entry.confidence;
  }
  return confidence;
}

}  // namespace

platform::Result<std::vector<AccurateRipSubmission>> ParseAccurateRipResponse(std::span<const std::uint8_t> bytes,
                                                                              const DiscIds& ids) {
  if (bytes.empty()) return platform::Failure{"the response is empty"};
  std::vector<AccurateRipSubmission> submissions;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kHeaderBytes) return platform::Failure{"the response is cut short"};
    AccurateRipSubmission submission;
    submission.ids = {bytes[at], Word(bytes, at + 1), Word(bytes, at + 5), Word(bytes, at + 9)};
    // Checked before the entries are read, so the ids.audioTracks used below is also this header's
    // count.
    if (!(submission.ids == ids))
      return platform::Failure{"the response is of another disc (" + AccurateRipFileName(submission.ids) +
                               ", this disc is " + AccurateRipFileName(ids) + ")"};
    at += kHeaderBytes;
    // Whole entries left are counted by division: for 3 tracks, 26 remaining bytes hold only 2
    // entries and fail, while 27 pass. Bytes beyond these entries are read as the next
    // submission's header.
    if ((bytes.size() - at) / kEntryBytes < ids.audioTracks) return platform::Failure{"the response is cut short"};
    for (unsigned t = 0; t < ids.audioTracks; ++t, at += kEntryBytes)
      submission.tracks.push_back({bytes[at], Word(bytes, at + 1), Word(bytes, at + 5)});
    submissions.push_back(std::move(submission));
  }
  return submissions;
}

std::vector<std::uint8_t> AccurateRipResponseBytes(const std::vector<AccurateRipSubmission>& submissions) {
  std::vector<std::uint8_t> out;
  for (const AccurateRipSubmission& submission : submissions) {
    // The count comes from the IDs but the entries from tracks, so the two must agree for the
    // bytes to parse again.
    out.push_back(static_cast<std::uint8_t>(submission.ids.audioTracks));
    PutWord(out, submission.ids.accurateRip1);
    PutWord(out, submission.ids.accurateRip2);
    PutWord(out, submission.ids.freedb);
    for (const AccurateRipEntry& entry : submission.tracks) {
      out.push_back(entry.confidence);
      PutWord(out, entry.checksum);
      PutWord(out, entry.frame450);
    }
  }
  return out;
}

std::string DescribeVerdict(const AccurateRipVerdict& verdict) {
  switch (verdict.kind) {
    case AccurateRipVerdict::Kind::kAccurate:
    {
      char at[48] = "";
      // The plus flag gives a positive shift its sign, as in "+12"; at zero the text stays empty
      // and the phrase is left out.
      if (verdict.pressing != 0) std::snprintf(at, sizeof at, " at pressing offset %+d", verdict.pressing);
      return "accurate" + std::string(at) + " (v" + std::to_string(verdict.version) + ", confidence " +
             std::to_string(verdict.confidence) + ")";
    }
    case AccurateRipVerdict::Kind::kNotAccurate: return "not accurate";
    case AccurateRipVerdict::Kind::kNotInDatabase: return "not in database";
    case AccurateRipVerdict::Kind::kNotChecked: break;
  }
  return "not checked";
}

AccurateRipVerdict CheckTrack(const AccurateRipLookup& lookup, std::size_t place,
                              const std::optional<console::AccurateRipSums>& sums) {
  using Kind = AccurateRipVerdict::Kind;
  // Tested first, so a track without sums is not checked even when the server has no response for
  // the disc.
  if (lookup.state == AccurateRipLookup::State::kNotAsked || !sums) return {};
  if (lookup.state == AccurateRipLookup::State::kNotInDatabase) return {Kind::kNotInDatabase};
  // Separates a track nobody has submitted from one whose sums disagree: without a confidence
  // above 0 at this place, a mismatch would say nothing about the rip.
  bool held = false;
  for (const AccurateRipSubmission& submission : lookup.submissions)
    held = held || (place < submission.tracks.size() && submission.tracks[place].confidence > 0);
  if (!held) return {Kind::kNotInDatabase};
  // The confidence returned is that of the matching version alone. If v1 matches at 3 and v2 at 5,
  // the verdict is v2 with 5, not 8. The pressing shift keeps its default of 0 here.
  if (const unsigned v2 = ConfidenceOf(lookup.submissions, place, sums->v2); v2 > 0) return {Kind::kAccurate, 2, v2};
  if (const unsigned v1 = ConfidenceOf(lookup.submissions, place, sums->v1); v1 > 0) return {Kind::kAccurate, 1, v1};
  return {Kind::kNotAccurate};
}
