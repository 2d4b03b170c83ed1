#include "libs/svcframework/shtc/Zel.SHTC.Middlewares.Impl.h"

#include <charconv>
#include <typeinfo>

#include "libs/svcframework/core/Zel.IO.Impl.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"

namespace Zel::SHTC::Middlewares {

void WriteChunkedBytes(std::span<const std::uint8_t> bytes, Classes::TStream& target) {
    std::size_t offset = 0;
    for (;;) {
        std::size_t n = std::min<std::size_t>(bytes.size() - offset, IO::ChunkMax);
        std::uint8_t len[2] = {static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8)};
        target.WriteBuffer(len, 2);
        if (n == 0) return;
        target.WriteBuffer(bytes.data() + offset, n);
        offset += n;
        if (n < IO::ChunkMax) break;
    }
    std::uint8_t end[2] = {0, 0};
    target.WriteBuffer(end, 2);
}

std::vector<std::uint8_t> ReadChunkedBytes(Classes::TStream& source, std::size_t maxSize, const char* what) {
    std::vector<std::uint8_t> out;
    for (;;) {
        std::uint8_t len[2];
        source.ReadBuffer(len, 2);
        std::size_t n = len[0] | (static_cast<std::size_t>(len[1]) << 8);
        if (n == 0) return out;
        if (out.size() + n > maxSize)
            throw EZelSHTCException("Sezione \"%s\" dello stream SHTC troppo grande (oltre %d byte).",
                                    {what, static_cast<std::int64_t>(maxSize)});
        std::size_t at = out.size();
        out.resize(at + n);
        source.ReadBuffer(out.data() + at, n);
    }
}

}  // namespace Zel::SHTC::Middlewares

namespace Zel::SHTC {

namespace {

using Middlewares::MaxHeaderDepth;
using Middlewares::MaxHeaderSize;
using Middlewares::ReadChunkedBytes;
using Middlewares::WriteChunkedBytes;

constexpr std::size_t MaxKeySize = 65535;


bool IsPrimitive(const TZelJson& value) { return !value.is_object() && !value.is_array(); }

std::string PrimitiveText(const TZelJson& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

// Parses a decrypted header; nesting is bounded so a hostile header cannot
// exhaust the stack.
TZelJson ParseHeader(const std::vector<std::uint8_t>& bytes) {
    try {
        return TZelJson::parse(bytes.begin(), bytes.end(), [](int depth, TZelJson::parse_event_t, TZelJson&) {
            if (depth > MaxHeaderDepth) throw EZelSHTCException("Intestazione SHTC troppo annidata.");
            return true;
        });
    } catch (const nlohmann::json::exception& ex) {
        throw EZelSHTCException("Intestazione SHTC non leggibile: %s", {ex.what()});
    }
}

// Header text; a header or parameter that is not UTF-8 is the caller's fault,
// told in the protocol's own terms.
std::string HeaderText(const nlohmann::ordered_json& header) {
    try {
        return header.dump();
    } catch (const nlohmann::json::exception&) {
        throw EZelSHTCException("Intestazione o parametro SHTC non in UTF-8 valido.");
    }
}

std::vector<std::uint8_t> Decrypt(Crypto::IZelSHTCCryptoSuite& suite, const Crypto::IZelSHTCCryptoKey& key,
                                  const std::vector<std::uint8_t>& bytes) {
    IO::Impl::TTZelRawMemoryStream source(IO::TRZelBufferPtr::Create(bytes.data(), std::intptr_t(bytes.size())));
    Classes::TMemoryStream target;
    suite.Decrypt(key, source, target, Crypto::ToTheEnd);
    return std::vector<std::uint8_t>(target.Memory(), target.Memory() + target.GetSize());
}

void WriteEncryptedHeader(const std::string& json, Crypto::IZelSHTCCryptoSuite& suite,
                          const Crypto::IZelSHTCCryptoKey& key, Classes::TStream& target) {
    IO::Impl::TTZelRawMemoryStream source(IO::TRZelBufferPtr::Create(json.data(), std::intptr_t(json.size())));
    Classes::TMemoryStream encrypted;
    suite.Encrypt(key, source, encrypted, json.size());
    WriteChunkedBytes(std::span<const std::uint8_t>(encrypted.Memory(), std::size_t(encrypted.GetSize())), target);
}

void WritePreamble(Classes::TStream& target, std::uint8_t kind, std::uint8_t suite,
                   const Crypto::IZelSHTCCryptoKey& ownPublic) {
    std::uint8_t head[4] = {0x54, kind, 1, suite};
    target.WriteBuffer(head, 4);
    const auto& payload = ownPublic.GetPayload();
    WriteChunkedBytes(std::span<const std::uint8_t>(payload.data(), ownPublic.GetLength()), target);
}


void FillDict(const TZelJson& object, TZelStrDict& dict, const char* memberError, const char* itemError) {
    if (!object.is_object()) throw EZelSHTCException(memberError);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!IsPrimitive(it.value())) throw EZelSHTCException(itemError, {it.key()});
        dict.AddOrSetValue(it.key(), PrimitiveText(it.value()));
    }
}

nlohmann::ordered_json DictToJson(const TZelStrDictRO& dict) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (std::size_t i = 0, n = dict.Count(); i < n; ++i) {
        const auto& pair = dict.PairAt(i);
        out[pair.first] = pair.second;
    }
    return out;
}

