#pragma once
// Memory for the elements one parse makes and for its objects' pairs. Both are
// bumped out of blocks and never given back one by one: each allocation counts
// on the arena, and the last one released, on whatever thread, frees its
// blocks. So an element kept from a document keeps the arena of that document
// (not its texts or its arrays' item lists, which are on the heap).
#include <atomic>
#include <cstddef>

#include "libs/foundation/text/ZelXDK.Text.Json.h"

namespace ZelXDK::Text::Json {

struct TJsonArenaBlock;

class TJsonArena {
public:
    // The arena, held by its maker until Close.
    static TJsonArena* Create();
    TJsonArena(const TJsonArena&) = delete;
    TJsonArena& operator=(const TJsonArena&) = delete;

    // Only on the maker's thread, before Close. Counts one on the arena.
    void* Allocate(std::size_t size, std::size_t align);
    // The maker's last act: no more allocations; the arena goes with the last
    // allocation released (at once if none is held).
    void Close() noexcept { Drop(kMaker - _made); }
    // One allocation given back, on any thread.
    void Release() noexcept { Drop(1); }

private:
    using Block = TJsonArenaBlock;
    // While the maker holds the arena the count stays at least this far above
    // zero, so allocations are counted without an atomic step each (_made) and
    // settled at Close.
    static constexpr std::size_t kMaker = std::size_t{1} << 62;
    explicit TJsonArena(Block* first) noexcept;
    void Drop(std::size_t n) noexcept {
        if (_count.fetch_sub(n, std::memory_order_acq_rel) == n) Free();
    }
    void Free() noexcept;

    std::atomic<std::size_t> _count{kMaker};
    std::size_t _made = 0;
    Block* _blocks;
    char* _next;
    char* _end;
};

// The allocator std::allocate_shared makes an element and its count with.
template <class T>
class TJsonArenaAllocator {
public:
    using value_type = T;
    explicit TJsonArenaAllocator(TJsonArena* arena) noexcept : _arena(arena) {}
    template <class U>
    TJsonArenaAllocator(const TJsonArenaAllocator<U>& other) noexcept : _arena(other.Arena()) {}
    T* allocate(std::size_t n) { return static_cast<T*>(_arena->Allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T*, std::size_t) noexcept { _arena->Release(); }
    TJsonArena* Arena() const noexcept { return _arena; }
    template <class U>
    bool operator==(const TJsonArenaAllocator<U>& other) const noexcept { return _arena == other.Arena(); }

private:
    TJsonArena* _arena;
};

// How the reader fills an object it has just made: the pairs are moved in, as
// TJsonDictionary::Assign takes them.
struct TJsonReadDictionary {
    using Pair = TJsonDictionary::Pair;
    // The pairs' storage taken from the arena, beside the document's elements.
    static void Assign(TJsonDictionary& d, Pair* first, Pair* last, TJsonArena& arena);
    // Into storage already there for all of them.
    static void Fill(TJsonDictionary& d, Pair* first, Pair* last);
};

}  // namespace ZelXDK::Text::Json
