// SHA-1 (FIPS 180-4) of a byte string, for the disc IDs that are hashes of a table of contents.
#pragma once

#include <array>
#include <cstdint>
#include <span>

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest Sha1(std::span<const std::uint8_t> bytes);
