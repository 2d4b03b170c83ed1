/*
 * Checks that a chain of exceptions can be turned into JSON, read back and raised again with its
 * class names, messages and order kept. Most tests start from the same three-level chain, pass it
 * through Interpolate and look at the resulting object, its text or what was logged. Others feed
 * hand-written JSON or null to the same entry points. The logging tests catch messages through a
 * sink that calls a lambda, so the captured variables have to outlive the logger.
 */
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/foundation/text/ZelXDK.Json.h"

using namespace ZelXDK::Json;
using namespace ZelXDK::Text::Json::Serialization;
namespace Ex = ZelXDK::Exceptions;
namespace Log = ZelXDK::Logging;

namespace {

// Each handler wraps the exception in flight as the inner one of the next, so the chain reads
// primo, secondo, terzo from the outside in. It comes back as a pointer, and nothing is thrown at
// the caller.
std::exception_ptr ThreeLevels() {
    try {
        try {
            try {
                throw std::runtime_error("terzo");
            } catch (...) {
                throw ZelXDK::SysUtils::EArgumentException("secondo", std::current_exception());
            }
        } catch (...) {
            throw Ex::EZelException("primo", std::current_exception());
        }
    } catch (...) {
        return std::current_exception();
    }
}

// The options the SeTC packets use: camel case, case-insensitive, compact.
IJsonSerializationOptionsPtr SetcLikeOptions() {
    return TIJsonSerializationOptions::Create([](TIJsonSerializationOptions& o) {
        o.SetPropNamingPolicy(TJsonDefaults::CamelCase());
        o.SetPropCaseInsensitive(true);
    });
}

}  // namespace

TEST(JsonInterpolatedException, ACauseChainTravelsAsJsonAndIsRaisedAgain) {
    IJsonInterpolatedExceptionPtr jex = TIJsonInterpolatedException::Interpolate(ThreeLevels());
    // Writing and reading get the same options, because the naming policy changes the property
    // names in the text.
    std::string json = JsonSerializer::SerializeToString(jex, SetcLikeOptions());
    auto back = JsonSerializer::Deserialize<IJsonInterpolatedExceptionPtr>(json, SetcLikeOptions());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->QualifiedClassName(), "ZelXDK.Exceptions.Internals.EZelException");
    EXPECT_EQ(back->ClassName(), "EZelException");
    EXPECT_EQ(back->GetClassHierarchy().back(), "std.exception");
    // The expected text comes from a newly built chain, so it has to depend on classes and
    // messages, not on one exception instance.
    EXPECT_EQ(back->ToString(), Ex::ExceptionToString(ThreeLevels(), true));
    try {
        EJsonInterpolatedException::TryRaise(back);
        FAIL();
    } catch (const EJsonInterpolatedException& e) {
        std::vector<std::string> messages;
        // The walk ends at the null inner exception of the innermost level, so the vector also
        // proves that the chain has no extra link.
        for (const EJsonInterpolatedException* p = &e; p; p = p->GetInnerException()) messages.push_back(p->Message());
        EXPECT_EQ(messages, (std::vector<std::string>{"primo", "secondo", "terzo"}));
        EXPECT_EQ(e.GetInnerException()->ClassName(), "EArgumentException");
        EXPECT_EQ(e.GetInnerException()->GetInnerException()->QualifiedClassName(), "std.runtime_error");
        EXPECT_EQ(Ex::ExceptionToString(e), back->ToString());  // the remote side's own text
    }
}

