#include "run/records.h"

namespace work {

void TakeSlot(DownloadSlots& slots) {
  std::unique_lock<std::mutex> hold(slots.lock);
  slots.given_back.wait(hold, [&] { return slots.free > 0; });
  --slots.free;
}

void GiveSlot(DownloadSlots& slots) {
  {
    std::lock_guard<std::mutex> hold(slots.lock);
    ++slots.free;
  }
  slots.given_back.notify_one();
}

}  // namespace work
