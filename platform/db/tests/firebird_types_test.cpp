// Every column type the schema uses survives a round trip, on the embedded
// engine and through the server over TCP.
#include <gtest/gtest.h>

#include <optional>

#include "platform/db/Statement.h"
#include "testing/TestDatabase.h"

namespace {

using zel::Currency;
using zel::TDateTime;
using zel::db::Bytes;
using zel::db::FieldType;
using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;
using zel::testing::TestDatabase;

// The insert in the first test names no columns, so its parameters follow this order. Adding or
// moving a column here means changing that statement too, along with the row data and the
// comparisons.
constexpr const char* kDdl = R"(
create table T (
  ID integer not null primary key,
  S smallint, I integer, B bigint,
  N92 numeric(9,2), N152 numeric(15,2), N184 numeric(18,4), N186 numeric(18,6),
  D double precision,
  VC varchar(60), CH char(5),
  DT date, TM time, TS timestamp,
  BT blob sub_type text, BB blob sub_type binary,
  BO boolean);
)";

enum class Role { Embedded, Server };

class RoundTrip : public ::testing::TestWithParam<Role> {
protected:
    // Both branches receive the same kDdl, so one set of expectations holds for either engine.
    std::optional<TestDatabase> Open() {
        if (GetParam() == Role::Embedded) return TestDatabase::Embedded(kDdl);
        return TestDatabase::OnServer(zel::testing::FirebirdServer(), kDdl);
    }
};

