/*
 * Blocks a taker while no slot is free, until a giver adds one back and wakes a waiter.
 */
#include "run/records.h"

namespace work {

void TakeSlot(DownloadSlots& slots) {
  const MutexLock hold(&slots.lock);
  while (slots.free <= 0) slots.given_back.Wait(slots.lock);
  --slots.free;
}

void GiveSlot(DownloadSlots& slots) {
  {
    const MutexLock hold(&slots.lock);
    ++slots.free;
  }
  slots.given_back.Signal();
}

}  // namespace work
