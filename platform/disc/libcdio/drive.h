// Hardware CD-ROM drives (/dev/sr0, ...) through libcdio. Logical sectors are libcdio's LSNs.
// Reads outside the disc give kSectorNotFound, a drive without a disc kNotReady, a read the
// drive fails the device error its sense data names (kReadFault when it names none). A read is
// one READ CD where the host takes that many sectors, else commands of what it takes joined into
// one continuous stream; a read that starts a range (not near the one before) has its start
// proven by reads from elsewhere (platform/disc/command_joiner.h). After the disc changed (the media-changed check, or a drive's unit attention in the
// middle of a read), reads fail with kInvalidDiskChange until its table of contents is read
// again. The device parameters come from the drive's capabilities and its media state;
// PLAY AUDIO plays on the drive. A drive whose media changed, or that had none, is asked for its
// table of contents again; a drive that cannot report media changes is asked whether it is ready.
// Each track's pregap comes from the Q sub-channel (platform/disc/libcdio/subchannel_q.h), read
// when one is first asked for after the table of contents; -1 where the channel does not tell.
#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc.h"
#include "platform/result.h"

namespace disc {

// The drive at a device node, with or without a disc in it; the reason when libcdio cannot open
// it as a drive.
platform::Result<std::unique_ptr<Disc>> OpenLibcdioDrive(const std::string& device);

// The first hardware drive libcdio finds that opens (with or without a disc), or nullptr.
std::unique_ptr<Disc> OpenFirstLibcdioDrive();

}  // namespace disc
