#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libs/foundation/text/BufStream.h"
#include "libs/foundation/text/BufStreamReader.h"
#include "libs/foundation/text/ZelXDK.IO.h"
#include "platform/core/Errors.h"

using namespace ZelXDK::IO;

namespace {

// A source that hands out at most `step` bytes per read, as a pipe may.
class TrickleStream : public TMemoryStream {
public:
    TrickleStream(std::string bytes, std::int64_t step) : TMemoryStream(std::move(bytes)), _step(step) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        return TMemoryStream::Read(buffer, std::min(count, _step));
    }

private:
    std::int64_t _step;
};

struct Pipe {
    int fds[2];
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    void CloseRead() {
        if (fds[0] >= 0) ::close(fds[0]);
        fds[0] = -1;
    }
    void CloseWrite() {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    void Send(std::string_view s) { ASSERT_EQ(::write(fds[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
};

}  // namespace

TEST(BufferedStreamReader, SplitsLinesAtLfCrAndCrLfWhateverTheChunking) {
    for (std::int64_t step : {1, 2, 3, 4096}) {
        TrickleStream src("ab\r\ncd\re\n\nf", step);
        BufferedStream buffered(&src, 0, 3);
        BufferedStreamReader rd(&buffered, 0);
        std::vector<std::string> lines;
        for (int i = 0; i < 5; ++i) lines.push_back(rd.ReadLine());
        EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "e", "", "f"})) << "step " << step;
        EXPECT_EQ(rd.ReadLine(), "");
        EXPECT_TRUE(rd.EndOfStream());
    }
}

TEST(BufferedStreamReader, ReadUntilStringDelimiterLeavesTheRest) {
    TrickleStream src("a:b::c", 1);
    BufferedStreamReader rd(&src, 0);
    EXPECT_EQ(rd.ReadUntil(std::string_view("::")), "a:b");
    EXPECT_EQ(rd.ReadToEnd(), "c");
    TMemoryStream one("k=v;rest");
    BufferedStreamReader rd2(&one, 0);
    EXPECT_EQ(rd2.ReadUntil(';'), "k=v");
    EXPECT_EQ(rd2.ReadUntil(std::string_view()), "rest");
}

TEST(BufferedStreamReader, MalformedUtf8RaisesTheEncodingError) {
    TMemoryStream src(std::string("ok\xC3(\n", 5));
    BufferedStreamReader rd(&src, 0);
    try {
        rd.ReadLine();
        FAIL();
    } catch (const zel::EncodingError& e) {
        EXPECT_STREQ(e.what(), "SNoMappingForUnicodeCharacter");
    }
}

// A line read into a string replaces what the string held; a byte that is not
// UTF-8 is refused wherever it falls in a mostly ASCII line, and a valid one kept.
TEST(TZelStreamReader, ALineReadIntoAStringReplacesItAndUtf8IsCheckedAtEveryOffset) {
    TMemoryStream src("ab\r\ncd\re\n\nf");
    TZelStreamReader rd(&src);
    std::string line = "a longer text left from before";
    std::vector<std::string> lines;
    for (int i = 0; i < 6; ++i) {
        rd.ReadLineInto(line);
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"ab", "cd", "e", "", "f", ""}));
    EXPECT_TRUE(rd.EndOfStream());
    for (std::size_t at = 0; at <= 20; ++at) {
        const std::string ascii(20, 'x');
        const std::string good = ascii.substr(0, at) + "\xC3\xA8" + ascii.substr(at);
        const std::string bad = ascii.substr(0, at) + "\xC3(" + ascii.substr(at);
        TMemoryStream goodSrc(good + "\n"), badSrc(bad + "\n");
        TZelStreamReader goodRd(&goodSrc), badRd(&badSrc);
        std::string got;
        goodRd.ReadLineInto(got);
        EXPECT_EQ(got, good) << at;
        EXPECT_THROW(badRd.ReadLineInto(got), zel::EncodingError) << at;
    }
}

TEST(BufferedStream, SeekCurrentIsTheLogicalPositionAndWritingIsRefused) {
    TMemoryStream src(std::string(200, 'x'));
    src.SetPosition(100);
    BufferedStream bs(&src, 0, 64);
    char buf[10];
    EXPECT_EQ(bs.Read(buf, 10), 10);
    EXPECT_EQ(bs.Seek(0, TSeekOrigin::Current), 110);
    EXPECT_EQ(bs.Seek(5, TSeekOrigin::Current), 115);
    EXPECT_THROW(bs.Write("a", 1), ZelXDK::SysUtils::ENotSupportedException);
}

TEST(BufferedStream, LargeReadsBypassTheBuffer) {
    std::string data(10000, 'a');
    data[9999] = 'z';
    TMemoryStream src(data);
    BufferedStream bs(&src, 0, 16);
    std::string out(10000, '\0');
    EXPECT_EQ(bs.Read(out.data(), 10000), 10000);
    EXPECT_EQ(out, data);
}

TEST(TZelStreamReader, SkipsOnlyAWholeLeadingByteOrderMark) {
    TMemoryStream bom(std::string("\xEF\xBB\xBF{", 4));
    TZelStreamReader r1(&bom);
    EXPECT_EQ(r1.Read(), '{');
    TMemoryStream fullWidth(std::string("\xEF\xBC\x81", 3));
    TZelStreamReader r2(&fullWidth);
    EXPECT_EQ(r2.Read(), 0xFF01);
    EXPECT_EQ(r2.Read(), -1);
    EXPECT_EQ(r2.Peek(), -1);
}

