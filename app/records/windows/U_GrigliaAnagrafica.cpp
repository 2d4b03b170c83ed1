#include "app/records/windows/U_GrigliaAnagrafica.h"

#include <cstdint>
#include <span>

#include "app/core/windows/U_ApriFinestre.h"
#include "platform/core/SysUtils.h"

ZEL_FORM(U_GrigliaAnagrafica)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFGrigliaAnagrafica::Classe), true);

zel::db::FieldDefs Campi() {
    return {{"ID", FieldType::Integer},         {"N", FieldType::Integer},
            {"RAG", FieldType::String, 80},     {"INDI", FieldType::String, 80},
            {"LOCALITA", FieldType::String, 80}, {"PROV", FieldType::String, 10},
            {"CFIS", FieldType::String, 20},    {"PIVA", FieldType::String, 20},
            {"CCON", FieldType::String, 20}};
}

struct TColonna {
    const char* campo;
    const char* titolo;
    int larghezza;
};
// The titles each card's table gives its columns, in its order.
constexpr TColonna kClienti[] = {{"N", "N° ", 50},          {"RAG", "Cliente", 220},
                                 {"INDI", "Indirizzo", 180}, {"LOCALITA", "Località", 140},
                                 {"PROV", "Provincia", 60},  {"CFIS", "Cod. fiscale", 120},
                                 {"PIVA", "Partita IVA", 100}, {"CCON", "Sottoconto", 90}};
constexpr TColonna kFornitori[] = {{"N", "N°", 50},         {"RAG", "Fornitore", 220},
                                   {"INDI", "Indirizzo", 180}, {"LOCALITA", "Località", 140},
                                   {"PROV", "Prov", 60},    {"CFIS", "Cod.Fisc", 120},
                                   {"CCON", "Sottoconto", 90}, {"PIVA", "P.iva", 100}};
}  // namespace

const TWindowClass& TFGrigliaAnagrafica::Classe() {
    using T = TFGrigliaAnagrafica;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGrigliaAnagrafica", zel::forms::U_GrigliaAnagrafica, "TShapedForm");
        c.On("FiltroCambiato", &T::FiltroCambiato).On("TrovaClick", &T::TrovaClick).On("TastoGiu", &T::TastoGiu)
            .On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose);
        c.Component("edFiltro", &T::edFiltro).Component("cxCk", &T::cxCk).Component("DsRighe", &T::DsRighe)
            .Component("gRighe", &T::gRighe).Component("BtnEsporta", &T::BtnEsporta);
        return c;
    }();
    return c;
}

TFGrigliaAnagrafica::TFGrigliaAnagrafica(TComponent* AOwner, const TAmbienteRecord& amb, bool fornitori,
                                         std::function<void(int)> mostra)
    : TShapedForm(AOwner), amb_(amb), fornitori_(fornitori), mostra_(std::move(mostra)), righe_(Campi()) {
    (void)registrata;
    LoadForm(*this, Classe());
    SetCaption(fornitori ? "Tabella fornitori" : "Tabella clienti");
    TColumn& trova = gRighe->AddColumn("ID", "Trova", 36);
    trova.ReadOnly = true;
    trova.VisibleForCustomization = false;
    trova.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
    for (const TColonna& c : fornitori ? std::span<const TColonna>(kFornitori) : std::span<const TColonna>(kClienti))
        gRighe->AddColumn(c.campo, c.titolo, c.larghezza).ReadOnly = true;
    gRighe->SetReadOnly(true);
    gRighe->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "ID") TrovaClick();
    };
    gRighe->ColumnsChanged();
    // The table is read-only: no row is added or removed from the grid.
    righe_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    righe_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    DsRighe->SetDataSet(&righe_);
    FiltroCambiato();
}

TFGrigliaAnagrafica::~TFGrigliaAnagrafica() {
    righe_.BeforeInsert = righe_.BeforeDelete = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFGrigliaAnagrafica::FiltroCambiato() {
    righe_.EmptyDataSet();
    try {
        for (const TRigaTabellaAnagrafica& r : TabellaAnagrafica(amb_.Connessione(), fornitori_, edFiltro->Text()))
            righe_.LoadRow({zel::db::Value(r.ID), zel::db::Value(r.N), zel::db::Value(r.RAG), zel::db::Value(r.INDI),
                            zel::db::Value(r.LOCALITA), zel::db::Value(r.PROV), zel::db::Value(r.CFIS),
                            zel::db::Value(r.PIVA), zel::db::Value(r.CCON)});
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(std::string(fornitori_ ? "Tabella fornitori" : "Tabella clienti") +
                                     " non caricata: " + e.what());
    }
    righe_.First();
}

void TFGrigliaAnagrafica::TrovaClick() {
    const int n = righe_.RecNo();
    if (n < 1) return;
    const auto* id = righe_.RowValue(n, "ID").GetIf<std::int64_t>();
    if (!id || *id <= 0) return;
    if (mostra_) mostra_(static_cast<int>(*id));
    if (!cxCk->Checked()) Close();
}

void TFGrigliaAnagrafica::EsportaClick() { EsportaGriglia(gRighe, Caption()); }

void TFGrigliaAnagrafica::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

// Kept by its card, which frees it, and shown again at the next "Tabella".
void TFGrigliaAnagrafica::FormClose(TCloseAction& Action) { Action = caHide; }

}  // namespace zelvora