// Three rows are written and committed on one connection, then read back on another and compared
// column by column. A last select checks the metadata alone.
TEST_P(RoundTrip, EveryTypeKeepsItsValueAndNullStaysNull) {
    // The check comes before Open(), which needs the server in this role. The embedded role runs
    // without one.
    if (GetParam() == Role::Server) ZEL_REQUIRE_FIREBIRD_SERVER();
    auto db = Open();
    const std::string italian = "Perché più caffè? Città, però: 5 € — ÀÈÌÒÙ";
    // The zero bytes would cut the value short if it were handled as a C string, and 0xFF is not
    // valid in UTF-8, so the value cannot pass as text either.
    const Bytes binary{0x00, 0xFF, 0x10, 0x00, 0x7F, 0x80};
    const TDateTime day = zel::EncodeDate(2026, 2, 28);
    const TDateTime time = zel::EncodeTime(13, 45, 30, 250);
    // The whole part is -1 and the fraction counts forward within that day even when the number is
    // negative. So -1.25 is 06:00 on the 29th, not 18:00 on the 28th.
    const TDateTime stamp{zel::EncodeDate(1899, 12, 29).Val - 0.25};  // before day 0: 29/12/1899 06:00
    // A Firebird blob segment holds at most 65,535 bytes, so these 100,000 characters, like the
    // 70,000 bytes of row 2's BB, cannot travel in a single segment.
    const std::string longText(100000, 'x');
    struct Row {
        int id;
        Value s, i, b, n92, n152, n184, n186, d, vc, ch, dt, tm, ts, bt, bb, bo;
    };
    // Row 1 sits mostly at the limits, row 2 holds zeros, empty text and opposite limits, and row
    // 3 is NULL in all columns but the key. Currency raw values count ten-thousandths: -12345600
    // is -1234.56, which fits the two decimals of N92. The smallest 64-bit integer is written as a
    // subtraction because its positive digits do not fit a long long literal.
    const std::vector<Row> rows = {
        {1, -32768, 2147483647, std::int64_t{-9223372036854775807LL - 1}, Currency::FromRaw(-12345600),
         Currency::FromRaw(9999999999999900LL), Currency::Max(), 123456.123456, 1.0 / 3.0, italian, "è€",
         day, time, TDateTime{day.Val + time.Val}, italian, binary, true},
        {2, 0, 0, 0, Currency{}, Currency::FromRaw(-100), Currency::Min(), -0.000001, -0.0, "", "",
         zel::EncodeDate(1, 1, 1), zel::EncodeTime(23, 59, 59, 999), stamp, longText, Bytes(70000, 0xAB), false},
        {3, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{}, Value{},
         Value{}, Value{}, Value{}, Value{}, Value{}, Value{}},
    };
    {
        // The commit has to come before the second connection starts reading, since uncommitted
        // rows are invisible to it.
        Transaction tr(db->Connection());
        Statement ins(tr, "insert into T values (:ID, :S, :I, :B, :N92, :N152, :N184, :N186, :D, :VC, :CH, "
                          ":DT, :TM, :TS, :BT, :BB, :BO)");
        for (const auto& r : rows) {
            ins.Bind({{"ID", r.id}, {"S", r.s}, {"I", r.i}, {"B", r.b}, {"N92", r.n92}, {"N152", r.n152},
                      {"N184", r.n184}, {"N186", r.n186}, {"D", r.d}, {"VC", r.vc}, {"CH", r.ch}, {"DT", r.dt},
                      {"TM", r.tm}, {"TS", r.ts}, {"BT", r.bt}, {"BB", r.bb}, {"BO", r.bo}});
            ins.Execute();
            EXPECT_EQ(ins.RowsAffected(), 1u);
        }
        tr.Commit();
    }
    zel::db::Connection other(db->Params());
    Transaction tr(other);
    Statement sel(tr, "select * from T order by ID");
    // The select is ordered by ID and the vector lists its ids in ascending order, so cursor and
    // loop advance together.
    for (const auto& r : rows) {
        ASSERT_TRUE(sel.Next());
        SCOPED_TRACE(r.id);
        EXPECT_EQ(sel.Get("S"), r.s);
        EXPECT_EQ(sel.Get("I"), r.i);
        EXPECT_EQ(sel.Get("B"), r.b);
        EXPECT_EQ(sel.Get("N92"), r.n92);
        EXPECT_EQ(sel.Get("N152"), r.n152);
        EXPECT_EQ(sel.Get("N184"), r.n184);
        EXPECT_EQ(sel.Get("N186"), r.n186);
        EXPECT_EQ(sel.Get("D"), r.d);
        EXPECT_EQ(sel.Get("VC"), r.vc);
        EXPECT_EQ(sel.Get("DT"), r.dt);
        EXPECT_EQ(sel.Get("TM"), r.tm);
        EXPECT_EQ(sel.Get("TS"), r.ts);
        EXPECT_EQ(sel.Get("BT"), r.bt);
        EXPECT_EQ(sel.Get("BB"), r.bb);
        EXPECT_EQ(sel.Get("BO"), r.bo);
        if (r.ch.IsNull()) {
            EXPECT_TRUE(sel.IsNull("CH"));
            EXPECT_EQ(sel.GetString("CH"), "");  // typed getters read NULL as empty
            EXPECT_EQ(sel.GetCurrency("N184"), Currency{});
        } else {
            // CHAR(5) keeps its blanks up to five characters, however many bytes they take.
            const std::string ch = *r.ch.GetIf<std::string>();
            std::string padded = ch;
            // "è€" is two characters but five bytes in UTF-8, so it gets three blanks, while a
            // byte count would add none. The empty string of row 2 gets five.
            padded.append(5 - (ch == "è€" ? 2 : 0), ' ');
            EXPECT_EQ(sel.GetString("CH"), padded);
        }
    }
    // A fourth Next() must fail: the table holds the three inserted rows and no more.
    EXPECT_FALSE(sel.Next());

    // The metadata tells the dataset what each column is.
    Statement meta(tr, "select S, I, B, N92, N184, N186, D, VC, CH, DT, TM, TS, BT, BB, BO, ID + 1 as X from T");
    // Type and scale, in the order of the select list. NUMERIC(18,6) is reported as Double with
    // scale 6, because Currency carries four decimals. The sum ID + 1 comes out as BigInt although
    // ID is an integer.
    const std::vector<std::pair<FieldType, int>> expected = {
        {FieldType::SmallInt, 0}, {FieldType::Integer, 0}, {FieldType::BigInt, 0}, {FieldType::Numeric, 2},
        {FieldType::Numeric, 4},  {FieldType::Double, 6},  {FieldType::Double, 0}, {FieldType::String, 0},
        {FieldType::String, 0},   {FieldType::Date, 0},    {FieldType::Time, 0},   {FieldType::Timestamp, 0},
        {FieldType::Text, 0},     {FieldType::Blob, 0},    {FieldType::Boolean, 0}, {FieldType::BigInt, 0}};
    // A count mismatch stops the test here, before the loop could index past the end of expected.
    ASSERT_EQ(meta.FieldCount(), static_cast<int>(expected.size()));
    for (int i = 0; i < meta.FieldCount(); ++i) {
        SCOPED_TRACE(meta.Field(i).name);
        EXPECT_EQ(meta.Field(i).type, expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(meta.Field(i).scale, expected[static_cast<size_t>(i)].second);
    }
    // Positions count from 0 in the select list: 7 is VC, 8 is CH, 0 is S and 15 is the computed
    // X, which belongs to no table and so has an empty relation.
    EXPECT_EQ(meta.Field(7).size, 60);
    EXPECT_EQ(meta.Field(8).size, 5);
    EXPECT_EQ(meta.Field(0).relation, "T");
    EXPECT_EQ(meta.Field(15).relation, "");
}

// The lambda supplies the suffix of the test name. Anything other than Embedded is called Server,
// and suffixes must be unique, so a further role needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Roles, RoundTrip, ::testing::Values(Role::Embedded, Role::Server),
                         [](const auto& info) { return info.param == Role::Embedded ? "Embedded" : "Server"; });

