// A page's text in memory that a disk can take as it is.
#pragma once

#include <cstddef>
#include <new>
#include <string>

namespace work {

// Allocates room of 64 KB and more at a 4096-byte boundary, as direct writes
// to a disk need (os/files.h): a saved page whose text starts there goes to
// the disk from where it lies instead of through a copy. Smaller room as
// usual. Any thread.
template <class T>
struct DiskAlignedAllocator {
  using value_type = T;
  static constexpr std::size_t kAlignedFrom = 64 * 1024;
  static constexpr std::align_val_t kAlignment{4096};

  DiskAlignedAllocator() = default;
  template <class U>
  DiskAlignedAllocator(const DiskAlignedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    return static_cast<T*>(bytes >= kAlignedFrom ? ::operator new(bytes, kAlignment) : ::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kAlignedFrom) {
      ::operator delete(p, kAlignment);
    } else {
      ::operator delete(p);
    }
  }
  friend bool operator==(const DiskAlignedAllocator&, const DiskAlignedAllocator&) noexcept { return true; }
};

using PageText = std::basic_string<char, std::char_traits<char>, DiskAlignedAllocator<char>>;

}  // namespace work
