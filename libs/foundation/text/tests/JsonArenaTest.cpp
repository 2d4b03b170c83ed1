/*
 * Takes an arena through its whole life: allocate, close, read everything back, release.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "libs/foundation/text/internal/JsonArena.h"

using ZelXDK::Text::Json::TJsonArena;

TEST(JsonArena, AllocationsAreAlignedApartAndLastUntilTheLastIsReleased) {
    struct Piece {
        unsigned char* at;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    TJsonArena* arena = TJsonArena::Create();
    // Sizes across the block sizes, one beyond the largest block.
    for (std::size_t size : {1u, 24u, 100u, 3000u, 40000u, 70000u, 200000u, 16u, 104u})
        for (std::size_t align : {1u, 8u, 16u}) {
            auto* p = static_cast<unsigned char*>(arena->Allocate(size, align));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            // Each piece is filled with its own index, 0 to 26, so an overlap with a later piece
            // shows as a foreign byte.
            std::memset(p, static_cast<int>(pieces.size() & 0xFF), size);
            pieces.push_back({p, size});
        }
    arena->Close();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        for (std::size_t k = 0; k < piece.size; k += 97) ASSERT_EQ(piece.at[k], i & 0xFF) << i;
        // Steps of 97 can miss the end, so the last byte is read separately. Release follows the
        // reads because the final one frees the blocks.
        ASSERT_EQ(piece.at[piece.size - 1], i & 0xFF) << i;
        arena->Release();
    }

    // Closed with nothing held, it goes at once.
    TJsonArena::Create()->Close();
}
