#include "app/records/windows/U_Importa.h"

#include <algorithm>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ObjClienteDefault.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(U_Importa)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFImporta::Classe), true);
}  // namespace

const TWindowClass& TFImporta::Classe() {
    using T = TFImporta;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFImporta", zel::forms::U_Importa, "TShapedForm");
        c.On("AttivaWizardClick", &T::AttivaWizardClick).On("ImportaArchiviClick", &T::ImportaArchiviClick)
            .On("NuovaRigaClick", &T::NuovaRigaClick).On("TastoGiu", &T::TastoGiu);
        c.Component("edFile", &T::edFile).Component("DsRighe", &T::DsRighe).Component("Griglia", &T::Griglia)
            .Component("LkIva", &T::LkIva)
            .Component("LkVal", &T::LkVal).Component("LkNomeDoc", &T::LkNomeDoc).Component("LkPag", &T::LkPag)
            .Component("cxAttivaWizard", &T::cxAttivaWizard).Component("cxImportaArchivi", &T::cxImportaArchivi)
            .Component("btnNuovaRiga", &T::btnNuovaRiga).Component("cxBar", &T::cxBar).Component("mmEsito", &T::mmEsito);
        return c;
    }();
    return c;
}

TFImporta::TFImporta(TComponent* AOwner, const TAmbienteRecord& amb, TTipoImportazione tipo)
    : TShapedForm(AOwner), amb_(amb), tipo_(tipo), imp_(amb, tipo) {
    (void)registrata;
    LoadForm(*this, Classe());
    SetCaption(TitoloImportazione(tipo));
    const bool persone = tipo != TTipoImportazione::Banche;
    const bool clienti = tipo == TTipoImportazione::Clienti;
    int iva = 0, val = 0;
    if (clienti) {
        TdbClienteDefault d(amb);
        iva = d.GetID_IVA();
        val = d.GetID_VAL();
    }
    Riempi(LkIva, TElenco::Iva, iva, false);
    Riempi(LkVal, TElenco::Valute, val, true);
    Riempi(LkNomeDoc, TElenco::NomiDoc, 0, true);
    Riempi(LkPag, TElenco::Pagamenti, clienti ? 0 : 1, true);
    for (const char* n : {"LkIva", "LkVal", "LkNomeDoc", "lblIva", "lblVal", "lblNomeDoc"})
        if (auto* c = dynamic_cast<TControl*>(FindComponent(n))) c->SetVisible(clienti);
    LkPag->SetVisible(persone);
    if (auto* l = dynamic_cast<TControl*>(FindComponent("lblPag"))) l->SetVisible(persone);
    // The grid: the matching stored key, whether the row is a duplicate, then the staging fields.
    zel::db::FieldDefs campi{{"Numero", zel::db::FieldType::Integer},
                             {"ID", zel::db::FieldType::Integer},
                             {"Doppio", zel::db::FieldType::Boolean}};
    for (const std::string& c : CampiImportazione(tipo)) campi.push_back({c, zel::db::FieldType::String});
    righe_ = zel::db::Dataset(std::move(campi));
    DsRighe->SetDataSet(&righe_);
    Griglia->AddColumn("ID", "ID", 50);
    TColumn& doppio = Griglia->AddColumn("Doppio", "Doppio", 50);
    doppio.OnGetText = [](const zel::db::Field& f) { return f.AsBoolean() ? std::string("Sì") : std::string(); };
    for (const std::string& c : CampiImportazione(tipo)) Griglia->AddColumn(c, c, c == "Rag" || c == "Age" ? 160 : 90);
    TColumn& nome = Griglia->Columns(2);
    nome.Summary = skCount;
    Griglia->SetFooterVisible(true);
}

TFImporta::~TFImporta() {
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFImporta::Riempi(TComboBox* c, TElenco quale, int scelto, bool vuoto) {
    auto& v = elenchi_[quale];
    v = Elenco(amb_.Connessione(), quale);
    if (vuoto) v.insert(v.begin(), TVoceElenco{0, ""});
    int indice = -1;
    for (std::size_t i = 0; i < v.size(); ++i) {
        c->Items().Add(v[i].Testo);
        if (v[i].ID == scelto && (scelto != 0 || vuoto)) indice = static_cast<int>(i);
    }
    c->SetItemIndex(indice);
}

int TFImporta::Scelto(const TComboBox* c, TElenco quale) const {
    const auto& v = elenchi_.at(quale);
    const int i = c->ItemIndex();
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)].ID : 0;
}

