/*
 * Checks the stream and console helpers: chunked sequences, bounded copying, raw memory streams,
 * passing a stream through an interop record, path joining and coloured output. The stream tests
 * fill a source with a known byte pattern, run the helper and compare bytes and positions
 * afterwards. Positions matter as much as content here, because callers go on reading from where a
 * helper stopped.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <numeric>

#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "libs/svcframework/core/Zel.IO.Interop.h"

using namespace Zel::IO;
using Zel::Classes::TFileOpen;
using Zel::Classes::TFileStream;
using Zel::Classes::TMemoryStream;
using Impl::TTZelRawMemoryStream;

namespace {

// Gives 1, 8, 15 and so on modulo 256. The values repeat only after 256 bytes, so a block that is
// shifted by a small offset or swapped shows up in a comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return v;
}

// Rewinds first, so it returns the whole content whatever the position was, and leaves the stream
// at its end.
std::vector<std::uint8_t> Bytes(Zel::Classes::TStream& s) {
    s.SetPosition(0);
    return s.ReadToEnd();
}

// The expected chunk sequence: header bytes, then the data slices.
std::vector<std::uint8_t> Golden(const std::vector<std::uint8_t>& data, std::initializer_list<std::size_t> chunks) {
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    for (auto n : chunks) {
        // The length header is two bytes, low byte first: 65535 gives FF FF, 1 gives 01 00, and
        // the closing 0 gives 00 00.
        out.push_back(static_cast<std::uint8_t>(n & 0xFF));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/zelsvccoreXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(Chunked, WritesTheGoldenSequences) {
    struct Case {
        std::size_t size;
        std::initializer_list<std::size_t> chunks;
    };
    // 65535 is the largest length a two-byte header can hold, so 65536 bytes need a second chunk
    // of 1. Empty data still gets the end chunk.
    const Case cases[] = {
        {0, {0}}, {3, {3, 0}}, {65535, {65535, 0}}, {65536, {65535, 1, 0}},
    };
    for (const auto& c : cases) {
        auto data = Pattern(c.size);
        TMemoryStream src, dst;
        src.WriteBuffer(data.data(), data.size());
        src.SetPosition(0);
        EXPECT_EQ(WriteChunked(src, dst, c.size), c.size);
        EXPECT_EQ(Bytes(dst), Golden(data, c.chunks)) << c.size;

        // Read back with trailing bytes: same data, source left after the end chunk.
        dst.Seek(0, Zel::Classes::TSeekOrigin::soEnd);
        // The extra byte shows that the reader stops right after the end chunk and does not
        // consume what follows.
        dst.WriteBuffer("T", 1);
        dst.SetPosition(0);
        TMemoryStream back;
        EXPECT_EQ(ReadChunked(dst, back), c.size);
        EXPECT_EQ(Bytes(back), data);
        char t = 0;
        EXPECT_EQ(dst.Read(&t, 1), 1u);
        EXPECT_EQ(t, 'T');
    }
}

TEST(Chunked, ShortSourceEndsEarlyAndTruncatedSequenceFails) {
    auto data = Pattern(5);
    TMemoryStream src, dst;
    src.WriteBuffer(data.data(), data.size());
    src.SetPosition(0);
    // 1000 bytes are requested but 5 exist: the result is the real count, and the sequence is
    // still closed with an end chunk.
    EXPECT_EQ(WriteChunked(src, dst, 1000), 5u);
    EXPECT_EQ(Bytes(dst), Golden(data, {5, 0}));

    // Without the end chunk: the stream's read error, copied bytes kept.
    dst.SetSize(dst.GetSize() - 2);
    dst.SetPosition(0);
    TMemoryStream back;
    EXPECT_THROW(ReadChunked(dst, back), Zel::Classes::EReadError);
    EXPECT_EQ(Bytes(back), data);
}

TEST(CopyStreamBytes, StopsOnShortRead) {
    // The first copy takes exactly 81920 bytes and must not read ahead; the 10 left over then make
    // the request for 1000 come up short.
    auto data = Pattern(81920 + 10);
    TMemoryStream src, dst;
    src.WriteBuffer(data.data(), data.size());
    src.SetPosition(0);
    EXPECT_EQ(CopyStreamBytes(src, dst, 81920), 81920u);
    EXPECT_EQ(src.GetPosition(), 81920);
    EXPECT_EQ(CopyStreamBytes(src, dst, 1000), 10u);
    EXPECT_EQ(Bytes(dst), data);
}

TEST(RawMemoryStream, BorrowedBlockReadsAndRefusesWrites) {
    auto block = Pattern(10);
    TTZelRawMemoryStream raw(TRZelBufferPtr::Create(block.data(), 10));
    std::uint8_t buf[16];
    EXPECT_EQ(raw.Read(buf, sizeof buf), 10u);
    EXPECT_EQ(raw.Read(buf, sizeof buf), 0u);
    // Write reports a refusal by returning 0, whereas WriteBuffer turns the same refusal into an
    // exception.
    EXPECT_EQ(raw.Write(buf, 1), 0u);
    EXPECT_THROW(raw.WriteBuffer(buf, 1), Zel::Classes::EWriteError);
    EXPECT_EQ(block, Pattern(10));
}

TEST(RawMemoryStream, CopiesFromPositionAndKeepsSourcePosition) {
    // Declared before the file stream, so that the stream is destroyed first and the directory is
    // removed afterwards.
    TempDir dir;
    auto data = Pattern(10);
    TFileStream file((dir.path / "f").string(), TFileOpen::fmCreate);
    file.WriteBuffer(data.data(), 10);
    file.SetPosition(4);
    // From position 4 of 10 the copy holds the last 6 bytes and starts at its own position 0,
    // while the file is put back at 4.
    TTZelRawMemoryStream copy(file, false);
    EXPECT_TRUE(copy.IsOwned());
    EXPECT_EQ(file.GetPosition(), 4);
    EXPECT_EQ(copy.GetPosition(), 0);
    EXPECT_EQ(copy.ReadToEnd(), std::vector<std::uint8_t>(data.begin() + 4, data.end()));

    file.SetPosition(10);
    EXPECT_EQ(TTZelRawMemoryStream(file, true).GetSize(), 0);

    // A memory stream without the copy flag is shared at its position.
    TMemoryStream mem;
    mem.WriteBuffer(data.data(), 10);
    mem.SetPosition(3);
    TTZelRawMemoryStream shared(mem, false);
    EXPECT_FALSE(shared.IsOwned());
    EXPECT_EQ(shared.GetPosition(), 3);
    // The same address proves that the block is borrowed and not duplicated, so mem has to outlive
    // shared.
    EXPECT_EQ(shared.GetBuffer().FirstBytePtr, mem.Memory());
}

TEST(StreamInterop, RoundTripsBlockAndPosition) {
    auto mem = std::make_unique<TMemoryStream>();
    auto data = Pattern(8);
    mem->WriteBuffer(data.data(), data.size());
    mem->SetPosition(2);
    auto rc = Zel::Core::Impl::TIZelRC<Zel::Classes::TStream>::Create(std::move(mem));
    auto rec = Interop::MarshalStream(rc);
    rc.reset();  // the context keeps the stream alive
    // The record describes the whole block of 8 bytes, not the 6 still unread; the position of 2
    // travels separately and decides where the rebuilt stream starts reading.
    EXPECT_EQ(rec.Get().BufferPtr.BufferLen, 8);
    EXPECT_EQ(rec.Get().Position, 2u);
    auto back = Interop::UnmarshalStream(rec.Get());
    EXPECT_EQ(back->ReadToEnd(), std::vector<std::uint8_t>(data.begin() + 2, data.end()));
}

TEST(CombinePaths, RootedPartReplaces) {
    EXPECT_EQ(CombinePaths({"a"}), "a");
    EXPECT_EQ(CombinePaths({"/etc", "zel", "x.json"}), "/etc/zel/x.json");
    // An absolute part discards what came before it, so "/etc" is lost and the result starts at
    // "/var".
    EXPECT_EQ(CombinePaths({"/etc", "/var", "log"}), "/var/log");
}

TEST(ConsoleWriter, ColoursAreAnsiOnATerminalAndEmptySetChangesNothing) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        Impl::TIZelConsoleWriter w(::fileno(f), true);
        w.SetForeground(0);
        EXPECT_EQ(w.CurrentAttribute(), 0);
        w.SetForeground(ccRed | ccGreen | ccBlue | ccIsBright);
        w.SetBackground(ccRed);
        // The foreground takes the low four bits, all set here (0x0F), and the red background sits
        // in the high four as 0x40.
        EXPECT_EQ(w.CurrentAttribute(), 0x4F);
        w.SetForeground(0);
        EXPECT_EQ(w.CurrentAttribute(), 0x4F);
        w.Write("x");
        w.Reset();
        w.RewriteLine();
        w.WriteLn("%d-%s", {7, "y"});
    }
    // The writer used the same descriptor and moved its offset to the end, so reading has to start
    // over from the beginning.
    std::rewind(f);
    char buf[256] = {};
    std::size_t n = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    // Each colour call sends the full attribute again, beginning with the reset code 0. The empty
    // sets therefore appear too: first as a bare reset, later as a repeat of 0;97;41 just before
    // the x.
    EXPECT_EQ(std::string(buf, n), "\x1b[0m\x1b[0;97m\x1b[0;97;41m\x1b[0;97;41mx\x1b[0m\r\x1b[2K7-y\n");
}
