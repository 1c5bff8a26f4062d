// SPDX-License-Identifier: Apache-2.0
// Whether the tests are built with AddressSanitizer, which changes what a
// process's memory looks like: freed memory is held back, and terabytes of
// address space are reserved for its shadow, so no `ulimit -v` can be met.
#pragma once

namespace kv::testing {

// GCC says so one way, clang another.
#if defined(__SANITIZE_ADDRESS__)
#define KV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ADDRESS_SANITIZER 1
#endif
#endif
#if KV_ADDRESS_SANITIZER
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace kv::testing