TEST(JsonInterpolatedException, ClassNamesFromTheHierarchy) {
    auto a = JsonSerializer::Deserialize<IJsonInterpolatedExceptionPtr>(R"({"ClassHierarchy":["A.B.C","X"]})");
    EXPECT_EQ(a->ClassName(), "C");
    EXPECT_EQ(a->QualifiedClassName(), "A.B.C");
    // An empty object still gives an instance, and with no hierarchy to read, the class name falls
    // back to the type's own.
    auto empty = JsonSerializer::Deserialize<IJsonInterpolatedExceptionPtr>("{}");
    EXPECT_EQ(empty->ClassName(), "TIJsonInterpolatedException");
    // Null means "nothing to do" for TryCreate, TryRaise and Interpolate, while Create and the
    // constructor refuse it.
    EXPECT_FALSE(EJsonInterpolatedException::TryCreate(nullptr).has_value());
    EXPECT_NO_THROW(EJsonInterpolatedException::TryRaise(nullptr));
    EXPECT_EQ(TIJsonInterpolatedException::Interpolate(std::exception_ptr()), nullptr);
    EXPECT_THROW(TIJsonInterpolatedException::Create(nullptr), ZelXDK::SysUtils::EArgumentNilException);
    EXPECT_THROW(EJsonInterpolatedException(nullptr), ZelXDK::SysUtils::EArgumentNilException);
}

TEST(JsonInterpolatedException, ADeepChainFromAPeerIsRefusedNotOverflowed) {
    std::string json;
    // Each round opens an object whose InnerException is the next one. With the null and as many
    // closing braces the text is well formed, so the refusal is about its depth.
    for (int i = 0; i < 100000; ++i) json += R"({"Message":"m","InnerException":)";
    json += "null";
    for (int i = 0; i < 100000; ++i) json += "}";
    EXPECT_THROW(JsonSerializer::Deserialize<IJsonInterpolatedExceptionPtr>(json), ZelXDK::Text::Json::Serialization::EJsonReaderException);
}

TEST(JsonRemoteException, ThePublicFormKeepsDetailsInTheLocalLog) {
    std::vector<std::string> logged;
    auto sink = std::make_shared<Log::TIZelLogToProcSink>(
        [&](const Log::TRZelLogMessage& m) { logged.push_back(m.Content); }, true);
    auto logger = Log::TRZelLogger::Create("test", sink);

    auto jex = TIJsonInterpolatedException::Interpolate(logger, Log::TTZelLogSeverity::Error, ThreeLevels());
    EXPECT_EQ(jex->GetMessage(), "Errore riportato dalla controparte remota.");
    EXPECT_EQ(jex->ClassName(), "EJsonRemoteException");
    std::smatch m;
    // The match results hold iterators into this string, so it needs a name and must live as long
    // as m is read.
    std::string text = jex->ToString();
    ASSERT_TRUE(std::regex_match(text, m, std::regex("Errore riportato dalla controparte remota\\.\r\n  Riferimento: (E-[0-9a-f]{32})")))
        << text;
    ASSERT_EQ(logged.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test: the log carries
    // the same reference as the public text, followed by the real exception.
    EXPECT_EQ(logged[0].rfind("Riferimento eccezione: " + m[1].str() + "\n[EZelException] primo", 0), 0u) << logged[0];

    // An exception of the public kind keeps its own message instead of the generic one.
    auto pub = std::make_exception_ptr(Ex::EZelPublicException("Documento non trovato."));
    auto jpub = TIJsonInterpolatedException::Interpolate(logger, Log::TTZelLogSeverity::Error, pub);
    EXPECT_EQ(jpub->GetMessage(), "Documento non trovato.");
    EXPECT_EQ(jpub->GetInnerException(), nullptr);
    EJsonRemoteException remote("E-1", nullptr);
    EXPECT_EQ(remote.ToString(), "Errore riportato dalla controparte remota.\r\n  Riferimento: E-1");
    EXPECT_EQ(remote.GetPublicMessage(), remote.Message());
}

TEST(JsonInterpolatedException, IsTheLogMessagesExceptionOnceLinked) {
    // Shared ownership keeps the logged exception alive after the log call has returned.
    std::shared_ptr<const Log::IZelLoggedException> captured;
    auto sink = std::make_shared<Log::TIZelLogToProcSink>(
        [&](const Log::TRZelLogMessage& m) { captured = m.Exception; }, false);
    Log::TRZelLogger::Create("test", sink).LogError(ThreeLevels(), "fallito");
    ASSERT_TRUE(captured);
    auto* jex = dynamic_cast<const IJsonInterpolatedException*>(captured.get());
    ASSERT_NE(jex, nullptr);
    EXPECT_EQ(jex->GetInnerException()->GetMessage(), "secondo");
}
