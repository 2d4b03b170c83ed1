/*
 * Holds three settings windows: sales preferences, document names with their series, and recovery
 * of documents from the previous year. Each loads its layout, attaches datasets it owns to the
 * data sources and detaches them in its destructor. The preferences window copies the stored
 * settings into its controls under apertura_, then writes most of them back as they change or lose
 * focus, and a few on closing. The names window edits through mod_ and lets the dataset's state
 * decide what is allowed. The recovery window keeps its truth in rec_ and rebuilds both grids from
 * it after each change.
 */
#include "app/documents/windows/U_PreferenzeDocumenti.h"

#include <filesystem>
#include <stdexcept>

#include <fmt/format.h>

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "app/records/windows/U_SchedaBase.h"
#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_CassettoDocAcc)
ZEL_FORM(U_DocumentiImpostazioni)
ZEL_FORM(U_RecuperaDocumenti)

namespace zelvora {

using namespace zel::ui;

namespace {
// One comma expression registers the three classes during static initialisation. Each constructor
// names the constant so that it counts as used.
const bool registrate = (RegisterWindowClass(&TFCassettoDocAcc::Classe),
                         RegisterWindowClass(&TFDocumentiImpostazioni::Classe),
                         RegisterWindowClass(&TFRecuperaDocumenti::Classe), true);

// Reads a lookup's key as an int. A key held as Currency goes through double and loses its
// decimals; an empty key or one of another type gives 0, which FormClose takes as no choice.
int Chiave(const TLookupEdit* e) {
    const zel::db::Value& v = e->KeyValue();
    if (const auto* i = v.GetIf<std::int64_t>()) return static_cast<int>(*i);
    if (const auto* c = v.GetIf<zel::Currency>()) return static_cast<int>(c->ToDouble());
    return 0;
}

// Without the shared form nothing is attached and the lookup keeps the list it had.
void Lista(TLookupEdit* e, const char* nome) {
    if (TFComuniForm* c = FComuni()) e->SetRepositoryItem(c->Lookup(nome));
}

// A registered window shown (created on first use), or its "non registrata" warning.
TForm* Apri(const char* classe) {
    // A null result means the class could not be created. The warning skips the leading T of the
    // name, so "TFUtenti" is reported as "FUtenti non registrata".
    TForm* f = CreaFinestraUnaVolta(classe);
    if (f) f->Show();
    else MessaggioAttenzione(std::string(classe + 1) + " non registrata");
    return f;
}

// Item k stands for the value da + k. Scegli and the handlers that read the index back must use
// the same da.
void Riempi(TComboBox* c, int da, int a) {
    c->Items().Clear();
    for (int i = da; i <= a; ++i) c->Items().Add(std::to_string(i));
}

// The reverse of Riempi: with a list starting at 2, the value 3 selects item 1.
void Scegli(TComboBox* c, int valore, int da) { c->SetItemIndex(valore - da); }
}  // namespace

// The lambdas run when a window is created, so AmbienteDocumenti() is read afresh for each window
// and not at registration.
void RegistraFinestrePreferenze() {
    RegistraFinestra("TFCassettoDocAcc", [](TComponent* owner) -> TForm* {
        return new TFCassettoDocAcc(owner, AmbienteDocumenti());
    });
    RegistraFinestra("TFDocumentiImpostazioni", [](TComponent* owner) -> TForm* {
        return new TFDocumentiImpostazioni(owner, AmbienteDocumenti());
    });
    RegistraFinestra("TFRecuperaDocumenti", [](TComponent* owner) -> TForm* {
        return new TFRecuperaDocumenti(owner, AmbienteDocumenti());
    });
}

// ---- sales preferences

const TWindowClass& TFCassettoDocAcc::Classe() {
    using T = TFCassettoDocAcc;
    // Built once, at the first call. The strings tie the names used by the layout to handlers and
    // members, so a control or handler renamed in the layout must be renamed here too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoDocAcc", zel::forms::U_CassettoDocAcc, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("TerminaliClick", &T::TerminaliClick)
            .On("ImpostazioneCambiata", &T::ImpostazioneCambiata).On("QuantitaExit", &T::QuantitaExit)
            .On("ProgressivoExit", &T::ProgressivoExit).On("RLqExit", &T::RLqExit).On("TerminaleExit", &T::TerminaleExit)
            .On("ImportaTerminaleClick", &T::ImportaTerminaleClick).On("NumerazioniClick", &T::NumerazioniClick)
            .On("RecuperaClick", &T::RecuperaClick).On("BuchiClick", &T::BuchiClick)
            .On("CampiTestataClick", &T::CampiTestataClick).On("CampiDettaglioClick", &T::CampiDettaglioClick)
            .On("OperatoriClick", &T::OperatoriClick).On("ImportaEsternoClick", &T::ImportaEsternoClick)
            .On("VerdaliaDoppiClick", &T::VerdaliaDoppiClick).On("VerdaliaControlliClick", &T::VerdaliaControlliClick)
            .On("TemplateClick", &T::TemplateClick).On("RicorsiviClick", &T::RicorsiviClick)
            .On("RegistroCancellaClick", &T::RegistroCancellaClick)
            .On("BolloModificaClick", &T::BolloModificaClick).On("BolloSalvaClick", &T::BolloSalvaClick)
            .On("TrovaClick", &T::TrovaClick).On("VaiClick", &T::VaiClick)
            .On("SenzaDettaglioTasto", &T::SenzaDettaglioTasto)
            .On("CancellaSenzaDettaglioClick", &T::CancellaSenzaDettaglioClick).On("OrfaneClick", &T::OrfaneClick)
            .On("TotaliClick", &T::TotaliClick).On("OrdinamentoClick", &T::OrdinamentoClick)
            .On("FormClose", &T::FormClose);
        c.Component("BtnVarie", &T::BtnVarie).Component("BtnCausali", &T::BtnCausali).Component("BtnSpese", &T::BtnSpese)
            .Component("BtnPorto", &T::BtnPorto).Component("BtnFE", &T::BtnFE).Component("BtnTerminali", &T::BtnTerminali)
            .Component("BtnManutenzione", &T::BtnManutenzione).Component("BtnAltro", &T::BtnAltro)
            .Component("BtnTerminali2", &T::BtnTerminali2).Component("Pagine", &T::Pagine)
            .Component("PagineSpese", &T::PagineSpese).Component("PagVarie", &T::PagVarie)
            .Component("PagCausali", &T::PagCausali).Component("PagSpese", &T::PagSpese).Component("PagPorto", &T::PagPorto)
            .Component("PagFE", &T::PagFE).Component("PagTerminali", &T::PagTerminali)
            .Component("PagManutenzione", &T::PagManutenzione).Component("PagAltro", &T::PagAltro)
            .Component("QuantitaDefault", &T::QuantitaDefault).Component("Progressivo_pa", &T::Progressivo_pa)
            .Component("DecimaliQuantita", &T::DecimaliQuantita).Component("Decimali", &T::Decimali)
            .Component("NcaretteriRicerca", &T::NcaretteriRicerca)
            .Component("InserimentoVarianti", &T::InserimentoVarianti)
            .Component("DocumentoDefault", &T::DocumentoDefault).Component("ListinoDefault", &T::ListinoDefault)
            .Component("IvaDefault", &T::IvaDefault).Component("Num_fitofarmaci", &T::Num_fitofarmaci)
            .Component("LabProgressivoHex", &T::LabProgressivoHex).Component("LabFitofarmaci", &T::LabFitofarmaci)
            .Component("NuovaRigaDOC", &T::NuovaRigaDOC).Component("ScontoZel2", &T::ScontoZel2)
            .Component("SchedaTrasporto", &T::SchedaTrasporto).Component("nOrdCli", &T::nOrdCli)
            .Component("LottoVendita", &T::LottoVendita).Component("Scheda_PA", &T::Scheda_PA)
            .Component("FatturaConScontrino", &T::FatturaConScontrino).Component("BtnNumerazioni", &T::BtnNumerazioni)
            .Component("BtnRecupera", &T::BtnRecupera).Component("BtnBuchi", &T::BtnBuchi)
            .Component("BtnCampiTestata", &T::BtnCampiTestata).Component("BtnCampiDettaglio", &T::BtnCampiDettaglio)
            .Component("BtnOperatori", &T::BtnOperatori).Component("BtnImportaEsterno", &T::BtnImportaEsterno)
            .Component("BtnVerdaliaDoppi", &T::BtnVerdaliaDoppi)
            .Component("BtnVerdaliaControlli", &T::BtnVerdaliaControlli).Component("DsCT", &T::DsCT)
            .Component("DsSpese", &T::DsSpese).Component("DsAD", &T::DsAD).Component("DsRivalsa", &T::DsRivalsa)
            .Component("DsPorto", &T::DsPorto).Component("GrCT", &T::GrCT).Component("GrSpese", &T::GrSpese)
            .Component("GrAD", &T::GrAD).Component("GrRivalsa", &T::GrRivalsa).Component("GrPorto", &T::GrPorto)
            .Component("BOLLO", &T::BOLLO).Component("BOLLO_SOGLIA", &T::BOLLO_SOGLIA).Component("BOLLO_CCO", &T::BOLLO_CCO)
            .Component("BOLLO_ID_IVA", &T::BOLLO_ID_IVA).Component("BOLLO_DES", &T::BOLLO_DES)
            .Component("LabBolloConto", &T::LabBolloConto).Component("BtnBolloModifica", &T::BtnBolloModifica)
            .Component("BtnBolloSalva", &T::BtnBolloSalva).Component("RLiva", &T::RLiva).Component("RLum", &T::RLum)
            .Component("RLq", &T::RLq).Component("Prezzo_RL", &T::Prezzo_RL).Component("Fe_Causale", &T::Fe_Causale)
            .Component("Fe_Codn", &T::Fe_Codn).Component("Fe_Coda", &T::Fe_Coda)
            .Component("FormulaAttivo", &T::FormulaAttivo).Component("DensoAttivo", &T::DensoAttivo)
            .Component("CipherlabAttivo", &T::CipherlabAttivo).Component("CustomAttivo", &T::CustomAttivo)
            .Component("CustomSalva", &T::CustomSalva).Component("FormulaDirectory", &T::FormulaDirectory)
            .Component("FormulaFile", &T::FormulaFile).Component("DensoDirectory", &T::DensoDirectory)
            .Component("DensoFile", &T::DensoFile).Component("CipherlabDirectory", &T::CipherlabDirectory)
            .Component("CipherlabFile", &T::CipherlabFile).Component("CustomDirectory", &T::CustomDirectory)
            .Component("CustomFile", &T::CustomFile).Component("DsSenzaDettaglio", &T::DsSenzaDettaglio)
            .Component("GrSenzaDettaglio", &T::GrSenzaDettaglio).Component("BtnTemplate", &T::BtnTemplate)
            .Component("BtnRicorsivi", &T::BtnRicorsivi);
        return c;
    }();
    return c;
}

