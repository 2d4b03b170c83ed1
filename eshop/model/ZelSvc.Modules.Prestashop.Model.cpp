/*
 * Writes report objects as single lines of JSON and reads such lines, and the answers to them,
 * back. On the way out the object's exact class selects the key and the body; on the way in the
 * key selects the class, and the same member descriptions and options serve both directions. A new
 * report class therefore needs a description and a branch in ReportKey, ReportJson and
 * ParseReportLine alike. The id after the header pairs a report with its answer.
 */
#include "eshop/model/ZelSvc.Modules.Prestashop.Model.h"

#include <typeinfo>

#include "libs/foundation/core/ZelXDK.SysUtils.h"
#include "platform/core/Format.h"

namespace ZelSvc::Modules::Prestashop::Model {

using ZelXDK::Text::Json::EJsonException;

// Rethrows the captured exception so that the handlers can sort it by type, the library's own
// class ahead of the standard one. With a null pointer nothing is thrown and both texts stay
// empty.
TIPrestashopFailure::TIPrestashopFailure(const std::exception_ptr& ex, const TRPrestashopProgress& progress)
    : _progress(progress) {
    try {
        if (ex) std::rethrow_exception(ex);
    } catch (const zel::SysUtils::Exception& e) {
        _exceptionClass = e.ClassName();
        _exceptionMsg = e.Message();
    } catch (const std::exception& e) {
        _exceptionClass = zel::SysUtils::TypeClassName(typeid(e));
        _exceptionMsg = e.what();
    } catch (...) {
        // Something that is no exception object, such as a thrown int, has no class name or
        // message to ask for, so fixed texts fill both.
        _exceptionClass = "Exception";
        _exceptionMsg = "Errore sconosciuto.";
    }
}

void DescribeJsonType(S::TJsonDescriber<TRPrestashopPhase>& d) {
    using T = TRPrestashopPhase;
    d.Name("TRPrestashopPhase", "ZelSvc.Modules.Prestashop.Model").Field("Current", &T::Current).Field("Total", &T::Total);
}

void DescribeJsonType(S::TJsonDescriber<TRPrestashopProgress>& d) {
    using T = TRPrestashopProgress;
    d.Name("TRPrestashopProgress", "ZelSvc.Modules.Prestashop.Model")
        .Field("Init", &T::Init)
        .Field("SiteUrl", &T::SiteUrl)
        .Field("LogPath", &T::LogPath)
        .Field("Lingue", &T::Lingue)
        .Field("Aliquote", &T::Aliquote)
        .Field("Categorie", &T::Categorie)
        .Field("Articoli", &T::Articoli)
        .Field("PostArticoli", &T::PostArticoli);
}

void DescribeJsonType(S::TJsonDescriber<TIPrestashopUpdate>& d) {
    using T = TIPrestashopUpdate;
    // The private members are reached through the friend declaration, and they appear on the line
    // in the order described here.
    d.Name("TIPrestashopUpdate", "ZelSvc.Modules.Prestashop.Model")
        .Property("Progress", [](const T& t) { return t._progress; },
                  [](T& t, TRPrestashopProgress v) { t._progress = std::move(v); })
        .Property("RaiseWarning", [](const T& t) { return t._raiseWarning; }, [](T& t, bool v) { t._raiseWarning = v; })
        .Property("Status", [](const T& t) { return t._status; }, [](T& t, std::string v) { t._status = std::move(v); });
}

void DescribeJsonType(S::TJsonDescriber<TIPrestashopFailure>& d) {
    using T = TIPrestashopFailure;
    d.Name("TIPrestashopFailure", "ZelSvc.Modules.Prestashop.Model")
        .Property("Progress", [](const T& t) { return t._progress; },
                  [](T& t, TRPrestashopProgress v) { t._progress = std::move(v); })
        .Property("ExceptionClass", [](const T& t) { return t._exceptionClass; },
                  [](T& t, std::string v) { t._exceptionClass = std::move(v); })
        .Property("ExceptionMsg", [](const T& t) { return t._exceptionMsg; },
                  [](T& t, std::string v) { t._exceptionMsg = std::move(v); });
}

void DescribeJsonType(S::TJsonDescriber<TIPrestashopCompletion>& d) {
    d.Name("TIPrestashopCompletion", "ZelSvc.Modules.Prestashop.Model");
}

void DescribeJsonType(S::TJsonDescriber<TIPrestashopOrder>& d) {
    using T = TIPrestashopOrder;
    auto str = [&d](const char* name, std::string T::*m) {
        d.Property(name, [m](const T& t) { return t.*m; }, [m](T& t, std::string v) { t.*m = std::move(v); });
    };
    d.Name("TIPrestashopOrder", "ZelSvc.Modules.Prestashop.Model")
        .Property("Id", [](const T& t) { return t.Id; }, [](T& t, std::int32_t v) { t.Id = v; });
    str("Reference", &T::Reference);
    str("LastUpdate", &T::LastUpdate);
    str("Xml", &T::Xml);
    str("XmlAddrDelivery", &T::XmlAddrDelivery);
    str("XmlAddrInvoice", &T::XmlAddrInvoice);
    str("XmlCurrency", &T::XmlCurrency);
    str("XmlCustomer", &T::XmlCustomer);
    str("XmlCarrier", &T::XmlCarrier);
    str("XmlState", &T::XmlState);
    d.Property("XmlRows", [](const T& t) { return t.XmlRows; },
               [](T& t, std::vector<std::string> v) { t.XmlRows = std::move(v); });
}

const S::IJsonSerializationOptionsPtr& ReportOptions() {
    // Built on the first call and shared from then on by writer and reader. Indentation is off
    // because it would break a report over several lines.
    static const S::IJsonSerializationOptionsPtr opts = S::TIJsonSerializationOptions::Create(
        [](S::TIJsonSerializationOptions& o) {
            o.SetPropNamingPolicy(S::TJsonDefaults::CamelCase());
            o.SetWriteIndented(false);
        });
    return opts;
}

namespace {

// The cast is unchecked, so the caller must have compared typeid with T first. The serializer is
// given a shared pointer and only a reference is at hand, hence the copy, which for an order
// includes its XML texts.
template <class T>
std::string SerializeAs(const IPrestashopReport& report) {
    const auto& r = static_cast<const T&>(report);
    return S::JsonSerializer::SerializeToString(std::make_shared<T>(r), ReportOptions());
}

}  // namespace

std::string ReportKey(const IPrestashopReport& report) {
    const std::type_info& t = typeid(report);
    if (t == typeid(TIPrestashopUpdate)) return "PrestashopUpdate";
    if (t == typeid(TIPrestashopFailure)) return "PrestashopFailure";
    if (t == typeid(TIPrestashopCompletion)) return "PrestashopCompletion";
    if (t == typeid(TIPrestashopOrder)) return "PrestashopOrder";
    throw zel::SysUtils::EArgumentException(
        zel::Format("Modello fake-SeTC non supportato (%s).", {zel::SysUtils::TypeClassName(t)}));
}

std::string ReportJson(const IPrestashopReport& report) {
    const std::type_info& t = typeid(report);
    if (t == typeid(TIPrestashopUpdate)) return SerializeAs<TIPrestashopUpdate>(report);
    if (t == typeid(TIPrestashopFailure)) return SerializeAs<TIPrestashopFailure>(report);
    if (t == typeid(TIPrestashopCompletion)) return SerializeAs<TIPrestashopCompletion>(report);
    if (t == typeid(TIPrestashopOrder)) return SerializeAs<TIPrestashopOrder>(report);
    // ReportKey throws for a class that is in neither list. A class added there but not above
    // would have its key returned as the body, so the two lists must stay equal.
    return ReportKey(report);  // raises
}

// The body goes in as it stands and must already be one complete JSON value, whereas the key is
// serialized to get its quotes. Key "PrestashopOrder" with transaction 42 starts the line with
// {"$setc.req": 42, "PrestashopOrder": and the body follows.
std::string ReportLine(const std::string& key, const std::string& json, std::int64_t transaction) {
    return "{\"$setc.req\": " + std::to_string(transaction) + ", " + S::JsonSerializer::SerializeToString(key) + ": " +
           json + "}";
}

std::string ReportLine(const IPrestashopReport& report) { return ReportLine(ReportKey(report), ReportJson(report)); }

namespace {

template <class T>
IPrestashopReportPtr ReadAs(S::TRJsonReader& reader) {
    return S::JsonSerializer::Deserialize<std::shared_ptr<T>>(reader, ReportOptions());
}

}  // namespace

// Steps through the header token by token and returns null at the first one that does not fit.
// Nothing is caught here, so errors of the reader or the deserializer reach the caller.
IPrestashopReportPtr ParseReportLine(const std::string& line, std::int64_t* transaction) {
    S::TRJsonReader reader(line);
    using K = S::TEJsonToken;
    if (reader.Token() != K::BeginObject) return nullptr;
    if (!reader.Next() || reader.Token() != K::PropertyName || reader.Value() != "$setc.req") return nullptr;
    if (!reader.Next() || reader.Token() != K::Integer) return nullptr;
    // Written before the key is looked at, so the caller's variable can change even when the
    // result is null.
    if (transaction) *transaction = ZelXDK::Text::Json::TIJsonInteger::Decode(reader.Value());
    if (!reader.Next() || reader.Token() != K::PropertyName) return nullptr;
    const std::string key = reader.Value();
    reader.Next();
    if (key == "PrestashopUpdate") return ReadAs<TIPrestashopUpdate>(reader);
    if (key == "PrestashopFailure") return ReadAs<TIPrestashopFailure>(reader);
    if (key == "PrestashopCompletion") return ReadAs<TIPrestashopCompletion>(reader);
    if (key == "PrestashopOrder") return ReadAs<TIPrestashopOrder>(reader);
    // After a good header an unknown key is an error, not a foreign line, so it raises instead of
    // returning null.
    throw EJsonException("Modello fake-SeTC non supportato (" + key + ").");
}

std::optional<TRReportAnswer> ParseAnswerLine(const std::string& line) {
    using K = S::TEJsonToken;
    try {
        S::TRJsonReader reader(line);
        if (reader.Token() != K::BeginObject || !reader.Next() || reader.Token() != K::PropertyName) return std::nullopt;
        const std::string header = reader.Value();
        if (header != "$setc.ok" && header != "$setc.fail" && header != "$setc.abort") return std::nullopt;
        if (!reader.Next() || reader.Token() != K::Integer) return std::nullopt;
        // The rest of the line is left unread: {"$setc.ok": 7, "string": "x"} gives 7 and true.
        // Fail and abort both come out as false, so the caller cannot tell them apart.
        return TRReportAnswer{ZelXDK::Text::Json::TIJsonInteger::Decode(reader.Value()), header == "$setc.ok"};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace ZelSvc::Modules::Prestashop::Model
