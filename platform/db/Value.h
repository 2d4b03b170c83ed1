#pragma once
// One database value as the data layer moves it: statement parameters, dataset
// fields and SQLite columns all speak this type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {

// Declared type of a column or field. Numeric columns with up to four decimals
// map to Currency (exact); more decimals map to Double.
enum class FieldType {
    Unknown,
    Boolean,
    SmallInt,
    Integer,
    BigInt,
    Numeric,    // NUMERIC/DECIMAL with scale <= 4: Currency
    Double,     // FLOAT/DOUBLE PRECISION, NUMERIC with scale > 4
    String,     // CHAR/VARCHAR, UTF-8
    Date,       // TDateTime, whole days
    Time,       // TDateTime, fraction only
    Timestamp,  // TDateTime
    Text,       // BLOB SUB_TYPE TEXT, UTF-8
    Blob,       // BLOB binary
};

using Bytes = std::vector<std::uint8_t>;

class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, Currency, std::string, TDateTime, Bytes>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : v_(v) {}
    Value(int v) : v_(std::int64_t{v}) {}
    Value(long v) : v_(std::int64_t{v}) {}
    Value(long long v) : v_(std::int64_t{v}) {}
    Value(double v) : v_(v) {}
    Value(Currency v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(TDateTime v) : v_(v) {}
    Value(Bytes v) : v_(std::move(v)) {}
    template <class T>
    Value(const std::optional<T>& v) { if (v) *this = Value(*v); }

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    const Storage& Raw() const { return v_; }
    template <class T> bool Holds() const { return std::holds_alternative<T>(v_); }
    template <class T> const T* GetIf() const { return std::get_if<T>(&v_); }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage v_;
};

// Named statement parameters (":NAME" in the SQL text), in any order.
using Params = std::vector<std::pair<std::string, Value>>;

}  // namespace zel::db
