// The exit statuses of sondrift and sondrift-disc, named once for the front end, the console run
// time and the ripper (which reads sondrift's statuses by these names). Constants only: this
// header includes nothing and may be included from every floor.
#pragma once

namespace exit_status {

// sondrift: the whole range reached the file. sondrift-disc: every audio track was ripped
// completely.
inline constexpr int kComplete = 0;
// sondrift: a fault, an empty range, or input that ended at a prompt. sondrift-disc: a track was
// not ripped completely, or the disc cannot be ripped.
inline constexpr int kFault = 1;
// A setting or argument that cannot be honoured.
inline constexpr int kSetting = 2;
// A run was cancelled.
inline constexpr int kCancelled = 3;

}  // namespace exit_status
