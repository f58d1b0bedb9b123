// The Playlist under arbitrary sequences of what can happen to it: command
// lines, open-dialog results (well-formed ones and raw bytes), dropped names,
// hand-off blocks, the move to the next name, clearing. A small model of the
// list (the first name, where its file-name part starts, the names after it)
// follows every operation whose outcome the operation reports; after every
// step the buffer must hold exactly the model's names, closed by an empty
// name at `end`, inside the 16,384 bytes.
//
// Input: a sequence of steps, each an operation byte, a 16-bit length and that
// many payload bytes (fewer at the end of the input).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/playlist.h"

namespace {

using shell::Playlist;
using shell::PlaylistBytes;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "playlist harness: %s\n", what);
  std::abort();
}

bool IsPath(const std::string& s) { return s.find_first_of("\\:") != std::string::npos; }
std::uint32_t FilePartOf(const std::string& s) {
  std::size_t at = s.find_last_of("\\:");
  return at == std::string::npos ? 0 : static_cast<std::uint32_t>(at + 1);
}

struct Model {
  std::string first;           // the whole first name; empty for the empty list
  std::uint32_t filePart = 0;  // where `current` must stand
  std::deque<std::string> rest;
  bool Empty() const { return first.empty() && rest.empty(); }
  bool NothingCurrent() const { return filePart >= first.size(); }
};
Model M;

std::string NameAt(std::uint32_t at) {
  std::string s;
  while (at < PlaylistBytes && Playlist.buffer[at] != '\0') s += Playlist.buffer[at++];
  if (at >= PlaylistBytes) Finding("a name without its NUL inside the buffer");
  return s;
}

// The list as the buffer holds it, for steps whose outcome the model does not
// predict; Check() has already proved it well formed.
void ModelFromBuffer() {
  M = Model{};
  M.first = NameAt(0);
  M.filePart = Playlist.current;
  if (M.NothingCurrent()) return;
  for (std::uint32_t at = Playlist.next; at < Playlist.end; at += static_cast<std::uint32_t>(M.rest.back().size()) + 1)
    M.rest.push_back(NameAt(at));
}

