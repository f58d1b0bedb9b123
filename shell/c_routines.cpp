// The C library routines tez.exe calls (the compiler's block moves and fills,
// and the few string routines of the shell), defined here instead of imported
// from msvcrt.dll: each import costs more bytes than these bodies. Compiled
// without LTO, so that the calls the compiler makes up in the LTO link find
// them, and without turning their loops back into calls of themselves.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memset(void* to, int c, std::size_t n) {
  void* start = to;
  asm volatile("rep stosb" : "+D"(to), "+c"(n) : "a"(c) : "memory");
  return start;
}

// Overlapping blocks with the destination above the source are copied from
// the end down; the decoder's window moves its bytes down, from the start up.
void* memmove(void* to, const void* from, std::size_t n) {
  void* start = to;
  if (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from) < n) {
    to = static_cast<char*>(to) + n - 1;
    from = static_cast<const char*>(from) + n - 1;
    asm volatile("std\n\trep movsb\n\tcld" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
  } else {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(n) : : "memory");
  }
  return start;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; n != 0; --n, ++p, ++q)
    if (*p != *q) return *p - *q;
  return 0;
}

void* memchr(const void* s, int c, std::size_t n) {
  for (const auto* p = static_cast<const unsigned char*>(s); n != 0; --n, ++p)
    if (*p == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p);
  return nullptr;
}

int strcmp(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p != 0 && *p == *q) ++p, ++q;
  return *p - *q;
}

std::size_t strlen(const char* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

std::size_t wcslen(const wchar_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // extern "C"
