#include "ripper/offset_finder_disc.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "common/exit_status.h"
#include "ripper/arguments.h"
#include "ripper/disc_choice.h"
#include "ripper/disc_ids.h"
#include "ripper/drive_name.h"
#include "ripper/messages.h"
#include "ripper/offset_finder.h"

namespace {

constexpr std::int32_t kMarginSectors = kMostShift / 588;
constexpr std::uint32_t kSectorSamples = 588;
constexpr std::uint32_t kChunkSectors = 75;

// Sectors first..first+count-1 as samples into `out`: a sector of the margins that lies outside
// the disc or cannot be read is silence (drives read none there); one of the track that cannot be
// read fails.
platform::Result<bool> ReadSamples(disc::Disc& disc, std::int32_t first, std::uint32_t count, std::int32_t end,
                                   std::span<std::uint32_t> out) {
  std::vector<std::uint8_t> raw(kChunkSectors * disc::kRawSectorBytes);
  for (std::uint32_t done = 0; done < count;) {
    const std::int32_t at = first + static_cast<std::int32_t>(done);
    const bool margin = done < kMarginSectors || done >= count - kMarginSectors;
    std::uint32_t n = margin ? 1 : std::min(kChunkSectors, count - kMarginSectors - done);
    if (at >= 0 && at < end) {
      n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(end - at));
      const disc::DriveStatus status = disc.ReadSectors(at, n, raw);
      if (status.ok()) std::memcpy(out.data() + done * kSectorSamples, raw.data(), n * disc::kRawSectorBytes);
      else if (!margin) return platform::Failure{"sector " + std::to_string(at) + " cannot be read"};
    }
    done += n;
  }
  return true;
}

}  // namespace

platform::Result<std::map<std::int32_t, std::set<std::size_t>>> FindReadOffsets(disc::Disc& disc, const Album& album,
                                                                               const AccurateRipLookup& lookup) {
  std::vector<std::size_t> audio;
  for (std::size_t i = 0; i < album.tracks.size(); ++i)
    if (album.tracks[i].audio) audio.push_back(i);
  std::vector<SlidTrack> slid;
  for (std::size_t k = 0; k < audio.size(); ++k) {
    const AlbumTrack& track = album.tracks[audio[k]];
    const std::uint32_t sectors = track.sectors + 2 * kMarginSectors;
    std::vector<std::uint32_t> samples(static_cast<std::size_t>(sectors) * kSectorSamples, 0);
    const std::size_t session = static_cast<std::size_t>(track.session);
    const std::int32_t end = session >= 1 && session <= album.sessionLeadOuts.size() ? album.sessionLeadOuts[session - 1]
                                                                                     : album.leadOut;
    const platform::Result<bool> read = ReadSamples(disc, track.start - kMarginSectors, sectors, end, samples);
    if (!read.ok()) return read.failure();
    const platform::AccurateRipWindow window =
        platform::AccurateRipWindowOf(track.sectors * kSectorSamples, k == 0, k + 1 == audio.size());
    slid.push_back({audio[k], SlidV1Sums(samples, window), SlidFrame450Sums(samples)});
  }
  return AgreeingShifts(slid, lookup.submissions);
}

std::string ReadOffsetsText(const Album& album, const std::map<std::int32_t, std::set<std::size_t>>& found) {
  std::string text;
  for (const auto& [shift, places] : found) {
    char line[32];
    std::snprintf(line, sizeof line, "read offset %+d: tracks ", shift);
    text += line;
    bool first = true;
    for (const std::size_t place : places) {
      std::snprintf(line, sizeof line, "%s%02d", first ? "" : ", ", album.tracks[place].number);
      text += line;
      first = false;
    }
    text += " agree\n";
  }
  if (found.size() > 1)
    text += "the tracks agree at " + std::to_string(found.size()) +
            " offsets: one is the drive's, the others a pressing's (the same audio shifted), which a "
            "response of this pressing tells apart\n";
  return text;
}

int FindOffsetRun(const Arguments& args, const platform::Settings& settings, const Album& album) {
  std::vector<TocTrack> toc;
  for (const AlbumTrack& track : album.tracks) toc.push_back({track.start, track.audio});
  platform::Result<AccurateRipLookup> lookup =
      LookUpAsAsked(args.accurateRipFile, args.fetchAccurateRip, ComputeDiscIds(toc, album.leadOut));
  if (!lookup.ok()) return Fail(lookup.error(), exit_status::kSetting);
  if (lookup->state != AccurateRipLookup::State::kHave)
    return Fail("no AccurateRip response for the disc: no read offset can be found", exit_status::kFault);
  platform::Settings uncorrected = settings;
  uncorrected.readOffset = 0;  // the drive's own reads
  platform::Result<platform::OpenedDisc> opened = ChooseDisc(uncorrected, args.path);
  if (!opened.ok()) return Fail(opened.error(), exit_status::kSetting);
  if (!opened->disc) return Fail("there is no CD-ROM drive to read", exit_status::kFault);
  platform::Result<std::map<std::int32_t, std::set<std::size_t>>> found = FindReadOffsets(*opened->disc, album, *lookup);
  if (!found.ok()) return Fail(found.error(), exit_status::kFault);
  if (found->empty())
    return Fail("no read offset from -5880 to +5880 samples makes two tracks agree with the response", exit_status::kFault);
  return Print(SourceText(album) + "\n" + ReadOffsetsText(album, *found));
}
