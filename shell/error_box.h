// ErrorBox, the one failure report: "what error = XXXXXXXX" in a message box
// owned by the main window; a fatal one then asks the message loop to end
// with exit code 1. User-interface thread only.
#pragma once
#include <cstdint>

namespace shell {

// Builds the report's text in its one static buffer and returns it.
const char* ErrorText(const char* what, std::uint32_t code);

// The code is the thread's last system error on entry.
void ErrorBox(const char* what, bool fatal);
void ErrorBox(std::uint32_t code, const char* what, bool fatal);

}  // namespace shell
