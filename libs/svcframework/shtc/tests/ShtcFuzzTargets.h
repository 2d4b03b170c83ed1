#pragma once
// The bodies of the reader fuzz targets, shared by the corpus replays in the
// test run and by the libFuzzer programs. Each takes any bytes; it may raise
// an ordinary exception and must do nothing worse.
#include <cstddef>
#include <cstdint>

#include "libs/svcframework/shtc/Zel.SHTC.Crypto.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl._IPC.POSIX.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

namespace ShtcFuzz {

inline std::unique_ptr<Zel::Classes::TMemoryStream> Stream(const std::uint8_t* data, std::size_t size) {
    auto s = std::make_unique<Zel::Classes::TMemoryStream>();
    if (size) s->WriteBuffer(data, size);
    s->SetPosition(0);
    return s;
}

inline void RequestReader(const std::uint8_t* data, std::size_t size) {
    using namespace Zel::SHTC;
    static auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    static auto mw = [] {
        auto m = Server::Impl::TIZelSHTCServerMiddleware::Create(nullptr);
        m->RegisterCryptoConf(Server::TRZelSHTCServerCryptoConf::Create(suite, suite->GenerateKeys()));
        return m;
    }();
    auto s = Stream(data, size);
    Routing::TRZelSHTCUserCryptoConf conf;
    if (auto req = mw->ReadRequest(*s, conf)) {
        req->GetContentLength();
        req->GetHeaders()->Count();
    }
}

inline void ResponseReader(const std::uint8_t* data, std::size_t size) {
    using namespace Zel::SHTC;
    static auto suite = Crypto::Impl::TIZelSHTCCryptoPlainSuite::Create();
    static auto mw = Client::Impl::TIZelSHTCClientMiddleware::Create(nullptr, suite, suite->GenerateKeys());
    auto s = Stream(data, size);
    Crypto::IZelSHTCCryptoPublicKeyPtr key;
    if (auto rsp = mw->ReadResponse(nullptr, *s, key)) rsp->GetContentLength();
}

// The body's size, when the frame was taken.
inline std::size_t FrameReceiver(const std::uint8_t* data, std::size_t size) {
    namespace MT = Zel::Multitasking::Impl;
    MT::TRZelCopyDataStruct cds{0, static_cast<std::uint32_t>(size), data};
    MT::TRZelWinMessage msg{MT::WM_COPYDATA, 1, &cds, -1, {}, {}};
    Zel::SHTC::IPC::Impl::TZelHwnd sender;
    Zel::SHTC::IPC::TGUID guid;
    auto body = Zel::SHTC::IPC::Impl::TTZelWinPipeChannel::Receive(msg, sender, guid);
    return static_cast<std::size_t>(body->GetSize());
}

}  // namespace ShtcFuzz
