#include "platform/serial/SerialDriver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The register's end of the line: the master side of a pseudo-terminal whose
// slave is the driver's line 3.
class SerialDriver : public ::testing::Test {
protected:
    static constexpr int kLine = 3;
    void SetUp() override {
        char name[256];
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        termios t{};
        ::tcgetattr(master_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master_, TCSANOW, &t);
        ::setenv("ZELVORA_SERIALE_3", name, 1);
    }
    void TearDown() override {
        SLW32Close(kLine);
        ::unsetenv("ZELVORA_SERIALE_3");
        ::close(slave_);
        ::close(master_);
    }
    // What the register received, up to and including the CR.
    std::string Received() {
        std::string s;
        char c;
        while (s.empty() || s.back() != '\r') {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 5000) != 1 || ::read(master_, &c, 1) != 1) break;
            s += c;
        }
        return s;
    }
    void Answer(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

    int master_ = -1, slave_ = -1;
};

TEST_F(SerialDriver, OpenWriteReadCloseWithTheirStatusCodes) {
    EXPECT_EQ(SLW32Open(kLine), 0);
    EXPECT_EQ(SLW32Open(kLine), DRV_OKOPEN);

    EXPECT_EQ(SLW32Write(kLine, u"DISP,:Caffè €;SALE, N1,P120,Q1;"), 0);
    EXPECT_EQ(Received(), "DISP,:Caff\xE8 \x80;SALE, N1,P120,Q1;\r");  // CP1252 on the wire

    Answer("\r\nSYN\r");
    char16_t buf[SL_TEXT_UNITS];
    EXPECT_EQ(SLW32Read(kLine, buf), 0);
    EXPECT_EQ(std::u16string(buf), u"SYN");
    Answer("PRONTO \x80\r");
    EXPECT_EQ(SLW32Read(kLine, buf), 0);
    EXPECT_EQ(std::u16string(buf), u"PRONTO €");

    EXPECT_EQ(SLW32Close(kLine), 0);
    EXPECT_EQ(SLW32Close(kLine), DRV_NOPEN);
    EXPECT_EQ(SLW32Write(kLine, u"X"), DRV_ERROR);  // a closed line
    EXPECT_EQ(SLW32Read(kLine, buf), DRV_ERROR);
}

TEST_F(SerialDriver, BadLinesAndMissingDevicesAreBadIds) {
    char16_t buf[SL_TEXT_UNITS];
    for (int line : {0, -1, SL_MAX_LINES + 1}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(SLW32Open(line), DRV_BADID);
        EXPECT_EQ(SLW32Close(line), DRV_BADID);
        EXPECT_EQ(SLW32Write(line, u"X"), DRV_BADID);
        EXPECT_EQ(SLW32Read(line, buf), DRV_BADID);
    }
    ::setenv("ZELVORA_SERIALE_4", "/nonexistent/tty", 1);
    EXPECT_EQ(SLW32Open(4), DRV_BADID);
    ::unsetenv("ZELVORA_SERIALE_4");
}

TEST_F(SerialDriver, AnswersThatDoNotFitOrDoNotEnd) {
    ASSERT_EQ(SLW32Open(kLine), 0);
    char16_t buf[SL_TEXT_UNITS];
    // Too long for the buffer; the next answer still reads clean.
    Answer(std::string(SL_TEXT_UNITS, 'A') + "\rSYN\r");
    EXPECT_EQ(SLW32Read(kLine, buf), DRV_BUFF_OVERRUN);
    EXPECT_EQ(SLW32Read(kLine, buf), 0);
    EXPECT_EQ(std::u16string(buf), u"SYN");
    // The longest answer that fits.
    Answer(std::string(SL_TEXT_UNITS - 1, 'B') + "\r");
    EXPECT_EQ(SLW32Read(kLine, buf), 0);
    EXPECT_EQ(std::u16string(buf).size(), std::size_t(SL_TEXT_UNITS - 1));
    // Begun but never ended, and never begun (both wait the driver's whole time).
    Answer("SY");
    EXPECT_EQ(SLW32Read(kLine, buf), DRV_BUFF_CORTO);
    EXPECT_EQ(SLW32Read(kLine, buf), DRV_NOSYNC);
    EXPECT_EQ(buf[0], u'\0');
}

TEST_F(SerialDriver, ATextWithoutItsEndIsRefused) {
    ASSERT_EQ(SLW32Open(kLine), 0);
    std::u16string lungo(SL_TEXT_UNITS, u'x');  // 128 units and no terminator inside the buffer
    EXPECT_EQ(SLW32Write(kLine, lungo.c_str()), DRV_ERROR);
    std::u16string giusto(SL_TEXT_UNITS - 1, u'y');
    EXPECT_EQ(SLW32Write(kLine, giusto.c_str()), 0);
    EXPECT_EQ(Received(), std::string(SL_TEXT_UNITS - 1, 'y') + "\r");
}

TEST_F(SerialDriver, ALineWhoseRegisterHungUpRefusesTheCommand) {
    ASSERT_EQ(SLW32Open(kLine), 0);
    ::close(master_);  // the register's end goes away
    master_ = -1;
    EXPECT_EQ(SLW32Write(kLine, u"SYN"), DRV_TXDERROR);
    char16_t buf[SL_TEXT_UNITS];
    EXPECT_EQ(SLW32Read(kLine, buf), DRV_ERROR);
}

}  // namespace
