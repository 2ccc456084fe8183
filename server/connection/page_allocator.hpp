// Memory in whole pages straight from the system, for what a connection keeps for its whole life:
// the connection itself and its read buffer.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

namespace websocket::applications::vtpadserver {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool checked_by_address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool checked_by_address_sanitizer = true;
#else
inline constexpr bool checked_by_address_sanitizer = false;
#endif
#else
inline constexpr bool checked_by_address_sanitizer = false;
#endif

// Taken from the heap, thousands of connections lie between small blocks that outlive them (the
// I/O service keeps its per-socket records for reuse), and the heap can give none of their memory
// back when they go; pages of their own go back the moment a connection ends. Under
// AddressSanitizer they stay on the heap, where its checks see them.
template <class T>
struct page_allocator {
  using value_type = T;

  page_allocator() = default;
  template <class U>
  page_allocator(const page_allocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) {
    if constexpr (checked_by_address_sanitizer) return std::allocator<T>().allocate(count);
    void* pages = ::mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return static_cast<T*>(pages);
  }
  void deallocate(T* pages, std::size_t count) noexcept {
    if constexpr (checked_by_address_sanitizer)
      std::allocator<T>().deallocate(pages, count);
    else
      ::munmap(pages, count * sizeof(T));
  }

  friend bool operator==(const page_allocator& /*a*/, const page_allocator& /*b*/) noexcept { return true; }
};

}  // namespace websocket::applications::vtpadserver
