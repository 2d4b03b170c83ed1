#include "app/records/windows/U_CassettoClienti.h"

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/U_RigaScheda.h"
#include "app/records/U_SchedaCliente.h"
#include "app/records/windows/U_Clienti.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_CassettoClienti)

namespace zelvora {

using namespace zel::ui;

namespace {
const bool registrata = (RegisterWindowClass(&TFCassettoClienti::Classe), true);

TVariabiliDB* VarDB() {
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB) return m->Comuni().Ambiente().VarDB();
    return nullptr;
}

// The two fixed lists of the database (carriage, transport by), as key and text.
std::vector<TVoceElenco> ListaVista(TSQLConnection& Dati, const std::string& sql) {
    std::vector<TVoceElenco> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        while (st.Next()) v.push_back({st.GetInt(0), st.IsNull(1) ? "" : zel::Trim(st.GetString(1))});
    });
    return v;
}

zel::Currency Importo(const std::string& testo) {
    if (zel::Trim(testo).empty()) return zel::Currency();  // an emptied credit threshold is 0
    const zel::db::Value v = ValoreTesto(testo, {"FIDO", TTipoColonna::Valuta, 0});
    const zel::Currency* c = v.GetIf<zel::Currency>();
    return c ? *c : zel::Currency();
}
}  // namespace

const TWindowClass& TFCassettoClienti::Classe() {
    using T = TFCassettoClienti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoClienti", zel::forms::U_CassettoClienti, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("EtichettaChange", &T::EtichettaChange)
            .On("AggiungiCampiClick", &T::AggiungiCampiClick).On("ModificaClick", &T::ModificaClick)
            .On("SalvaClick", &T::SalvaClick).On("ProtocolloSuClick", &T::ProtocolloSuClick)
            .On("ProtocolloGiuClick", &T::ProtocolloGiuClick).On("OldStyleClick", &T::OldStyleClick)
            .On("NewStyleClick", &T::NewStyleClick).On("TastoGiu", &T::TastoGiu).On("FormClose", &T::FormClose);
        c.Component("Pagine", &T::Pagine).Component("BtnCampi", &T::BtnCampi).Component("BtnDefault", &T::BtnDefault)
            .Component("BtnEsIva", &T::BtnEsIva).Component("BtnNumeratori", &T::BtnNumeratori);
        for (auto [nome, campo] : {std::pair{"CCC_CHAR1", &T::CCC_CHAR1}, {"CCC_CHAR2", &T::CCC_CHAR2},
                                   {"CCC_CHAR3", &T::CCC_CHAR3}, {"CCC_DATA1", &T::CCC_DATA1},
                                   {"CCC_DATA2", &T::CCC_DATA2}, {"CCC_MEM1", &T::CCC_MEM1},
                                   {"CCC_MEM2", &T::CCC_MEM2}, {"CCC_NUMERIC1", &T::CCC_NUMERIC1},
                                   {"CCC_LOGIC1", &T::CCC_LOGIC1}, {"CCC_LOGIC2", &T::CCC_LOGIC2},
                                   {"FIDO_GIALLO", &T::FIDO_GIALLO}, {"FIDO_ROSSO", &T::FIDO_ROSSO},
                                   {"edProtocollo", &T::edProtocollo}})
            c.Component(nome, campo);
        for (auto [nome, campo] : {std::pair{"ID_IVA", &T::ID_IVA}, {"CODCONTO", &T::CODCONTO},
                                   {"ID_LISTINO", &T::ID_LISTINO}, {"ID_LISTINO2", &T::ID_LISTINO2},
                                   {"ID_VAL", &T::ID_VAL}, {"ID_PAG", &T::ID_PAG}, {"ID_PAG30", &T::ID_PAG30},
                                   {"ID_NOMEDOC", &T::ID_NOMEDOC}, {"TRASP", &T::TRASP}, {"PORTO", &T::PORTO}})
            c.Component(nome, campo);
        for (auto [nome, campo] : {std::pair{"RAGGB", &T::RAGGB}, {"PRINBOL", &T::PRINBOL}, {"ALARM", &T::ALARM},
                                   {"ALARMPN", &T::ALARMPN}, {"ESCLUDI", &T::ESCLUDI},
                                   {"FIDO_ATTIVA", &T::FIDO_ATTIVA}, {"FIDO_BLOCCANTE", &T::FIDO_BLOCCANTE}})
            c.Component(nome, campo);
        c.Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva)
            .Component("DsEsenzioni", &T::DsEsenzioni).Component("GrEsenzioni", &T::GrEsenzioni)
            .Component("cxOldStyle", &T::cxOldStyle).Component("cxNewStyle", &T::cxNewStyle);
        return c;
    }();
    return c;
}

