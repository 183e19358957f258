// Why a file operation failed: a host error number (an errno value), or one of the kError* below
// for a name that holds no regular file (an output is never opened on a FIFO or a device, where
// opening could block or write elsewhere).
#pragma once

#include <string>

namespace files {

constexpr int kErrorFifo = -1;
constexpr int kErrorDevice = -2;
constexpr int kErrorNotRegular = -3;
// A file is there, and its folder takes no new file: it could be replaced only in place, which a
// failing or killed writer would leave neither old nor new.
constexpr int kErrorFolderTakesNoFile = -4;

// A one-line description, e.g. "No space left on device".
std::string ErrorText(int error);

}  // namespace files
