// The foundation JSON reader, writer and serializer against nlohmann::json and
// RapidJSON, same documents, same run: a 1 MB document parsed and written, and
// 100,000 small objects of the size of a SeTC packet read into and written from
// a record.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/Ratios.h"
#include "libs/foundation/text/ZelXDK.Text.Json.Serialization.h"

namespace S = ZelXDK::Text::Json::Serialization;
using ZelXDK::Text::Json::IJsonElementPtr;

namespace bench {

// Compares three JSON libraries on a large document and on many small packets. The inputs are
// built once by the cached functions BigDocument, Packets and PacketRecords, and the benchmarks
// fetch them before their loops start. TRItem and TRPacket are the records used for the packets:
// the describers map them for the Zel serializer, from_json and to_json map the item for nlohmann,
// and the RapidJSON code names each field by hand. A new field therefore has to be added in all of
// these places and in both packet builders.
struct TRItem {
    std::int64_t Id = 0;
    std::string Method;
    std::string Name;
    double Amount = 0;
    bool Urgent = false;
    std::vector<std::int64_t> Flags;
};
// The names are given in Pascal case and match the packets only through SetcOptions, whose camel
// case policy turns "Id" into "id".
void DescribeJsonType(S::TJsonDescriber<TRItem>& d) {
    d.Name("TRItem", "Bench")
        .Field("Id", &TRItem::Id)
        .Field("Method", &TRItem::Method)
        .Field("Name", &TRItem::Name)
        .Field("Amount", &TRItem::Amount)
        .Field("Urgent", &TRItem::Urgent)
        .Field("Flags", &TRItem::Flags);
}
struct TRPacket {
    std::int64_t Req = 0;
    TRItem Payload;
};
// These two names are already in the form used on the wire, so the camel case policy leaves them
// as they are.
void DescribeJsonType(S::TJsonDescriber<TRPacket>& d) {
    d.Name("TRPacket", "Bench").Field("req", &TRPacket::Req).Field("payload", &TRPacket::Payload);
}

// nlohmann finds this through the namespace of TRItem, so it has to stay in bench beside the type.
// at() throws when a key is missing, so an incomplete item fails instead of keeping defaults.
void from_json(const nlohmann::json& j, TRItem& i) {
    j.at("id").get_to(i.Id);
    j.at("method").get_to(i.Method);
    j.at("name").get_to(i.Name);
    j.at("amount").get_to(i.Amount);
    j.at("urgent").get_to(i.Urgent);
    j.at("flags").get_to(i.Flags);
}
// nlohmann::json keeps object keys sorted, so its packets come out with amount first and urgent
// last: same content, other order than the two other writers.
void to_json(nlohmann::json& j, const TRItem& i) {
    j = nlohmann::json{{"id", i.Id}, {"method", i.Method}, {"name", i.Name},
                       {"amount", i.Amount}, {"urgent", i.Urgent}, {"flags", i.Flags}};
}

}  // namespace bench

namespace {

// Built on the first call and shared afterwards by reading and writing, so the cost of creating
// options is not paid per packet.
const S::IJsonSerializationOptionsPtr& SetcOptions() {
    static const S::IJsonSerializationOptionsPtr o = S::TIJsonSerializationOptions::Create([](auto& opts) {
        opts.SetPropNamingPolicy(S::TJsonDefaults::CamelCase());
        opts.SetPropCaseInsensitive(true);
    });
    return o;
}

const std::string& BigDocument() {
    static const std::string doc = [] {
        std::string s = "[";
        // The size is tested before an element is added, so the last one is complete and the text
        // ends slightly above 1,048,576 bytes.
        for (int i = 0; s.size() < (1u << 20); ++i) {
            // Every element but the first is preceded by a comma, which leaves none trailing
            // before the closing bracket.
            if (i) s += ',';
            // Each element mixes integers, reals, booleans, a null, an array, a nested object and
            // escaped quotes, so the parsers meet every kind of value. For i = 1001 the id is
            // 101001, prezzo is 1.25, attivo is true and h is 15.
            s += R"({"id":)" + std::to_string(100000 + i) + R"(,"codice":"ART-)" + std::to_string(i) +
                 R"(","descrizione":"Articolo di prova numero )" + std::to_string(i) +
                 R"( \"speciale\"","prezzo":)" + std::to_string(i % 1000) + R"(.25,"attivo":)" +
                 (i % 3 ? "true" : "false") + R"(,"tag":["a","b",null],"dim":{"l":1.5,"h":)" +
                 std::to_string(i % 17) + "}}";
        }
        return s + "]";
    }();
    return doc;
}

// Packet 0 has req 1, id 987654 and the name "Fattura 0/2024". Records() below builds the same
// values as structs, so the read and write benchmarks deal with equal data.
std::vector<std::string> SmallObjects() {
    std::vector<std::string> v;
    v.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        v.push_back(R"({"req":)" + std::to_string(i + 1) + R"(,"payload":{"id":)" + std::to_string(987654 + i) +
                    R"(,"method":"Documento.Salva","name":"Fattura )" + std::to_string(i) +
                    R"(/2024","amount":1234.5,"urgent":false,"flags":[1,2,3]}})");
    return v;
}