// senza_ is a display copy of the documents without rows. Its DATDOC is a string because
// TrovaClick formats the date itself and leaves it blank when there is none.
TFCassettoDocAcc::TFCassettoDocAcc(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      rec_(amb.Documento.Rec),
      senza_(zel::db::Dataset::CreateInMemory({{"ID_DOC", zel::db::FieldType::Integer},
                                               {"NOMEDOC", zel::db::FieldType::String},
                                               {"DATDOC", zel::db::FieldType::String},
                                               {"NUMDOC", zel::db::FieldType::Integer},
                                               {"ALFADOC", zel::db::FieldType::String},
                                               {"TOTALEDAPAGARE", zel::db::FieldType::Numeric, 0, 2}})) {
    (void)registrate;
    // Must come first: it fills the control pointers that everything below uses.
    LoadForm(*this, Classe());
    // This order is a contract: 0 transport reasons, 1 expenses, 2 credits and charges, 3 recharge
    // and fund, 4 carriage terms. The arrays of sources, grids, button names and lists below
    // follow it, and so do the Tag values read by RegistroDi.
    for (TRegistroVendite t : {TRegistroVendite::CausaliTrasporto, TRegistroVendite::SpeseFattura,
                               TRegistroVendite::AccreditiAddebiti, TRegistroVendite::RivalsaCassa, TRegistroVendite::Porto})
        registri_.push_back(std::make_unique<TRegistro>(rec_, t));
    TDataSource* fonti[] = {DsCT, DsSpese, DsAD, DsRivalsa, DsPorto};
    for (std::size_t i = 0; i < registri_.size(); ++i) {
        // Each registry opens in its own try, so one that cannot be read gives a message and the
        // others still open.
        try {
            registri_[i]->Apri();
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Archivio non letto\n") + e.what());
        }
        fonti[i]->SetDataSet(&registri_[i]->Dati());
    }
    // Each registry's grid is read-only until its "Modifica" (or "Nuovo", where new rows
    // are allowed); its "Salva" writes the row being typed.
    {
        TDBGrid* griglie[] = {GrCT, GrSpese, GrAD, GrRivalsa, GrPorto};
        const char* const nomi[] = {"CT", "Spese", "AD", "Riv", "Porto"};
        TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr;
        // The buttons are found by a composed name: "Btn" + "CT" + "Modifica" looks for
        // BtnCTModifica. A component of another class gives null, the same as a missing one.
        const auto bottone = [this](const std::string& nome) { return dynamic_cast<ZelBitBtn*>(FindComponent(nome)); };
        for (std::size_t i = 0; i < registri_.size(); ++i) {
            const std::string n = std::string("Btn") + nomi[i];
            ZelBitBtn *modifica = bottone(n + "Modifica"), *salva = bottone(n + "Salva"), *nuovo = bottone(n + "Nuovo");
            // A registry without its edit or save button is a layout error, so the window refuses
            // to open. The new button may be missing; null is then passed on.
            if (!modifica || !salva) throw std::logic_error("TFCassettoDocAcc: pulsanti del registro " + n + " mancanti");
            navRegistri_.push_back(std::make_unique<TEditSalvaGriglia>(*modifica, *salva, nuovo, *fonti[i], *griglie[i], bmp));
        }
    }
    // The editor's lists follow the registries as they are written.
    const char* const liste[] = {"LkCT", nullptr, "LkAD", "lkRIVALSA_CASSA", "LkPorto"};
    // The callback keeps only a pointer to a string literal, which outlives this constructor, and
    // asks for the shared form at each write because that form may be gone by then. The expenses
    // have no list here and get their own callback below.
    for (std::size_t i = 0; i < registri_.size(); ++i)
        if (const char* lista = liste[i])
            registri_[i]->DopoScrittura = [lista] {
                if (TFComuniForm* c = FComuni()) c->Lookup(lista);
            };
    // A change in the expenses renews the labels of the sales editor. When the editor is not open
    // the cast gives null and nothing is done.
    registri_[1]->DopoScrittura = [] {
        if (auto* ed = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori")))
            ed->EtichetteSpese();
    };
    DsSenzaDettaglio->SetDataSet(&senza_);
    // The FatturaPA code columns offer their code tables and keep the code.
    auto* causali = new TEditRepositoryComboBoxItem(this);
    // Payment reasons are offered as plain text, so the text chosen is itself the value.
    for (const std::string& c : CausaliPagamentoFE()) causali->Items.Add(c);
    auto* ritenute = new TEditRepositoryImageComboBoxItem(this);
    // The first four characters are the code that is kept and the whole entry is what is shown: an
    // entry beginning with RT01 becomes "RT01=" followed by that entry.
    for (const std::string& r : TipiRitenutaFE()) ritenute->Values.Add(r.substr(0, 4) + "=" + r);
    auto* casse = new TEditRepositoryImageComboBoxItem(this);
    // Fund types are built in the same way, and the one item serves both the credits and charges
    // grid and the recharge grid.
    for (const std::string& t : TipiCassaFE()) casse->Values.Add(t.substr(0, 4) + "=" + t);
    // Columns are matched by field name, so the layout may reorder them without breaking this.
    for (int k = 0; k < GrAD->ColumnCount(); ++k) {
        TColumn& col = GrAD->Columns(k);
        if (col.FieldName == "PR") col.RepositoryItem = causali;
        else if (col.FieldName == "TIPO_RITENUTA") col.RepositoryItem = ritenute;
        else if (col.FieldName == "COD_TC") col.RepositoryItem = casse;
    }
    for (int k = 0; k < GrRivalsa->ColumnCount(); ++k)
        if (GrRivalsa->Columns(k).FieldName == "COD_TC") GrRivalsa->Columns(k).RepositoryItem = casse;
    // The columns were changed directly, one by one, so each grid is told once at the end.
    GrAD->ColumnsChanged();
    GrRivalsa->ColumnsChanged();
    // The tabs are hidden because the buttons choose the page, through PaginaClick and
    // TerminaliClick.
    for (TTabSheet* p : {PagVarie, PagCausali, PagSpese, PagPorto, PagFE, PagTerminali, PagManutenzione, PagAltro})
        p->SetTabVisible(false);
    Pagine->SetActivePage(PagVarie);
    // The maintenance page is for beta workstations only.
    BtnManutenzione->SetVisible(VarIni() && VarIni()->Beta());
    // The template and recurring-document windows can be opened from here only when the
    // environment has Debug set.
    BtnTemplate->SetEnabled(amb_.Debug);
    BtnRicorsivi->SetEnabled(amb_.Debug);
    // Last, because it needs the controls bound and its changes must find the window complete.
    Carica();
}

// The grid helpers go first, since they were built on the sources and grids. The sources are then
// detached because the datasets are members and are destroyed before the base class frees the
// components, which would otherwise point at datasets already gone.
TFCassettoDocAcc::~TFCassettoDocAcc() {
    navRegistri_.clear();
    for (TDataSource* d : {DsCT, DsSpese, DsAD, DsRivalsa, DsPorto, DsSenzaDettaglio, dsIvaDefault_})
        if (d) d->SetDataSet(nullptr);
}

// This getter and the next give null when the environment has no provider or the provider returns
// null, so callers test the pointer before use.
TVariabiliDB* TFCassettoDocAcc::VarDB() const { return amb_.VarDB ? amb_.VarDB() : nullptr; }
TVariabiliINI* TFCassettoDocAcc::VarIni() const { return amb_.VarIni ? amb_.VarIni() : nullptr; }

// Copies the stored settings into the controls. The order matters: lists are filled before a value
// is selected in them, and the whole load runs with apertura_ set.
void TFCassettoDocAcc::Carica() {
    // While this is set the change and exit handlers return at once; otherwise filling the
    // controls could write half-loaded values back to the settings.
    apertura_ = true;
    // The first values 0, 2 and 5 come back as offsets in Scegli below and in
    // ImpostazioneCambiata; change them together.
    Riempi(DecimaliQuantita, 0, 4);
    Riempi(Decimali, 2, 4);
    Riempi(NcaretteriRicerca, 5, 13);
    InserimentoVarianti->Items().Clear();
    InserimentoVarianti->Items().Add("Default");
    InserimentoVarianti->Items().Add("Incrementale");
    Lista(DocumentoDefault, "LkDocumenti");
    Lista(ListinoDefault, "LKListini");
    // A failed read is reported and the rest of the settings are still loaded; only the default
    // VAT list is left without its codes.
    try {
        ivaDefault_ = CodiciIvaDefault(rec_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Aliquote iva non lette\n") + e.what());
    }
    // Created once with this window as owner, so a second load would reuse it.
    if (!dsIvaDefault_) dsIvaDefault_ = new TDataSource(this);
    dsIvaDefault_->SetDataSet(&ivaDefault_);
    IvaDefault->SetListSource(dsIvaDefault_);
    IvaDefault->SetKeyField("ID_IVA");
    IvaDefault->SetListField("IV_A");
    Lista(Num_fitofarmaci, "LkNumerazione");
    Lista(BOLLO_ID_IVA, "LkIva");
    Lista(RLiva, "LkIvaArticoli");
    Lista(RLum, "LkUM");
    // Without database settings the controls in this block keep what the layout gave them, and the
    // workstation settings further down are still loaded.
    if (TVariabiliDB* v = VarDB()) {
        QuantitaDefault->SetText(std::to_string(v->QuantitaDefault()));
        Scegli(DecimaliQuantita, v->DecimaliQuantita(), 0);
        Scegli(Decimali, v->Decimali(), 2);
        DocumentoDefault->SetKeyValue(zel::db::Value(v->DocumentoDefault()));
        ListinoDefault->SetKeyValue(zel::db::Value(v->ListinoDefault()));
        IvaDefault->SetKeyValue(zel::db::Value(v->IvaDefault()));
        InserimentoVarianti->SetItemIndex(v->InserimentoVarianti() == 1 ? 1 : 0);
        const int progressivo = v->Progressivo_pa();
        Progressivo_pa->SetText(std::to_string(progressivo));
        // The label shows the counter as at least five hexadecimal digits: 26 is shown as (0001A).
        LabProgressivoHex->SetCaption(fmt::format("({:05X})", progressivo));
        // The series for plant-protection products, with its label, is visible only when that
        // feature is on; its value is loaded either way.
        const bool fito = v->Fitofarmaci();
        LabFitofarmaci->SetVisible(fito);
        Num_fitofarmaci->SetVisible(fito);
        Num_fitofarmaci->SetKeyValue(zel::db::Value(v->Num_fitofarmaci()));
        ScontoZel2->SetChecked(v->ScontoZel2() == 1);
        SchedaTrasporto->SetChecked(v->SchedaTrasporto() == 1);
        nOrdCli->SetChecked(v->nOrdCli() == 1);
        LottoVendita->SetChecked(v->LottoVendita() == 1);
        Scheda_PA->SetChecked(v->Scheda_PA() == 1);
        FatturaConScontrino->SetChecked(v->FatturaConScontrino() == 1);
        RLiva->SetKeyValue(zel::db::Value(v->RLiva()));
        RLq->SetText(std::to_string(v->RLq()));
        RLum->SetKeyValue(zel::db::Value(v->RLum()));
        Prezzo_RL->SetChecked(v->Prezzo_RL() == 1);
        BOLLO->SetText(zel::FormatCurr("0.00", v->BOLLO()));
        // Both stamp amounts are written with two decimals; BolloSalvaClick parses the text back
        // with ParseTypedAmount.
        BOLLO_SOGLIA->SetText(zel::FormatCurr("0.00", v->BOLLO_SOGLIA()));
        BOLLO_ID_IVA->SetKeyValue(zel::db::Value(v->BOLLO_ID_IVA()));
        BOLLO_CCO->SetText(v->BOLLO_CCO());
        BOLLO_DES->SetText(v->BOLLO_DES());
        Fe_Causale->SetText(v->Fe_Causale());
        Fe_Codn->SetChecked(v->Fe_Codn() == 1);
        Fe_Coda->SetChecked(v->Fe_Coda() == 1);
    }
    if (TVariabiliINI* i = VarIni()) {
        // The list starts at 5, so a stored 8 selects item 3.
        Scegli(NcaretteriRicerca, i->NcaretteriRicerca(), 5);
        NuovaRigaDOC->SetChecked(i->NuovaRigaDOC());
        FormulaAttivo->SetChecked(i->FormulaAttivo());
        FormulaDirectory->SetText(i->FormulaDirectory());
        FormulaFile->SetText(i->FormulaFile());
        DensoAttivo->SetChecked(i->DensoAttivo());
        DensoDirectory->SetText(i->DensoDirectory());
        DensoFile->SetText(i->DensoFile());
        CipherlabAttivo->SetChecked(i->CipherlabAttivo());
        CipherlabDirectory->SetText(i->CipherlabDirectory());
        CipherlabFile->SetText(i->CipherlabFile());
        CustomAttivo->SetChecked(i->CustomAttivo());
        CustomDirectory->SetText(i->CustomDirectory());
        CustomFile->SetText(i->CustomFile());
        CustomSalva->SetChecked(i->CustomSalva());
    }
    // The stamp fields start locked; they are written only by their own save button and not while
    // being typed.
    StatoBollo(false);
    // From here on a change in a control is the user's and is stored.
    apertura_ = false;
}

// Sender is looked up in the table of button and page pairs; a sender that is not in it leaves the
// page as it is.
void TFCassettoDocAcc::PaginaClick(TObject* Sender) {
    const std::pair<TSpeedButton*, TTabSheet*> pagine[] = {
        {BtnVarie, PagVarie}, {BtnCausali, PagCausali}, {BtnSpese, PagSpese},           {BtnPorto, PagPorto},
        {BtnFE, PagFE},       {BtnTerminali, PagTerminali}, {BtnManutenzione, PagManutenzione}, {BtnAltro, PagAltro}};
    for (const auto& [b, p] : pagine)
        if (Sender == b) {
            b->SetDown(true);
            Pagine->SetActivePage(p);
        }
}

// Presses BtnTerminali itself, so the row of buttons agrees with the page whichever control raised
// the event.
void TFCassettoDocAcc::TerminaliClick() {
    BtnTerminali->SetDown(true);
    Pagine->SetActivePage(PagTerminali);
}

// Only an editor that is already open is refreshed; none is created for this.
void TFCassettoDocAcc::SchedeEditor() {
    if (auto* ed = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"))) ed->SchedeDOC();
}

// One handler serves many controls and Sender decides which setting is written. Database settings
// and workstation settings are handled in separate blocks, so either one may be missing without
// stopping the other.
void TFCassettoDocAcc::ImpostazioneCambiata(TObject* Sender) {
    if (apertura_) return;
    TVariabiliDB* v = VarDB();
    TVariabiliINI* ini = VarIni();
    const auto spunta = [](TCheckBox* c) { return c->Checked() ? 1 : 0; };
    if (v) {
        // This list starts at 0, so the index is the value itself. An index of -1 means nothing is
        // selected and is not stored.
        if (Sender == DecimaliQuantita && DecimaliQuantita->ItemIndex() >= 0) {
            v->SetDecimaliQuantita(DecimaliQuantita->ItemIndex());
            if (TFComuniForm* c = FComuni()) c->EditorNumeri();
        } else if (Sender == Decimali && Decimali->ItemIndex() >= 0) {
            // Index 0 means 2 decimals here, so item 1 stores 3. The value is stored before
            // EditorNumeri is called on the shared form.
            v->SetDecimali(Decimali->ItemIndex() + 2);
            if (TFComuniForm* c = FComuni()) c->EditorNumeri();
        } else if (Sender == ListinoDefault) {
            v->SetListinoDefault(Chiave(ListinoDefault));
        } else if (Sender == IvaDefault) {
            v->SetIvaDefault(Chiave(IvaDefault));
        } else if (Sender == InserimentoVarianti) {
            v->SetInserimentoVarianti(InserimentoVarianti->ItemIndex() == 1 ? 1 : 0);
        } else if (Sender == Num_fitofarmaci) {
            v->SetNum_fitofarmaci(Chiave(Num_fitofarmaci));
        } else if (Sender == ScontoZel2) {
            v->SetScontoZel2(spunta(ScontoZel2));
        } else if (Sender == SchedaTrasporto) {
            // Comparing with the stored value first means the notice to reopen the editor appears
            // only on a real change, not on a repeated event.
            if (v->SchedaTrasporto() != spunta(SchedaTrasporto)) {
                v->SetSchedaTrasporto(spunta(SchedaTrasporto));
                MessaggioAttenzione(
                    "chiudere e riaprire la finestra dei documenti accompagnatori per vedere le modifiche");
            }
        } else if (Sender == nOrdCli) {
            // The open editor has its sheets redone only when the value really changes; Scheda_PA
            // below follows the same rule.
            if (v->nOrdCli() != spunta(nOrdCli)) {
                v->SetnOrdCli(spunta(nOrdCli));
                SchedeEditor();
            }
        } else if (Sender == LottoVendita) {
            v->SetLottoVendita(spunta(LottoVendita));
        } else if (Sender == Scheda_PA) {
            if (v->Scheda_PA() != spunta(Scheda_PA)) {
                v->SetScheda_PA(spunta(Scheda_PA));
                SchedeEditor();
            }
        } else if (Sender == FatturaConScontrino) {
            if (v->FatturaConScontrino() != spunta(FatturaConScontrino)) v->SetFatturaConScontrino(spunta(FatturaConScontrino));
        } else if (Sender == RLiva) {
            v->SetRLiva(Chiave(RLiva));
        } else if (Sender == RLum) {
            v->SetRLum(Chiave(RLum));
        } else if (Sender == Prezzo_RL) {
            v->SetPrezzo_RL(spunta(Prezzo_RL));
        }
    }
    if (ini) {
        if (Sender == NcaretteriRicerca && NcaretteriRicerca->ItemIndex() >= 0) {
            // The reverse of the offset used at loading: item 3 stores 8.
            ini->SetNcaretteriRicerca(NcaretteriRicerca->ItemIndex() + 5);
        } else if (Sender == FormulaAttivo) {
            ini->SetFormulaAttivo(FormulaAttivo->Checked());
        } else if (Sender == DensoAttivo) {
            ini->SetDensoAttivo(DensoAttivo->Checked());
        } else if (Sender == CipherlabAttivo) {
            ini->SetCipherlabAttivo(CipherlabAttivo->Checked());
        } else if (Sender == CustomAttivo) {
            ini->SetCustomAttivo(CustomAttivo->Checked());
        } else if (Sender == CustomSalva) {
            ini->SetCustomSalva(CustomSalva->Checked());
            // Switched off: the saved mapping goes, when there is one.
            std::error_code ec;
            // The error_code forms are used so that a file that cannot be checked or removed does
            // not throw out of the event; the setting has already been stored by then.
            if (!CustomSalva->Checked() && !amb_.ImpCustom.empty() && std::filesystem::exists(amb_.ImpCustom, ec))
                std::filesystem::remove(amb_.ImpCustom, ec);
        }
    }
}

namespace {
// A whole number typed within [da, a]; nullopt (after the message) otherwise.
std::optional<int> Intero(TEdit* e, int da, int a, const char* nome) {
    // Blank text is refused on its own, whatever InteroDigitato makes of it. Both limits are
    // allowed: with 0 to 10000, 10000 passes and 10001 gets the message.
    const auto n = InteroDigitato(e->Text());
    if (!zel::Trim(e->Text()).empty() && n && *n >= da && *n <= a) return n;
    MessaggioAttenzione(fmt::format("{}: inserire un numero intero da {} a {}", nome, da, a));
    return std::nullopt;
}
}  // namespace

// Checked on leaving the field and not at each key, so a half-typed number is not refused.
void TFCassettoDocAcc::QuantitaExit() {
    TVariabiliDB* v = VarDB();
    if (!v || apertura_) return;
    // A refused entry is replaced by the stored value, so the field does not keep a number that
    // was not saved.
    if (const auto n = Intero(QuantitaDefault, 0, 10000, "Quantità di default")) v->SetQuantitaDefault(*n);
    else QuantitaDefault->SetText(std::to_string(v->QuantitaDefault()));
}

void TFCassettoDocAcc::ProgressivoExit() {
    TVariabiliDB* v = VarDB();
    if (!v || apertura_) return;
    // The upper limit 0xFFFFF, 1048575, is the largest number that fits in the five hexadecimal
    // digits of the label.
    if (const auto n = Intero(Progressivo_pa, 0, 0xFFFFF, "Progressivo fattura elettronica")) {
        v->SetProgressivo_pa(*n);
        LabProgressivoHex->SetCaption(fmt::format("({:05X})", *n));
    } else {
        Progressivo_pa->SetText(std::to_string(v->Progressivo_pa()));
    }
}

void TFCassettoDocAcc::RLqExit() {
    TVariabiliDB* v = VarDB();
    if (!v || apertura_) return;
    // The same pattern as the default quantity: store what is valid, otherwise put the stored
    // value back.
    if (const auto n = Intero(RLq, 0, 1000000, "Quantità")) v->SetRLq(*n);
    else RLq->SetText(std::to_string(v->RLq()));
}

// Serves eight fields through a table that pairs each edit with the setter of its setting.
// FormClose calls it as well, passing the edit as Sender.
void TFCassettoDocAcc::TerminaleExit(TObject* Sender) {
    TVariabiliINI* i = VarIni();
    if (!i || apertura_) return;
    const std::pair<TEdit*, void (TVariabiliINI::*)(const std::string&)> campi[] = {
        {FormulaDirectory, &TVariabiliINI::SetFormulaDirectory}, {FormulaFile, &TVariabiliINI::SetFormulaFile},
        {DensoDirectory, &TVariabiliINI::SetDensoDirectory},     {DensoFile, &TVariabiliINI::SetDensoFile},
        {CipherlabDirectory, &TVariabiliINI::SetCipherlabDirectory}, {CipherlabFile, &TVariabiliINI::SetCipherlabFile},
        {CustomDirectory, &TVariabiliINI::SetCustomDirectory},   {CustomFile, &TVariabiliINI::SetCustomFile}};
    // The setter is called through a pointer to member, with the blanks around the text removed. A
    // sender outside the table writes nothing.
    for (const auto& [e, set] : campi)
        if (Sender == e) (i->*set)(zel::Trim(e->Text()));
}

// These handlers open windows by class name; a name that is not registered ends in the warning
// given by Apri.
void TFCassettoDocAcc::ImportaTerminaleClick() { Apri("TFImportaTerminale"); }
void TFCassettoDocAcc::NumerazioniClick() { Apri("TFDocumentiImpostazioni"); }
void TFCassettoDocAcc::RecuperaClick() { Apri("TFRecuperaDocumenti"); }
void TFCassettoDocAcc::BuchiClick() { Apri("TFControlloBuchi"); }
void TFCassettoDocAcc::OperatoriClick() { Apri("TFUtenti"); }
void TFCassettoDocAcc::ImportaEsternoClick() { Apri("TFImportaEsterno"); }
void TFCassettoDocAcc::VerdaliaDoppiClick() { Apri("TFVerdaliaDoppi"); }
void TFCassettoDocAcc::VerdaliaControlliClick() { Apri("TFVerdaliaControlli"); }
void TFCassettoDocAcc::TemplateClick() { Apri("TFTemplateDoc"); }
void TFCassettoDocAcc::RicorsiviClick() { Apri("TFDocRicorsivi"); }

// With the additional-fields window already open this does nothing, so the table that window is
// working on is not changed under the user.
void TFCassettoDocAcc::CampiTestataClick() {
    if (IstanzaFinestra("TFAggiungiCampo")) return;
    TForm* f = Apri("TFAggiungiCampo");
    // The table is set after the window is shown, through the interface; if Apri gave null or a
    // window without that interface, the cast is null and the step is skipped.
    if (auto* c = dynamic_cast<IFinestraCampiAggiuntivi*>(f)) c->SetTabella("DOCMAST");
}

// The same steps for the document rows. The check on an open window also covers one opened for the
// header fields, which stays on DOCMAST.
void TFCassettoDocAcc::CampiDettaglioClick() {
    if (IstanzaFinestra("TFAggiungiCampo")) return;
    TForm* f = Apri("TFAggiungiCampo");
    if (auto* c = dynamic_cast<IFinestraCampiAggiuntivi*>(f)) c->SetTabella("DOCDET");
}

// The sender's Tag is the index into registri_. A sender that is not a component, or a Tag outside
// the vector, gives -1; a Tag of 0 means the transport reasons.
int TFCassettoDocAcc::RegistroDi(TObject* Sender) const {
    const auto* c = dynamic_cast<TComponent*>(Sender);
    const int i = c ? static_cast<int>(c->Tag()) : -1;
    return i >= 0 && i < static_cast<int>(registri_.size()) ? i : -1;
}

void TFCassettoDocAcc::RegistroCancellaClick(TObject* Sender) {
    const int i = RegistroDi(Sender);
    if (i < 0) return;
    zel::db::Dataset& d = registri_[static_cast<std::size_t>(i)]->Dati();
    // With no current row there is nothing to delete.
    if (d.IsEmpty()) return;
    try {
        d.Delete();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// The five fields and two buttons change together: either the fields are locked and only the edit
// button works, or they are open and only the save button does.
void TFCassettoDocAcc::StatoBollo(bool modifica) {
    // The element type is spelled out because the controls are of different classes and a plain
    // braced list could not deduce a common one.
    for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{BOLLO, BOLLO_SOGLIA, BOLLO_CCO, BOLLO_DES, BOLLO_ID_IVA})
        e->SetReadOnly(!modifica);
    BtnBolloSalva->SetEnabled(modifica);
    BtnBolloModifica->SetEnabled(!modifica);
}

void TFCassettoDocAcc::BolloModificaClick() { StatoBollo(true); }

void TFCassettoDocAcc::BolloSalvaClick() {
    TVariabiliDB* v = VarDB();
    if (!v) return;
    const std::optional<zel::Currency> bollo = zel::ParseTypedAmount(zel::Trim(BOLLO->Text()));
    const std::optional<zel::Currency> soglia = zel::ParseTypedAmount(zel::Trim(BOLLO_SOGLIA->Text()));
    // Both amounts are parsed before any value is written, so one bad amount leaves all five
    // settings untouched and the fields open for correction.
    if (!bollo || !soglia) {
        MessaggioAttenzione("Importo del bollo o limite per bollo non valido");
        return;
    }
    v->SetBOLLO(*bollo);
    v->SetBOLLO_SOGLIA(*soglia);
    v->SetBOLLO_ID_IVA(Chiave(BOLLO_ID_IVA));
    v->SetBOLLO_DES(BOLLO_DES->Text());
    v->SetBOLLO_CCO(zel::Trim(BOLLO_CCO->Text()));
    StatoBollo(false);
}

// Refills the list from the database each time it is called; the deletion below uses it both
// before asking and after deleting.
void TFCassettoDocAcc::TrovaClick() {
    senza_.EmptyDataSet();
    for (const TDocumentoSenzaRighe& d : DocumentiSenzaRighe(rec_))
        senza_.LoadRow({d.ID_DOC, d.NOMEDOC, d.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *d.DATDOC) : std::string(),
                        d.NUMDOC, d.ALFADOC, d.TOTALEDAPAGARE});
    // Back to the first row, so that VaiClick acts on the first document until the user picks
    // another.
    senza_.First();
}

// Goes to the document in the sales editor only when that editor is already open; otherwise
// nothing happens.
void TFCassettoDocAcc::VaiClick() {
    if (senza_.IsEmpty()) return;
    const int id = senza_.FieldByName("ID_DOC").AsInteger();
    auto* ed = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"));
    if (ed && id >= 1) ed->VaiADocumento(id);
}

void TFCassettoDocAcc::SenzaDettaglioTasto(Word& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    VaiClick();
    // The key is cleared so that Enter is not handled a second time by the grid.
    Key = 0;
}

void TFCassettoDocAcc::CancellaSenzaDettaglioClick() {
    // The search is repeated first, so the question gives the present number of documents and not
    // that of an older search.
    TrovaClick();
    if (senza_.IsEmpty()) return;
    // The dialog gives 1 for its first button, OK; any other result leaves the documents alone.
    if (DialogoMessaggio("Attenzione", fmt::format("Cancellare i {} documenti senza dettaglio?", senza_.RecordCount()), 0,
                         "OK", "Annulla") != 1)
        return;
    try {
        const TEsitoSenzaRighe e = CancellaDocumentiSenzaRighe(rec_);
        // Documents that were posted or sent to the SdI are left in place, and only their number
        // is reported.
        if (!e.Saltati.empty())
            MessaggioAttenzione(fmt::format("{} documenti non cancellati perché contabilizzati o inviati allo SdI",
                                            e.Saltati.size()));
    } catch (const std::exception& x) {
        MessaggioAttenzione(std::string("Errore su cancella documenti senza dettaglio !\r\n") + x.what());
    }
    // Searched again after success and after failure alike, so the grid shows what is still there,
    // skipped documents included.
    TrovaClick();
}

void TFCassettoDocAcc::OrfaneClick() {
    try {
        CancellaRigheOrfane(rec_);
        // Reached only when the deletion did not throw, so the confirmation and the error message
        // exclude each other.
        MessaggioAttenzione("Fatto!");
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore su cancella orfani !\r\n") + e.what());
    }
}

void TFCassettoDocAcc::TotaliClick() {
    // Without database settings the totals are compared at 2 decimals, the same fallback as the
    // pick-order window.
    const int decimali = VarDB() ? VarDB()->Decimali() : 2;
    MessaggioAttenzione(TestoControlloTotali(ControlloTotaliRighe(rec_, decimali)));
}

void TFCassettoDocAcc::OrdinamentoClick() {
    try {
        OrdinamentoDefaultVendita(rec_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // Leaves before the confirmation below, which would otherwise follow the error message.
        return;
    }
    MessaggioAttenzione("ripristinato ordinamento nei documenti di vendita");
}

// Stores the settings that ImpostazioneCambiata does not handle: the electronic invoice texts and
// ticks, the default document and the new-row option.
void TFCassettoDocAcc::FormClose(TCloseAction& Action) {
    if (TVariabiliDB* v = VarDB()) {
        try {
            v->SetFe_Causale(Fe_Causale->Text());
            v->SetFe_Codn(Fe_Codn->Checked() ? 1 : 0);
            v->SetFe_Coda(Fe_Coda->Checked() ? 1 : 0);
            // With no document chosen the key is 0 and the stored default is kept.
            if (const int d = Chiave(DocumentoDefault); d > 0) v->SetDocumentoDefault(d);
        } catch (const std::exception& e) {
            MessaggioAttenzione(e.what());
        }
    }
    if (TVariabiliINI* i = VarIni()) {
        i->SetNuovaRigaDOC(NuovaRigaDOC->Checked());
        for (TEdit* e : {FormulaDirectory, FormulaFile, DensoDirectory, DensoFile}) TerminaleExit(e);
    }
    // A transport reason being edited is kept rather than lost.
    zel::db::Dataset& ct = registri_[0]->Dati();
    // Post is valid only while a row is being edited or inserted, so the state is tested first. A
    // refused row gives a message and the window closes all the same.
    if (ct.State() == zel::db::DataSetState::Edit || ct.State() == zel::db::DataSetState::Insert) {
        try {
            ct.Post();
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore nel salvataggio del record nella griglia !\n") + e.what());
        }
    }
    Action = caFree;
}

// ---- document names and series

const TWindowClass& TFDocumentiImpostazioni::Classe() {
    using T = TFDocumentiImpostazioni;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFDocumentiImpostazioni", zel::forms::U_DocumentiImpostazioni, "TShapedForm");
        c.On("PaginaClick", &T::PaginaClick).On("NuovoClick", &T::NuovoClick).On("ModificaClick", &T::ModificaClick)
            .On("SalvaClick", &T::SalvaClick).On("CancellaClick", &T::CancellaClick).On("ReportChange", &T::ReportChange)
            .On("ReportMailChange", &T::ReportMailChange).On("AccreditiAddebitiClick", &T::AccreditiAddebitiClick)
            .On("ReportAnteprimaClick", &T::ReportAnteprimaClick).On("ReportStampaClick", &T::ReportStampaClick)
            .On("ReportModificaClick", &T::ReportModificaClick)
            .On("TastoGiu", &T::TastoGiu).On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("BtnDocumenti", &T::BtnDocumenti).Component("BtnNumeratori", &T::BtnNumeratori)
            .Component("Pagine", &T::Pagine).Component("PagDocumenti", &T::PagDocumenti)
            .Component("PagNumeratori", &T::PagNumeratori).Component("DsTipi", &T::DsTipi).Component("DsNomi", &T::DsNomi)
            .Component("DsSerie", &T::DsSerie).Component("DsMagazzini", &T::DsMagazzini)
            .Component("DsFatture", &T::DsFatture).Component("DsTipiFE", &T::DsTipiFE).Component("GrTipi", &T::GrTipi)
            .Component("GrNomi", &T::GrNomi).Component("GrSerie", &T::GrSerie).Component("NOMEDOC", &T::NOMEDOC)
            .Component("IVA", &T::IVA).Component("COD_TD", &T::COD_TD).Component("ID_CAUS", &T::ID_CAUS)
            .Component("ID_M", &T::ID_M).Component("ID_M2", &T::ID_M2).Component("ID_FATTURA", &T::ID_FATTURA)
            .Component("ID_NUM", &T::ID_NUM).Component("ID_CT", &T::ID_CT).Component("ID_VAL", &T::ID_VAL)
            .Component("ID_AD1", &T::ID_AD1).Component("ID_AD2", &T::ID_AD2).Component("ID_AD3", &T::ID_AD3)
            .Component("ID_AD4", &T::ID_AD4).Component("ID_RIV", &T::ID_RIV).Component("ID_CASSA", &T::ID_CASSA)
            .Component("ID_SPESE_P", &T::ID_SPESE_P).Component("REPORT", &T::REPORT)
            .Component("REPORT_MAIL", &T::REPORT_MAIL).Component("LabMagazzino", &T::LabMagazzino)
            .Component("BtnNuovo", &T::BtnNuovo).Component("BtnModifica", &T::BtnModifica)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnCancella", &T::BtnCancella)
            .Component("BtnAccreditiAddebiti", &T::BtnAccreditiAddebiti)
            .Component("BtnReportAnteprima", &T::BtnReportAnteprima).Component("BtnReportStampa", &T::BtnReportStampa)
            .Component("BtnReportModifica", &T::BtnReportModifica);
        return c;
    }();
    return c;
}

TFDocumentiImpostazioni::TFDocumentiImpostazioni(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner), amb_(amb), mod_(amb.Documento.Rec) {
    (void)registrate;
    LoadForm(*this, Classe());
    // Not inside a try: if the tables cannot be opened the exception leaves the constructor and no
    // window appears. It also has to precede the lines below, which attach the datasets it opens.
    mod_.Apri();
    DsTipi->SetDataSet(&mod_.Tipi());
    DsNomi->SetDataSet(&mod_.Nomi());
    DsSerie->SetDataSet(&mod_.Serie());
    DsMagazzini->SetDataSet(&mod_.Magazzini());
    DsFatture->SetDataSet(&mod_.Fatture());
    DsTipiFE->SetDataSet(&mod_.TipiFatturaElettronica());
    Lista(ID_CAUS, "LkCausali");
    Lista(ID_CT, "LkCT");
    Lista(ID_VAL, "LkValute");
    // The four charge fields share one list, and the recharge, fund and expense fields on the next
    // line share another.
    for (TLookupEdit* e : {ID_AD1, ID_AD2, ID_AD3, ID_AD4}) Lista(e, "LkAD");
    for (TLookupEdit* e : {ID_RIV, ID_CASSA, ID_SPESE_P}) Lista(e, "lkRIVALSA_CASSA");
    PagDocumenti->SetTabVisible(false);
    PagNumeratori->SetTabVisible(false);
    Pagine->SetActivePage(PagDocumenti);
    // Both handlers are set after the datasets are attached, so that scrolling caused by opening
    // and attaching does not run them on a window still being built.
    mod_.Tipi().AfterScroll = [this](zel::db::Dataset&) { TipoScelto(); };
    mod_.Nomi().AfterScroll = [this](zel::db::Dataset&) { MostraReport(); };
    // The first type was reached before the handler existed, so its fields and names are set up by
    // this direct call.
    TipoScelto();
    Stato(false);
}

// The scroll handlers hold this window's pointer, so they are removed before the sources are
// detached; a scroll during the teardown would otherwise run code on a window being destroyed. The
// sources are then freed of the datasets, which belong to mod_ and go before the components do.
TFDocumentiImpostazioni::~TFDocumentiImpostazioni() {
    mod_.Tipi().AfterScroll = nullptr;
    mod_.Nomi().AfterScroll = nullptr;
    for (TDataSource* d : {DsTipi, DsNomi, DsSerie, DsMagazzini, DsFatture, DsTipiFE})
        if (d) d->SetDataSet(nullptr);
}

void TFDocumentiImpostazioni::PaginaClick(TObject* Sender) {
    if (Sender == BtnDocumenti) Pagine->SetActivePage(PagDocumenti);
    else if (Sender == BtnNumeratori) Pagine->SetActivePage(PagNumeratori);
    // Whichever button was clicked is shown pressed; another kind of sender is ignored.
    if (auto* b = dynamic_cast<TSpeedButton*>(Sender)) b->SetDown(true);
}

// Adapts the window to the current document type: which fields can be used, which names are listed
// and which reports are offered. It runs at each scroll of the types.
void TFDocumentiImpostazioni::TipoScelto() {
    const TTipoDocumento t = mod_.TipoCorrente();
    // A scroll that stays on the same type has nothing to redo. An empty list of types goes on, so
    // that the fields and names are brought in line with it.
    if (t.ID_TIPODOC == tipoMostrato_ && !mod_.Tipi().IsEmpty()) return;
    // A type is chosen only between edits: a pending name stays with its type.
    if (mod_.Nomi().State() != zel::db::DataSetState::Browse) return;
    // Recorded only after both checks, so a scroll ignored during an edit does not count as shown
    // and the next one can still apply the type.
    tipoMostrato_ = t.ID_TIPODOC;
    // magazzino_ carries the warehouse state of the type shown before into CampiTipo and takes the
    // new state back, so the calls depend on their order.
    const TCampiTipo c = CampiTipo(t, magazzino_);
    magazzino_ = c.Magazzino;
    ID_CAUS->SetEnabled(c.Causale);
    ID_M2->SetEnabled(c.MagazzinoCarico);
    IVA->SetEnabled(c.IvaInclusa);
    ID_M->SetEnabled(c.Magazzino);
    LabMagazzino->SetCaption(c.EtichettaMagazzino);
    ID_FATTURA->SetEnabled(c.DocumentoSegue);
    // The names are filtered before MostraReport is called, since that reads the reports of the
    // current name.
    mod_.FiltraNomi();
    // Clearing and filling the combos can raise their change events; the flag keeps ReportChange
    // and ReportMailChange from taking them as the user's choice.
    caricaReport_ = true;
    REPORT->Items().Clear();
    REPORT_MAIL->Items().Clear();
    // Without a print environment no report is offered, but MostraReport still shows the names
    // stored with the document.
    if (amb_.Stampa)
        for (const std::string& r : amb_.Stampa->ReportDisponibili(t.ID_TIPODOC)) {
            REPORT->Items().Add(r);
            REPORT_MAIL->Items().Add(r);
        }
    caricaReport_ = false;
    MostraReport();
}

// Copies the two report names from the current row into the combos, which are not bound to the
// dataset. Each step that changes the row or its report must therefore call it.
void TFDocumentiImpostazioni::MostraReport() {
    caricaReport_ = true;
    // Both tests are needed: a first name being inserted may find the dataset empty, yet its
    // fields already hold values to show.
    const bool vuoto = mod_.Nomi().IsEmpty() && mod_.Nomi().State() == zel::db::DataSetState::Browse;
    REPORT->SetText(vuoto ? "" : mod_.Nomi().FieldByName("REPORT").AsString());
    REPORT_MAIL->SetText(vuoto ? "" : mod_.Nomi().FieldByName("REPORT_MAIL").AsString());
    caricaReport_ = false;
}

// Must follow each start and end of an edit, because the buttons do not watch the dataset. The
// grids are disabled while editing so that the current row cannot be left with changes pending.
void TFDocumentiImpostazioni::Stato(bool modifica) {
    BtnNuovo->SetEnabled(!modifica);
    BtnModifica->SetEnabled(!modifica);
    BtnSalva->SetEnabled(modifica);
    BtnCancella->SetCaption(modifica ? "Annulla" : "Cancella");
    NOMEDOC->SetReadOnly(!modifica);
    REPORT->SetEnabled(modifica);
    REPORT_MAIL->SetEnabled(modifica);
    GrTipi->SetEnabled(!modifica);
    GrNomi->SetEnabled(!modifica);
}

void TFDocumentiImpostazioni::NuovoClick() {
    try {
        mod_.NuovoNome();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // The dataset stayed as it was, so the window is not switched to editing.
        return;
    }
    // The combos still show the previous name's reports and are read again from the new row.
    MostraReport();
    Stato(true);
    if (NOMEDOC->CanFocus() && NOMEDOC->ParentForm()) NOMEDOC->SetFocus();
}

void TFDocumentiImpostazioni::ModificaClick() {
    if (mod_.Nomi().IsEmpty()) return;
    mod_.Nomi().Edit();
    Stato(true);
}

void TFDocumentiImpostazioni::SalvaClick() {
    try {
        // Text still in the focused field may not have reached the dataset yet; without this the
        // name would be saved as it was before the last typing.
        NOMEDOC->UpdateRecord();
        mod_.SalvaNome();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Documento non salvato:\n") + e.what());
        // The window stays in editing, so the user can correct the name and save again or cancel.
        return;
    }
    // The editors' lists of names offer it from now on.
    if (TFComuniForm* c = FComuni()) c->Lookup("LkDocumenti");
    Stato(false);
}

// One button with two roles, told apart by the dataset's state and not by its caption: during an
// edit it drops the changes, otherwise it deletes the current name.
void TFDocumentiImpostazioni::CancellaClick() {
    if (mod_.Nomi().State() != zel::db::DataSetState::Browse) {
        mod_.AnnullaNome();
        MostraReport();
        Stato(false);
        return;
    }
    try {
        // CancellaNome calls back with its question and goes by the answer, true only for OK. The
        // text it returns is shown when not empty.
        const std::string rifiuto = mod_.CancellaNome([](const std::string& domanda) {
            return DialogoMessaggio("Attenzione", domanda, 0, "OK", "Annulla") == 1;
        });
        if (!rifiuto.empty()) MessaggioAttenzione(rifiuto);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFDocumentiImpostazioni::ReportChange() {
    // The first test skips changes made by this window itself; the second refuses to write while
    // no edit is open, when the dataset cannot take a value.
    if (caricaReport_ || mod_.Nomi().State() == zel::db::DataSetState::Browse) return;
    mod_.ImpostaReport(REPORT->Text());
    // Read back from the row, so that both combos show what ImpostaReport really stored.
    MostraReport();
}

void TFDocumentiImpostazioni::ReportMailChange() {
    if (caricaReport_ || mod_.Nomi().State() == zel::db::DataSetState::Browse) return;
    mod_.Nomi().FieldByName("REPORT_MAIL").SetValue(REPORT_MAIL->Text());
}

void TFDocumentiImpostazioni::AccreditiAddebitiClick() { Apri("TFAccreditiAddebiti"); }

// Runs the three report buttons: 0 previews, 1 prints and any other number opens the template for
// editing.
void TFDocumentiImpostazioni::Report(int azione) {
    // Both the report module and its view may be missing; either case ends in the message below.
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host) {
        MessaggioAttenzione("il motore dei report non è presente in questo programma");
        return;
    }
    try {
        TRichiestaReport r;
        // The template is taken from the text in the combo, so during an edit the report just
        // chosen is used before it is saved.
        r.Report = TemplateDocumento(host->ReportDir(), host->ModelliDir(), mod_.TipoCorrente().ID_TIPODOC,
                                     zel::Trim(REPORT->Text()));
        if (azione == 0) host->ReportAnteprima(r);
        else if (azione == 1) host->ReportStampa(r, 1, "");
        else host->ReportModifica(r);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFDocumentiImpostazioni::ReportAnteprimaClick() { Report(0); }
void TFDocumentiImpostazioni::ReportStampaClick() { Report(1); }
void TFDocumentiImpostazioni::ReportModificaClick() { Report(2); }

// Enter moves to the next control, or to the previous one with Shift, and is then cleared so that
// nothing else acts on it. Escape closes through FormCloseQuery, which refuses while a name is
// being edited.
void TFDocumentiImpostazioni::TastoGiu(Word& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        Close();
    } else if (Key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
        Key = 0;
    }
}

void TFDocumentiImpostazioni::FormCloseQuery(bool& CanClose) {
    // Closing is refused in each state other than Browse, so a name being typed is not lost;
    // saving or cancelling it returns to Browse.
    CanClose = mod_.Nomi().State() == zel::db::DataSetState::Browse;
    if (!CanClose) MessaggioAttenzione("Non è possibile chiudere la finestra.  Premi il pulsante Salva per poter uscire.");
}

void TFDocumentiImpostazioni::FormClose(TCloseAction& Action) { Action = caFree; }

// ---- recovery from the previous year

const TWindowClass& TFRecuperaDocumenti::Classe() {
    using T = TFRecuperaDocumenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRecuperaDocumenti", zel::forms::U_RecuperaDocumenti, "TShapedForm");
        c.On("TipoChange", &T::TipoChange).On("ImportaClick", &T::ImportaClick).On("FormClose", &T::FormClose);
        c.Component("TipoDocumento", &T::TipoDocumento).Component("DsTeste", &T::DsTeste)
            .Component("DsRighe", &T::DsRighe).Component("GrTeste", &T::GrTeste).Component("GrRighe", &T::GrRighe)
            .Component("BtnImporta", &T::BtnImporta);
        return c;
    }();
    return c;
}

// Both datasets are display copies in memory: row n of teste_ is element n - 1 of rec_->Teste(),
// and righe_ holds the rows of the current one. LoadRow fills them by position, so the field order
// here must match Mostra and MostraRighe. Ticks are stored as "X" or an empty string.
TFRecuperaDocumenti::TFRecuperaDocumenti(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      teste_(zel::db::Dataset::CreateInMemory({{"Importa", zel::db::FieldType::String},
                                               {"doppio", zel::db::FieldType::String},
                                               {"NOMEDOC", zel::db::FieldType::String},
                                               {"DATA", zel::db::FieldType::String},
                                               {"Numero", zel::db::FieldType::String},
                                               {"SOGGETTO", zel::db::FieldType::String}})),
      righe_(zel::db::Dataset::CreateInMemory({{"Importa", zel::db::FieldType::String},
                                               {"articolo", zel::db::FieldType::String},
                                               {"QUANTITA", zel::db::FieldType::Numeric, 0, 4},
                                               {"RICEVUTA", zel::db::FieldType::Numeric, 0, 4}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    // Added in the order of TipiRecupero(), because TipoChange uses the combo's index to pick from
    // the same list.
    for (const TTipoRecupero& t : TipiRecupero()) TipoDocumento->Items().Add(t.Caption);
    DsTeste->SetDataSet(&teste_);
    DsRighe->SetDataSet(&righe_);
    // Only a click in the Importa column changes a tick; the other columns just move the current
    // row. The argument tells a document, true, from a single row, false.
    GrTeste->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Importa") Spunta(true);
    };
    GrRighe->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "Importa") Spunta(false);
    };
    GrTeste->OnTitleClick = [this](TColumn& c) {
        if (c.FieldName == "Importa") SpuntaTutte();
    };
    // mostra_ is set while Mostra refills the documents, so the rows are not rebuilt for each
    // record loaded.
    teste_.AfterScroll = [this](zel::db::Dataset&) {
        if (!mostra_) MostraRighe();
    };
    // The previous year's database, beside the open one; without it the lists stay empty.
    const TAnniSchede& a = AnniSchede();
    // The previous year is the folder numbered one higher than the open one: from folder 2, the
    // path of folder 3 is asked for.
    if (amb_.Documento.Rec.Dati && a.Cartella && a.Percorso)
        ConnettiAnno(annoPrima_, amb_.Documento.Rec.Connessione().Params(), a.Percorso(a.Cartella() + 1), true,
                     [](const std::string&, const std::string& t) { MessaggioAttenzione(t); });
    // Built after the connection attempt, on the same connection object, and whether or not that
    // succeeded. It must exist before TipoChange, which uses it at once.
    rec_ = std::make_unique<TRecuperoDocumenti>(amb_.Documento.Rec, annoPrima_);
    TipoDocumento->SetItemIndex(0);
    TipoChange();
}

// The handler holds this window's pointer and goes first. The sources are then detached because
// the datasets are members, destroyed before the components the base class owns.
TFRecuperaDocumenti::~TFRecuperaDocumenti() {
    teste_.AfterScroll = nullptr;
    if (DsTeste) DsTeste->SetDataSet(nullptr);
    if (DsRighe) DsRighe->SetDataSet(nullptr);
}

void TFRecuperaDocumenti::TipoChange() {
    const int i = TipoDocumento->ItemIndex();
    const auto& tipi = TipiRecupero();
    // No selection, or an index outside the list, leaves the grids as they are.
    if (i < 0 || i >= static_cast<int>(tipi.size())) return;
    try {
        rec_->Carica(tipi[static_cast<std::size_t>(i)].Tipo);
    } catch (const std::exception& e) {
        // After a failed read the method goes on, so the headings and grids still follow whatever
        // rec_ now holds.
        MessaggioAttenzione(std::string("Documenti dell'anno precedente non letti\n") + e.what());
    }
    // Type 8 gets the headings for orders to suppliers; the other types keep those for customer
    // documents.
    const bool ordini = rec_->Tipo() == 8;
    GrTeste->Columns(2).Title = ordini ? "Fornitore" : "Nome Documento";
    GrTeste->Columns(3).Title = ordini ? "Data ordine" : "Data";
    GrTeste->Columns(4).Title = ordini ? "Numero ordine" : "Numero";
    GrTeste->Columns(5).Title = ordini ? "Fornitore" : "Cliente";
    // For orders the supplier is already shown in column 5, so the column that normally holds the
    // document name is hidden.
    GrTeste->Columns(2).Visible = !ordini;
    GrRighe->Columns(2).Title = rec_->Tipo() == 6 || ordini ? "Ordinata" : "Quantità";
    GrRighe->Columns(3).Title = ordini ? "Ricevuta" : "Già ricevuta";
    // The received quantity is shown only for types 6 and 8; the title set above it differs
    // between the two.
    GrRighe->Columns(3).Visible = rec_->Tipo() == 6 || ordini;
    GrTeste->ColumnsChanged();
    GrRighe->ColumnsChanged();
    // The new list starts a new cycle, so the first click on the column title ticks all documents.
    tutte_ = false;
    Mostra();
}

// Rebuilds the documents grid from rec_ and keeps the user's place, since emptying the dataset
// loses it. The rows are refreshed at the end by a direct call because the scroll handler was
// muted.
void TFRecuperaDocumenti::Mostra() {
    const int corrente = teste_.IsEmpty() ? 1 : teste_.RecNo();
    mostra_ = true;
    teste_.EmptyDataSet();
    for (const TTestaRecupero& t : rec_->Teste())
        teste_.LoadRow({std::string(t.Importa ? "X" : ""), std::string(t.Doppio ? "X" : ""), t.NomeDocumento,
                        t.Data ? zel::FormatDateTime("dd/mm/yyyy", *t.Data) : std::string(), t.Numero, t.Soggetto});
    // The old position is limited to the new length: from row 5, a list now 3 long goes to row 3.
    if (!teste_.IsEmpty()) teste_.SetRecNo(std::min(corrente, teste_.RecordCount()));
    mostra_ = false;
    MostraRighe();
}

void TFRecuperaDocumenti::MostraRighe() {
    righe_.EmptyDataSet();
    // RecNo counts from 1 and the vector from 0. On an empty dataset the result means nothing, and
    // the test below keeps it from being used.
    const std::size_t i = static_cast<std::size_t>(teste_.RecNo() - 1);
    if (!teste_.IsEmpty() && i < rec_->Teste().size())
        for (const TRigaRecuperoDocumento& r : rec_->Teste()[i].Righe)
            righe_.LoadRow({std::string(r.Importa ? "X" : ""), r.Articolo, r.Quantita, r.Ricevuta});
    righe_.First();
}

// Changes the tick in rec_, never in the grid's dataset, and then rebuilds both grids so that they
// also show whatever rec_ changed along with it.
void TFRecuperaDocumenti::Spunta(bool testa) {
    if (teste_.IsEmpty()) return;
    const std::size_t i = static_cast<std::size_t>(teste_.RecNo() - 1);
    // A position with no matching document is ignored, which protects the index used below.
    if (i >= rec_->Teste().size()) return;
    if (testa) {
        rec_->SpuntaTesta(i, !rec_->Teste()[i].Importa);
    } else if (!righe_.IsEmpty()) {
        const std::size_t r = static_cast<std::size_t>(righe_.RecNo() - 1);
        if (r < rec_->Teste()[i].Righe.size()) rec_->SpuntaRiga(i, r, !rec_->Teste()[i].Righe[r].Importa);
    }
    // The rows grid goes back to its first row when rebuilt, so the position is noted here and
    // restored afterwards, limited to the number of rows.
    const int riga = righe_.RecNo();
    Mostra();
    if (!righe_.IsEmpty() && riga > 0) righe_.SetRecNo(std::min(riga, righe_.RecordCount()));
}

void TFRecuperaDocumenti::SpuntaTutte() {
    // Alternates between all and none. It remembers the last title click, not the ticks
    // themselves, so single ticks changed in between do not affect it.
    tutte_ = !tutte_;
    rec_->SpuntaTutte(tutte_);
    Mostra();
}

void TFRecuperaDocumenti::ImportaClick() {
    // A failure comes back as text in Errore. The grids are refreshed before either message
    // appears, so the user sees the result behind it.
    const TRecuperoDocumenti::TEsito e = rec_->Importa();
    tutte_ = false;
    Mostra();
    if (!e.Errore.empty()) MessaggioAttenzione(e.Errore);
    else MessaggioAttenzione("Importazione eseguita");
}

void TFRecuperaDocumenti::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