TFCassettoClienti::TFCassettoClienti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      esenzioni_(zel::db::Dataset::CreateInMemory({{"ID_CLI", zel::db::FieldType::Integer},
                                                   {"RAG", zel::db::FieldType::String},
                                                   {"DATES", zel::db::FieldType::Date},
                                                   {"NUMES", zel::db::FieldType::String, 5},
                                                   {"PROTES", zel::db::FieldType::Integer}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    for (int i = 0; i < Pagine->PageCount(); ++i) Pagine->Pages(i)->SetTabVisible(false);
    Pagine->SetActivePageIndex(0);
    BtnCampi->SetDown(true);

    // Filling the boxes while opening stores nothing.
    if (TVariabiliDB* v = VarDB()) {
        CCC_CHAR1->SetText(v->CCC_CHAR1());
        CCC_CHAR2->SetText(v->CCC_CHAR2());
        CCC_CHAR3->SetText(v->CCC_CHAR3());
        CCC_DATA1->SetText(v->CCC_DATA1());
        CCC_DATA2->SetText(v->CCC_DATA2());
        CCC_MEM1->SetText(v->CCC_MEM1());
        CCC_MEM2->SetText(v->CCC_MEM2());
        CCC_NUMERIC1->SetText(v->CCC_NUMERIC1());
        CCC_LOGIC1->SetText(v->CCC_LOGIC1());
        CCC_LOGIC2->SetText(v->CCC_LOGIC2());
        edProtocollo->SetText(std::to_string(v->CCC_NPROT()));
    }

    TSQLConnection& dati = amb_.Connessione();
    const auto lista = [this](TComboBox* box, std::function<std::vector<TVoceElenco>()> leggi, bool vuoto = true) {
        liste_.push_back(std::make_unique<TLookupScheda>(box, std::move(leggi), vuoto));
        return liste_.back().get();
    };
    const auto elenco = [&dati](TElenco e) { return [&dati, e] { return Elenco(dati, e); }; };
    lkIva_ = lista(ID_IVA, elenco(TElenco::Iva));
    lkListino_ = lista(ID_LISTINO, elenco(TElenco::Listini));
    lkListino2_ = lista(ID_LISTINO2, elenco(TElenco::Listini));
    lkValuta_ = lista(ID_VAL, elenco(TElenco::Valute));
    lkPag_ = lista(ID_PAG, elenco(TElenco::Pagamenti));
    lkPag30_ = lista(ID_PAG30, elenco(TElenco::Pagamenti));
    lkDoc_ = lista(ID_NOMEDOC, [&dati] { return DocumentiDefaultClienti(dati); });
    lkConto_ = lista(CODCONTO, [this, &dati] {
        conti_.clear();
        std::vector<TVoceElenco> v;
        for (const TGruppoConto& g : GruppiClienti(dati)) {
            conti_.push_back(g.CCO);
            v.push_back({static_cast<int>(conti_.size()), g.CCO + " - " + g.DES});
        }
        return v;
    });
    lkTrasp_ = lista(TRASP, [&dati] { return ListaVista(dati, "select ID, TRASPORTO from QTRASPORTO order by ID"); }, false);
    lkPorto_ = lista(PORTO, [&dati] { return ListaVista(dati, "select ID, PORTO from QPORTO order by ID"); }, false);
    default_ = LeggiDefaultClienti(dati);
    MostraDefault();
    StileDefault(false);

    for (const TEsenzioneCliente& e : EsenzioniClienti(dati)) {
        esenzioni_.Append();
        esenzioni_.FieldByName("ID_CLI").SetValue(e.ID_CLI);
        esenzioni_.FieldByName("RAG").SetValue(e.RAG);
        esenzioni_.FieldByName("DATES").SetValue(zel::db::Value(e.DATES));
        esenzioni_.FieldByName("NUMES").SetValue(e.NUMES);
        esenzioni_.FieldByName("PROTES").SetValue(e.PROTES);
        esenzioni_.Post();
    }
    esenzioni_.First();
    // Rows are edited, never added or removed; each store goes to the database at once.
    esenzioni_.BeforeInsert = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    esenzioni_.BeforeDelete = [](zel::db::Dataset&) { throw zel::SysUtils::EAbort(); };
    esenzioni_.AfterPost = [this](zel::db::Dataset& d) {
        TEsenzioneCliente e;
        e.ID_CLI = d.FieldByName("ID_CLI").AsInteger();
        const zel::db::Field data = d.FieldByName("DATES");
        if (!data.IsNull()) e.DATES = data.AsDateTime();
        e.NUMES = zel::Trim(d.FieldByName("NUMES").AsString());
        const zel::db::Field p = d.FieldByName("PROTES");
        e.PROTES = p.IsNull() ? 0 : p.AsInteger();
        try {
            SalvaEsenzioneCliente(amb_.Connessione(), e);
        } catch (const std::exception& x) {
            MessaggioAttenzione(std::string("Esenzione non salvata:\n") + x.what());
        }
    };
    DsEsenzioni->SetDataSet(&esenzioni_);
    apertura_ = false;
}

TFCassettoClienti::~TFCassettoClienti() {
    if (DsEsenzioni) DsEsenzioni->SetDataSet(nullptr);
}

void TFCassettoClienti::PaginaClick(TObject* Sender) {
    const TSpeedButton* b = dynamic_cast<TSpeedButton*>(Sender);
    const TSpeedButton* bottoni[] = {BtnCampi, BtnDefault, BtnEsIva, BtnNumeratori};
    for (int i = 0; i < 4; ++i)
        if (b == bottoni[i]) Pagine->SetActivePageIndex(i);
}

void TFCassettoClienti::EtichettaChange(TObject* Sender) {
    TVariabiliDB* v = VarDB();
    auto* e = dynamic_cast<TEdit*>(Sender);
    if (apertura_ || !v || !e) return;
    const std::string t = e->Text();
    const std::string n = e->Name();
    if (n == "CCC_CHAR1") v->SetCCC_CHAR1(t);
    else if (n == "CCC_CHAR2") v->SetCCC_CHAR2(t);
    else if (n == "CCC_CHAR3") v->SetCCC_CHAR3(t);
    else if (n == "CCC_DATA1") v->SetCCC_DATA1(t);
    else if (n == "CCC_DATA2") v->SetCCC_DATA2(t);
    else if (n == "CCC_MEM1") v->SetCCC_MEM1(t);
    else if (n == "CCC_MEM2") v->SetCCC_MEM2(t);
    else if (n == "CCC_NUMERIC1") v->SetCCC_NUMERIC1(t);
    else if (n == "CCC_LOGIC1") v->SetCCC_LOGIC1(t);
    else if (n == "CCC_LOGIC2") v->SetCCC_LOGIC2(t);
    if (auto* clienti = dynamic_cast<TFClienti*>(IstanzaFinestra("TFClienti"))) clienti->EtichetteAggiuntive();
}

void TFCassettoClienti::AggiungiCampiClick() { ApriCampiAggiuntivi("CCC"); }

void TFCassettoClienti::MostraDefault() {
    lkIva_->Mostra(default_.ID_IVA);
    lkListino_->Mostra(default_.ID_LISTINO);
    lkListino2_->Mostra(default_.ID_LISTINO2);
    lkValuta_->Mostra(default_.ID_VAL);
    lkPag_->Mostra(default_.ID_PAG);
    lkPag30_->Mostra(default_.ID_PAG30);
    lkDoc_->Mostra(default_.ID_NOMEDOC);
    lkTrasp_->Mostra(default_.TRASP);
    lkPorto_->Mostra(default_.PORTO);
    int conto = 0;
    for (std::size_t i = 0; i < conti_.size(); ++i)
        if (zel::SameText(conti_[i], default_.CODCONTO)) conto = static_cast<int>(i + 1);
    lkConto_->Mostra(conto);
    RAGGB->SetChecked(default_.RAGGB == 1);
    PRINBOL->SetChecked(default_.PRINBOL == 1);
    ALARM->SetChecked(default_.ALARM == 1);
    ALARMPN->SetChecked(default_.ALARMPN == 1);
    ESCLUDI->SetChecked(default_.ESCLUDI == 1);
    FIDO_ATTIVA->SetChecked(default_.FIDO_ATTIVA == 1);
    FIDO_BLOCCANTE->SetChecked(default_.FIDO_BLOCCANTE == 1);
    FIDO_GIALLO->SetText(zel::FormatCurr("0.00", default_.FIDO_GIALLO));
    FIDO_ROSSO->SetText(zel::FormatCurr("0.00", default_.FIDO_ROSSO));
}

// Browse: nothing can be changed and the lists stay closed; edit opens them.
void TFCassettoClienti::StileDefault(bool modifica) {
    modifica_ = modifica;
    for (TComboBox* c : {ID_IVA, CODCONTO, ID_LISTINO, ID_LISTINO2, ID_VAL, ID_PAG, ID_PAG30, ID_NOMEDOC, TRASP, PORTO})
        c->SetEnabled(modifica);
    for (TCheckBox* c : {RAGGB, PRINBOL, ALARM, ALARMPN, ESCLUDI, FIDO_ATTIVA, FIDO_BLOCCANTE}) c->SetEnabled(modifica);
    FIDO_GIALLO->SetReadOnly(!modifica);
    FIDO_ROSSO->SetReadOnly(!modifica);
    btnSalva->SetEnabled(modifica);
    btnModifica->SetEnabled(!modifica);
}

void TFCassettoClienti::ModificaClick() { StileDefault(true); }

void TFCassettoClienti::SalvaClick() {
    if (!modifica_) return;
    TClientiDefault d = default_;
    d.ID_IVA = lkIva_->Chiave();
    d.ID_LISTINO = lkListino_->Chiave();
    d.ID_LISTINO2 = lkListino2_->Chiave();
    d.ID_VAL = lkValuta_->Chiave();
    d.ID_PAG = lkPag_->Chiave();
    d.ID_PAG30 = lkPag30_->Chiave();
    d.ID_NOMEDOC = lkDoc_->Chiave();
    d.TRASP = lkTrasp_->Chiave();
    d.PORTO = lkPorto_->Chiave();
    const int conto = lkConto_->Chiave();
    if (conto >= 1 && conto <= static_cast<int>(conti_.size())) d.CODCONTO = conti_[static_cast<std::size_t>(conto - 1)];
    else if (lkConto_->Scelta()) d.CODCONTO.clear();
    d.RAGGB = RAGGB->Checked() ? 1 : 0;
    d.PRINBOL = PRINBOL->Checked() ? 1 : 0;
    d.ALARM = ALARM->Checked() ? 1 : 0;
    d.ALARMPN = ALARMPN->Checked() ? 1 : 0;
    d.ESCLUDI = ESCLUDI->Checked() ? 1 : 0;
    d.FIDO_ATTIVA = FIDO_ATTIVA->Checked() ? 1 : 0;
    d.FIDO_BLOCCANTE = FIDO_BLOCCANTE->Checked() ? 1 : 0;
    try {
        d.FIDO_GIALLO = Importo(FIDO_GIALLO->Text());
        d.FIDO_ROSSO = Importo(FIDO_ROSSO->Text());
        SalvaDefaultClienti(amb_.Connessione(), d);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Valori default non salvati:\n") + e.what());
        return;  // still in edit: nothing the user typed is lost
    }
    default_ = d;
    MostraDefault();
    StileDefault(false);
}

void TFCassettoClienti::Protocollo(int v) {
    if (v < 1) v = 1;
    if (v > 99999) v = 99999;
    edProtocollo->SetText(std::to_string(v));
    if (apertura_) return;
    if (TVariabiliDB* d = VarDB()) d->SetCCC_NPROT(v);
}

void TFCassettoClienti::ProtocolloSuClick() { Protocollo(std::atoi(edProtocollo->Text().c_str()) + 1); }
void TFCassettoClienti::ProtocolloGiuClick() { Protocollo(std::atoi(edProtocollo->Text().c_str()) - 1); }

void TFCassettoClienti::Numerazione(bool senzaBuchi) {
    try {
        NumerazioneClienti(amb_.Connessione(), senzaBuchi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    MessaggioAttenzione("Sistemata la numerazione");
}

void TFCassettoClienti::OldStyleClick() { Numerazione(false); }
void TFCassettoClienti::NewStyleClick() { Numerazione(true); }

void TFCassettoClienti::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN && !dynamic_cast<TDBGrid*>(ActiveControl())) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFCassettoClienti::FormClose(TCloseAction& Action) {
    Pagine->SetFocus();
    Action = caFree;
}

}  // namespace zelvora
