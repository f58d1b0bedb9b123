// The sound device on DirectSound: one device at a time, one looping
// secondary buffer with three position notifications.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "engine/sound_device.h"

namespace engine::device {

namespace {

IDirectSound* Sound = nullptr;
IDirectSoundBuffer* Buffer = nullptr;
IDirectSoundNotify* Notify = nullptr;
HWND Window = nullptr;

// IID_IDirectSoundNotify, defined here: dxguid's is reached through a pointer
// in the constants, which costs the pointer and its base relocation.
constexpr GUID NotifyInterface = {0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};

// Half 0, half 1, stop, wake: the first three are also given to DirectSound.
HANDLE Events[4] = {};
DSBPOSITIONNOTIFY Positions[3] = {};

bool Fail(const char* what, std::uint32_t code) {
  LastFailure = {what, code};
  return false;
}

void ReleaseBuffer() {
  if (Notify) Notify->Release();
  if (Buffer) Buffer->Release();
  Notify = nullptr;
  Buffer = nullptr;
}

bool OpenSound() {
  HRESULT r = DirectSoundCreate(nullptr, &Sound, nullptr);
  if (FAILED(r)) {
    Sound = nullptr;
    return Fail("DirectSoundCreate", static_cast<std::uint32_t>(r));
  }
  r = Sound->SetCooperativeLevel(Window, DSSCL_PRIORITY);
  if (FAILED(r)) return Fail("SetCooperativeLevel", static_cast<std::uint32_t>(r));
  return true;
}

}  // namespace

bool Open(void* window) {
  Window = static_cast<HWND>(window);
  // Texts of one length in one array: no pointers (each one 8 bytes and a relocation).
  static constexpr char eventFailures[4][21] = {"CreateEvent 0 error.", "CreateEvent 1 error.",
                                                "CreateEvent 2 error.", "CreateEvent 3 error."};
  for (int i = 0; i < 4; ++i) {
    Events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!Events[i]) return Fail(eventFailures[i], GetLastError());
    if (i < 3) Positions[i].hEventNotify = Events[i];
  }
  Positions[0].dwOffset = 0;
  Positions[2].dwOffset = DSBPN_OFFSETSTOP;
  return true;
}

bool Reopen() {
  Close();
  return OpenSound();
}

bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes) {
  ReleaseBuffer();
  ResetEvents();
  if (!Sound) return Fail("DirectSoundCreate", static_cast<std::uint32_t>(DSERR_NODRIVER));
  WAVEFORMATEX wfx;
  static_assert(sizeof(wfx) == sizeof(format));
  CopyMemory(&wfx, &format, sizeof wfx);
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS;
  desc.dwBufferBytes = 2 * halfBytes;
  desc.lpwfxFormat = &wfx;
  HRESULT r = Sound->CreateSoundBuffer(&desc, &Buffer, nullptr);
  if (FAILED(r)) {
    Buffer = nullptr;
    return Fail("CreateSoundBuffer error", static_cast<std::uint32_t>(r));
  }
  r = Buffer->QueryInterface(NotifyInterface, reinterpret_cast<void**>(&Notify));
  if (FAILED(r)) {
    Notify = nullptr;
    ReleaseBuffer();
    return Fail("QueryInterface", static_cast<std::uint32_t>(r));
  }
  Positions[1].dwOffset = halfBytes;
  r = Notify->SetNotificationPositions(3, Positions);
  if (FAILED(r)) {
    ReleaseBuffer();
    return Fail("SetNotificationPositions", static_cast<std::uint32_t>(r));
  }
  return true;
}

bool HasBuffer() { return Buffer != nullptr; }

// DSERR_BUFFERLOST and DSERR_NODRIVER both read as failure: the caller opens
// the device again, which also restores a lost buffer.
bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length) {
  DWORD n = 0;
  if (!Buffer || FAILED(Buffer->Lock(offset, bytes, region, &n, nullptr, nullptr, 0))) return false;
  *length = n;
  return true;
}

void Unlock(void* region, std::uint32_t length) { Buffer->Unlock(region, length, nullptr, 0); }

void Rewind() { Buffer->SetCurrentPosition(0); }
bool Play() { return Buffer && SUCCEEDED(Buffer->Play(0, 0, DSBPLAY_LOOPING)); }
void Stop() {
  if (Buffer) Buffer->Stop();
}
void SetVolume(std::int32_t hundredthsOfDb) {
  if (Buffer) Buffer->SetVolume(hundredthsOfDb);
}

int WaitEvent(std::uint32_t ms) {
  DWORD r = WaitForMultipleObjects(4, Events, FALSE, ms);
  return r < WAIT_OBJECT_0 + 4 ? static_cast<int>(r - WAIT_OBJECT_0) : TimedOut;
}

void Wake() { SetEvent(Events[3]); }

void ResetEvents() {
  for (int i = 0; i < 3; ++i) ResetEvent(Events[i]);
}

void Close() {
  ReleaseBuffer();
  if (Sound) Sound->Release();
  Sound = nullptr;
}

}  // namespace engine::device
