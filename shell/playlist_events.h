// What the window's messages do to the Playlist: the start message, the open
// dialog, dropped files, and the move to the next name at the end of a track.
#pragma once
#include <windows.h>

namespace shell {

// Prepares the open dialog's record; at start-up.
void PrepareOpenDialog();

// Asks the window to open and start the first name (the start message).
void PostStart();

// The start message: opens and starts the first name (a folder first gives
// way to its files), or shows the idle display when the list is exhausted. A
// name that cannot be played is reported, dropped, and the next one is
// started.
void StartCurrent();

// "Load" while no track is active: the chosen files become the list.
void RunOpenDialog();

// WM_DROPFILES: appends the dropped paths, each whole or not at all.
void AcceptDrop(HDROP drop);

// Streaming thread, at the stop after the end of a track: the next name
// becomes first and the start message is posted. Never waits for the window.
void TrackEnded();

}  // namespace shell
