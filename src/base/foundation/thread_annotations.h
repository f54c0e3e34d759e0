#pragma once

// Clang's thread-safety attributes, checked at compile time by
// -Wthread-safety: which mutex guards a member, which a function needs held
// or must not hold. Other compilers see nothing. The standard library's
// mutexes carry no such attributes, so code checked this way locks through
// foundation/mutex.h.
#if defined(__clang__)
#define TARVO_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TARVO_THREAD_ANNOTATION(x)
#endif

// A class that is a lock (a mutex), named in messages as `name`.
#define TARVO_CAPABILITY(name) TARVO_THREAD_ANNOTATION(capability(name))
// A class whose objects hold a lock from construction to destruction.
#define TARVO_SCOPED_CAPABILITY TARVO_THREAD_ANNOTATION(scoped_lockable)

// A member read and written only with the mutex held.
#define TARVO_GUARDED_BY(mutex) TARVO_THREAD_ANNOTATION(guarded_by(mutex))
// A function that is called with the mutexes held.
#define TARVO_REQUIRES(...) TARVO_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// A function that takes the mutexes itself, so its caller must not hold them.
#define TARVO_EXCLUDES(...) TARVO_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the mutexes and returns with them held.
#define TARVO_ACQUIRE(...) TARVO_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// A function that lets go of mutexes held on entry.
#define TARVO_RELEASE(...) TARVO_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
