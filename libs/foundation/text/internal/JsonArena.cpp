#include "libs/foundation/text/internal/JsonArena.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>

namespace ZelXDK::Text::Json {

namespace {

constexpr std::size_t kFirstBlock = 2048;
constexpr std::size_t kLargeBlock = 64 * 1024;
// Large blocks freed are kept for the next parse, at most 128 of them (8 MB) in
// the whole process: given back to the system and faulted in again at every
// parse, they would cost more than the allocations they save. Under
// AddressSanitizer none is kept, so that it sees every block freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBlocks = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::size_t kKeptBlocks = 0;
#else
constexpr std::size_t kKeptBlocks = 128;
#endif
#else
constexpr std::size_t kKeptBlocks = 128;
#endif

}  // namespace

struct TJsonArenaBlock {
    TJsonArenaBlock* next;
    std::size_t size;
};

namespace {

using Block = TJsonArenaBlock;

// Trivially destructible, so an element released during the program's exit
// still finds it.
struct KeptBlocks {
    std::mutex lock;
    Block* head = nullptr;
    std::size_t count = 0;
};
constinit KeptBlocks kept;

Block* NewBlock(std::size_t size) {
    if (size == kLargeBlock) {
        std::lock_guard guard(kept.lock);
        if (Block* b = kept.head) {
            kept.head = b->next;
            --kept.count;
            return b;
        }
    }
    auto* b = static_cast<Block*>(::operator new(size));
    b->size = size;
    return b;
}

void FreeBlock(Block* b) noexcept {
    if (b->size == kLargeBlock) {
        std::lock_guard guard(kept.lock);
        if (kept.count < kKeptBlocks) {
            b->next = kept.head;
            kept.head = b;
            ++kept.count;
            return;
        }
    }
    ::operator delete(b);
}

constexpr std::size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);

}  // namespace

TJsonArena::TJsonArena(Block* first) noexcept
    : _blocks(first), _next(reinterpret_cast<char*>(first) + kHeader), _end(reinterpret_cast<char*>(first) + first->size) {}

TJsonArena* TJsonArena::Create() {
    Block* first = NewBlock(kFirstBlock);
    first->next = nullptr;
    auto* arena = new (reinterpret_cast<char*>(first) + kHeader) TJsonArena(first);
    arena->_next += (sizeof(TJsonArena) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    return arena;
}

void* TJsonArena::Allocate(std::size_t size, std::size_t align) {
    auto at = (reinterpret_cast<std::uintptr_t>(_next) + align - 1) & ~(align - 1);
    if (at + size > reinterpret_cast<std::uintptr_t>(_end)) {
        // Blocks double up to the large size; a request beyond it gets a block of its own.
        Block* b = NewBlock(std::max(std::min(_blocks->size * 2, kLargeBlock), kHeader + size + align));
        // The first block holds the arena, so it stays last in the list.
        b->next = _blocks;
        _blocks = b;
        _next = reinterpret_cast<char*>(b) + kHeader;
        _end = reinterpret_cast<char*>(b) + b->size;
        at = (reinterpret_cast<std::uintptr_t>(_next) + align - 1) & ~(align - 1);
    }
    _next = reinterpret_cast<char*>(at + size);
    ++_made;
    return reinterpret_cast<void*>(at);
}

void TJsonArena::Free() noexcept {
    Block* b = _blocks;
    this->~TJsonArena();
    while (b) {
        Block* next = b->next;
        FreeBlock(b);
        b = next;
    }
}

}  // namespace ZelXDK::Text::Json
