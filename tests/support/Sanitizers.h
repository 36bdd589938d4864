// Whether this test program is built with a sanitizer (make check-sanitizers). Their own
// handlers report every SIGSEGV, also one a test sends on purpose, and every fault of an
// engine made to fail on purpose, as a fault of ours: such steps are left out there.
#ifndef NARRIX_TESTS_SUPPORT_SANITIZERS_H
#define NARRIX_TESTS_SUPPORT_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

#endif
