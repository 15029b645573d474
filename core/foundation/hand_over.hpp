#pragma once

// Work handed from one thread to another through a library's queue (Qt's event and thread-pool
// queues, a GLib main context) crosses futexes and atomics that ThreadSanitizer cannot see, so what
// the sender wrote before handing over reads as racing with what the receiver does with it. The
// sender marks the hand-over with a token, the receiver marks its arrival with the same token
// before touching anything handed over; outside a ThreadSanitizer build both do nothing.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tarvik {

// On the sending thread, after the last write the receiver relies on and before the hand-over.
inline void handOverSent([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(token));
#endif
}

// On the receiving thread, before the first read of what was handed over.
inline void handOverReceived([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace tarvik
