// The sound device on DirectSound: one device for the run, one looping
// secondary buffer with three position notifications.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <atomic>

#include "engine/sound_device.h"

namespace engine::device {

namespace {

IDirectSound* Sound = nullptr;
IDirectSoundBuffer* Buffer = nullptr;
IDirectSoundNotify* Notify = nullptr;

// Half 0, half 1, stop: the same handles are waited on and given to DirectSound.
HANDLE Events[3] = {};
DSBPOSITIONNOTIFY Positions[3] = {};

// Play came after the last Stop. Kept here rather than asked of the buffer:
// the streaming thread reads it at a stop event, when the user-interface
// thread may be replacing the buffer for the next track.
std::atomic<bool> Started{false};

bool Fail(const char* what, std::uint32_t code) {
  LastFailure = {what, code};
  return false;
}

void ReleaseBuffer() {
  Started = false;
  if (Notify) Notify->Release();
  if (Buffer) Buffer->Release();
  Notify = nullptr;
  Buffer = nullptr;
}

}  // namespace

bool Open(void* window) {
  HRESULT r = DirectSoundCreate(nullptr, &Sound, nullptr);
  if (FAILED(r)) {
    Sound = nullptr;
    return Fail("DirectSoundCreate", static_cast<std::uint32_t>(r));
  }
  r = Sound->SetCooperativeLevel(static_cast<HWND>(window), DSSCL_PRIORITY);
  if (FAILED(r)) return Fail("SetCooperativeLevel", static_cast<std::uint32_t>(r));
  static const char* const eventFailures[3] = {"CreateEvent 0 error.", "CreateEvent 1 error.",
                                               "CreateEvent 2 error."};
  for (int i = 0; i < 3; ++i) {
    Events[i] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!Events[i]) return Fail(eventFailures[i], GetLastError());
    Positions[i].hEventNotify = Events[i];
  }
  Positions[0].dwOffset = 0;
  Positions[2].dwOffset = DSBPN_OFFSETSTOP;
  return true;
}

bool CreateBuffer(const OutputFormatRecord& format, std::uint32_t halfBytes) {
  ReleaseBuffer();
  for (HANDLE e : Events) ResetEvent(e);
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
  r = Buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&Notify));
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

bool Lock(std::uint32_t offset, std::uint32_t bytes, void** region, std::uint32_t* length) {
  DWORD n = 0;
  if (FAILED(Buffer->Lock(offset, bytes, region, &n, nullptr, nullptr, 0))) return false;
  *length = n;
  return true;
}

void Unlock(void* region, std::uint32_t length) { Buffer->Unlock(region, length, nullptr, 0); }

void Rewind() { Buffer->SetCurrentPosition(0); }
void Play() {
  Buffer->Play(0, 0, DSBPLAY_LOOPING);
  Started = true;
}
void Stop() {
  Started = false;
  if (Buffer) Buffer->Stop();
}
bool IsPlaying() { return Started.load(); }
void RaiseStop() { SetEvent(Events[2]); }
void SetVolume(std::int32_t hundredthsOfDb) {
  if (Buffer) Buffer->SetVolume(hundredthsOfDb);
}

int WaitEvent() {
  DWORD r = WaitForMultipleObjects(3, Events, FALSE, INFINITE);
  return r == WAIT_OBJECT_0 || r == WAIT_OBJECT_0 + 1 ? static_cast<int>(r - WAIT_OBJECT_0) : 2;
}

void Close() {
  ReleaseBuffer();
  if (Sound) Sound->Release();
  Sound = nullptr;
}

}  // namespace engine::device