// A fill that brings nothing (a read cut short) is no end of the input, and
// the byte order mark is still skipped by the reads that follow; a fill with
// bytes buffered reads nothing more.
TEST(TZelStreamReader, AFillThatBringsNothingEndsNothingAndKeepsTheMarkToSkip) {
    class TFirstReadEmpty : public TrickleStream {
    public:
        using TrickleStream::TrickleStream;
        std::int64_t Read(void* buffer, std::int64_t count) override {
            ++reads;
            return reads == 1 ? 0 : TrickleStream::Read(buffer, count);
        }
        int reads = 0;
    };
    TFirstReadEmpty source(std::string("\xEF\xBB\xBF" "ab\ncd\n", 9), 4);
    TZelStreamReader reader(&source);
    EXPECT_FALSE(reader.FillBuffer());
    EXPECT_TRUE(reader.FillBuffer());
    EXPECT_EQ(reader.BufferedByteCount(), 4);
    EXPECT_TRUE(reader.FillBuffer());
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(reader.ReadLine(), "ab");
    EXPECT_EQ(reader.ReadLine(), "cd");
    EXPECT_FALSE(reader.EndOfStream());
    EXPECT_EQ(reader.ReadLine(), "");
    EXPECT_TRUE(reader.EndOfStream());
}

TEST(TZelStreamReader, ReadIntoBufferChecksItsArguments) {
    std::vector<char32_t> buf(5);
    TMemoryStream hello("hello"), hi("hi");
    TZelStreamReader a(&hello), b(&hi);
    EXPECT_EQ(a.Read(buf, 0, 5), 5);
    EXPECT_EQ(std::u32string(buf.begin(), buf.end()), U"hello");
    EXPECT_EQ(b.Read(buf, 0, 5), 2);
    EXPECT_EQ(b.Read(buf, 0, 5), 0);
    EXPECT_THROW(a.Read(buf, -1, 1), ZelXDK::SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(a.Read(buf, 0, -1), ZelXDK::SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(a.Read(buf, 3, 3), ZelXDK::SysUtils::EArgumentOutOfRangeException);
    EXPECT_THROW(TZelStreamReader(static_cast<TStream*>(nullptr)), ZelXDK::SysUtils::EArgumentNilException);
}

TEST(TZelStreamReader, RewindReadsAgainFromTheStart) {
    TMemoryStream src("\xEF\xBB\xBF" "one\r\ntwo");
    TZelStreamReader rd(&src);
    EXPECT_EQ(rd.ReadLine(), "one");
    rd.Rewind();
    EXPECT_EQ(rd.ReadToEnd(), "one\r\ntwo");
}

TEST(TZelStreamReader, OverAPipeALineEndsWithoutWaitingButACrWaitsForTheNextByte) {
    Pipe p;
    THandleStream in(p.fds[0]);
    TZelStreamReader rd(&in);
    p.Send("x\n");
    EXPECT_EQ(rd.ReadLine(), "x");  // would block if it waited for more
    p.Send("y\r");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        p.Send("\nz");
        p.CloseWrite();
    });
    EXPECT_EQ(rd.ReadLine(), "y");
    EXPECT_EQ(rd.ReadLine(), "z");
    later.join();
    EXPECT_EQ(rd.ReadLine(), "");
    EXPECT_TRUE(rd.EndOfStream());
}

TEST(TZelStreamWriter, WritesUtf8WithCrLfAndNoByteOrderMark) {
    TMemoryStream out;
    {
        TZelStreamWriter w(&out);
        w.WriteLine("\xC3\xA9");
        w.Write(true);
        w.Write(42);
        w.Write(std::uint64_t{18446744073709551615ull});
        w.WriteLine(2.5);
        w.Write(1.0 / 3);
        w.Write(' ');
        w.Write(1.5e20);
    }
    // Floats with a point under the test run's Italian locale too.
    EXPECT_EQ(out.Bytes(), "\xC3\xA9\r\nTrue4218446744073709551615" "2.5\r\n0.333333333333333 1.5E+20");
}

TEST(TZelStreamWriter, AWriteToAClosedPipeRaisesInsteadOfKillingTheProcess) {
    IgnoreSigPipe();
    Pipe p;
    p.CloseRead();
    THandleStream outStream(p.fds[1]);
    TZelStreamWriter w(&outStream);
    try {
        w.WriteLine("lost");
        FAIL() << "the write should fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode(), EPIPE);
    }
}

TEST(TStdoutWriter, WritesTheProcessStandardOutputInUtf8WithCrLf) {
    Pipe p;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(p.fds[1], 1);
        TStdoutWriter out;
        out.WriteLine("\xC3\xA9");
        ::_exit(0);
    }
    p.CloseWrite();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    THandleStream in(p.fds[0]);
    TZelStreamReader rd(&in);
    EXPECT_EQ(rd.ReadToEnd(), "\xC3\xA9\r\n");
}

TEST(TStringBuilderStream, HandsWhatWasWrittenBackToTheString) {
    auto sb = std::make_shared<std::string>("abcdef");
    {
        TStringBuilderStream s(sb);
        s.Write("XY", 2);
        EXPECT_EQ(s.ToString(), "XYcdef");
    }
    EXPECT_EQ(*sb, "XYcdef");
}