void Check() {
  const auto& p = Playlist;
  if (p.end >= PlaylistBytes || p.next > PlaylistBytes || p.current >= PlaylistBytes) Finding("a cursor outside the buffer");
  if (p.buffer[p.end] != '\0') Finding("no empty name at end");
  if (M.Empty()) {
    // `next` may stand after the empty first name (the last track of a list
    // whose first name had no directory); nothing reads it before a clear.
    if (p.buffer[0] != '\0' || p.current != 0 || p.next > 1 || p.end != 0) Finding("the empty list is not empty");
    return;
  }
  if (NameAt(0) != M.first) Finding("the first name differs");
  if (p.current != M.filePart) Finding("current is not at the first name's file-name part");
  if (M.NothingCurrent()) {
    if (p.buffer[p.current] != '\0') Finding("a name is current after the last one ended");
    return;
  }
  if (!(p.current < p.next && p.next <= p.end)) Finding("cursors out of order");
  if (p.next != M.first.size() + 1) Finding("next is not after the first name");
  std::uint32_t at = p.next;
  for (const std::string& name : M.rest) {
    if (at >= p.end || NameAt(at) != name) Finding("a later name lost or changed");
    at += static_cast<std::uint32_t>(name.size()) + 1;
  }
  if (at != p.end) Finding("names between the last one and end");
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool More() const { return at < size; }
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::string Payload() {
    std::size_t n = Byte();
    n |= std::size_t{Byte()} << 8;
    if (n > size - at) n = size - at;
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

std::string UpToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

void CommandLine(const std::string& payload) {
  std::string text = UpToNul(payload);  // GetCommandLineA gives a C string
  const char* argument = shell::ArgumentOf(text.c_str());
  if (argument != nullptr && (argument < text.c_str() || argument > text.c_str() + text.size()))
    Finding("the argument lies outside the command line");
  shell::FillFromArgument(argument);
  std::string unquoted;
  for (const char* c = argument; c != nullptr && *c != '\0'; ++c)
    if (*c != '"') unquoted += *c;
  M = Model{};
  if (Playlist.buffer[0] != '\0') {
    if (NameAt(0) != unquoted) Finding("the command-line name is not the argument without its quotes");
    M.first = unquoted;
  } else if (!unquoted.empty() && unquoted.size() < PlaylistBytes - 2) {
    Finding("a command-line name that fits was dropped");
  }
}

// What the dialog writes for a selection: one full path, or a directory and
// bare names; the bytes after its closing empty name keep what they held.
void Dialog(const std::string& payload) {
  std::vector<std::string> parts;
  for (std::size_t from = 0; from <= payload.size();) {
    std::size_t nul = payload.find('\0', from);
    if (nul == std::string::npos) nul = payload.size();
    parts.push_back(payload.substr(from, nul - from));
    from = nul + 1;
  }
  std::vector<std::string> names;
  for (std::size_t i = 1; i < parts.size(); ++i)
    if (!parts[i].empty()) names.push_back(parts[i]);
  std::string written = parts[0] + '\0';
  for (const std::string& n : names) written += n + '\0';
  written += '\0';
  if (written.size() > PlaylistBytes) return;  // the dialog reports a buffer too small
  std::memcpy(Playlist.buffer, written.data(), written.size());
  const bool several = !names.empty();
  const std::uint32_t offset = several ? static_cast<std::uint32_t>(parts[0].size() + 1) : FilePartOf(parts[0]);
  const bool accepted = shell::AcceptDialogResult(offset);
  M = Model{};
  if (parts[0].empty()) {
    if (accepted) Finding("an empty dialog result was accepted");
    return;
  }
  if (!accepted) Finding("a well-formed dialog result was refused");
  if (several) {
    M.first = parts[0] + '\\' + names[0];
    M.rest.assign(names.begin() + 1, names.end());
  } else {
    M.first = parts[0];
  }
  M.filePart = offset;
}

// Bytes of any kind where the dialog writes, with any file offset.
void RawDialog(const std::string& payload) {
  if (payload.size() < 2) return;
  std::uint32_t offset = std::uint8_t(payload[0]) | std::uint32_t(std::uint8_t(payload[1])) << 8;
  std::memcpy(Playlist.buffer, payload.data() + 2, std::min<std::size_t>(payload.size() - 2, PlaylistBytes));
  // The dialog's file offset always lies on a character of its first string
  // (one file), or just after that string (several).
  const void* nul = std::memchr(Playlist.buffer, '\0', PlaylistBytes);
  if (nul == nullptr) Playlist.buffer[PlaylistBytes - 1] = '\0', nul = Playlist.buffer + PlaylistBytes - 1;
  const auto firstNul = static_cast<std::uint32_t>(static_cast<const char*>(nul) - Playlist.buffer);
  offset %= firstNul + 1;
  if (offset == firstNul) ++offset;
  if (shell::AcceptDialogResult(offset)) {
    ModelFromBuffer();
    if (M.NothingCurrent()) Finding("an accepted dialog result with no file name");
  } else {
    M = Model{};
  }
}

void Append(const std::string& name, bool ok) {
  // With nothing current the list starts afresh; a name that does not fit
  // may leave it empty, but never half cleared.
  if (M.NothingCurrent() && (ok || Playlist.buffer[0] == '\0')) M = Model{};
  if (!ok) return;
  if (M.Empty()) {
    M.first = name;
    M.filePart = FilePartOf(name);
  } else {
    M.rest.push_back(name);
  }
}

void Advance() {
  // Only a track that played ends: never with an empty list or nothing current.
  if (M.Empty() || M.NothingCurrent()) return;
  shell::AdvancePlaylist();
  if (M.rest.empty()) {
    M.first.resize(M.filePart);
    return;
  }
  std::string next = M.rest.front();
  M.rest.pop_front();
  if (IsPath(next)) {
    M.first = next;
    M.filePart = FilePartOf(next);
  } else {
    M.first = M.first.substr(0, M.filePart) + next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  shell::EmptyPlaylist();
  M = Model{};
  Input in{data, size};
  for (int steps = 0; in.More() && steps < 64; ++steps) {
    const std::uint8_t op = in.Byte() % 8;
    const std::string payload = in.Payload();
    switch (op) {
      case 0: CommandLine(payload); break;
      case 1: Dialog(payload); break;
      case 2: RawDialog(payload); break;
      case 3: {  // a dropped file: one name, no NUL in it
        std::string name = UpToNul(payload);
        Append(name, shell::AppendName(name.data(), static_cast<std::uint32_t>(name.size())));
        break;
      }
      case 4: {  // a hand-off block
        std::string block = payload.substr(0, PlaylistBytes);
        bool ok = shell::AppendBlock(block.data(), static_cast<std::uint32_t>(block.size()));
        Append(UpToNul(block), ok);
        break;
      }
      case 5: Advance(); break;
      case 6: shell::EmptyPlaylist(); M = Model{}; break;
      case 7: {
        std::uint32_t current = 0, next = 0;
        shell::LocateFirstName(current, next);
        if (next == 0 || next > PlaylistBytes || current >= next) Finding("LocateFirstName out of order");
        if (shell::NothingCurrent() != M.NothingCurrent()) Finding("NothingCurrent disagrees with the list");
        break;
      }
    }
    Check();
  }
  return 0;
}
