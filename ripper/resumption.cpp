/*
 * Sorts the tracks an earlier log describes into kept and leftover sets, then uses those sets to
 * fill the new log and shorten the list of tracks to rip. Resume builds the Resumption that the
 * other functions work from. CheckKeptPressings may change the verdicts in it, so it has to run
 * before DescribedTracks copies them into the log. LeaveOutKept looks up those log entries for its
 * CTDB wording, so it belongs after DescribedTracks.
 */
#include "ripper/resumption.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "common/exit_status.h"
#include "platform/files/output_files.h"
#include "ripper/ctdb_check.h"
#include "ripper/messages.h"
#include "ripper/playlists.h"

Resumption Resume(const Album& album, const Arguments& args, const RipLog& log, const std::vector<std::size_t>& chosen) {
  Resumption resumption;
  const std::optional<std::string> text = files::ReadSmallFile(kRipLogName, 16 << 20);
  // An absent or foreign log gives an empty Resumption. Its otherDisc is empty too, so
  // RefuseAnotherDiscsRip lets the rip go on.
  if (!text || !IsOwnRipLog(*text)) return resumption;
  // Under --force the chosen tracks are ripped again whatever their files hold: those are not read.
  EarlierRip earlier = ReadEarlierRip(album, *text, RipLogText(log), args.plan.test,
                                      args.force ? std::span<const std::size_t>(chosen) : std::span<const std::size_t>());
  if (!earlier.ofThisDisc) {
    resumption.otherDisc = earlier.disc;
    return resumption;
  }
  resumption.earlier = std::move(earlier.tracks);
  for (const auto& [index, track] : resumption.earlier) {
    const bool isChosen = std::find(chosen.begin(), chosen.end(), index) != chosen.end();
    // A good track is kept even if it was not chosen, and --force overrides that only for chosen
    // ones. A chosen track that is not good enters neither set, so it stays in the list to rip.
    // With tracks 1 and 2 good, 3 bad and 2 chosen under --force, 1 is kept, 3 is left over and 2
    // is ripped again.
    if (track.good && !(args.force && isChosen)) resumption.kept.insert(index);
    else if (!isChosen) resumption.leftover.insert(index);
    // A file whole but not proven as this run asks (one read, under --test) is still whole.
    if (resumption.leftover.contains(index) && !StillWhole(track, TrackOf(album, index)))
      resumption.leftoverBroken.insert(index);
  }
  // The hidden track has no entry in a response.
  if (log.lookup && log.lookup->state != AccurateRipLookup::State::kNotAsked)
    for (std::size_t index : resumption.kept)
      if (index != kHiddenTrack) resumption.checked[index] = CheckTrack(*log.lookup, index, resumption.earlier.at(index).sums);
  return resumption;
}

void CheckKeptPressings(Resumption& resumption, const Album& album, const AccurateRipLookup& lookup,
                        const PressingDisc& open) {
  // Collects the non-zero offsets found so far, in index order, so each later CheckPressing call
  // gets those of the tracks before it. An offset shared by several tracks is added once for each.
  std::vector<std::int32_t> pressings;
  for (auto& [index, verdict] : resumption.checked) {
    const std::optional<console::AccurateRipSums>& sums = resumption.earlier.at(index).sums;
    if (verdict.kind == AccurateRipVerdict::Kind::kNotAccurate && sums)
      verdict = CheckPressing(open, album, index, lookup, *sums, verdict, pressings);
    if (verdict.kind == AccurateRipVerdict::Kind::kAccurate && verdict.pressing != 0) pressings.push_back(verdict.pressing);
  }
}

int RefuseAnotherDiscsRip(const Resumption& resumption, const Arguments& args) {
  // kComplete here means only that the rip may go on.
  if (resumption.otherDisc.empty() || args.force) return exit_status::kComplete;
  return Fail("this folder holds the rip of another disc (" + resumption.otherDisc + ", its " + kRipLogName +
                  "); nothing was ripped (--force rips this disc over it)",
              exit_status::kFault);
}

std::vector<std::size_t> DescribedTracks(const std::vector<std::size_t>& chosen, const Resumption& resumption,
                                         RipLog& log) {
  // The set drops duplicates, since a chosen track may also be kept, and sorts by index: chosen
  // {2, 0}, kept {0, 1} and leftover {3} give 0, 1, 2, 3.
  std::set<std::size_t> all(chosen.begin(), chosen.end());
  all.insert(resumption.kept.begin(), resumption.kept.end());
  all.insert(resumption.leftover.begin(), resumption.leftover.end());
  std::vector<std::size_t> described;
  // Taken out of the set first, so that the hidden track leads wherever its index would sort.
  if (all.erase(kHiddenTrack)) described.push_back(kHiddenTrack);
  described.insert(described.end(), all.begin(), all.end());
  for (std::size_t i : described) {
    TrackLog entry;
    entry.track = i;
    if (resumption.kept.contains(i) || resumption.leftover.contains(i)) {
      const EarlierTrack& earlier = resumption.earlier.at(i);
      entry.earlier = earlier.entry;
      entry.earlierGood = resumption.kept.contains(i);
      entry.earlierVerified = earlier.verified;
      if (entry.earlierGood) entry.earlierCtdbCrc = earlier.ctdbCrc;
      // The verdict and the entry's text change together: the log prints the earlier text as it
      // stands, while DiscVerdict counts from the verdict.
      if (const auto checked = resumption.checked.find(i); checked != resumption.checked.end()) {
        entry.verdict = checked->second;
        entry.earlier = WithAccurateRipLine(earlier.entry, DescribeVerdict(checked->second));
      }
    }
    // Entries are appended, so log.tracks should be empty beforehand; DiscVerdict takes its track
    // total from the size of this list.
    log.tracks.push_back(std::move(entry));
  }
  return described;
}

void LeaveOutKept(const Album& album, const Resumption& resumption, const RipLog& log, std::vector<std::size_t>& chosen) {
  for (std::size_t index : chosen) {
    if (!resumption.kept.contains(index)) continue;
    const AlbumTrack& track = TrackOf(album, index);
    std::printf("        track %02d (%s) kept: %s by an earlier run, its file unchanged (--force rips it again)\n",
                track.number, track.fileName.c_str(), resumption.earlier.at(index).verified ? "verified" : "ripped completely");
    const auto entry = std::find_if(log.tracks.begin(), log.tracks.end(), [&](const TrackLog& e) { return e.track == index; });
    const std::string ctdb = entry == log.tracks.end() ? std::string() : CtdbTrackWord(log, *entry);
    const auto checked = resumption.checked.find(index);
    if (checked != resumption.checked.end() || !ctdb.empty())
      std::printf("        kept; AccurateRip: %s%s\n",
                  DescribeVerdict(checked != resumption.checked.end() ? checked->second : AccurateRipVerdict{}).c_str(),
                  ctdb.empty() ? "" : ("; CTDB: " + ctdb).c_str());
  }
  // Done after the loop, because erasing while iterating over chosen would invalidate its
  // iterators.
  std::erase_if(chosen, [&](std::size_t i) { return resumption.kept.contains(i); });
}
