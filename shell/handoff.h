// Single instance: the first start owns the mutex "Mutextez"; a later start
// puts its name into the shared block "SharedMutextez" and tells the running
// window with the hand-off message.
#pragma once
#include <windows.h>

namespace shell {

constexpr DWORD SecondInstanceExit = 0xFFFFFFFF;

// Creates the instance mutex, owned; false when another instance holds it.
bool ClaimInstance();
void ReleaseInstance();

// The sender side: hands the Playlist's name (if any) to the running instance
// and ends the process with SecondInstanceExit.
[[noreturn]] void HandOff();

// The receiver side (the hand-off message): appends the block's name and
// starts it when nothing plays.
void ReceiveHandOff();

}  // namespace shell
