/*
 * Turns a failure number into one line of text: the negative kError* values have fixed sentences
 * here, any other goes to strerror as an errno value.
 */
#include "platform/files/file_error.h"

#include <cstring>

namespace files {

std::string ErrorText(int error) {
  switch (error) {
    case kErrorFifo: return "It is a FIFO, not a regular file";
    case kErrorDevice: return "It is a device, not a regular file";
    case kErrorNotRegular: return "It is not a regular file";
    case kErrorFolderTakesNoFile: return "Its folder takes no new file, and a file is replaced only whole";
    default: return std::strerror(error);
  }
}

}  // namespace files
