#pragma once
// What the production windows (U_FProduzione*.cpp and their search and drawers) share:
// the grids' fields and rows, amounts as the grids show them, the grids' layouts saved.
#include "app/stock/windows/U_FProduzione.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"

namespace zelvora::produzione {

using namespace zel::ui;
using zel::Currency;

// The production windows' classes, registered by U_FProduzione.cpp (each window's
// constructor names it, so that file is always linked).
extern const bool registrate;

inline zel::db::FieldDefs CampiProdotti() {
    return {{"CODA", zel::db::FieldType::String, 20},  {"CODN", zel::db::FieldType::String, 20},
            {"DES", zel::db::FieldType::String, 80},   {"QUAN", zel::db::FieldType::Numeric, 0, 4},
            {"PREZZO", zel::db::FieldType::Numeric, 0, 4}, {"ID_M", zel::db::FieldType::Integer},
            {"LOTTO", zel::db::FieldType::String, 30}, {"NSERIE", zel::db::FieldType::String, 30},
            {"ID_AAA", zel::db::FieldType::Integer}, {"ID_LOTTO", zel::db::FieldType::Integer},
            {"ALTRO_LOTTO", zel::db::FieldType::String, 30}, {"DATA_LOTTO", zel::db::FieldType::Date}};
}
inline zel::db::FieldDefs CampiScaricati() {
    return {{"CODA", zel::db::FieldType::String, 20},     {"CODN", zel::db::FieldType::String, 20},
            {"DES", zel::db::FieldType::String, 80},      {"ID_M", zel::db::FieldType::Integer},
            {"QUAN", zel::db::FieldType::Numeric, 0, 4},  {"PREZZO", zel::db::FieldType::Numeric, 0, 4},
            {"IMPONIBILE", zel::db::FieldType::Numeric, 0, 4}, {"LOTTO", zel::db::FieldType::String, 30},
            {"NSERIE", zel::db::FieldType::String, 30}, {"ID_AAA", zel::db::FieldType::Integer},
            {"ID_LOTTO", zel::db::FieldType::Integer}, {"ALTRO_LOTTO", zel::db::FieldType::String, 30},
            {"DATA_LOTTO", zel::db::FieldType::Date}, {"UM", zel::db::FieldType::String, 10}};
}
inline std::string Q4(Currency c) { return c.ToFixed(4, ','); }
// The grids' layouts into the workstation's file when a production window closes.
inline void SalvaGriglie(std::initializer_list<std::pair<const TDBGrid*, const char*>> griglie, const std::string& file,
                  const TAmbienteMagazzino& amb) {
    if (file.empty()) return;
    try {
        for (const auto& [g, nome] : griglie) SalvaGriglia(*g, nome, file);
    } catch (const std::exception& e) {
        // The production is unaffected; the user learns why the columns come back as designed.
        if (amb.Record.Avviso) amb.Record.Avviso("Disposizione della griglia non salvata: " + std::string(e.what()));
    }
}
inline const char* const kVistaProdotti = "gProduzioneNuovaCarico";
inline const char* const kVistaScaricati = "gProduzioneNuovaScarico";
// The consumed row's amount in the grid and in its footer sum.
inline Currency Imponibile(const TRigaScaricata& r) { return zel::Abs(r.QUAN * r.PREZZO); }
// A stored row into the grid's current record (the caller holds the change handlers off).
template <class Riga>
inline void CampiRiga(zel::db::Dataset& ds, const Riga& r) {
    ds.FieldByName("CODA").SetValue(r.CODA);
    ds.FieldByName("CODN").SetValue(r.CODN);
    ds.FieldByName("DES").SetValue(r.DES);
    ds.FieldByName("QUAN").SetValue(r.QUAN);
    ds.FieldByName("PREZZO").SetValue(r.PREZZO);
    ds.FieldByName("ID_M").SetValue(r.ID_M);
    ds.FieldByName("LOTTO").SetValue(r.LOTTO);
    ds.FieldByName("NSERIE").SetValue(r.NSERIE);
    ds.FieldByName("ALTRO_LOTTO").SetValue(r.ALTRO_LOTTO);
    ds.FieldByName("DATA_LOTTO").SetValue(r.DATA_LOTTO ? zel::db::Value(*r.DATA_LOTTO) : zel::db::Value());
    ds.FieldByName("ID_AAA").SetValue(r.ID_AAA);
    ds.FieldByName("ID_LOTTO").SetValue(r.ID_LOTTO);
}
inline void MostraRiga(zel::db::Dataset& ds, const TRigaProdotta& r) { CampiRiga(ds, r); }
inline void MostraRiga(zel::db::Dataset& ds, const TRigaScaricata& r) {
    CampiRiga(ds, r);
    ds.FieldByName("IMPONIBILE").SetValue(Imponibile(r));
    ds.FieldByName("UM").SetValue(r.UM);
}

}  // namespace zelvora::produzione
