// The exclusion two threads take around shared state. On Windows a slim
// reader/writer lock used exclusively: one pointer, zero when free, with
// nothing to create or destroy. Elsewhere std::mutex, which ThreadSanitizer
// understands.
#pragma once

#ifdef _WIN32
// The kernel32 declarations, given here so that portable code does not take in
// <windows.h>; they match the system headers' exactly.
struct _RTL_SRWLOCK;
extern "C" __declspec(dllimport) void __stdcall AcquireSRWLockExclusive(_RTL_SRWLOCK*);
extern "C" __declspec(dllimport) void __stdcall ReleaseSRWLockExclusive(_RTL_SRWLOCK*);
extern "C" __declspec(dllimport) unsigned char __stdcall TryAcquireSRWLockExclusive(_RTL_SRWLOCK*);
#else
#include <mutex>
#endif

namespace engine {

#ifdef _WIN32
class Lock {
 public:
  constexpr Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  void lock() { AcquireSRWLockExclusive(reinterpret_cast<_RTL_SRWLOCK*>(&state_)); }
  void unlock() { ReleaseSRWLockExclusive(reinterpret_cast<_RTL_SRWLOCK*>(&state_)); }
  bool try_lock() { return TryAcquireSRWLockExclusive(reinterpret_cast<_RTL_SRWLOCK*>(&state_)) != 0; }

 private:
  void* state_ = nullptr;
};
#else
using Lock = std::mutex;
#endif

// Holds a Lock for its scope.
class LockGuard {
 public:
  explicit LockGuard(Lock& lock) : lock_(lock) { lock_.lock(); }
  ~LockGuard() { lock_.unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace engine
