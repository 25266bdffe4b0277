#pragma once
// Whether this translation unit is built with AddressSanitizer, whose shadow
// memory takes terabytes of address space. GCC defines __SANITIZE_ADDRESS__;
// clang does not and answers __has_feature(address_sanitizer) instead.

#if defined(__SANITIZE_ADDRESS__)
#define ORVAN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVAN_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef ORVAN_ADDRESS_SANITIZER
#define ORVAN_ADDRESS_SANITIZER 0
#endif
