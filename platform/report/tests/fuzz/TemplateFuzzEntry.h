#pragma once
// One fuzz input through the report engine: read as a template, then filled
// with two small datasets ("Doc" and its rows "Righe"). A template the engine
// refuses (zel::Error) is expected; anything else (a crash, a stack overflow, an
// exception of another kind) is a fault.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/report/Engine.h"

namespace zel_report_fuzz {

inline int FuzzOne(const std::uint8_t* data, std::size_t size) {
    using namespace zel;
    using namespace zel::report;
    // Filling measures text with Qt's fonts: no display is needed.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static db::Dataset doc = [] {
        auto d = db::Dataset::CreateInMemory({{"ID", db::FieldType::Integer}, {"NOME", db::FieldType::String}});
        d.LoadRow({1, std::string("Uno")});
        d.LoadRow({2, std::string("Due")});
        return d;
    }();
    static db::Dataset righe = [] {
        auto d = db::Dataset::CreateInMemory(
            {{"ID", db::FieldType::Integer}, {"ALIQUOTA", db::FieldType::Integer}, {"IMPORTO", db::FieldType::Numeric, 0, 2}});
        d.LoadRow({1, 22, Currency::Parse("10.50")});
        d.LoadRow({1, 4, Currency::Parse("-3.25")});
        d.LoadRow({2, 22, Currency::Parse("1000000")});
        return d;
    }();
    try {
        auto t = std::make_shared<Template>(
            LoadTemplate(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.zrp"));
        FillInput in;
        in.report = t;
        in.datasets = {{"Doc", &doc}, {"Righe", &righe}};
        Fill(in);
    } catch (const zel::Error&) {
    }
    return 0;
}

}  // namespace zel_report_fuzz
