#pragma once
// Shared plumbing over the Firebird object API; never included by public headers.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/DbError.h"

namespace zel::db::internal {

// The client library's master interface. The first call prepares what the
// embedded engine needs (a writable lock folder, the shared mode) before the engine loads.
Firebird::IMaster* Master();
Firebird::IUtil* Util();
Firebird::IProvider* Provider();

// One IStatus with its wrapper; each connection (or service session) owns one.
class Status {
public:
    Status() : status_(Master()->getStatus()), wrapper_(status_) {}
    ~Status() { status_->dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper& Wrapper() { return wrapper_; }
    bool Failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    // Throws DbError when the last call failed.
    void Check(std::string_view sql = {}) {
        if (Failed()) Throw(sql);
    }
    [[noreturn]] void Throw(std::string_view sql);

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

[[noreturn]] void ThrowUsage(const std::string& message, std::string_view sql = {});

// After an attach to a server (a database or its services) bounded by the connect
// time-out it was given: a failure that took that long is the server's silence,
// said with the server's name; any other failure is thrown as it is.
void CheckAttach(Status& status, std::chrono::steady_clock::time_point start, int connectTimeout,
                 const std::string& server, std::string_view context = {});
[[noreturn]] void ThrowData(const std::string& message, std::string_view sql = {});

// Builds a parameter block (DPB, TPB, SPB) and frees it.
class Xpb {
public:
    Xpb(unsigned kind, Status& status);
    ~Xpb() { if (b_) b_->dispose(); }
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    Xpb& Tag(unsigned char tag);
    Xpb& Str(unsigned char tag, std::string_view value);
    Xpb& Int(unsigned char tag, int value);
    const unsigned char* Buffer();
    unsigned Length();

private:
    Firebird::IXpbBuilder* b_ = nullptr;
    Status& status_;
};

// TDateTime (days since 1899-12-30, time as the fraction; before that day the
// fraction counts forward from the negative day) <-> Firebird's ISC_DATE (days
// since 1858-11-17) and ISC_TIME (1/10000 s since midnight).
constexpr int kIscDateOffset = 15018;
constexpr std::int64_t kTimeUnitsPerDay = 864000000;
double ToTDateTime(std::int64_t iscDate, std::int64_t iscTime);
// Splits a TDateTime; throws DbError (Data) outside the years 1..9999.
void FromTDateTime(double value, ISC_DATE& date, ISC_TIME& time, std::string_view sql = {});

}  // namespace zel::db::internal
