// sondrift-disc --analyze [PATH]: the drive probe's run. The disc is opened as the drive delivers
// it, behind the drive model when SONDRIFT_DRIVE_MODEL sets one, without the read offset
// correction and without the retries of failing sectors (which would answer for the drive), and
// each finding goes to standard output as a line: the drive or image, the sectors whose reads
// vary, the cache, the C2 pointers, the audio before track 1, and the read offset when an
// AccurateRip response is given.
#pragma once

#include <memory>
#include <string>

#include "platform/disc/disc.h"
#include "platform/machine.h"
#include "platform/result.h"
#include "ripper/accuraterip_response.h"
#include "ripper/album.h"
#include "ripper/drive_model_setting.h"
#include "ripper/drive_probe.h"

struct Arguments;

// The disc `path` names (empty: the settings' drive) as the drive delivers it, behind `model`
// when it sets one; a one-line reason when it cannot be opened.
platform::Result<std::unique_ptr<disc::Disc>> OpenProbedDisc(const platform::Settings& settings, const std::string& path,
                                                             const RipDriveModel& model);

// Every finding on `disc`, whose album is `album`, as lines: an image or the built-in disc not
// behind a drive model (`modelled` false) is named as such and has no cache and no C2 pointers
// to measure; `lookup` gives the read offset when it holds a response.
std::string ProbeText(disc::Disc& disc, const Album& album, bool modelled, const AccurateRipLookup& lookup,
                      const probe::Clock& clock);

// The whole --analyze run: the exit status, the findings printed or the reason told.
int AnalyzeRun(const Arguments& args, const platform::Settings& settings, const RipDriveModel& model, const Album& album);
