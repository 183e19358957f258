// sondrift-disc: rips the audio tracks of a disc into TRACKnn.wav files in the current folder,
// one SONDRIFT run per track (two or more with --test), checks them against AccurateRip on
// request, and writes tracks.cue, tracks.m3u and the rip log tracks.log beside them; or verifies
// such a folder later against its log, with no disc (--verify).
#include "ripper/arguments.h"
#include "ripper/disc_rip.h"
#include "ripper/rip_verify.h"

int main(int argc, char** argv) {
  const Arguments args = ParseArguments(argc, argv);
  if (args.exitNow) return *args.exitNow;
  return args.verify ? VerifyRip(args) : RipDisc(args);
}