// Amounts never pass through a double: the last unit of NUMERIC(18,4) survives,
// and text or integers reach NUMERIC columns exactly.
TEST(NumericTest, ScaledValuesConvertExactlyEitherWay) {
    auto db = TestDatabase::Embedded("create table M (A numeric(18,4), C numeric(15,2), E numeric(18,6), N numeric(9,2));");
    Transaction tr(db.Connection());
    struct Case {
        Value in;
        const char* column;
        std::int64_t rawBack;  // Currency raw read back
    };
    // The raw value read back is in ten-thousandths whatever the column's scale. The integer 12
    // becomes 120000, and the double 0.1 stored as 0.10 in C becomes 1000.
    const Case cases[] = {
        {Currency::FromRaw(9223372036854775807LL), "A", 9223372036854775807LL},
        {"922337203685477.5807", "A", 9223372036854775807LL},
        {std::int64_t{12}, "A", 120000},
        {Currency::FromRaw(12345), "C", 12300},   // 1.2345 -> 1.23
        {Currency::FromRaw(12350), "C", 12400},   // 1.235 -> 1.24: half away from zero
        {Currency::FromRaw(-12350), "C", -12400},
        {"0.0001", "A", 1},
        {Currency::FromRaw(-1), "E", -1},         // six decimals: still exact through the integer
        {0.1, "C", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Emptying the table leaves the row of the current case as the single one the select can
        // find.
        tr.Execute("delete from M");
        tr.Execute(std::string("insert into M (") + c.column + ") values (:V)", {{"V", c.in}});
        Statement st(tr, std::string("select ") + c.column + " from M");
        ASSERT_TRUE(st.Next());
        EXPECT_EQ(st.GetCurrency(0).Raw(), c.rawBack);
    }
    // NUMERIC(9,2) is stored as a 32-bit integer scaled by 100. 30,000,000.00 would need
    // 3,000,000,000, above the limit of 2,147,483,647.
    EXPECT_THROW(tr.Execute("insert into M (N) values (:V)", {{"V", Currency::FromInt(30000000)}}), zel::db::DbError);
    // Text that merely begins with a number is refused, not cut down to 12.5.
    EXPECT_THROW(tr.Execute("insert into M (A) values (:V)", {{"V", "12,5 euro"}}), zel::db::DbError);
}

}  // namespace
