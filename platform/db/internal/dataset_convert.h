#pragma once
// Conversions between the alternatives of Value, shared by Dataset fields and
// SQLite columns. Text forms follow the workstation's Italian regional settings:
// decimal comma, no grouping, dates dd/mm/yyyy. Reading text accepts either a
// comma or a point as the decimal separator (there is never a grouping mark).
// Impossible and out-of-range conversions raise DbError (ErrorCategory::Data);
// `what` names the field or column in the message.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/Value.h"

namespace zel::db::internal {

std::int64_t ToInt64(const Value& v, std::string_view what);
double ToDouble(const Value& v, std::string_view what);
Currency ToCurrency(const Value& v, std::string_view what);
bool ToBool(const Value& v, std::string_view what);
TDateTime ToDateTime(const Value& v, std::string_view what);
std::string ToText(const Value& v);
Bytes ToBytes(const Value& v, std::string_view what);

// Decimal text to Currency, with ',' or '.' (more decimals: Currency::Parse's rule).
Currency ParseCurrency(std::string_view text, std::string_view what);
// Double to Currency by Currency::FromDouble.
Currency CurrencyFromDouble(double d, std::string_view what);
// Currency rounded half away from zero to `scale` decimals (0..4), as the
// database rounds a NUMERIC(p, scale) it stores.
Currency RoundCurrency(Currency c, int scale);
std::string CurrencyText(Currency c, char decimalSeparator = ',');
std::string DoubleText(double d);
// dd/mm/yyyy for Date, hh:nn:ss for Time, else dd/mm/yyyy hh:nn:ss (the date alone at midnight).
std::string DateTimeText(TDateTime t, FieldType type);
// d/m/yyyy[ h:n[:s]] or yyyy-mm-dd[( |T)hh:nn[:ss[.zzz]]]
TDateTime ParseDateTime(std::string_view text, std::string_view what);

// Brings v to the canonical alternative of a field of `type` (Integer fields hold
// int64, Numeric Currency rounded to `scale`, dates TDateTime ...). Null stays null.
Value Coerce(Value v, FieldType type, int scale, std::string_view what);
// True when v already holds the alternative Coerce would give.
bool IsCanonical(const Value& v, FieldType type);

// Upper case for comparisons without regard to case (ASCII and Latin-1 letters).
std::string FoldUpper(std::string_view s);
std::size_t Utf8Length(std::string_view s);

// Orders two values of the same field; null sorts first. Mixed numeric kinds compare
// by value; otherwise the text forms are compared.
int Compare(const Value& a, const Value& b);

}  // namespace zel::db::internal
