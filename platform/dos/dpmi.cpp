/*
 * Keeps one handler per interrupt vector and runs it on the caller's register block, whose changes
 * are the call's results.
 */
#include "platform/dos/dpmi.h"

#include <utility>

namespace dos {

InterruptHandler InterruptTable::Install(std::uint8_t vector, InterruptHandler handler) {
  // The previous handler is moved out to the caller, who can install it again to restore it.
  return std::exchange(handlers_[vector], std::move(handler));
}

void InterruptTable::Raise(std::uint8_t vector, RCALLSTRUCT& regs) const {
  if (handlers_[vector]) handlers_[vector](regs);
}

bool SimulateRealModeInterrupt(const InterruptTable& table, std::uint8_t vector,
                               std::uint8_t flags, std::uint16_t stackWords, RCALLSTRUCT* regs) {
  if (regs == nullptr || flags != 0) return true;
  // Either register being nonzero counts as a stack.
  if (stackWords != 0 && regs->wSS == 0 && regs->wSP == 0) return true;
  table.Raise(vector, *regs);
  return false;
}

}  // namespace dos
