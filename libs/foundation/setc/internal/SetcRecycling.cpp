#include "libs/foundation/setc/internal/SetcRecycling.h"

namespace ZelXDK::SeTC::Internal::Recycling {

namespace {

constexpr std::size_t kClasses = kLargest / kGrain;
constexpr unsigned kKeptEach = 4;

// Trivial, so it stays usable while the thread's other objects are destroyed:
// a block given back after the drain below is freed at once.
struct TStore {
    void* blocks[kClasses][kKeptEach];
    unsigned char count[kClasses];
    bool armed;    // the drain is registered for this thread
    bool drained;  // the thread is ending
};
thread_local TStore t_store;

struct TDrain {
    void Arm() noexcept {}
    ~TDrain() {
        t_store.drained = true;
        for (std::size_t c = 0; c < kClasses; ++c) {
            while (t_store.count[c] > 0) ::operator delete(t_store.blocks[c][--t_store.count[c]]);
        }
    }
};
thread_local TDrain t_drain;

std::size_t ClassOf(std::size_t size) noexcept { return size == 0 ? 0 : (size - 1) / kGrain; }

}  // namespace

void* Take(std::size_t size) {
    const std::size_t c = ClassOf(size);
    TStore& store = t_store;
    if (store.count[c] > 0) return store.blocks[c][--store.count[c]];
    // The whole class's size: the block may serve any size of its class later.
    return ::operator new((c + 1) * kGrain);
}

void Give(void* block, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    TStore& store = t_store;
    if (store.drained || store.count[c] == kKeptEach) {
        ::operator delete(block);
        return;
    }
    if (!store.armed) {
        store.armed = true;
        t_drain.Arm();  // its first use registers its destructor for this thread
    }
    store.blocks[c][store.count[c]++] = block;
}

}  // namespace ZelXDK::SeTC::Internal::Recycling
