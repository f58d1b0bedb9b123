// The Playlist read back as the tests see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/playlist.h"

// Every name in the list, from the buffer start up to the closing empty name.
inline std::vector<std::string> Names() {
  using shell::Playlist;
  std::vector<std::string> names;
  std::uint32_t at = 0;
  while (at < shell::PlaylistBytes && Playlist.buffer[at] != '\0') {
    names.emplace_back(Playlist.buffer + at);
    at += static_cast<std::uint32_t>(names.back().size()) + 1;
  }
  return names;
}