const TZelJson* Member(const TZelJson& object, const char* name) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

namespace Server::Impl {

TIZelSHTCServerMiddleware::TIZelSHTCServerMiddleware(std::shared_ptr<Logging::IZelLogger> log)
    : _log(std::move(log)), _cryptoConf(Core::Impl::TIZelDict<std::uint8_t, TRZelSHTCServerCryptoConf>::Create()) {}

void TIZelSHTCServerMiddleware::RegisterCryptoConf(const TRZelSHTCServerCryptoConf& conf) {
    Core::TRZelLock lock(_lock);
    const std::uint8_t id = conf._suite->GetSuiteID();
    TRZelSHTCServerCryptoConf existing;
    if (_cryptoConf->TryGetValue(id, existing)) {
        auto& a = *existing._suite;
        auto& b = *conf._suite;
        std::string oldName = SysUtils::TypeClassName(typeid(a));
        std::string newName = SysUtils::TypeClassName(typeid(b));
        if (oldName != newName)
            throw EZelSHTCException(
                "Impossibile registrate la suite %s dal momento che l'ID %d è già stato assegnato alla suite %s.",
                {newName, int(id), oldName});
    }
    _cryptoConf->AddOrSetValue(id, conf);
}

bool TIZelSHTCServerMiddleware::FindConf(std::uint8_t id, TRZelSHTCServerCryptoConf& conf) {
    Core::TRZelLock lock(_lock);
    return _cryptoConf->TryGetValue(id, conf);
}

IZelSHTCRequestPtr TIZelSHTCServerMiddleware::ReadRequest(Classes::TStream& source,
                                                          Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                                          TZelStreamRC outBodyStream) {
    std::uint8_t head[4];
    source.ReadBuffer(head, 4);
    if (head[0] != 0x54 || head[1] != 0x7C)
        throw EZelSHTCException("Prevista sequenza di inizio richiesta SHTC sullo stream.");
    if (head[2] != 1)
        throw EZelSHTCException("Versione del protocollo SHTC non supportata (%d, prevista: %d)", {int(head[2]), 1});
    TRZelSHTCServerCryptoConf conf;
    if (!FindConf(head[3], conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata (ID: 0x%x).", {int(head[3])});
    auto payload = ReadChunkedBytes(source, MaxKeySize, "chiave");
    clientCrypto = Routing::TRZelSHTCUserCryptoConf::Create(conf._suite, conf._suite->ImportPubKey(payload));
    return ReadNextRequest(source, clientCrypto, std::move(outBodyStream));
}

IZelSHTCRequestPtr TIZelSHTCServerMiddleware::ReadNextRequest(Classes::TStream& source,
                                                              const Routing::TRZelSHTCUserCryptoConf& clientCrypto,
                                                              TZelStreamRC outBodyStream) {
    TRZelSHTCServerCryptoConf conf;
    if (!clientCrypto._suite || !FindConf(clientCrypto._suite->GetSuiteID(), conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata");
    auto request = SHTC::Impl::TIZelSHTCRequest::Create();
    if (outBodyStream) request->SetContentStream(outBodyStream);
    auto encrypted = ReadChunkedBytes(source, MaxHeaderSize, "intestazione");
    if (encrypted.empty()) return nullptr;
    auto header = ParseHeader(Decrypt(*conf._suite, *conf._keys, encrypted));
    const TZelJson* method = Member(header, "method");
    if (!method || !IsPrimitive(*method)) throw EZelSHTCException("Violazione del protocollo nella richiesta (metodo).");
    const TZelJson* resource = Member(header, "resource");
    if (!resource || !IsPrimitive(*resource))
        throw EZelSHTCException("Violazione del protocollo nella richiesta (percorso risorsa)");
    request->SetMethod(PrimitiveText(*method));
    request->SetResource(PrimitiveText(*resource));
    const TZelJson* headers = Member(header, "headers");
    if (!headers) throw EZelSHTCException("Violazione del protocollo nella richiesta (intestazioni)");
    FillDict(*headers, *request->GetHeadersW(), "Violazione del protocollo nella richiesta (intestazioni)",
             "Violazione del protocollo nella richiesta (intestazione: %s)");
    const TZelJson* params = Member(header, "params");
    if (!params) throw EZelSHTCException("Violazione del protocollo nella richiesta (parametri)");
    FillDict(*params, *request->GetParamsW(), "Violazione del protocollo nella richiesta (parametri)",
             "Violazione del protocollo nella richiesta (parametro: %s)");
    auto* content = request->GetContentStream()->GetInstance();
    auto written = conf._suite->Decrypt(*conf._keys, source, *content, Crypto::ToTheEnd);
    content->Seek(-static_cast<std::int64_t>(written), Classes::TSeekOrigin::soCurrent);
    if (_log) request->LogInto(*_log);
    return request->AsReadOnly();
}

void TIZelSHTCServerMiddleware::WriteResponse(const IZelSHTCRequestPtr& originRequest,
                                              const IZelSHTCResponsePtr& response, Classes::TStream& target,
                                              const Routing::TRZelSHTCUserCryptoConf& clientCrypto) {
    TRZelSHTCServerCryptoConf conf;
    if (!clientCrypto._suite || !FindConf(clientCrypto._suite->GetSuiteID(), conf))
        throw EZelSHTCCryptoException("Suite crittografica non registrata");
    WritePreamble(target, 0x7D, clientCrypto._suite->GetSuiteID(), *conf._keys->GetPublicCounterpart());
    if (!response) {
        WriteChunkedBytes({}, target);
        return;
    }
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["status"] = response->GetStatusCode();
    header["headers"] = DictToJson(*response->GetHeaders());
    WriteEncryptedHeader(HeaderText(header), *clientCrypto._suite, *clientCrypto._key, target);
    auto* content = response->GetContentStream() ? response->GetContentStream()->GetInstance() : nullptr;
    if (content) clientCrypto._suite->Encrypt(*clientCrypto._key, *content, target, response->GetContentLength());
    if (_log && originRequest) response->LogInto(*_log, *originRequest);
}

}  // namespace Server::Impl

namespace Client::Impl {

void TIZelSHTCClientMiddleware::WriteRequest(const IZelSHTCRequestPtr& request, Classes::TStream& target,
                                             const Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey, bool writeHeader) {
    if (writeHeader) WritePreamble(target, 0x7C, _crypto->GetSuiteID(), *_clientKeys->GetPublicCounterpart());
    if (!request) {
        WriteChunkedBytes({}, target);
        return;
    }
    if (!serverKey) throw EZelSHTCCryptoException("Chiave pubblica del server non disponibile.");
    if (_log) request->LogInto(*_log);
    nlohmann::ordered_json header = nlohmann::ordered_json::object();
    header["method"] = request->GetMethod();
    header["resource"] = request->GetResource();
    header["headers"] = DictToJson(*request->GetHeaders());
    header["params"] = DictToJson(*request->GetParams());
    WriteEncryptedHeader(HeaderText(header), *_crypto, *serverKey, target);
    auto* content = request->GetContentStream() ? request->GetContentStream()->GetInstance() : nullptr;
    if (content) _crypto->Encrypt(*serverKey, *content, target, request->GetContentLength());
}

IZelSHTCResponsePtr TIZelSHTCClientMiddleware::ReadResponse(const IZelSHTCRequestPtr& originRequest,
                                                            Classes::TStream& source,
                                                            Crypto::IZelSHTCCryptoPublicKeyPtr& serverKey,
                                                            TZelStreamRC outBodyStream) {
    auto response = SHTC::Impl::TIZelSHTCResponse::Create();
    if (outBodyStream) response->SetContentStream(outBodyStream);
    std::uint8_t head[4];
    source.ReadBuffer(head, 4);
    if (head[0] != 0x54 || head[1] != 0x7D)
        throw EZelSHTCException("Prevista sequenza di inizio risposta SHTC sullo stream.");
    if (head[2] == 0) throw EZelSHTCException("Richiesta SHTC rifiutata dal server di destinazione.");
    if (head[2] != 1)
        throw EZelSHTCException("Versione del protocollo SHTC non supportata (%d, prevista: %d)", {int(head[2]), 1});
    if (head[3] != _crypto->GetSuiteID()) {
        auto& suite = *_crypto;
        throw EZelSHTCCryptoException("Suite crittografica non supportata dal server di destinazione: %s",
                                      {SysUtils::TypeClassName(typeid(suite))});
    }
    serverKey = _crypto->ImportPubKey(ReadChunkedBytes(source, MaxKeySize, "chiave"));
    auto encrypted = ReadChunkedBytes(source, MaxHeaderSize, "intestazione");
    if (encrypted.empty()) return nullptr;
    auto header = ParseHeader(Decrypt(*_crypto, *_clientKeys, encrypted));
    const TZelJson* status = Member(header, "status");
    if (!status || !status->is_number_integer())
        throw EZelSHTCException("Violazione del protocollo nella risposta (codice di stato).");
    std::int64_t code = status->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(status->get<std::uint64_t>(), 70000))
                                                     : status->get<std::int64_t>();
    if (code < 0 || code > 65535) throw EZelSHTCException("Violazione del protocollo nella risposta (codice di stato).");
    response->SetStatusCode(static_cast<std::uint16_t>(code));
    const TZelJson* headers = Member(header, "headers");
    if (!headers) throw EZelSHTCException("Violazione del protocollo nella risposta (intestazioni).");
    FillDict(*headers, *response->GetHeadersW(), "Violazione del protocollo nella risposta (intestazioni).",
             "Violazione del protocollo nella risposta (intestazione: %s)");
    std::uint64_t limit = Crypto::ToTheEnd;
    if (response->GetHeaders()->ContainsKey("content-length")) limit = response->GetContentLength();
    auto* content = response->GetContentStream()->GetInstance();
    auto written = _crypto->Decrypt(*_clientKeys, source, *content, limit);
    content->Seek(-static_cast<std::int64_t>(written), Classes::TSeekOrigin::soCurrent);
    auto result = response->AsReadOnly();
    if (_log && originRequest) result->LogInto(*_log, *originRequest);
    return result;
}

}  // namespace Client::Impl

}  // namespace Zel::SHTC
