// Mesa's drivers keep a few one-time allocations in globals of a library they unload again when
// the last context goes, so LeakSanitizer finds them unreachable at exit and reports them as ours.
// Allocations made while a `ThirdPartyAllocations` lives on this thread are left out of its report;
// it is used only around the calls into SDL and Mesa that make windows and contexts.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define AULA_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AULA_HAS_LSAN 1
#endif
#endif

#ifdef AULA_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace aula {

class ThirdPartyAllocations {
public:
#ifdef AULA_HAS_LSAN
    ThirdPartyAllocations() {
        __lsan_disable();
    }
    ~ThirdPartyAllocations() {
        __lsan_enable();
    }
#else
    // User-provided, so that a scope object is not an "unused variable" in other builds.
    ThirdPartyAllocations() {}
#endif
    ThirdPartyAllocations(const ThirdPartyAllocations&) = delete;
    ThirdPartyAllocations& operator=(const ThirdPartyAllocations&) = delete;
};

} // namespace aula
