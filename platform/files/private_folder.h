// A new folder of this process's own (mode 0700) for files no one else may write or replace: made
// under $TMPDIR, else (unset or empty) /tmp, as `prefix` and six characters of mkdtemp's. TMPDIR is
// read here only, at each call, as it stands then.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace files {

// The new folder's path; or "PATTERN: REASON" (the name asked for, and the system's reason) when
// none could be made. The caller removes the folder.
platform::Result<std::string> MakePrivateFolder(std::string_view prefix);

// The same, named PREFIX-PID-XXXXXX after this process, so that a later process can tell one
// whose maker ended without removing it (killed).
platform::Result<std::string> MakeProcessFolder(std::string_view prefix);

// Removes, with what they hold, the folders MakeProcessFolder made with `prefix` under TMPDIR
// (else /tmp) whose process has ended: only this user's, and only those whose process id names
// no running process. The number removed.
int RemoveEndedProcessFolders(std::string_view prefix);

}  // namespace files