// Keeps the texts for the whole run. The callers take the reference before their loop, so building
// them is not timed.
const std::vector<std::string>& Packets() {
    static const std::vector<std::string> v = SmallObjects();
    return v;
}

std::vector<bench::TRPacket> Records() {
    std::vector<bench::TRPacket> v(100000);
    for (int i = 0; i < 100000; ++i) {
        v[i].Req = i + 1;
        // The values are assigned by position, so their order must follow the member order of
        // TRItem. Id and Name are derived from i exactly as in SmallObjects().
        v[i].Payload = {987654 + i, "Documento.Salva", "Fattura " + std::to_string(i) + "/2024", 1234.5, false, {1, 2, 3}};
    }
    return v;
}

const std::vector<bench::TRPacket>& PacketRecords() {
    static const std::vector<bench::TRPacket> v = Records();
    return v;
}

// ---- 1 MB document ------------------------------------------------------------

void BM_Parse1MB_Zel(benchmark::State& st) {
    const std::string& doc = BigDocument();
    // Asking for an IJsonElementPtr yields a generic element tree, the counterpart of
    // nlohmann::json and of a RapidJSON Document. The result is a temporary, so freeing the tree
    // is part of the time.
    for (auto _ : st) benchmark::DoNotOptimize(S::JsonSerializer::Deserialize<IJsonElementPtr>(doc));
    // Total bytes over all iterations, from which the library reports throughput.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * doc.size()));
}
void BM_Parse1MB_Nlohmann(benchmark::State& st) {
    const std::string& doc = BigDocument();
    for (auto _ : st) benchmark::DoNotOptimize(nlohmann::json::parse(doc));
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * doc.size()));
}
void BM_Parse1MB_RapidJson(benchmark::State& st) {
    const std::string& doc = BigDocument();
    for (auto _ : st) {
        // Created inside the loop, so allocating and freeing its memory counts, as it does for the
        // other two parsers.
        rapidjson::Document d;
        // Parses from the constant text without changing it, so the same document serves every
        // iteration.
        d.Parse(doc.c_str(), doc.size());
        benchmark::DoNotOptimize(d.HasParseError());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * doc.size()));
}

void BM_Write1MB_Zel(benchmark::State& st) {
    // Parsed once ahead of the loop, which leaves only the writing to be timed.
    auto e = S::JsonSerializer::Deserialize<IJsonElementPtr>(BigDocument());
    for (auto _ : st) benchmark::DoNotOptimize(S::JsonSerializer::SerializeToString(e));
    // Counts the size of the source document, not of the output, so all three writers are rated on
    // the same number of bytes even if their texts differ in length.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * BigDocument().size()));
}
void BM_Write1MB_Nlohmann(benchmark::State& st) {
    auto j = nlohmann::json::parse(BigDocument());
    for (auto _ : st) benchmark::DoNotOptimize(j.dump());
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * BigDocument().size()));
}
void BM_Write1MB_RapidJson(benchmark::State& st) {
    rapidjson::Document d;
    d.Parse(BigDocument().c_str());
    for (auto _ : st) {
        // A new buffer each time makes the growth of the output part of the work, as it is where
        // the other libraries return a new string.
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        d.Accept(w);
        benchmark::DoNotOptimize(buf.GetString());
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * BigDocument().size()));
}

// ---- 100,000 small objects --------------------------------------------------

void BM_Read100kPackets_Zel(benchmark::State& st) {
    const auto& packets = Packets();
    // One iteration covers all 100,000 packets; the item count below multiplies by that number to
    // give a rate per packet.
    for (auto _ : st)
        for (const auto& p : packets) benchmark::DoNotOptimize(S::JsonSerializer::Deserialize<bench::TRPacket>(p, SetcOptions()));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(packets.size()));
}
void BM_Read100kPackets_Nlohmann(benchmark::State& st) {
    const auto& packets = Packets();
    for (auto _ : st)
        for (const auto& p : packets) {
            // Goes through a generic tree first and then copies the values into the record, so
            // each packet pays for both steps.
            auto j = nlohmann::json::parse(p);
            bench::TRPacket r;
            r.Req = j.at("req").get<std::int64_t>();
            // This get ends in bench::from_json, while req is read directly because TRPacket has
            // no mapping of its own for nlohmann.
            r.Payload = j.at("payload").get<bench::TRItem>();
            benchmark::DoNotOptimize(r);
        }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(packets.size()));
}
void BM_Read100kPackets_RapidJson(benchmark::State& st) {
    const auto& packets = Packets();
    for (auto _ : st)
        for (const auto& p : packets) {
            rapidjson::Document d;
            d.Parse(p.c_str(), p.size());
            bench::TRPacket r;
            // Indexing asserts that the member exists and the getters assert its type, so this
            // reader depends on SmallObjects() writing every key with the expected kind of value.
            r.Req = d["req"].GetInt64();
            const auto& pl = d["payload"];
            r.Payload.Id = pl["id"].GetInt64();
            r.Payload.Method = pl["method"].GetString();
            r.Payload.Name = pl["name"].GetString();
            r.Payload.Amount = pl["amount"].GetDouble();
            r.Payload.Urgent = pl["urgent"].GetBool();
            // r is new for each packet, so Flags starts empty and receives just 1, 2 and 3.
            for (const auto& f : pl["flags"].GetArray()) r.Payload.Flags.push_back(f.GetInt64());
            benchmark::DoNotOptimize(r);
        }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(packets.size()));
}

