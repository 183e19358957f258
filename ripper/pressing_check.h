// A ripped track whose sums AccurateRip holds but misses at the drive's offset, checked for
// another pressing of the disc (the same audio shifted by some samples). The rip's file gives no
// samples beyond the track, so the track is read once more through the disc layer, with ten
// sectors of margin on each side; only when that read's own sums at the drive's offset are the
// rip's (the audio the file holds) are the other shifts of +-5880 samples tried (FindPressing).
// The rip's file, CRCs and sums stay as they are: only the verdict can change, to "accurate at
// pressing offset +N".
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/console/run_record.h"
#include "platform/disc/disc.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "ripper/accuraterip_response.h"
#include "ripper/album.h"

// Opens the disc as the rip reads it (its read offset correction included).
using PressingDisc = std::function<platform::Result<std::unique_ptr<disc::Disc>>()>;

// The disc the runs read, `drive` their SONDRIFT_DRIVE, opened with `settings` as ChooseDisc does
// (without the drive model, whose faults are the runs'); `settings` outlives the opener.
PressingDisc RunsDisc(const platform::Settings& settings, const std::string& drive);

// The verdict on album track `place` (an index into album.tracks) whose rip gave `sums` and was
// judged `verdict` by CheckTrack: that verdict, unless it is "not accurate" and the track read
// again matches entries of `lookup` at another shift; then accurate at that pressing offset.
// `otherTracksAt`: the pressing offsets other tracks of the disc matched at (FindPressing's
// alsoAt). A read again that fails or differs from the rip is told on standard error and
// changes nothing.
AccurateRipVerdict CheckPressing(const PressingDisc& open, const Album& album, std::size_t place,
                                 const AccurateRipLookup& lookup, const console::AccurateRipSums& sums,
                                 const AccurateRipVerdict& verdict, std::span<const std::int32_t> otherTracksAt = {});

// The pressing offset of a whole disc: the shift at which every one of `verdicts` (one per audio
// track of the disc) is accurate, when that is one shift other than 0; else none.
std::optional<std::int32_t> DiscPressing(const std::vector<AccurateRipVerdict>& verdicts);

// What the log and the summary say once of such a disc: "every track accurate at pressing offset
// +12: another pressing of the disc, or a read offset 12 samples off".
std::string DiscPressingText(std::int32_t shift);
