/*
 * Sums several stretches of an image in a single decode of its file. SumImagePieces receives the
 * audio in chunks, cuts out what each chunk shares with a piece and hands it to that piece's
 * PieceSummer. This relies on pieces sorted by their first sample and on audio arriving in order
 * from the image's start.
 */
#include "ripper/image_pieces.h"

#include <algorithm>
#include <cstdlib>

#include "platform/accuraterip.h"
#include "platform/crc32.h"
#include "platform/ctdb.h"

namespace {

constexpr std::uint64_t kSampleBytes = 4;

// The running sums of one piece.
struct PieceSummer {
  ImagePiece piece;
  platform::AccurateRipWindow window;
  platform::CtdbWindow ctdb;
  platform::AccurateRipSums sums;
  PieceSums out;

  PieceSummer(const ImagePiece& p, std::uint64_t discSamples)
      : piece(p),
        window(platform::AccurateRipWindowOf(static_cast<std::uint32_t>(p.samples), p.firstTrack, p.lastTrack)),
        ctdb(platform::CtdbWindowOf(p.samples, p.firstTrack, p.lastTrack, discSamples)) {}

  // `bytes` of the piece, starting `into` bytes into it.
  void Take(std::span<const std::uint8_t> bytes, std::uint64_t into) {
    out.crc = platform::UpdateCrc32(out.crc, bytes);
    out.bytes += bytes.size();
    if (piece.summed) {
      const std::uint64_t sample = into / kSampleBytes;
      // This sum numbers samples from 1, the CTDB one from 0: byte 2352 is sample 588, passed as
      // 589 here and as 588 below.
      platform::UpdateAccurateRip(sums, bytes, static_cast<std::uint32_t>(sample + 1), window);
      out.ctdbCrc = platform::UpdateCtdbCrc(out.ctdbCrc, bytes, sample, ctdb);
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const auto value = static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8);
      // Widened to int before abs, as -32768 becomes 32768, which a signed 16-bit value cannot
      // hold.
      out.peakSample = std::max<std::uint32_t>(out.peakSample, static_cast<std::uint32_t>(std::abs(int{value})));
    }
  }
};

}  // namespace

platform::Result<ImageSums> SumImagePieces(const std::string& path, std::span<const ImagePiece> pieces,
                                           std::uint64_t discSamples) {
  std::vector<PieceSummer> summers;
  for (const ImagePiece& piece : pieces) summers.emplace_back(piece, discSamples);
  std::uint64_t at = 0;  // bytes into the image
  std::size_t next = 0;  // the first piece not yet behind
  const files::AudioReceiver receive = [&](std::span<const std::uint8_t> audio) {
    const std::uint64_t end = at + audio.size();
    while (next < summers.size() && (summers[next].piece.first + summers[next].piece.samples) * kSampleBytes <= at) ++next;
    for (std::size_t k = next; k < summers.size(); ++k) {
      const std::uint64_t from = summers[k].piece.first * kSampleBytes;
      const std::uint64_t to = from + summers[k].piece.samples * kSampleBytes;
      if (from >= end) break;
      // A chunk of bytes 2000 to 3000 against a piece from 2352 to 4704 gives a = 2352 and b =
      // 3000: 648 bytes, 352 into the chunk and 0 into the piece.
      const std::uint64_t a = std::max(from, at), b = std::min(to, end);
      if (a < b) summers[k].Take(audio.subspan(a - at, b - a), a - from);
    }
    at = end;
  };
  // The sums are complete only once the scan returns; a failed scan gives no partial sums.
  platform::Result<files::AudioFileFacts> facts = files::ScanAudioFile(path, receive);
  if (!facts.ok()) return facts.failure();
  ImageSums sums{std::move(facts).value(), {}};
  for (PieceSummer& s : summers) {
    s.out.accurateRip = {s.sums.V1(), s.sums.V2()};
    sums.pieces.push_back(s.out);
  }
  return sums;
}