void BM_Write100kPackets_Zel(benchmark::State& st) {
    const auto& records = PacketRecords();
    for (auto _ : st)
        for (const auto& r : records) benchmark::DoNotOptimize(S::JsonSerializer::SerializeToString(r, SetcOptions()));
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(records.size()));
}
void BM_Write100kPackets_Nlohmann(benchmark::State& st) {
    const auto& records = PacketRecords();
    for (auto _ : st)
        for (const auto& r : records) {
            // A list of pairs whose first parts are strings becomes an object, and the payload is
            // converted by bench::to_json. The tree is built anew for every packet and only then
            // written.
            nlohmann::json j{{"req", r.Req}, {"payload", r.Payload}};
            benchmark::DoNotOptimize(j.dump());
        }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(records.size()));
}
void BM_Write100kPackets_RapidJson(benchmark::State& st) {
    const auto& records = PacketRecords();
    for (auto _ : st)
        for (const auto& r : records) {
            rapidjson::StringBuffer buf;
            rapidjson::Writer<rapidjson::StringBuffer> w(buf);
            // The calls must nest properly, with a key before every value inside an object. The
            // order follows the packets from SmallObjects(), with the payload object closed before
            // the outer one.
            w.StartObject();
            w.Key("req");
            w.Int64(r.Req);
            w.Key("payload");
            w.StartObject();
            w.Key("id");
            w.Int64(r.Payload.Id);
            w.Key("method");
            // Passing the length spares the writer a search for the terminator.
            w.String(r.Payload.Method.c_str(), static_cast<rapidjson::SizeType>(r.Payload.Method.size()));
            w.Key("name");
            w.String(r.Payload.Name.c_str(), static_cast<rapidjson::SizeType>(r.Payload.Name.size()));
            w.Key("amount");
            w.Double(r.Payload.Amount);
            w.Key("urgent");
            w.Bool(r.Payload.Urgent);
            w.Key("flags");
            w.StartArray();
            for (auto f : r.Payload.Flags) w.Int64(f);
            w.EndArray();
            w.EndObject();
            w.EndObject();
            // Copies the text into a string, because the other two writers also hand back a
            // std::string.
            benchmark::DoNotOptimize(std::string(buf.GetString(), buf.GetSize()));
        }
    st.SetItemsProcessed(st.iterations() * static_cast<std::int64_t>(records.size()));
}

}  // namespace

// No iteration count is fixed for these benchmarks, so the library picks one for each.
BENCHMARK(BM_Parse1MB_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse1MB_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse1MB_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1MB_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1MB_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write1MB_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read100kPackets_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read100kPackets_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read100kPackets_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write100kPackets_Zel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write100kPackets_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write100kPackets_RapidJson)->Unit(benchmark::kMillisecond);

// Each Zel benchmark is paired twice, once with RapidJSON and once with nlohmann. Only this pair
// states a goal. The names are plain text and have to follow any renaming of the functions.
ZEL_BENCH_RATIO(.measured = "BM_Parse1MB_Zel", .bare = "BM_Parse1MB_RapidJson", .goal = 3);
ZEL_BENCH_RATIO(.measured = "BM_Parse1MB_Zel", .bare = "BM_Parse1MB_Nlohmann");
ZEL_BENCH_RATIO(.measured = "BM_Write1MB_Zel", .bare = "BM_Write1MB_RapidJson");
ZEL_BENCH_RATIO(.measured = "BM_Write1MB_Zel", .bare = "BM_Write1MB_Nlohmann");
ZEL_BENCH_RATIO(.measured = "BM_Read100kPackets_Zel", .bare = "BM_Read100kPackets_RapidJson");
ZEL_BENCH_RATIO(.measured = "BM_Read100kPackets_Zel", .bare = "BM_Read100kPackets_Nlohmann");
ZEL_BENCH_RATIO(.measured = "BM_Write100kPackets_Zel", .bare = "BM_Write100kPackets_RapidJson");
ZEL_BENCH_RATIO(.measured = "BM_Write100kPackets_Zel", .bare = "BM_Write100kPackets_Nlohmann");

ZEL_BENCH_MAIN()
