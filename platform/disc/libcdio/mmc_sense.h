// What a drive's sense data says, as a device error of the CD-ROM driver: the key, additional
// sense code and qualifier of a failed MMC command mapped to the error table's code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/disc/disc.h"

namespace disc {

// Not ready (no medium, becoming ready) is kNotReady; a medium error kReadFault, or kSeekError
// when the drive could not position, kCrcError for a checksum it could not correct, and
// kUnknownMedia for a format it cannot read; an address outside the disc kSectorNotFound; an
// operation the drive does not know kUnknownCommand; a medium change kInvalidDiskChange; anything
// else kGeneralFailure.
DriveError DriveErrorOfSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq);

// The failing sector that fixed-format sense data (response code 70h or 71h) carry in their
// INFORMATION field when its VALID bit is set; nullopt otherwise.
std::optional<std::int32_t> FailedSectorOfSense(std::span<const std::uint8_t> sense);

}  // namespace disc
