/*
 * Forwards both ways of opening a disc to libcdio, keeping its header away from callers.
 */
#include "platform/cdrom/disc_factory.h"

#include "platform/cdrom/libcdio_disc.h"

namespace cdrom {

std::unique_ptr<Disc> OpenFirstHardwareDrive() { return OpenFirstLibcdioDrive(); }

std::unique_ptr<Disc> OpenDiscPath(const std::string& path, std::string& reason) {
  return OpenLibcdioDisc(path, reason);
}

}  // namespace cdrom
