#include "ripper/resumption.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files/output_files.h"
#include "ripper/disc_ids.h"
#include "ripper/playlists.h"

Resumption Resume(const Album& album, const Arguments& args, const RipLog& log, const std::vector<std::size_t>& chosen) {
  Resumption resumption;
  const std::optional<std::string> text = files::ReadSmallFile(kRipLogName, kMostRipLogBytes);
  if (!text || !IsOwnRipLog(*text)) return resumption;
  // Under --force the chosen tracks are ripped again whatever their files hold: those are not read.
  resumption.earlier =
      EarlierTracksOf(album, *text, AccurateRipFileName(log.ids), args.plan.test,
                      args.force ? std::span<const std::size_t>(chosen) : std::span<const std::size_t>());
  for (const auto& [index, track] : resumption.earlier) {
    const bool isChosen = std::find(chosen.begin(), chosen.end(), index) != chosen.end();
    if (track.good && !(args.force && isChosen)) resumption.kept.insert(index);
    else if (!isChosen) resumption.leftover.insert(index);
  }
  return resumption;
}

std::vector<std::size_t> DescribedTracks(const std::vector<std::size_t>& chosen, const Resumption& resumption,
                                         RipLog& log) {
  std::set<std::size_t> all(chosen.begin(), chosen.end());
  all.insert(resumption.kept.begin(), resumption.kept.end());
  all.insert(resumption.leftover.begin(), resumption.leftover.end());
  std::vector<std::size_t> described;
  if (all.erase(kHiddenTrack)) described.push_back(kHiddenTrack);
  described.insert(described.end(), all.begin(), all.end());
  for (std::size_t i : described) {
    if (i == kHiddenTrack) continue;
    TrackLog entry{i, std::nullopt, std::nullopt, {}, {}, std::nullopt};
    if (resumption.kept.contains(i) || resumption.leftover.contains(i)) {
      entry.earlier = resumption.earlier.at(i).entry;
      entry.earlierGood = resumption.kept.contains(i);
    }
    log.tracks.push_back(std::move(entry));
  }
  return described;
}

void LeaveOutKept(const Album& album, const Resumption& resumption, std::vector<std::size_t>& chosen) {
  for (std::size_t index : chosen)
    if (resumption.kept.contains(index))
      std::printf("        track %02d (%s) kept: %s by an earlier run, its file unchanged (--force rips it again)\n",
                  album.tracks[index].number, album.tracks[index].fileName.c_str(),
                  resumption.earlier.at(index).verified ? "verified" : "ripped completely");
  std::erase_if(chosen, [&](std::size_t i) { return resumption.kept.contains(i); });
}
