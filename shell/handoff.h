// Single instance: the first start owns the mutex "Mutextez"; a later start
// hands its names to the running window of class "tez" in one WM_COPYDATA,
// which carries its own copy of them, and ends.
#pragma once
#include <windows.h>

namespace shell {

constexpr DWORD SecondInstanceExit = 0xFFFFFFFF;

// Makes the names the command line put into the Playlist absolute in this
// process's current folder (GetFullPathNameA), for the hand-off; the first
// start's list is then made of them too.
void MakeNamesAbsolute();

// Creates the instance mutex, owned; false when another instance holds it.
// On success the list becomes the absolute names.
bool ClaimInstance();
void ReleaseInstance();

// The sender side: hands the absolute names (if any) to the running instance,
// waiting a bounded time for its window, and ends the process with
// SecondInstanceExit.
[[noreturn]] void HandOff();

// The receiver side (WM_COPYDATA): appends the names and starts the first
// when nothing plays.
void ReceiveHandOff(const COPYDATASTRUCT* data);

}  // namespace shell
