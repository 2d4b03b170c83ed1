#pragma once
// What the e-shop sync program tells the user service: report objects written
// one per line on the program's standard output, in the shape of SeTC
// notification packets ({"$setc.req": 0, "<key>": {...}}). The program writes
// the lines and the user service reads them with this same unit, so the two
// never drift apart.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace ZelSvc::Modules::Prestashop::Model {

namespace S = ZelXDK::Text::Json::Serialization;

struct TRPrestashopPhase {
    std::uint32_t Current = 0;
    std::uint32_t Total = 0;
};

struct TRPrestashopProgress {
    bool Init = false;
    std::string SiteUrl;
    std::string LogPath;
    TRPrestashopPhase Lingue;
    TRPrestashopPhase Aliquote;
    TRPrestashopPhase Categorie;
    TRPrestashopPhase Articoli;
    TRPrestashopPhase PostArticoli;

    // Clears the counters for a new cycle; the URL and the log path stay.
    void Create() {
        Init = false;
        Lingue = Aliquote = Categorie = Articoli = PostArticoli = {};
    }
};

class IPrestashopReport {
public:
    virtual ~IPrestashopReport() = default;
};
using IPrestashopReportPtr = std::shared_ptr<IPrestashopReport>;

class TIPrestashopUpdate final : public IPrestashopReport {
public:
    TIPrestashopUpdate() = default;
    TIPrestashopUpdate(const TRPrestashopProgress& progress, std::string status, bool raiseWarning)
        : _progress(progress), _raiseWarning(raiseWarning), _status(std::move(status)) {}
    const TRPrestashopProgress& GetProgress() const { return _progress; }
    bool GetRaiseWarning() const { return _raiseWarning; }
    const std::string& GetStatus() const { return _status; }

private:
    friend void DescribeJsonType(S::TJsonDescriber<TIPrestashopUpdate>& d);
    TRPrestashopProgress _progress;
    bool _raiseWarning = false;
    std::string _status;
};

class TIPrestashopFailure final : public IPrestashopReport {
public:
    TIPrestashopFailure() = default;
    // The class name and the message of the exception.
    TIPrestashopFailure(const std::exception_ptr& ex, const TRPrestashopProgress& progress);
    const TRPrestashopProgress& GetProgress() const { return _progress; }
    const std::string& GetExceptionClass() const { return _exceptionClass; }
    const std::string& GetExceptionMsg() const { return _exceptionMsg; }

private:
    friend void DescribeJsonType(S::TJsonDescriber<TIPrestashopFailure>& d);
    TRPrestashopProgress _progress;
    std::string _exceptionClass;
    std::string _exceptionMsg;
};

class TIPrestashopCompletion final : public IPrestashopReport {
    friend void DescribeJsonType(S::TJsonDescriber<TIPrestashopCompletion>& d);
};

// Filled by the order download before it is reported; the XML members are the
// shop's elements as the entity writer produces them.
class TIPrestashopOrder final : public IPrestashopReport {
public:
    std::int32_t Id = 0;
    std::string Reference;
    std::string LastUpdate;  // the shop's date_upd text
    std::string Xml;
    std::string XmlAddrDelivery;
    std::string XmlAddrInvoice;
    std::string XmlCurrency;
    std::string XmlCustomer;
    std::string XmlCarrier;
    std::string XmlState;
    std::vector<std::string> XmlRows;
};

void DescribeJsonType(S::TJsonDescriber<TRPrestashopPhase>& d);
void DescribeJsonType(S::TJsonDescriber<TRPrestashopProgress>& d);
void DescribeJsonType(S::TJsonDescriber<TIPrestashopUpdate>& d);
void DescribeJsonType(S::TJsonDescriber<TIPrestashopFailure>& d);
void DescribeJsonType(S::TJsonDescriber<TIPrestashopCompletion>& d);
void DescribeJsonType(S::TJsonDescriber<TIPrestashopOrder>& d);

// The options of every report line: camel-case names, compact.
const S::IJsonSerializationOptionsPtr& ReportOptions();

// The payload key of a report: its class name without "TI". Any other class
// raises EArgumentException "Modello fake-SeTC non supportato (%s).".
std::string ReportKey(const IPrestashopReport& report);
// The report as JSON text (camel-case members, no indentation).
std::string ReportJson(const IPrestashopReport& report);
// The whole line without its line end: {"$setc.req": 0, "<key>": <json>}. A
// report that waits for its answer (an order) carries a transaction id of its
// own instead of 0, and the user service answers it once it has been handled.
std::string ReportLine(const std::string& key, const std::string& json, std::int64_t transaction = 0);
std::string ReportLine(const IPrestashopReport& report);

// A report read back from a line; null for a line that is not a report line
// (the reader decides what to do with it). A malformed report raises.
IPrestashopReportPtr ParseReportLine(const std::string& line, std::int64_t* transaction = nullptr);

// The user service's answer to a report, as the program reads it on its
// standard input: {"$setc.ok": <id>...}, {"$setc.fail": <id>, ...} or
// {"$setc.abort": <id>}.
struct TRReportAnswer {
    std::int64_t Transaction = 0;
    bool Ok = false;
};
// Nothing for a line that is no answer.
std::optional<TRReportAnswer> ParseAnswerLine(const std::string& line);

}  // namespace ZelSvc::Modules::Prestashop::Model
