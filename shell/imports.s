# tez.exe's imports, laid out here rather than taken from the import
# libraries. Each DLL's descriptor leaves OriginalFirstThunk at 0, so the
# loader finds the names through the import address table itself (which it
# then overwrites with the addresses), and the lookup table the import
# libraries would add, a copy of that table, is not in the file: 8 bytes an
# import and 8 a DLL. Both Windows' loader and Wine's take a descriptor so.
# Hints are 0: the loader then looks each name up in the DLL's export names.
#
# Every name listed must be called (tests/windows/exe_budget.py); a name the
# code calls and this list lacks fails the link (undefined __imp_ symbol).

.set .Lopen, 0

# Ends the address table of the DLL before, if any.
.macro end_library
  .if .Lopen
    .section .idata$5,"dw"
    .quad 0
  .endif
  .set .Lopen, 0
.endm

# library NAME: the imports after it are NAME's.
.macro library dll
  end_library
  .set .Lopen, 1
  .section .idata$2,"dr"
  .long 0              # OriginalFirstThunk
  .long 0, 0           # TimeDateStamp, ForwarderChain
  .rva .Lname\@
  .rva .Ltable\@       # FirstThunk
  .section .idata$7,"dr"
.Lname\@:
  .asciz "\dll"
  .section .idata$5,"dw"
  .balign 8
.Ltable\@:
.endm

# import NAME: the slot the code calls NAME through (__imp_NAME), holding the
# name until the loader fills it. NAME itself jumps through the slot: the
# linker's first look at the LTO code sees the bare names, and an import
# library's member for a name left undefined would bring its own slot. The
# compiled calls go through the slots, so the linker drops these jumps.
.macro import fn
  .section .idata$5,"dw"
  .globl __imp_\fn
__imp_\fn:
  .rva .Lhint\@
  .long 0
  .section .text$\fn,"xr"
  .globl \fn
\fn:
  jmp *__imp_\fn(%rip)
  .section .idata$6,"dr"
.Lhint\@:
  .short 0
  .asciz "\fn"
  .balign 2
.endm

  library comdlg32.dll
    import GetOpenFileNameA

  library dsound.dll
    import DirectSoundCreate

  library gdi32.dll
    import CreateBitmap
    import CreatePen
    import CreateSolidBrush
    import DeleteObject
    import ExtFloodFill
    import GetStockObject
    import GetTextExtentPoint32W
    import LineTo
    import MoveToEx
    import PatBlt
    import SelectObject
    import SetBkColor
    import SetBkMode
    import SetTextColor

  library kernel32.dll
    import AcquireSRWLockExclusive
    import CloseHandle
    import CreateEventA
    import CreateFileA
    import CreateMutexA
    import CreateThread
    import ExitProcess
    import FindClose
    import FindFirstFileExW
    import FindNextFileW
    import GetCommandLineA
    import GetFileAttributesA
    import GetFileSize
    import GetFullPathNameA
    import GetLastError
    import GetModuleHandleA
    import GetTickCount
    import MultiByteToWideChar
    import ReadFile
    import ReleaseMutex
    import ReleaseSRWLockExclusive
    import ResetEvent
    import SetEvent
    import SetFilePointer
    import SetLastError
    import Sleep
    import TryAcquireSRWLockExclusive
    import WaitForMultipleObjects
    import WideCharToMultiByte

  library msvcrt.dll
    import qsort

  library shell32.dll
    import DragFinish
    import DragQueryFileA

  library user32.dll
    import AdjustWindowRectEx
    import BeginPaint
    import CreateDialogIndirectParamA
    import CreateWindowExA
    import DefWindowProcA
    import DestroyWindow
    import DispatchMessageA
    import EndPaint
    import FindWindowA
    import GetDC
    import GetDialogBaseUnits
    import GetDlgItem
    import GetMessageA
    import GetSystemMetrics
    import GetWindowRect
    import KillTimer
    import LoadCursorA
    import LoadIconA
    import MessageBoxA
    import MoveWindow
    import PostMessageA
    import PostQuitMessage
    import RegisterClassA
    import RegisterShellHookWindow
    import RegisterWindowMessageA
    import ReleaseDC
    import SendMessageA
    import SetActiveWindow
    import SetFocus
    import SetTimer
    import SetWindowPos
    import SetWindowTextA
    import ShowWindow
    import TrackMouseEvent
    import TranslateMessage
    import UpdateWindow

  end_library
