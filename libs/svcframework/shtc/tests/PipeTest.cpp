/*
 * Checks the pipe's frame codec on its own, then its client and server over real windows and
 * rendezvous files. Frame builds raw bytes and Decode hands them straight to Receive, so the codec
 * needs no connection. Several tests start a server around Echo, reach it by file path or by
 * native handle, and compare the text or error that Send gives back. Failures that only the server
 * notices are read from the captured log. RuntimeDir comes before any use of a window, and the
 * frame size cap is shared by both sides, so the test that lowers it puts it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "ShtcTestSupport.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "platform/ini/IniFile.h"

using namespace Zel::SHTC;
using namespace Zel::SHTC::IPC;
using namespace Zel::SHTC::IPC::Impl;
using namespace ShtcTest;
namespace MT = Zel::Multitasking::Impl;

namespace {

// The preamble takes the first 16 bytes and 0x11 fills the rest. A smaller size cuts the preamble
// short: Frame(15) lacks its last byte, while Frame(20) has 4 of the 16 GUID bytes that must
// follow.
std::vector<std::uint8_t> Frame(std::size_t size) {
    std::vector<std::uint8_t> f(PipePreamble.begin(), PipePreamble.end());
    f.resize(size, 0x11);
    return f;
}

// Receive over a frame given as bytes: body text or error, and the result.
std::pair<std::string, std::int64_t> Decode(const std::vector<std::uint8_t>& frame, TGUID* guid = nullptr) {
    MT::TRZelCopyDataStruct cds{0, static_cast<std::uint32_t>(frame.size()), frame.data()};
    // Result starts at -1, a value Receive does not set in these cases, so a 0 or 1 afterwards
    // shows that Receive itself refused or accepted the frame.
    MT::TRZelWinMessage msg{MT::WM_COPYDATA, 77, &cds, -1, {}, {}};
    TZelHwnd sender = 0;
    TGUID g;
    std::string out;
    try {
        auto body = TTZelWinPipeChannel::Receive(msg, sender, g);
        auto bytes = body->ReadToEnd();
        out = "body:" + std::string(bytes.begin(), bytes.end());
        EXPECT_EQ(sender, 77u);
    } catch (const std::exception& ex) {
        out = ex.what();
    }
    if (guid) *guid = g;
    return {out, msg.Result};
}

// The handler only fills the reply stream; sending it is left to the server. The "re:" prefix
// tells a real answer from the request's own bytes coming back.
TZelPipeRequestHandler Echo(std::chrono::milliseconds delay = {}) {
    return [delay](const TGUID&, TZelStreamRC request, TZelStreamRC reply) {
        if (delay.count()) std::this_thread::sleep_for(delay);
        auto text = "re:" + Text(request);
        reply->GetInstance()->WriteBuffer(text.data(), text.size());
    };
}

// A file that cannot be opened gives an empty string, so callers check the size before they index
// into it.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(ShtcPipeFrame, CodecTable) {
    auto wrong = Frame(16);
    // Flipping the byte at index 5 leaves the length right, so the refusal must come from the
    // comparison, and the error has to name offset 5.
    wrong[5] ^= 0xFF;
    auto guidFrame = Frame(32);
    // The first three GUID fields are little-endian on the wire: 4,3,2,1 reads as 01020304, then
    // 6,5 as 0506 and 8,7 as 0708. The last eight bytes keep their order.
    const std::uint8_t guidBytes[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    std::copy(guidBytes, guidBytes + 16, guidFrame.begin() + 16);
    auto withBody = guidFrame;
    withBody.insert(withBody.end(), {'o', 'k'});
    struct Case {
        std::vector<std::uint8_t> frame;
        std::string outcome;
        std::int64_t result;
    } cases[] = {
        {Frame(15), "Messaggio in ingresso troppo corto per contenere il preambolo.", 0},
        {wrong, "Preambolo del messaggio in ingresso non corrispondente (offset: #5)", 0},
        {Frame(20), "Errore di lettura del flusso", 0},
        {guidFrame, "body:", 1},
        {withBody, "body:ok", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.frame), std::make_pair(c.outcome, c.result)) << c.frame.size();

    TGUID guid;
    Decode(guidFrame, &guid);
    EXPECT_EQ(guid.ToString(), "{01020304-0506-0708-090A-0B0C0D0E0F10}");
    auto bytes = guid.ToBytes();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), guidBytes));

    // A frame over the cap arrives unread and is refused.
    MT::TRZelCopyDataStruct big{0, MT::TRZelWinLimits::MaxFrameSize() + 1, nullptr};
    // The data pointer is null and only the size is over the cap, so the refusal has to come
    // before any byte is read.
    MT::TRZelWinMessage msg{MT::WM_COPYDATA, 1, &big, -1, {}, {}};
    TZelHwnd sender;
    EXPECT_NE(MessageOf([&] { TTZelWinPipeChannel::Receive(msg, sender, guid); }).find("troppo grande"),
              std::string::npos);
    EXPECT_EQ(msg.Result, 0);
    // A message of another kind is not an error: Receive returns null and leaves Result at -1 for
    // someone else to set.
    MT::TRZelWinMessage other{0x10, 1, nullptr, -1, {}, {}};
    EXPECT_EQ(TTZelWinPipeChannel::Receive(other, sender, guid), nullptr);
    EXPECT_EQ(other.Result, -1);
}

TEST(ShtcPipe, RoundTripThroughRendezvousFiles) {
    RuntimeDir();
    TempDir dir;
    const std::string path = (dir.path / "ZelSvcU.sock").string();
    LogCapture log;
    auto server = TIZelWinPipeServer::Create(log.Logger(), path, Echo());
    EXPECT_TRUE(server->GetIsRunning());
    auto socketFile = FileBytes(path);
    ASSERT_EQ(socketFile.size(), 8u);
    std::int64_t handle = 0;
    // The handle is stored lowest byte first, so the loop starts from byte 7 and shifts down to
    // byte 0. Bytes 02 01 followed by six zeros give 0x0102, which is 258.
    for (int i = 7; i >= 0; --i) handle = handle << 8 | static_cast<std::uint8_t>(socketFile[std::size_t(i)]);
    EXPECT_EQ(handle, server->GetNativePath());
    EXPECT_EQ(zel::ini::TIniFile(path + "2").ReadInt64("ZelWinPipe", "NativeHandle", 0), handle);
    // The "~" file is a lock held only while the server publishes its files, so it is gone once
    // Create returns.
    EXPECT_FALSE(std::filesystem::exists(path + "~"));

    auto client = TIZelWinPipeClient::Create(log.Logger(), path);
    EXPECT_EQ(client->GetNativePath(), handle);
    EXPECT_EQ(Text(client->Send(RCOf(Bytes({'a', 'b'})), std::chrono::seconds(5))), "re:ab");

    // A second server on the same path fails and leaves the first one's files.
    EXPECT_EQ(MessageOf([&] { TIZelWinPipeServer::Create(log.Logger(), path, Echo()); }),
              "Impossibile aprire il pipe server in \"" + path + "\".");
    EXPECT_EQ(zel::ini::TIniFile(path + "2").ReadInt64("ZelWinPipe", "NativeHandle", 0), handle);
    EXPECT_EQ(Text(client->Send(RCOf(Bytes({'c'})), std::chrono::seconds(5))), "re:c");

    // After the server ends its handle file stays and names a dead window.
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path));
    // Create still succeeds because the handle is read from the "2" file, which outlives the
    // server. The dead window is noticed only when Send tries to reach it.
    auto late = TIZelWinPipeClient::Create(log.Logger(), path);
    EXPECT_EQ(late->GetNativePath(), handle);
    auto error = MessageOf([&] { late->Send(RCOf(Bytes({'x'})), std::chrono::seconds(5)); });
    EXPECT_EQ(error.rfind("Errore durante la trasmissione al pipe di destinazione: ", 0), 0u) << error;
}

TEST(ShtcPipe, SocketFileWithoutItsServerMeansNoServer) {
    RuntimeDir();
    TempDir dir;
    const std::string path = (dir.path / "stale.sock").string();
    // Eight bytes make a socket file of the right length, yet no server stands behind it, so
    // content alone must not count as proof of a running one.
    std::ofstream(path, std::ios::binary) << std::string(8, '\x01');
    LogCapture log;
    EXPECT_EQ(MessageOf([&] { TIZelWinPipeClient::Create(log.Logger(), path); }), "Nessun server in ascolto sul pipe.");
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogWarn, "non è in uso da alcun server"), 1);
    EXPECT_TRUE(std::filesystem::exists(path));  // probed, never deleted
}

TEST(ShtcPipe, NativePathClientDoesNotReconnect) {
    RuntimeDir();
    LogCapture log;
    // Creating a client from a bare handle does not test it. The failure appears at Send, and only
    // the start of the message is compared because the rest is the underlying cause.
    auto client = TIZelWinPipeClient::Create(log.Logger(), TZelNativePath(12345));
    auto error = MessageOf([&] { client->Send(RCOf(Bytes({'x'})), std::chrono::seconds(5)); });
    EXPECT_EQ(error.rfind("Errore durante la trasmissione al pipe di destinazione: ", 0), 0u) << error;
}

TEST(ShtcPipe, TimeOutAndLateReplyDoNotRace) {
    RuntimeDir();
    LogCapture log;
    // The handler answers only once the client has given up: late for sure,
    // whatever the threads do.
    auto gate = std::make_shared<std::promise<void>>();
    // A shared_future can be copied into the handler and waited on by more than one call, which a
    // plain future does not allow.
    auto released = gate->get_future().share();
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", [released](const TGUID& g, TZelStreamRC in, TZelStreamRC out) {
        released.wait();
        Echo()(g, in, out);
    });
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    auto start = std::chrono::steady_clock::now();
    auto error = MessageOf([&] { client->Send(RCOf(Bytes({'x'})), std::chrono::milliseconds(200)); });
    EXPECT_EQ(error, "Richiesta fallita: Timeout raggiunto durante l'attesa del completamento dell'operazione.");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    // Opening the gate only after Send has failed fixes the order: the reply is produced when its
    // reply window is already given up.
    gate->set_value();
    // The late reply finds no window and the server says so.
    for (int i = 0; i < 300 && !log.Count(Zel::Logging::ZelLogFail, "Errore durante l'invio della risposta"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogFail, "Errore durante l'invio della risposta a " + client->GetGUID().ToString()), 1);
    // Many requests at once on one client, each with its own reply window.
    auto fast = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    auto many = TIZelWinPipeClient::Create(log.Logger(), fast->GetNativePath());
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    // Each thread sends its own number and counts only an answer with that number, so replies
    // swapped between windows would leave ok below 8.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            auto body = std::to_string(t);
            if (Text(many->Send(RCOf(std::vector<std::uint8_t>(body.begin(), body.end())), std::chrono::seconds(10))) ==
                "re:" + body)
                ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 8);
}

TEST(ShtcPipe, FrameOverTheCapIsRefusedOnBothSides) {
    RuntimeDir();
    LogCapture log;
    auto server = TIZelWinPipeServer::Create(log.Logger(), "", Echo());
    auto client = TIZelWinPipeClient::Create(log.Logger(), server->GetNativePath());
    const auto saved = MT::TRZelWinLimits::MaxFrameSize();
    MT::TRZelWinLimits::SetMaxFrameSize(1024);
    // The cap covers the whole frame: 2000 body bytes plus 16 of preamble and 16 of GUID make
    // 2032, over the 1024 allowed.
    auto error = MessageOf([&] { client->Send(RCOf(std::vector<std::uint8_t>(2000, 'z')), std::chrono::seconds(5)); });
    EXPECT_NE(error.find("Messaggio troppo grande per il pipe (2032 byte, massimo 1024)."), std::string::npos) << error;
    // A sender that ignores the cap is refused by the receiver.
    auto frame = Frame(2000);
    std::int64_t result = -1;
    try {
        result = MT::SendWindowMessage(1, TZelHwnd(server->GetNativePath()), frame.data(), 2000);
    } catch (const std::exception&) {
        // The refusal may show up as an exception or as a zero result, and the test accepts
        // either.
        result = 0;
    }
    EXPECT_EQ(result, 0);
    MT::TRZelWinLimits::SetMaxFrameSize(saved);
    for (int i = 0; i < 1500 && !log.Count(Zel::Logging::ZelLogFail, "troppo grande"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A count of one also shows that the client's own oversized request stopped on its side and
    // never reached the server's decoder.
    EXPECT_EQ(log.Count(Zel::Logging::ZelLogFail, "Errore durante la decodifica di un messaggio in ingresso"), 1);
    EXPECT_EQ(Text(client->Send(RCOf(Bytes({'k'})), std::chrono::seconds(5))), "re:k");
}

TEST(ShtcPipe, WindowFolderIsPrivate) {
    RuntimeDir();
    auto folder = MT::WindowFolder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(folder.c_str(), 0755);
    // The mode is checked on each call, not just when the folder is made, so loosening it
    // afterwards is caught. Until 0700 is restored, later calls on this folder would be refused
    // too.
    EXPECT_NE(MessageOf([] { MT::WindowFolder(); }).find("non è privata"), std::string::npos);
    ::chmod(folder.c_str(), 0700);
}
