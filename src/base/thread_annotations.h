// Who guards shared state, written beside it. Checked by clang's
// -Wthread-safety where the standard mutex is annotated (libc++ with
// TOLVANE_CHECK_THREADS defined); otherwise it is documentation only.
#pragma once

#if defined(__clang__) && defined(TOLVANE_CHECK_THREADS)
#define TOLVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TOLVANE_THREAD_ANNOTATION(x)
#endif

// The field is read and written only while holding `x`.
#ifndef GUARDED_BY
#define GUARDED_BY(x) TOLVANE_THREAD_ANNOTATION(guarded_by(x))
#endif

// What the pointer points to is guarded by `x`.
#ifndef PT_GUARDED_BY
#define PT_GUARDED_BY(x) TOLVANE_THREAD_ANNOTATION(pt_guarded_by(x))
#endif

// The function must be called while holding `...`.
#ifndef EXCLUSIVE_LOCKS_REQUIRED
#define EXCLUSIVE_LOCKS_REQUIRED(...) TOLVANE_THREAD_ANNOTATION(exclusive_locks_required(__VA_ARGS__))
#endif