void TFImporta::MostraRighe() {
    DsRighe->DisableControls();
    righe_.EmptyDataSet();
    for (const TRigaImportazione& r : imp_.Righe()) {
        std::vector<zel::db::Value> v{zel::db::Value(r.Numero), zel::db::Value(r.ID), zel::db::Value(r.Doppio)};
        for (const std::string& c : CampiImportazione(tipo_)) v.emplace_back(r.Campo(c));
        righe_.AppendRecord(v);
    }
    righe_.First();
    DsRighe->EnableControls();
}

void TFImporta::RaccogliRighe() {
    if (righe_.State() == zel::db::DataSetState::Edit || righe_.State() == zel::db::DataSetState::Insert) righe_.Post();
    std::map<int, TRigaImportazione> lette;
    int ultima = 1;  // the heading
    for (TRigaImportazione& r : imp_.Righe()) {
        ultima = std::max(ultima, r.Numero);
        lette[r.Numero] = std::move(r);
    }
    std::vector<TRigaImportazione> nuove;
    for (righe_.First(); !righe_.Eof(); righe_.Next()) {
        const int numero = righe_.FieldByName("Numero").AsInteger();
        TRigaImportazione r;
        if (const auto it = lette.find(numero); numero > 0 && it != lette.end()) r = std::move(it->second);
        else r.Numero = ++ultima;  // a row the user added: numbered after the file's
        for (const std::string& c : CampiImportazione(tipo_)) r.Campi[c] = righe_.FieldByName(c).AsString();
        r.ID = righe_.FieldByName("ID").AsInteger();
        nuove.push_back(std::move(r));
    }
    imp_.Righe() = std::move(nuove);
    MostraRighe();
}

void TFImporta::NuovaRigaClick() {
    if (!caricato_) return;
    righe_.Append();
    righe_.FieldByName("ID").SetValue(zel::db::Value(0));
    righe_.FieldByName("Doppio").SetValue(zel::db::Value(false));
    righe_.Post();
    Griglia->SetRow(righe_.RecordCount() - 1);
}

void TFImporta::AttivaWizardClick() {
    TOpenDialog d(this);
    d.SetTitle(TitoloImportazione(tipo_));
    d.SetFilter("Fogli e testi (*.csv;*.txt;*.xls;*.xlsx;*.ods)|*.csv;*.txt;*.xls;*.xlsx;*.ods|Tutti i file|*");
    d.SetFileName(zel::Trim(edFile->Text()));
    d.SetOptions(d.Options() | ofFileMustExist);
    if (!d.Execute()) return;
    edFile->SetText(d.FileName());
    mmEsito->SetText("");
    caricato_ = false;
    try {
        imp_.Carica(std::filesystem::path(d.FileName()));
    } catch (const std::exception& e) {
        imp_.Righe().clear();
        MostraRighe();
        MessaggioAttenzione(std::string("Non parte l'importatore !\n") + e.what());
        return;
    }
    caricato_ = true;
    MostraRighe();
    if (!imp_.ColonneIgnorate().empty()) {
        std::string t = "Colonne non importate:";
        for (const std::string& c : imp_.ColonneIgnorate()) t += " " + c;
        mmEsito->SetText(t);
    }
}

void TFImporta::ImportaArchiviClick() {
    if (!caricato_) return;
    RaccogliRighe();
    if (imp_.Righe().empty()) return;
    TOpzioniImportazione o;
    o.ID_IVA = Scelto(LkIva, TElenco::Iva);
    o.ID_VAL = Scelto(LkVal, TElenco::Valute);
    o.ID_NOMEDOC = Scelto(LkNomeDoc, TElenco::NomiDoc);
    o.ID_PAG = Scelto(LkPag, TElenco::Pagamenti);
    if (tipo_ == TTipoImportazione::Clienti && o.ID_IVA < 1) {
        MessaggioAttenzione("Inserire l'iva di default");
        return;
    }
    cxImportaArchivi->SetEnabled(false);  // no second run while this one goes
    const TEsitoImportazione e = imp_.Importa(o, BackupAutomatico, [this](int i, int n) {
        cxBar->SetMax(n);
        cxBar->SetPosition(i);
        Application().ProcessMessages();
    });
    cxImportaArchivi->SetEnabled(true);
    std::string t = e.Annullata ? "Importazione annullata: nessuna riga importata." : "Righe importate: " + std::to_string(e.Importate);
    for (const std::string& s : e.Scartate) t += "\r\n" + s;
    mmEsito->SetText(t);
    if (!e.Scartate.empty() || e.Annullata) MessaggioAttenzione(e.Annullata ? e.Scartate.front() : "Alcune righe non sono state importate: vedere l'elenco.");
    if (!e.Annullata) caricato_ = false;
}

void TFImporta::TastoGiu(Word& Key, TShiftState) {
    if (Key == VK_ESCAPE) Close();
}

}  // namespace zelvora
