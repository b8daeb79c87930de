// Who guards shared state, written beside it. Clang checks these with
// -Wthread-safety (an error in the fuzz build, scripts/fuzz.sh); other
// compilers see nothing. The capability they name is base/mutex.h's Mutex:
// the standard mutex carries no annotation, so the analysis cannot see it.
#pragma once

#if defined(__clang__)
#define TOLVANE_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TOLVANE_THREAD_ANNOTATION(x)
#endif

// The class is a lock (a capability named `x`, e.g. "mutex").
#ifndef CAPABILITY
#define CAPABILITY(x) TOLVANE_THREAD_ANNOTATION(capability(x))
#endif

// The class holds a lock for its lifetime (a scoped guard).
#ifndef SCOPED_CAPABILITY
#define SCOPED_CAPABILITY TOLVANE_THREAD_ANNOTATION(scoped_lockable)
#endif

// The field is read and written only while holding `x`.
#ifndef GUARDED_BY
#define GUARDED_BY(x) TOLVANE_THREAD_ANNOTATION(guarded_by(x))
#endif

// The function must be called while holding `...`.
#ifndef REQUIRES
#define REQUIRES(...) TOLVANE_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#endif

// The function must be called without holding `...` (it takes them itself).
#ifndef EXCLUDES
#define EXCLUDES(...) TOLVANE_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#endif

// The function takes `...` (or the object itself) and returns holding it.
#ifndef ACQUIRE
#define ACQUIRE(...) TOLVANE_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#endif

// The function lets go of `...` (or the object itself), held on entry.
#ifndef RELEASE
#define RELEASE(...) TOLVANE_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#endif

// The function fails at run time unless `...` is held; afterwards the
// analysis takes it as held.
#ifndef ASSERT_CAPABILITY
#define ASSERT_CAPABILITY(...) TOLVANE_THREAD_ANNOTATION(assert_capability(__VA_ARGS__))
#endif

// The analysis cannot follow this function (a lock taken and let go in
// different calls, as a C library's callbacks do); say why beside it.
#ifndef NO_THREAD_SAFETY_ANALYSIS
#define NO_THREAD_SAFETY_ANALYSIS TOLVANE_THREAD_ANNOTATION(no_thread_safety_analysis)
#endif
