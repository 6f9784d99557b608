#pragma once
// LM_ADDRESS_SANITIZER is defined when AddressSanitizer is on: g++ says so with
// __SANITIZE_ADDRESS__, clang (before 17) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define LM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LM_ADDRESS_SANITIZER 1
#endif
#endif
