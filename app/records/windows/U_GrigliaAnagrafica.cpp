#include "app/records/windows/U_GrigliaAnagrafica.h"

#include <cstdint>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/ini/IniFile.h"
#include "platform/core/SysUtils.h"

ZEL_FORM(U_GrigliaAnagrafica)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;

namespace {
const bool registrata = (RegisterWindowClass(&TFGrigliaAnagrafica::Classe), true);

zel::db::FieldDefs Campi(bool fornitori) {
    zel::db::FieldDefs d;
    for (const TColonnaTabellaAnagrafica& c : ColonneTabellaAnagrafica(fornitori)) {
        if (c.tipo == FieldType::String)
            d.push_back({c.campo, c.tipo, c.lunghezza});
        else if (c.tipo == FieldType::Numeric)
            d.push_back({c.campo, c.tipo, 0, c.lunghezza});
        else
            d.push_back({c.campo, c.tipo});
    }
    return d;
}

// The window's section in the program's INI file, its key and its saved layout.
const char* Sezione(bool fornitori) { return fornitori ? "FGrigliaFornitori" : "FGrigliaClienti"; }
const char* Chiave(bool fornitori) { return fornitori ? "griFornitori" : "griClienti"; }
const char* Vista(bool fornitori) { return fornitori ? "GrigliaFornitori" : "GrigliaClienti"; }
std::string Ini() { return CartellaProgramma() + "Zelvora.ini"; }
std::string FileGriglie() {
    if (FormMain && FormMain->VariabiliINI()) return FormMain->VariabiliINI()->Griglia_Ini();
    return TVariabiliINI(CartellaProgramma()).Griglia_Ini();
}
}  // namespace

const TWindowClass& TFGrigliaAnagrafica::Classe() {
    using T = TFGrigliaAnagrafica;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGrigliaAnagrafica", zel::forms::U_GrigliaAnagrafica, "TShapedForm");
        c.On("FiltroCambiato", &T::FiltroCambiato).On("CDClick", &T::CDClick).On("TrovaClick", &T::TrovaClick)
            .On("TastoGiu", &T::TastoGiu).On("EsportaClick", &T::EsportaClick).On("FormClose", &T::FormClose);
        c.Component("edFiltro", &T::edFiltro).Component("cxCD", &T::cxCD).Component("cxCk", &T::cxCk)
            .Component("DsRighe", &T::DsRighe).Component("gRighe", &T::gRighe).Component("BtnEsporta", &T::BtnEsporta);
        return c;
    }();
    return c;
}

TFGrigliaAnagrafica::TFGrigliaAnagrafica(TComponent* AOwner, const TAmbienteRecord& amb, bool fornitori,
                                         std::function<void(int)> mostra)
    : TShapedForm(AOwner), amb_(amb), fornitori_(fornitori), mostra_(std::move(mostra)), righe_(Campi(fornitori)),
      chiave_(ColonneTabellaAnagrafica(fornitori).front().campo) {
    (void)registrata;
    LoadForm(*this, Classe());
    SetCaption(fornitori ? "Tabella fornitori" : "Tabella clienti");
    try {
        cxCk->SetChecked(zel::ini::TIniFile(Ini()).ReadInteger(Sezione(fornitori), Chiave(fornitori), 1) != 0);
    } catch (const std::exception&) {
        cxCk->SetChecked(true);
    }
    for (const TColonnaTabellaAnagrafica& c : ColonneTabellaAnagrafica(fornitori)) {
        const std::string campo = c.campo;
        const bool largo = campo == "CLIENTE" || (fornitori && campo == "RAG") || campo == "INDI";
        TColumn& col = gRighe->AddColumn(campo, c.titolo, largo ? 200 : 90);
        col.ReadOnly = true;
        if (campo == chiave_) {
            col.Width = 36;
            col.VisibleForCustomization = false;
            col.Sorting = false;
            col.OnGetText = [](const zel::db::Field&) { return std::string("<<<"); };
        } else if (c.tipo == FieldType::Date) {
            col.DisplayFormat = "dd/mm/yyyy";
        }
    }
    gRighe->SetReadOnly(true);
    gRighe->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == chiave_) TrovaClick();
    };
    gRighe->ColumnsChanged();
    ApriGriglia(*gRighe, Vista(fornitori), FileGriglie());
    if (FormMain && FormMain->ZelBmp()) ZelBotEsporta(*BtnEsporta, *FormMain->ZelBmp());
    // The table is read-only: no row is added or removed from the grid.
    righe_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    righe_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    DsRighe->SetDataSet(&righe_);
    FiltroCambiato();
    CDClick();
}

TFGrigliaAnagrafica::~TFGrigliaAnagrafica() {
    // Freed with its card while still shown: kept as a closing would keep it.
    if (Visible()) Conserva();
    righe_.BeforeInsert = righe_.BeforeDelete = nullptr;
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFGrigliaAnagrafica::FiltroCambiato() {
    righe_.EmptyDataSet();
    try {
        for (std::vector<zel::db::Value>& r : TabellaAnagrafica(amb_.Connessione(), fornitori_, edFiltro->Text()))
            righe_.LoadRow(std::move(r));
    } catch (const std::exception& e) {
        if (amb_.Avviso) amb_.Avviso(std::string(fornitori_ ? "Tabella fornitori" : "Tabella clienti") +
                                     " non caricata: " + e.what());
    }
    righe_.First();
}

void TFGrigliaAnagrafica::TrovaClick() {
    const int n = righe_.RecNo();
    if (n < 1) return;
    const auto* id = righe_.RowValue(n, chiave_).GetIf<std::int64_t>();
    if (!id || *id <= 0) return;
    if (mostra_) mostra_(static_cast<int>(*id));
    if (!cxCk->Checked()) Close();
}

void TFGrigliaAnagrafica::CDClick() {
    gRighe->SetColumnSorting(cxCD->Checked());
    gRighe->SetColumnFiltering(cxCD->Checked());  // unticked: the column filters go
}

void TFGrigliaAnagrafica::EsportaClick() { EsportaGriglia(gRighe, Caption()); }

void TFGrigliaAnagrafica::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

// Kept by its card, which frees it, and shown again at the next "Tabella".
void TFGrigliaAnagrafica::FormClose(TCloseAction& Action) {
    Conserva();
    Action = caHide;
}

void TFGrigliaAnagrafica::Conserva() {
    try {
        zel::ini::TIniFile ini(Ini());
        ini.WriteInteger(Sezione(fornitori_), Chiave(fornitori_), cxCk->Checked() ? 1 : 0);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window.
    }
    SalvaGriglia(*gRighe, Vista(fornitori_), FileGriglie());
}

}  // namespace zelvora
