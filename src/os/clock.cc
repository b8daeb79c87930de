/*
 * Whole-second waits, built on the standard library's thread sleep.
 */
#include "os/clock.h"

#include <chrono>
#include <thread>

namespace platform {

// Zero or less brings no wait; scheduling may lengthen others.
void PauseSeconds(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

}  // namespace platform
