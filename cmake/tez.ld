/* tez.exe's sections: four where ld's own script makes seven. Each section
   takes whole 512-byte blocks of the file. The constants go with the code
   (both read-only); the base relocations have a section of their own, where
   ld's PE back end puts them and the loader is pointed to them; the resources,
   the import tables and the few initialised variables share a section, which
   must be named .rsrc: ld points the resource directory at the section of
   that name. The import directory and the import address table are then
   found by the .idata$N symbols below, which ld looks up (relative to the
   image base, as ld's own computation expects); the resource directory must
   come first in its section. Nothing here runs constructors: tez.exe has none
   (tests/windows/exe_budget.py). */
SECTIONS
{
  /* The compiler's version strings. */
  /DISCARD/ : { *(.rdata$zzz) }
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    *(.rdata)
    *(SORT(.rdata$*))
  }
  .bss BLOCK(__section_alignment__) :
  {
    *(.bss)
    *(COMMON)
  }
  .rsrc BLOCK(__section_alignment__) :
  {
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    . = ALIGN(8);
    /* The import descriptors (shell/imports.s) and the empty one that ends
       them; ld takes the import directory's size from .idata$4. */
    ".idata$2" = ABSOLUTE(.) - __image_base__;
    KEEP (*(.idata$2))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    ".idata$4" = ABSOLUTE(.) - __image_base__;
    . = ALIGN(8);
    ".idata$5" = ABSOLUTE(.) - __image_base__;
    *(.idata$5)
    ".idata$6" = ABSOLUTE(.) - __image_base__;
    /* The names: each import's, then each DLL's. */
    KEEP (*(.idata$6))
    KEEP (*(.idata$7))
    . = ALIGN(16);
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .reloc BLOCK(__section_alignment__) :
  {
    *(.reloc)
  }
  /DISCARD/ :
  {
    *(.debug$S) *(.debug$T) *(.debug$F) *(.drectve) *(.note.GNU-stack) *(.gnu.lto_*)
  }
}
