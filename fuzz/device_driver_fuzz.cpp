// Fuzz target: the CD-ROM device driver executing arbitrary request bytes in real-mode memory.
//
// Input layout (little-endian; missing bytes read as 0):
//   0       flags: bit 0 send through the CD-ROM extensions (INT 2Fh) instead of calling the
//           driver; bit 1 the drive holds no disc; bits 2-3 the catalog number (none, 13 digits,
//           13 non-digits, 12 digits); bits 4-5 the INT 2Fh function (1510h, 1500h, 1510h for
//           another drive, the word at bytes 22-23)
//   1       first track number
//   2       number of tracks (mod 9)
//   3-10    signed steps from one track's start sector to the next (the first track starts at 0)
//   11      signed step from the last start to the lead-out
//   12-15   offset and segment of the request header (ES:BX)
//   16-19   linear address of the second block (where a control block or buffer may point)
//   20-21   bytes of the request block, placed at ES:BX (cut at the end of real-mode memory)
//   22-23   the INT 2Fh function when bits 4-5 of the flags are 3
//   24...   the request block, then the second block
//
// Checks: a request whose header lies in real-mode memory gets a status word with the done bit,
// no busy bit, and a device error code only with the error bit; the driver writes nothing but the
// status word, the control block that an IOCTL input request names and the buffer that a READ
// LONG names; a request sent for another drive is not touched at all. Writes outside the 1 MiB
// address space are caught by AddressSanitizer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/cdrom_protocol.h"
#include "platform/cdrom/device_driver.h"
#include "platform/cdrom/extensions.h"
#include "platform/disc/testing/fake_disc.h"
#include "platform/dos/real_memory.h"

