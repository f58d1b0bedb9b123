#!/usr/bin/env python3
"""tez.exe within its budget: at most 49,152 bytes, importing only the system
DLLs allowed, each name through shell/imports.s's tables and every one of
them called, entered at TezStart with nothing to run before it: no global
constructor or pseudo-relocation in the link map, no exit handler or C
start-up function among its imports, no processor probe; relocatable
(DYNAMIC_BASE, HIGH_ENTROPY_VA, with its relocations) and NX_COMPAT.

    exe_budget.py TEZ.EXE TEZ.MAP OBJDUMP
"""
import re
import struct
import subprocess
import sys

BUDGET = 49152
ALLOWED_DLLS = {"comdlg32.dll", "dsound.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll"}
# What registers a function to run at exit, or runs the constructor table.
EXIT_IMPORTS = {"atexit", "_onexit", "__dllonexit", "_initterm", "_cexit", "exit", "__getmainargs"}
# Input sections whose contents the C run-time start-up would run or apply:
# constructors, and the pseudo-relocations of data imported from DLLs.
START_UP_SECTION = re.compile(
    r"^ (?:\.ctors(?:\.\d+)?|\.ctor|\.init_array(?:\.\d+)?|\.CRT\$X[CI]\w*|\.rdata_runtime_pseudo_reloc)"
    r"\s+0x[0-9a-f]+\s+0x(?P<size>[0-9a-f]+)\s")


def import_slots(image):
    """The DLLs whose descriptor has a lookup table (OriginalFirstThunk), and
    (DLL, name, slot address) for every import, read from the file's own
    import descriptors."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    sections_count, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    base = struct.unpack_from("<Q", image, optional + 24)[0]
    imports_rva = struct.unpack_from("<I", image, optional + 112 + 8)[0]
    sections = []
    for i in range(sections_count):
        at = optional + optional_size + 40 * i
        size, rva, raw_size, raw = struct.unpack_from("<IIII", image, at + 8)
        sections.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} outside every section")

    def text(rva):
        at = offset(rva)
        return image[at:image.index(b"\0", at)].decode()

    with_lookup, slots = [], []
    at = offset(imports_rva)
    while True:
        lookup, _, _, name, first = struct.unpack_from("<IIIII", image, at)
        if not (lookup or name or first):
            return with_lookup, slots
        dll = text(name).lower()
        if lookup:
            with_lookup.append(dll)
        slot = first
        while True:
            entry = struct.unpack_from("<Q", image, offset(slot))[0]
            if entry == 0:
                break
            slots.append((dll, text(entry + 2), base + slot))
            slot += 8
        at += 20


def main(exe, map_file, objdump):
    faults = []
    size = len(open(exe, "rb").read())
    if size > BUDGET:
        faults.append(f"tez.exe is {size} bytes, over the budget of {BUDGET}")

    dump = subprocess.run([objdump, "-p", exe], check=True, capture_output=True, text=True).stdout
    dlls, imports, dll = set(), set(), None
    for line in dump.splitlines():
        m = re.match(r"\s*DLL Name: (\S+)", line)
        if m:
            dll = m.group(1).lower()
            dlls.add(dll)
            continue
        m = re.match(r"\s*[0-9a-f]+\s+[0-9a-f]+\s+(\S+)$", line)
        if dll and m:
            imports.add(m.group(1))
    if not dlls:
        faults.append("objdump shows no imported DLL at all")
    if dlls - ALLOWED_DLLS:
        faults.append(f"imports DLLs outside the allowed set: {sorted(dlls - ALLOWED_DLLS)}")
    if imports & EXIT_IMPORTS:
        faults.append(f"imports start-up or exit-handler functions: {sorted(imports & EXIT_IMPORTS)}")

    # The imports are shell/imports.s's: with no lookup table (an import
    # library's descriptor has one), each called through its slot.
    with_lookup, slots = import_slots(open(exe, "rb").read())
    for dll in with_lookup:
        faults.append(f"{dll} is imported through an import library, not shell/imports.s")
    code = subprocess.run([objdump, "-d", exe], check=True, capture_output=True, text=True).stdout
    referenced = {int(a, 16) for a in re.findall(r"\(%rip\)[^#\n]*# (?:0x)?([0-9a-f]+)", code)}
    for dll, name, slot in slots:
        if slot not in referenced:
            faults.append(f"{name} ({dll}) is imported and never called")
    if {name for _, name, _ in slots} != imports:
        faults.append("objdump and the import descriptors disagree on the imports")

    text = open(map_file).read()
    for line in text.splitlines():
        m = START_UP_SECTION.match(line)
        if m and int(m.group('size'), 16) != 0:
            faults.append(f"work for the C start-up in the link: {line.strip()}")
    # Nothing chooses code by processor: no probe (libgcc's __cpu_model
    # behind __builtin_cpu_supports).
    if re.search(r"__cpu_model|__cpu_indicator_init", text):
        faults.append("the processor probe of __builtin_cpu_supports is linked in")
    # The usual mitigations: loaded anywhere in the 64-bit space, with the
    # relocations that lets it, and no executable data.
    flags = re.search(r"^DllCharacteristics\s+([0-9a-f]+)", dump, re.M)
    characteristics = re.search(r"^Characteristics\s+0x([0-9a-f]+)", dump, re.M)
    relocations = re.search(r"^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation Directory", dump, re.M)
    for bit, name in ((0x40, "DYNAMIC_BASE"), (0x20, "HIGH_ENTROPY_VA"), (0x100, "NX_COMPAT")):
        if not flags or not int(flags.group(1), 16) & bit:
            faults.append(f"linked without {name}")
    if not characteristics or int(characteristics.group(1), 16) & 0x1:
        faults.append("the relocations are stripped (IMAGE_FILE_RELOCS_STRIPPED)")
    if not relocations or int(relocations.group(1), 16) == 0:
        faults.append("no base relocation directory: the loader could not move it")
    entry = re.search(r"AddressOfEntryPoint\s+([0-9a-f]+)", dump)
    base = re.search(r"ImageBase\s+([0-9a-f]+)", dump)
    start = re.search(r"^\s+0x([0-9a-f]+)\s+TezStart$", text, re.M)
    if not (entry and base and start) or int(entry.group(1), 16) + int(base.group(1), 16) != int(start.group(1), 16):
        faults.append("the entry point is not TezStart")

    print(f"tez.exe: {size} bytes (budget {BUDGET}); imports {' '.join(sorted(dlls))}")
    for f in faults:
        print("FAIL:", f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
