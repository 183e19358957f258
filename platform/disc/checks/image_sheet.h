// Checks of a CUE sheet before libcdio reads it. libcdio 2.1 trusts a sheet's data file name: its
// CUE reader reads the BIN named after the sheet whatever the FILE line says. These checks find
// the data file the way a user means it (relative to the sheet's own folder) and refuse a sheet
// whose data is missing, so that libcdio is only ever handed a complete image.
#pragma once

#include <string>

#include "platform/result.h"

namespace disc {

// The one data file a CUE sheet names, as an absolute path. A name is looked up relative to the
// sheet's folder; when it is not there, a file of that name in another letter case, and last the
// BIN named after the sheet (libcdio's own convention). Fails with a one-line reason when the
// sheet cannot be read, has a line longer than libcdio reads (4095 characters) or more than 99
// TRACK lines, names no data file or more than one, names a type other than BINARY, or names a
// file that does not exist.
platform::Result<std::string> FindCueDataFile(const std::string& cuePath);

// A CUE sheet's text for libcdio, with its tracks numbered from 1. libcdio 2.1 keeps a sheet's
// tracks from entry 0 of its track table on, but stores the last track's length at entry (number
// of tracks - first track number): the wrong track's entry when the first track is above 1, and a
// write before the table itself when the first track number is above the number of tracks. So a
// sheet whose first TRACK line is numbered N > 1 is handed over with its TRACK lines numbered 1,
// 2, 3, ... (libcdio numbers them one after the other from the first anyway), and `offset`
// (N - 1) says what to add back to libcdio's track numbers. Otherwise (first
// track 1, no tracks, or a track number outside 1 to 99, which libcdio refuses itself) the text
// comes back unchanged with offset 0. Only the TRACK lines' number words change.
std::string CueTracksFromOne(const std::string& text, int& offset);

}  // namespace disc