namespace {

constexpr std::uint8_t kDriveNumber = 3;  // D:
constexpr std::uint32_t kMemory = dos::kRealMemorySize;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte(std::size_t at) const { return at < size_ ? data_[at] : 0; }
  std::uint16_t Word(std::size_t at) const { return static_cast<std::uint16_t>(Byte(at) | Byte(at + 1) << 8); }
  std::uint32_t Dword(std::size_t at) const { return Word(at) | static_cast<std::uint32_t>(Word(at + 2)) << 16; }
  std::span<const std::uint8_t> From(std::size_t at, std::size_t most) const {
    if (at >= size_) return {};
    return {data_ + at, std::min(most, size_ - at)};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

std::unique_ptr<disc::testing::FakeDisc> DiscOf(const Input& in) {
  auto disc = std::make_unique<disc::testing::FakeDisc>();
  const std::uint8_t flags = in.Byte(0);
  disc->ready = !(flags & 2);
  static const char* const kCatalogs[] = {"", "0761234567890", "ABCDEFGHIJKLM", "076123456789"};
  disc->mcn = kCatalogs[flags >> 2 & 3];
  disc->toc.firstTrack = in.Byte(1);
  const int count = in.Byte(2) % 9;
  disc->toc.lastTrack = static_cast<std::uint8_t>(disc->toc.firstTrack + count - 1);
  std::int32_t start = 0;
  for (int i = 0; i < count; ++i) {
    if (i > 0) start += static_cast<std::int8_t>(in.Byte(3 + static_cast<std::size_t>(i) - 1));
    disc->toc.tracks.push_back({static_cast<std::uint8_t>(disc->toc.firstTrack + i), start, 0});
  }
  disc->toc.leadOut = start + static_cast<std::int8_t>(in.Byte(11));
  return disc;
}

// Copies bytes to linear address `at` of a real-mode memory image, cut at its end.
std::uint64_t Place(std::span<std::uint8_t> image, std::uint32_t at, std::span<const std::uint8_t> bytes) {
  if (at >= kMemory || bytes.empty()) return 0;
  const std::size_t n = std::min<std::size_t>(bytes.size(), kMemory - at);
  std::memcpy(image.data() + at, bytes.data(), n);
  return n;
}

struct Region {
  std::uint64_t begin, end;
};

void Clear(std::span<std::uint8_t> image, const Region& r) {
  if (r.begin >= kMemory || r.end <= r.begin) return;
  std::memset(image.data() + r.begin, 0, std::min<std::uint64_t>(r.end, kMemory) - r.begin);
}

std::uint16_t Get16(std::span<const std::uint8_t> m, std::uint64_t at) {
  return at + 1 < m.size() ? static_cast<std::uint16_t>(m[at] | m[at + 1] << 8) : 0;
}
std::uint32_t FarPointer(std::span<const std::uint8_t> m, std::uint64_t at) {
  return dos::Linear(Get16(m, at + 2), Get16(m, at));
}

// What executing the request at `header` may write, judged from the published request layout
// before it runs: the status word, an IOCTL input's control block, a READ LONG's buffer.
std::vector<Region> WritableRegions(std::span<const std::uint8_t> m, std::uint64_t header) {
  std::vector<Region> regions{{header + 3, header + 5}};
  const std::uint8_t command = header + 2 < m.size() ? m[header + 2] : 0;
  if (command == cdrom_protocol::ioctl_input::kCommand) {
    const std::uint64_t cb = FarPointer(m, header + 0x0E);
    regions.push_back({cb, cb + Get16(m, header + 0x12)});
  } else if (command == cdrom_protocol::read_long::kCommand) {
    const std::uint64_t buffer = FarPointer(m, header + 0x0E);
    regions.push_back({buffer, buffer + std::uint64_t{Get16(m, header + 0x12)} * disc::kRawSectorBytes});
  }
  return regions;
}

[[noreturn]] void Fail(const char* what, std::uint64_t at) {
  std::fprintf(stderr, "device driver fuzz: %s (linear %#llx)\n", what, static_cast<unsigned long long>(at));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Real-mode memory and its image before the request runs; both all zero but for the bytes the
  // last run placed or wrote, which are cleared again.
  static dos::RealMemory memory;
  static std::vector<std::uint8_t> before(kMemory);
  static std::vector<Region> dirty;
  for (const Region& r : dirty) {
    Clear(memory.All(), r);
    Clear(before, r);
  }
  dirty.clear();
  const Input in(data, size);

  const std::uint16_t bx = in.Word(12);
  const std::uint16_t es = in.Word(14);
  const std::uint32_t header = dos::Linear(es, bx);
  const std::uint32_t second = in.Dword(16) % (kMemory + 64);
  const std::uint16_t requestBytes = in.Word(20);
  const std::span<const std::uint8_t> request = in.From(24, requestBytes);
  for (std::span<std::uint8_t> image : {memory.All(), std::span<std::uint8_t>(before)}) {
    // The request wins where the two overlap.
    dirty.push_back({second, second + Place(image, second, in.From(24 + request.size(), kMemory))});
    dirty.push_back({header, header + Place(image, header, request)});
  }

  const std::uint8_t flags = in.Byte(0);
  bool executed = true;
  if (flags & 1) {
    cdrom::CdromExtensions extensions(memory, kDriveNumber, std::make_unique<cdrom::DeviceDriver>(DiscOf(in)));
    RCALLSTRUCT regs{};
    using cdrom_protocol::kInstallationCheck, cdrom_protocol::kSendDeviceRequest;
    const std::uint16_t functions[] = {kSendDeviceRequest, kInstallationCheck, kSendDeviceRequest, in.Word(22)};
    const int function = flags >> 4 & 3;
    regs.dwEAX = functions[function];
    regs.dwECX = function == 2 ? kDriveNumber + 1u : kDriveNumber;
    regs.dwEBX = bx;
    regs.wES = es;
    extensions.HandleInterrupt(regs);
    executed = static_cast<std::uint16_t>(regs.dwEAX) == kSendDeviceRequest && function != 2;
    if (function == 2 && !(regs.wFlags & 1)) Fail("a request for another drive did not set carry", header);
  } else {
    cdrom::DeviceDriver driver(DiscOf(in));
    driver.Execute(memory, header);
  }

  const std::span<const std::uint8_t> after = memory.All();
  const bool inside = memory.Contains(header, cdrom_protocol::request_header::kBytes);
  std::vector<Region> writable;
  if (executed && inside) {
    writable = WritableRegions(before, header);
    const std::uint16_t status = static_cast<std::uint16_t>(after[header + 3] | after[header + 4] << 8);
    if (!(status & cdrom_protocol::kStatusDone)) Fail("status without the done bit", header);
    if (status & 0x7E00) Fail("status with bits that are not done, busy or error", header);
    if (!(status & cdrom_protocol::kStatusError) && (status & 0xFF) != 0)
      Fail("an error code without the error bit", header);
    if ((status & cdrom_protocol::kStatusError) && (status & 0xFF) > 15) Fail("an error code above 15", header);
  }
  for (std::uint64_t at = 0; at < kMemory;) {
    const std::size_t n = std::min<std::uint64_t>(4096, kMemory - at);
    if (std::memcmp(after.data() + at, before.data() + at, n) != 0) {
      for (std::uint64_t b = at; b < at + n; ++b) {
        if (after[b] == before[b]) continue;
        bool allowed = false;
        for (const Region& r : writable) allowed = allowed || (b >= r.begin && b < r.end);
        if (!allowed) Fail("the driver wrote outside the request, its control block and its buffer", b);
      }
    }
    at += n;
  }
  dirty.insert(dirty.end(), writable.begin(), writable.end());
  return 0;
}
