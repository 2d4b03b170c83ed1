#pragma once
// Blocks a thread frees, kept for its next allocations of the same size. The
// objects of a packet read (the packet, its payload and value), of a request
// sent (its block, value, answer task and packet) and of a request handled (its
// context and answer) are made and released on one thread once a round trip; a
// block kept here costs a few loads where malloc and free cost about a hundred
// and fifty instructions a pair.
//
// Each thread keeps at most a few blocks of each size up to kLargest bytes and
// frees them when it ends; a block released on another thread than the one
// that took it simply goes to that thread's store.
#include <cstddef>
#include <memory>
#include <new>

namespace ZelXDK::SeTC::Internal {

namespace Recycling {
// Under AddressSanitizer every block goes back to the allocator, which then
// still catches a use after free.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kEnabled = false;
#else
inline constexpr bool kEnabled = true;
#endif
inline constexpr std::size_t kGrain = 16;
inline constexpr std::size_t kLargest = 256;
void* Take(std::size_t size);
void Give(void* block, std::size_t size) noexcept;
}  // namespace Recycling

// For std::allocate_shared: one object a block, through the thread's store.
template <class T>
struct TRecycled {
    using value_type = T;
    TRecycled() noexcept = default;
    template <class U>
    TRecycled(const TRecycled<U>&) noexcept {}  // NOLINT

    static constexpr bool kKept =
        Recycling::kEnabled && sizeof(T) <= Recycling::kLargest && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
    T* allocate(std::size_t n) {
        if (kKept && n == 1) return static_cast<T*>(Recycling::Take(sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (kKept && n == 1)
            Recycling::Give(p, sizeof(T));
        else
            std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const TRecycled&, const TRecycled&) noexcept { return true; }
};

// A shared object in a block of the thread's store.
template <class T, class... A>
std::shared_ptr<T> MakeRecycled(A&&... args) {
    return std::allocate_shared<T>(TRecycled<T>(), std::forward<A>(args)...);
}

}  // namespace ZelXDK::SeTC::Internal
