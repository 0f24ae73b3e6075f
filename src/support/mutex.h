#pragma once

// A mutex and a condition variable that clang's thread-safety analysis
// (-Wthread-safety) understands: members marked GUARDED_BY(mutex) may only be
// touched, and functions marked REQUIRES(mutex) only called, with the mutex
// held. Other compilers see plain std::mutex and std::condition_variable_any.

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define DROVIX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define DROVIX_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) DROVIX_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY DROVIX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) DROVIX_THREAD_ANNOTATION(guarded_by(x))
#define REQUIRES(...) DROVIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) DROVIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) DROVIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) DROVIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

namespace support {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

/// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

/// Waits on a Mutex the caller holds. The analysis cannot see into a
/// predicate, so callers loop: `while (!ready) changed.wait(mutex);`.
class CondVar {
 public:
  void wait(Mutex& mutex) REQUIRES(mutex) { cv_.wait(mutex); }
  /// False once `deadline` has passed.
  bool waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline) REQUIRES(mutex) {
    return cv_.wait_until(mutex, deadline) == std::cv_status::no_timeout;
  }
  void notifyOne() { cv_.notify_one(); }
  void notifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable_any cv_;
};

}  // namespace support
