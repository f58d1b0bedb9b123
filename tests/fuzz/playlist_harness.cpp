// The Playlist under arbitrary sequences of what can happen to it: command
// lines, open-dialog results (well-formed ones and raw bytes), dropped names,
// hand-off blocks, the move to the next name, clearing. A small model of the
// list (the first name, where its file-name part starts, the names after it)
// follows every operation whose outcome the operation reports; after every
// step the buffer must hold exactly the model's names, closed by an empty
// name at `end`, inside the buffer.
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
#include "shell/folder.h"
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
  bool NothingCurrent() const { return first.empty(); }
  // Whether a name of n bytes still fits: the names, their NULs, this one
  // with its NUL, and the closing empty name.
  bool Fits(std::size_t n) const {
    std::size_t used = Empty() ? 0 : first.size() + 1;
    for (const std::string& r : rest) used += r.size() + 1;
    return used + n + 2 <= PlaylistBytes;
  }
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
  // The model's split: the whole line, its quotes taken off, when it names
  // something that is there; otherwise blanks, tabs and the other control
  // characters outside quotes end names, and quotes group.
  std::string whole;
  for (const char* c = argument; c != nullptr && *c != '\0'; ++c)
    if (*c != '"') whole += *c;
  const bool one = !whole.empty() && whole.size() + 2 <= PlaylistBytes && shell::Exists(whole.c_str());
  std::vector<std::string> names;
  std::string name;
  bool quoted = false;
  std::size_t total = 0;
  for (const char* c = argument; c != nullptr; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u == '"') {
      quoted = !quoted;
    } else if (u == '\0' || (!one && !quoted && u <= ' ')) {
      if (!name.empty()) names.push_back(name), total += name.size() + 1;
      name.clear();
      if (u == '\0') break;
    } else {
      name += *c;
    }
  }
  M = Model{};
  if (Playlist.buffer[0] != '\0') {
    if (names.empty()) Finding("a command line without a name gave one");
    M.first = names[0];
    M.filePart = 0;
    M.rest.assign(names.begin() + 1, names.end());
  } else if (!names.empty() && total + 1 < PlaylistBytes) {
    Finding("command-line names that fit were dropped");
  }
}

void Append(const std::string& name, bool ok);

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
  written += std::string(2, '\0');
  const bool several = !names.empty();
  const std::uint32_t offset = several ? static_cast<std::uint32_t>(parts[0].size() + 1) : FilePartOf(parts[0]);
  const bool accepted = shell::AcceptDialogResult(written.data(), offset);
  if (parts[0].empty()) {
    if (accepted) Finding("an empty dialog result was accepted");
    return;
  }
  std::vector<std::string> appended{several ? parts[0] + '\\' + names[0] : parts[0]};
  if (several) appended.insert(appended.end(), names.begin() + 1, names.end());
  // The first name is joined in a buffer of two names' room.
  const bool joinable = !several || appended[0].size() <= 2 * shell::NameBytes;
  if (accepted != (joinable && M.Fits(appended[0].size()))) Finding("the dialog's first name taken against the room");
  if (!joinable) return;
  for (const std::string& n : appended) {
    const bool fits = M.Fits(n.size());
    Append(n, fits);
    if (!fits) break;
  }
}

// Bytes of any kind in the dialog's buffer (closed by two NULs, as its room
// is two bytes short of the buffer), with any file offset.
void RawDialog(const std::string& payload) {
  if (payload.size() < 2) return;
  std::uint32_t offset = std::uint8_t(payload[0]) | std::uint32_t(std::uint8_t(payload[1])) << 8;
  std::string result = payload.substr(2) + std::string(2, '\0');
  const auto firstNul = static_cast<std::uint32_t>(result.find('\0'));
  // The dialog's file offset always lies on a character of its first string
  // (one file), or just after that string (several).
  offset %= firstNul + 1;
  if (offset == firstNul) ++offset;
  const bool wasEmpty = M.Empty();
  if (shell::AcceptDialogResult(result.data(), offset)) {
    ModelFromBuffer();
    if (M.NothingCurrent()) Finding("an accepted dialog result with no file name");
  } else if (wasEmpty) {
    M = Model{};
  } else {
    ModelFromBuffer();
  }
}

void Append(const std::string& name, bool ok) {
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
  if (M.Empty()) return;
  shell::AdvancePlaylist();
  if (M.rest.empty()) {
    M = Model{};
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
        shell::AppendBlock(payload.data(), static_cast<std::uint32_t>(payload.size()));
        for (std::size_t at = 0; at < payload.size() && payload[at] != '\0';) {
          const std::size_t nul = payload.find('\0', at);
          if (nul == std::string::npos) break;
          const std::string name = payload.substr(at, nul - at);
          const bool fits = M.Fits(name.size());
          Append(name, fits);
          if (!fits) break;
          at = nul + 1;
        }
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
