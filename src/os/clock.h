// Waiting.
#pragma once

namespace platform {

// Pauses the calling thread for `seconds` seconds.
void PauseSeconds(int seconds);

}  // namespace platform
