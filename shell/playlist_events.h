// What the window's messages do to the Playlist: the start message, the open
// dialog, dropped files, and the move to the next name at the end of a track.
#pragma once
#include <windows.h>

#include "shell/track_life.h"

namespace shell {

// Prepares the open dialog's record; at start-up.
void PrepareOpenDialog();

// Asks the window to open and start the first name (the start message).
void PostStart();

// What an event that starts a track did, on the window: the track's start,
// the idle display, or the failure box (a bad name is then dropped and the
// next one started).
void ShowStarted(Started started);

// The start message: opens and starts the first name (a folder first gives
// way to its files), or shows the idle display when the list is exhausted. A
// name that cannot be played is reported, dropped, and the next one is
// started.
void StartCurrent();

// "Load" while no track is active: the chosen files become the list.
void RunOpenDialog();

// WM_DROPFILES: appends the dropped paths, each whole or not at all.
void AcceptDrop(HDROP drop);

}  // namespace shell
