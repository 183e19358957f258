/*
 * Prints each note to standard error at once, or queues it while a hold is on and prints the queue
 * in arrival order on release.
 */
#include "platform/console/notes.h"

#include <cstdio>
#include <string>
#include <vector>

namespace console {
namespace {

bool g_holding = false;

std::vector<std::string>& Kept() {
  // Built on first use, so a note kept during static initialisation finds a constructed list.
  static std::vector<std::string> kept;
  return kept;
}

void Write(std::string_view line) {
  std::fprintf(stderr, "sondrift: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

}  // namespace

void Note(std::string_view line) {
  if (g_holding)
    Kept().emplace_back(line);
  else
    Write(line);
}

void HoldNotes(bool hold) {
  g_holding = hold;
  if (hold) return;
  for (const std::string& line : Kept()) Write(line);
  Kept().clear();
}

}  // namespace console
