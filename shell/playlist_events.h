// How names reach the Playlist from the window: the open dialog, dropped
// files, and the start message posted when names wait while no track is
// active. What a start shows is the window's (window.cpp).
#pragma once
#include <windows.h>

namespace shell {

// Prepares the open dialog's record; at start-up.
void PrepareOpenDialog();

// Asks the window to open and start the first name (the start message).
void PostStart();

// "Load" while no track is active: the chosen files become the list.
void RunOpenDialog();

// WM_DROPFILES: appends the dropped paths, each whole or not at all.
void AcceptDrop(HDROP drop);

}  // namespace shell
