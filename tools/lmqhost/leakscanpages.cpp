// Built into lmqhost only under the sanitizers. The leak check at exit reads every writable page
// of the program, and most of the program's .bss is the sanitizer runtime's own tables (some 9 MB,
// few pages of them ever written): untouched, each page read is a fault of its own, some 2,300 a
// process, a tenth of its time. Mapped at start in one call, they cost the check only its reading.
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22 // Linux 5.14; an older kernel refuses it and the pages fault as ever
#endif

namespace {

/// The program's own zero-filled pages (the first module is the program).
int MapProgramBss(dl_phdr_info* info, size_t, void*)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W) || segment.p_memsz <= segment.p_filesz) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr + segment.p_filesz;
        const uintptr_t begin = (start + page - 1) & ~(page - 1);
        const uintptr_t end = (info->dlpi_addr + segment.p_vaddr + segment.p_memsz) & ~(page - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
    }
    return 1;
}

[[gnu::constructor]] void MapBssForTheLeakScan() { dl_iterate_phdr(MapProgramBss, nullptr); }

} // namespace
