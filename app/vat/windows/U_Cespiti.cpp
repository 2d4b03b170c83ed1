/*
 * Shows one asset at a time with its accounts, rates, dates, picture and movements, and opens the
 * windows that work on assets. The record c_ mirrors the asset in memory: Mostra loads it, Riempi
 * copies it to the controls, and SalvaRecord builds a copy from the controls that replaces it once
 * saved. Edits and deletions in the movement grid are written at once in their own transactions,
 * apart from the asset's save. Steps that need the asset's key go through SalvaEContinua, which
 * saves and reopens the edit. The sub-account dialog answers through ImpostaConto.
 */
#include "app/vat/windows/U_Cespiti.h"
#include "app/vat/windows/U_CespitiRicerca.h"

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ApriFinestre.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_LookupScheda.h"
#include "app/records/windows/U_PopupScheda.h"
#include "app/vat/U_CespitiComuni.h"
#include "app/vat/U_ObjCespiteCategoria.h"
#include "app/vat/windows/U_CespitiCategorie.h"
#include "app/vat/U_AggiungiSottoconto.h"
#include "app/vat/windows/U_AggiungiSottoconto.h"
#include "app/vat/windows/U_CESPITI_CAUSALI.h"
#include "app/vat/windows/U_CespitiImporta.h"
#include "app/vat/windows/U_SimulazioneAmmortamentoCespiti.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/vat/U_CespitiMovimento.h"
#include "app/vat/windows/U_CespitiMovimento.h"
#include "app/vat/windows/U_CespitiVendita.h"
#include "app/vat/windows/U_CespitiVenditaPreview.h"
#include "app/vat/windows/U_PreAmmortamentoCespiti.h"
#include <filesystem>
#include <fstream>

#include "platform/core/DateTime.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/FileDialogs.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_Cespiti)

namespace zelvora {

using namespace zel::ui;
using zel::Currency;

namespace {
const bool registrata = (RegisterWindowClass(&TFCespiti::Classe), true);

// Rates are shown with a decimal comma, so a text of 12.5 becomes 12,5. TIPOAMMORTAMENTOChange and
// SalvaRecord parse them back with the same separator, and the three places must agree.
std::string Percentuale(Currency c) { return zel::StringReplace(c.ToString(), ".", ",", zel::rfReplaceAll); }
std::string Data(const std::optional<zel::TDateTime>& d) { return d ? zel::DateToStr(*d) : std::string(); }
}  // namespace

// The names given here are the strings by which the handlers below ask CreaFinestraUnaVolta and
// IstanzaFinestra for a window, so a renamed entry must be changed in both places.
void RegistraFinestreCespiti() {
    RegistraFinestra("TFCespiti", [](TComponent* owner) -> TForm* {
        return new TFCespiti(owner, AmbienteRecordCondiviso());
    });
    RegistraFinestraCespitiCategorie();
    RegistraFinestraPreAmmortamentoCespiti();
    RegistraFinestraCespitiMovimento();
    RegistraFinestraCespitiVenditaPreview();
    RegistraFinestraCespitiVendita();
    RegistraFinestraCespitiCausali();
    RegistraFinestraAggiungiSottoconto();
    RegistraFinestraSimulazioneAmmortamento();
    RegistraFinestraCespitiImporta();
    RegistraFinestra("TFCespitiRicerca", [](TComponent* owner) -> TForm* {
        return new TFCespitiRicerca(owner, AmbienteRecordCondiviso());
    });
}

const TWindowClass& TFCespiti::Classe() {
    using T = TFCespiti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCespiti", zel::forms::U_Cespiti, "TShapedForm");
        // The layout's key events TastoGiu and TastoSu are bound to TastiGiu and TastiSu, which
        // pass a key on to the base form's handlers only while the movement grid is not focused.
        c.On("FormClose", &T::FormClose).On("TastoGiu", &T::TastiGiu).On("TastoSu", &T::TastiSu)
            .On("PuoChiudere", &T::PuoChiudere).On("btnCespitiClick", &T::btnCespitiClick)
            .On("btnOperazioniClick", &T::btnOperazioniClick).On("TIPOAMMORTAMENTOChange", &T::TIPOAMMORTAMENTOChange)
            .On("btnCancellaMovimentoClick", &T::btnCancellaMovimentoClick).On("btnCategorieClick", &T::btnCategorieClick)
            .On("btnPiuCategoriaClick", &T::btnPiuCategoriaClick).On("btnApriImmagineClick", &T::btnApriImmagineClick)
            .On("btnCancellaImmagineClick", &T::btnCancellaImmagineClick)
            .On("btnIncollaImmagineClick", &T::btnIncollaImmagineClick)
            .On("btnCopiaImmagineClick", &T::btnCopiaImmagineClick)
            .On("btnGeneraAmmortamentoClick", &T::btnGeneraAmmortamentoClick)
            .On("btnTestScritturaClick", &T::btnTestScritturaClick)
            .On("btnNuovoMovimentoClick", &T::btnNuovoMovimentoClick)
            .On("btnModificaMovimentoClick", &T::btnModificaMovimentoClick)
            .On("btnVenditaClick", &T::btnVenditaClick)
            .On("btnOClick", &T::btnOClick).On("btnPiuContoClick", &T::btnPiuContoClick).On("btnCausaliClick", &T::btnCausaliClick)
            .On("btnSimulazioneClick", &T::btnSimulazioneClick).On("btnImportaClick", &T::btnImportaClick);
        c.Component("btnCespiti", &T::btnCespiti).Component("btnOperazioni", &T::btnOperazioni)
            .Component("Pagine", &T::Pagine).Component("PagCespiti", &T::PagCespiti)
            .Component("PagOperazioni", &T::PagOperazioni).Component("DES_CAT", &T::DES_CAT)
            .Component("DES_CESPITE", &T::DES_CESPITE).Component("DES_PLUS", &T::DES_PLUS)
            .Component("DES_MINUS", &T::DES_MINUS).Component("DES_CONTOAMMANTICIPATO", &T::DES_CONTOAMMANTICIPATO)
            .Component("DES_CONTOFONDOAMMANT", &T::DES_CONTOFONDOAMMANT)
            .Component("DES_CONTOAMMORTAMENTO", &T::DES_CONTOAMMORTAMENTO)
            .Component("DES_CONTOFONDOAMM", &T::DES_CONTOFONDOAMM).Component("btnPiuCategoria", &T::btnPiuCategoria).Component("btnO", &T::btnO)
            .Component("DESCRIZIONE", &T::DESCRIZIONE).Component("ALIQORDINARIA", &T::ALIQORDINARIA)
            .Component("ALIQACCELERATA", &T::ALIQACCELERATA).Component("ENTRATAFUNZIONE", &T::ENTRATAFUNZIONE)
            .Component("DISMISSIONE", &T::DISMISSIONE).Component("ID_IVA", &T::ID_IVA)
            .Component("TIPOAMMORTAMENTO", &T::TIPOAMMORTAMENTO).Component("DsAmmortamento", &T::DsAmmortamento)
            .Component("DsOperazioni", &T::DsOperazioni).Component("gAmmortamento", &T::gAmmortamento)
            .Component("gOperazioni", &T::gOperazioni).Component("btnCancellaMovimento", &T::btnCancellaMovimento)
            .Component("btnCategorie", &T::btnCategorie).Component("Immagine", &T::Immagine)
            .Component("btnApriImmagine", &T::btnApriImmagine).Component("btnCancellaImmagine", &T::btnCancellaImmagine)
            .Component("btnIncollaImmagine", &T::btnIncollaImmagine).Component("btnCopiaImmagine", &T::btnCopiaImmagine)
            .Component("btnGeneraAmmortamento", &T::btnGeneraAmmortamento)
            .Component("btnTestScrittura", &T::btnTestScrittura)
            .Component("btnNuovoMovimento", &T::btnNuovoMovimento)
            .Component("btnModificaMovimento", &T::btnModificaMovimento)
            .Component("btnVendita", &T::btnVendita)
            .Component("btnPiuCespite", &T::btnPiuCespite).Component("btnPiuPlus", &T::btnPiuPlus)
            .Component("btnPiuMinus", &T::btnPiuMinus).Component("btnPiuAmmAnt", &T::btnPiuAmmAnt)
            .Component("btnPiuFondoAmmAnt", &T::btnPiuFondoAmmAnt).Component("btnPiuAmm", &T::btnPiuAmm)
            .Component("btnPiuFondoAmm", &T::btnPiuFondoAmm).Component("btnCausali", &T::btnCausali)
            .Component("btnSimulazione", &T::btnSimulazione).Component("btnImporta", &T::btnImporta);
        return c;
    }();
    return c;
}

TFCespiti::TFCespiti(TComponent* AOwner, const TAmbienteRecord& amb) : TSchedaBase(AOwner, amb) {
    (void)registrata;
    LoadForm(*this, Classe());
    Pagine->SetActivePage(PagCespiti);
    // The position in this list is the value stored in TIPOAMMORTAMENTO: "Ordinario" is 0,
    // "Ridotto" is 5. Reordering the entries or inserting one in the middle would change the
    // method of assets already saved; a new entry belongs at the end.
    for (const char* t : {"Ordinario", "Anticipato", "Accelerato", "Costante", "Totale", "Ridotto"})
        TIPOAMMORTAMENTO->Items().Add(t);
    // "X", hidden until the user shows it: deletes its row.
    TColumn& x = gAmmortamento->AddColumn("ID_AMM", "X", 24);
    x.Visible = false;
    x.ReadOnly = true;
    // Tag 1 is how OnCellClick below recognises the delete column, so no other column may carry
    // it.
    x.Tag = 1;
    x.OnGetText = [](const zel::db::Field&) { return std::string("X"); };
    // Bands over the amounts: the asset's value, its depreciation fund, the part art. 16
    // keeps out; the amount columns' captions on two lines.
    gAmmortamento->ClearBands();
    // Bands are numbered from 0 in the order they are added, and the last number of each entry in
    // the table below refers to them: PERC with 2 sits under "Fondo di ammortamento", RESIDUO_AMM
    // with 4 under the last, untitled band. Adding or moving a band means renumbering the table.
    gAmmortamento->AddBand("");
    gAmmortamento->AddBand("Valore del bene");
    gAmmortamento->AddBand("Fondo di ammortamento");
    gAmmortamento->AddBand("Art.16, comma4");
    gAmmortamento->AddBand("");
    struct ColonnaBanda {
        const char *campo, *titolo;
        int larghezza, banda;
    };
    x.Band = 0;
    const ColonnaBanda colonne[] = {
        {"DOCUMENTO", "Documento", 140, 0},        {"DATA", "Data di reg.", 80, 0},
        {"OPERAZIONE", "Operazione", 100, 0},      {"DESCRIZIONE", "Descrizione", 160, 0},
        {"MATRICOLA", "Matricola", 80, 0},         {"NOTE", "Note", 80, 0},
        {"VARIAZIONE_IMPORTO", "Variazioni\nimporto", 90, 1}, {"IMPORTO_AGGIORNATO", "Importo\naggiornato", 90, 1},
        {"PERC", "%", 50, 2},                      {"ACC_ESERCIZIO", "Accantonamento\ndell'esercizio", 90, 2},
        {"UTILIZZAZIONE", "Utilizzazione", 90, 2}, {"TOT_ACC", "Totale\naccantonato", 90, 2},
        {"PERC_16", "%", 50, 3},                   {"IMP_NON_AMM", "Importo non\nammortizzabile", 90, 3},
        {"RESIDUO_AMM", "Residuo\nda ammortizzare", 90, 4}};
    TFComuniForm* comuni = FComuni();
    for (const ColonnaBanda& c : colonne) {
        TColumn& col = gAmmortamento->AddColumn(c.campo, c.titolo, c.larghezza);
        col.Band = c.banda;
        const std::string campo = c.campo;
        // The updated value is typed in the grid (it may recalculate the plan); the
        // description and the note in the shared memo editor, written at once.
        col.ReadOnly = campo != "IMPORTO_AGGIORNATO" && campo != "DESCRIZIONE" && campo != "NOTE";
        // Without the shared window of editors the two text columns stay editable, just without
        // the memo editor.
        if ((campo == "DESCRIZIONE" || campo == "NOTE") && comuni) col.RepositoryItem = comuni->Item("PopMemo");
        // Percentages are tested first. Amounts are then recognised by IMPORTO anywhere in the
        // name, which covers VARIAZIONE_IMPORTO and IMPORTO_AGGIORNATO; IMP_NON_AMM does not
        // contain it and is therefore listed by name, like the remaining amounts. A new amount
        // column needs one or the other to get two decimals.
        if (campo == "PERC" || campo == "PERC_16") col.DisplayFormat = "0.000";
        else if (campo.find("IMPORTO") != std::string::npos || campo == "ACC_ESERCIZIO" ||
                 campo == "UTILIZZAZIONE" || campo == "TOT_ACC" || campo == "IMP_NON_AMM" || campo == "RESIDUO_AMM")
            col.DisplayFormat = ",0.00";
        if (campo == "VARIAZIONE_IMPORTO" || campo == "ACC_ESERCIZIO") {
            col.Summary = skSum;
            col.SummaryFormat = " ,0.00;- ,0.00";
        }
    }
    gAmmortamento->SetFooterVisible(true);
    gAmmortamento->ColumnsChanged();
    // A movement posted to the journal has a green indicator; a sold purchase a green description.
    gAmmortamento->OnCellClick = [this](TColumn& c) {
        if (c.Tag == 1) CancellaMovimentoCorrente("Cancellare riga da cespite?");
    };
    gAmmortamento->OnGetContentStyle = [](const zel::db::Dataset& riga, const TColumn* col, TCellStyle& stile) {
        // The grid asks for a style without a column when it draws the row's indicator and with
        // one when it draws a cell. The two marks are independent and can appear on the same row.
        if (!col) {
            if (riga.FieldByName("ID_PNCONT").AsLargeInt() > 0) stile.Color = 0x8000;
        } else if (col->FieldName == "DESCRIZIONE" && riga.FieldByName("ID_AMM_VEND").AsLargeInt() > 0) {
            stile.TextColor = 0x8000;
        }
    };
    // Movements need the asset's key: a new asset is saved as the grid is entered.
    gAmmortamento->OnEnter = [this](TObject*) {
        ingrid = true;
        // A blank description skips the save, because SalvaRecord would return 0 for it and the
        // asset would still have no key.
        if (frmStato() == stInsert && !zel::Trim(DESCRIZIONE->Text()).empty()) SalvaEContinua();
    };
    gAmmortamento->OnExit = [this](TObject*) { ingrid = false; };
    gAmmortamento->OnDblClick = [this](TObject*) { btnModificaMovimentoClick(); };
    DsAmmortamento->SetDataSet(&movimenti_);
    gOperazioni->AddColumn("DESCRIZIONE", "Descrizione operazione", 250);
    DsOperazioni->SetDataSet(&operazioni_);
    if (Ambiente().Dati) {
        iva_ = std::make_unique<TLookupScheda>(ID_IVA, Ambiente().Connessione(), TElenco::Iva);
        SeguiElenco(iva_.get());
        TTimerRicerca timer;
        if (TModuliCondivisi* m = ModuliCondivisi()) timer = m->Comuni().Ambiente().Timer;
        const TAmbienteRecord a = Ambiente();
        // Each box is paired with the member of the record that holds its account code. This one
        // table drives the search, the description lookup and the write-back, and the same pairs,
        // kept in conti_, later serve MostraConti and SalvaRecord. An account added to the record
        // needs an entry here to be shown and saved.
        const std::pair<TDBPopupEdit*, std::string TCespiteScheda::*> boxes[] = {
            {DES_CAT, &TCespiteScheda::CCO_CAT},
            {DES_CESPITE, &TCespiteScheda::CCO_CESPITE},
            {DES_PLUS, &TCespiteScheda::CCO_PLUS},
            {DES_MINUS, &TCespiteScheda::CCO_MINUS},
            {DES_CONTOAMMANTICIPATO, &TCespiteScheda::CCO_CONTOAMMANTICIPATO},
            {DES_CONTOFONDOAMMANT, &TCespiteScheda::CCO_CONTOFONDOAMMANT},
            {DES_CONTOAMMORTAMENTO, &TCespiteScheda::CCO_CONTOAMMORTAMENTO},
            {DES_CONTOFONDOAMM, &TCespiteScheda::CCO_CONTOFONDOAMM}};
        for (const auto& [box, campo] : boxes) {
            const bool categoria = campo == &TCespiteScheda::CCO_CAT;
            // Categories are the four-character accounts offered to assets; every other box a sub-account.
            auto r = std::make_unique<TRicerca>(a, categoria ? "PDC_CESPITI" : "PDC_6", "", timer);
            auto p = std::make_unique<TPopupScheda>(
                box, std::move(r), "CCO",
                [a](const std::string& cco) {
                    std::string des;
                    Lettura(a.Connessione(), [&](zel::db::Transaction& tr) { des = TCespite::DesPdc(tr, cco); });
                    return des;
                },
                FileRicercheIni());
            // Before C++20 a lambda cannot capture a structured binding, so the member pointer
            // gets a variable of its own.
            const auto m = campo;
            // A chosen code goes straight into c_. For a category, ApplicaCategoria then changes
            // c_ in memory, and the account boxes and the two rates are redrawn from it; the asset
            // itself is written only by the next save.
            p->OnScelta = [this, m, categoria](const std::string& cco) {
                c_.*m = cco;
                if (!categoria) return;
                // The category brings its accounts and rates, over what the asset held.
                Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
                    ApplicaCategoria(c_, TdbCespiteCategoria(tr, cco));
                });
                MostraConti();
                ALIQORDINARIA->SetText(Percentuale(c_.ALIQORDINARIA));
                ALIQACCELERATA->SetText(Percentuale(c_.ALIQACCELERATA));
            };
            SeguiPopup(p.get());
            conti_.push_back({std::move(p), campo});
        }
    }
    Prepara("CESPITI", "ID_CES", false, false);
    // The navigator's search is the asset search; its print lists the register's templates.
    NAV->cerca->OnClick = [this](TObject*) {
        if (TForm* f = CreaFinestraUnaVolta("TFCespitiRicerca")) f->Show();
    };
    NAV->Stampa->SetVisible(true);
    StampaDalNavigatore("49", "Report Cespiti", "");
    NAV->cassetto->SetVisible(false);
    NAV->bPrimaNota->SetVisible(true);
    NAV->CaricaBmpNew();
    NAV->bPrimaNota->OnClick = [this](TObject*) { PrimaNotaMovimento(); };
    ApriOperazioni();
    if (const std::string file = FileGriglie(); !file.empty()) {
        try {
            // Layouts are restored after the columns have been built. The section names must match
            // those in FormClose, otherwise a saved layout is not found again.
            ApriGriglia(*gAmmortamento, "cxGammortamentoNEW", file, true);
            ApriGriglia(*gOperazioni, "cxGoperazioni", file);
        } catch (const std::exception& e) {
            Avvisa(Ambiente().Avviso, e.what());
        }
    }
}

// Returns an empty path when the main window or its INI settings are absent; the constructor and
// FormClose then leave the grid layouts alone.
std::string TFCespiti::FileGriglie() const {
    return FormMain && FormMain->VariabiliINI() ? FormMain->VariabiliINI()->Griglia_Ini() : std::string();
}

// While the movement grid has the focus its keys are its own.
void TFCespiti::TastiGiu(Word& Key, TShiftState Shift) {
    if (!ingrid) TastoGiu(Key, Shift);
}
void TFCespiti::TastiSu(Word& Key, TShiftState Shift) {
    if (!ingrid) TastoSu(Key, Shift);
}

// The popups were built on this form's boxes and go while those still exist. The data sources are
// detached so that they do not point at movimenti_ and operazioni_ once these are destroyed.
TFCespiti::~TFCespiti() {
    conti_.clear();
    DsAmmortamento->SetDataSet(nullptr);
    DsOperazioni->SetDataSet(nullptr);
}

void TFCespiti::FormClose(TCloseAction& Action) {
    if (const std::string file = FileGriglie(); !file.empty()) {
        // A layout that cannot be written gives a warning and does not stop the window from
        // closing.
        try {
            SalvaGriglia(*gAmmortamento, "cxGammortamentoNEW", file);
            SalvaGriglia(*gOperazioni, "cxGoperazioni", file);
        } catch (const std::exception& e) {
            Avvisa(Ambiente().Avviso, e.what());
        }
    }
    Action = caFree;
}

void TFCespiti::btnCespitiClick() { Pagine->SetActivePage(PagCespiti); }
void TFCespiti::btnOperazioniClick() { Pagine->SetActivePage(PagOperazioni); }

// Redraws the account boxes from c_, so whoever changes a code in c_ must do so before calling it.
void TFCespiti::MostraConti() {
    carica_ = true;
    for (TConto& c : conti_) c.box->MostraCodice(c_.*(c.campo));
    carica_ = false;
}

void TFCespiti::Riempi() {
    DESCRIZIONE->SetText(c_.DESCRIZIONE);
    MostraConti();
    if (iva_) iva_->Mostra(c_.ID_IVA);
    // A stored type outside the list selects nothing: with six entries, 0 to 5 are accepted and 6
    // gives -1.
    TIPOAMMORTAMENTO->SetItemIndex(c_.TIPOAMMORTAMENTO >= 0 && c_.TIPOAMMORTAMENTO < TIPOAMMORTAMENTO->Items().Count()
                                       ? c_.TIPOAMMORTAMENTO
                                       : -1);
    ALIQORDINARIA->SetText(Percentuale(c_.ALIQORDINARIA));
    ALIQACCELERATA->SetText(Percentuale(c_.ALIQACCELERATA));
    ENTRATAFUNZIONE->SetText(Data(c_.ENTRATAFUNZIONE));
    DISMISSIONE->SetText(Data(c_.DISMISSIONE));
}

// Starts from a blank record, so a key of 0 or an asset that no longer exists shows an empty form
// instead of the previous asset's data. The asset and its movements are read in the same
// transaction and therefore agree with each other. The change hooks are set on the newly loaded
// dataset, after the load, so that filling it does not trigger them.
void TFCespiti::Mostra(int k) {
    c_ = TCespiteScheda{};
    zel::db::Dataset m;
    if (k > 0 && Ambiente().Dati)
        Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            if (auto c = LeggiCespite(tr, k)) c_ = *c;
            m = CaricaMovimenti(tr, k);
        });
    movimenti_ = std::move(m);
    if (movimenti_.Active())
        movimenti_.FieldByName("IMPORTO_AGGIORNATO").SetOnChange([this](zel::db::Field f) {
            const int id = movimenti_.FieldByName("ID_AMM").AsInteger();
            const Currency v = f.AsCurrency();
            // The recalculation is queued instead of run here, because it replaces movimenti_, the
            // very dataset whose field is raising this event. The key and the value are taken now,
            // since by the time the queued call runs the grid may stand on another row.
            if (id > 0) zel::ui::Application().Post([this, id, v] { RicalcoloAmmortamento(id, v); });
        });
    if (movimenti_.Active())
        for (const char* campo : {"DESCRIZIONE", "NOTE"})
            movimenti_.FieldByName(campo).SetOnChange([this, nome = std::string(campo)](zel::db::Field f) {
                const int id = movimenti_.FieldByName("ID_AMM").AsInteger();
                // A row without a key has nothing in the database to update.
                if (id <= 0) return;
                const std::string testo = f.IsNull() ? std::string() : f.AsString();
                try {
                    // The text is saved in a transaction of its own, whatever the state of the
                    // asset's form. No figure is recalculated, so the grid is not reloaded. After
                    // a failure the user is warned and the typed text remains in the grid.
                    UnitaDiLavoro(Ambiente().Connessione(),
                                  [&](zel::db::Transaction& tr) { ImpostaTestoMovimento(tr, id, nome, testo); });
                } catch (const std::exception& e) {
                    if (Ambiente().Avviso) Ambiente().Avviso(std::string("Movimento non salvato: ") + e.what());
                }
            });
    Riempi();
    MostraImmagine();
}

// Brings the panels PanSx1 to PanSx4 back to their standard width; a panel that is not found is
// skipped.
void TFCespiti::btnOClick() {
    for (int k = 1; k <= 4; ++k)
        if (auto* p = Find<TPanel>("PanSx" + std::to_string(k))) p->SetWidth(LarghezzaContiSinistra);
}

void TFCespiti::MostraCespite(int ID_CES) {
    VaiA(ID_CES);
    BringToFront();
}

// While browsing, the whole asset is read again. During an insert or an edit only the movements
// are replaced, because Mostra would overwrite what the user has typed in the other fields. A new
// asset without a key has no movements to read and is left as it is.
void TFCespiti::RefreshDati() {
    if (frmStato() == stBrowse) {
        Mostra(Chiave());
        return;
    }
    if (Chiave() < 1 || !Ambiente().Dati) return;
    zel::db::Dataset m;
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { m = CaricaMovimenti(tr, Chiave()); });
    movimenti_ = std::move(m);
}

void TFCespiti::NuovoRecord() {
    // The record is reset before Riempi copies it to the controls; otherwise the new asset would
    // start with the accounts and rates of the last one shown.
    c_ = TCespiteScheda{};
    movimenti_ = zel::db::Dataset();
    Riempi();
    MostraImmagine();
    Focalizza(DESCRIZIONE);
}

// The base form sets its own controls first. Deleting a movement and changing the picture are then
// offered in opposite states: the deletion has its own transaction and is offered while browsing,
// whereas a picture change ends in a save of the asset and needs an open edit.
void TFCespiti::StatoCambiato() {
    TSchedaBase::StatoCambiato();
    const bool browse = frmStato() == stBrowse || frmStato() == stClose;
    btnPiuCategoria->SetEnabled(!browse);
    btnCancellaMovimento->SetEnabled(browse);
    for (TButton* b : {btnApriImmagine, btnCancellaImmagine, btnIncollaImmagine}) b->SetEnabled(!browse);
}

void TFCespiti::TIPOAMMORTAMENTOChange() {
    const int tipo = TIPOAMMORTAMENTO->ItemIndex();
    if (tipo < 0) return;
    // Rates typed but not yet saved are read back first, so that ApplicaTipoAmmortamento starts
    // from what is on screen. Text that does not parse keeps the rate already in c_.
    c_.ALIQORDINARIA = Currency::TryParse(zel::Trim(ALIQORDINARIA->Text()), ',').value_or(c_.ALIQORDINARIA);
    c_.ALIQACCELERATA = Currency::TryParse(zel::Trim(ALIQACCELERATA->Text()), ',').value_or(c_.ALIQACCELERATA);
    ApplicaTipoAmmortamento(c_, tipo);
    ALIQORDINARIA->SetText(Percentuale(c_.ALIQORDINARIA));
    ALIQACCELERATA->SetText(Percentuale(c_.ALIQACCELERATA));
}

// Returns -1 for an invalid rate or date, 0 for a blank description and otherwise the result of
// the shared save. The input is gathered in a copy, so a refused or failed save leaves c_ as it
// was. Rates and dates are checked before the description, so a wrong one is reported even when
// the description is blank.
int TFCespiti::SalvaRecord(bool inserimento) {
    TCespiteScheda c = c_;
    c.ID_CES = inserimento ? 0 : Chiave();
    c.DESCRIZIONE = DESCRIZIONE->Text();
    // Codes are taken from the boxes and not from c_, so code that sets an account must update its
    // box as well.
    for (TConto& t : conti_) c.*(t.campo) = t.box->Codice();
    if (iva_) c.ID_IVA = iva_->Chiave();
    // No selection, which is -1, is saved as 0, the first entry of the list.
    c.TIPOAMMORTAMENTO = std::max(TIPOAMMORTAMENTO->ItemIndex(), 0);
    const std::pair<TEdit*, Currency TCespiteScheda::*> aliquote[] = {
        {ALIQORDINARIA, &TCespiteScheda::ALIQORDINARIA}, {ALIQACCELERATA, &TCespiteScheda::ALIQACCELERATA}};
    for (const auto& [e, campo] : aliquote) {
        const std::string t = zel::Trim(e->Text());
        // An empty box counts as a rate of zero. Both limits are allowed: "0" and "100" pass,
        // "100,01" and "-1" are refused.
        const std::optional<Currency> v = t.empty() ? Currency() : Currency::TryParse(t, ',');
        if (!v || *v < Currency() || *v > Currency::FromInt(100)) {
            Avvisa(Ambiente().Avviso, "Aliquota non valida: " + t);
            return -1;
        }
        c.*campo = *v;
    }
    const std::pair<TEdit*, std::optional<zel::TDateTime> TCespiteScheda::*> date[] = {
        {ENTRATAFUNZIONE, &TCespiteScheda::ENTRATAFUNZIONE}, {DISMISSIONE, &TCespiteScheda::DISMISSIONE}};
    for (const auto& [e, campo] : date) {
        // The date is cleared before the text is examined, so emptying the box removes a date the
        // asset had.
        const std::string t = zel::Trim(e->Text());
        (c.*campo).reset();
        if (t.empty()) continue;
        zel::TDateTime d;
        if (!zel::TryStrToDate(t, d)) {
            Avvisa(Ambiente().Avviso, "Data non valida: " + t);
            return -1;
        }
        c.*campo = d;
    }
    // A blank description drops the unsaved input.
    if (zel::Trim(c.DESCRIZIONE).empty()) return 0;
    // The qualified name picks the free function; inside the class, SalvaRecord alone would find
    // this method.
    const int id = zelvora::SalvaRecord(Ambiente(), "Cespite", [&](zel::db::Transaction& tr) {
        return SalvaCespite(tr, c, inserimento);
    }, [] {});
    // Only a positive key means the asset was written. The key goes into the copy first, so that
    // c_ also holds it after an insert.
    if (id > 0) {
        c.ID_CES = id;
        c_ = c;
    }
    return id;
}

void TFCespiti::CancellaRecord(int k) {
    UnitaDiLavoro(Ambiente().Connessione(), [k](zel::db::Transaction& tr) { CancellaCespite(tr, k); });
}

void TFCespiti::btnCancellaMovimentoClick() { CancellaMovimentoCorrente("Cancellare il movimento selezionato?"); }

// Either way a sale's purchases become unsold again and the running figures follow.
void TFCespiti::CancellaMovimentoCorrente(const std::string& domanda) {
    if (!movimenti_.Active() || movimenti_.IsEmpty()) return;
    const int id = movimenti_.FieldByName("ID_AMM").AsInteger();
    if (id <= 0) return;
    // Only the first button, "OK", answers 1; with any other answer nothing is deleted.
    if (DialogoMessaggio("Attenzione !", domanda, 0, "OK", "Annulla") != 1) return;
    const int ces = Chiave();
    try {
        // The asset's running value and fund follow at once, in the same transaction.
        UnitaDiLavoro(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            // The deletion comes first, so that both recalculations work on the movements that
            // remain. If any of the three steps fails, the movement and the old figures stay
            // together.
            CancellaMovimento(tr, id);
            TCespite::CalcolaValore(tr, ces);
            TCespite::CalcolaAmmortamento(tr, ces);
        });
    } catch (const std::exception& e) {
        Avvisa(Ambiente().Avviso, "Cancellazione del movimento non riuscita:\n" + std::string(e.what()));
    }
    // Runs after a failure too, so the grid shows what the database really holds.
    RefreshDati();
}

void TFCespiti::ApriOperazioni() {
    if (!Ambiente().Dati) return;
    zel::db::Dataset o;
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { o = CaricaOperazioni(tr); });
    // The hook is set after the loaded rows have been moved in, so loading does not write them
    // back.
    operazioni_ = std::move(o);
    // Every row is written as it is posted; a new one takes its key then.
    operazioni_.BeforePost = [this](zel::db::Dataset& d) {
        const zel::db::Field id = d.FieldByName("ID_OP");
        const std::string des = d.FieldByName("DESCRIZIONE").AsString();
        int k = 0;
        // An exception is not caught here: it travels on to whoever posted the row. A null key is
        // passed as 0, which asks for a new operation.
        UnitaDiLavoro(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            k = SalvaOperazione(tr, id.IsNull() ? 0 : id.AsInteger(), des);
        });
        // The key is stored in the row while it is still being posted. Without it, the next edit
        // of the same row would pass 0 again and add a second operation.
        if (id.IsNull() || id.AsInteger() != k) d.FieldByName("ID_OP").SetValue(zel::db::Value(k));
    };
}

void TFCespiti::btnCategorieClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCespitiCategorie")) f->Show();
}

namespace {
// The preview is generated before the window is shown, so it opens already filled. The general
// button passes 0 in place of a key, the test button the key of the asset on screen.
void ApriAnteprima(int ID_CES) {
    auto* f = dynamic_cast<TFPreAmmortamentoCespiti*>(CreaFinestraUnaVolta("TFPreAmmortamentoCespiti"));
    if (!f) return;
    f->GeneraAnteprima(ID_CES);
    f->Show();
}
}  // namespace

void TFCespiti::btnGeneraAmmortamentoClick() { ApriAnteprima(0); }

namespace {
// Sets the mode and the asset, which both callers need. The caller must still set the movement's
// key, -1 for a new one, before showing the window.
TFCespitiMovimento* FinestraMovimento(const std::string& modalita, int ID_CES) {
    auto* f = dynamic_cast<TFCespitiMovimento*>(CreaFinestraUnaVolta("TFCespitiMovimento"));
    if (!f) return nullptr;
    f->SetModalita(modalita);
    f->SetID_CES(ID_CES);
    return f;
}
}  // namespace

// A new asset is saved first: its movements need its key.
void TFCespiti::btnNuovoMovimentoClick() {
    // A save that fails or is refused can leave a new asset without a key; the test below then
    // stops before the window is created.
    if (InModifica()) SalvaEContinua();
    const int ces = Chiave();
    if (ces < 1) return;
    bool movimenti = false;
    std::optional<zel::TDateTime> entrata;
    // Whether movements exist and the date of entry into service are read from the database, not
    // from the grid or the controls, so they reflect what the save above has just written.
    Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
        movimenti = CaricaMovimenti(tr, ces).RecordCount() > 0;
        if (auto c = LeggiCespite(tr, ces)) entrata = c->ENTRATAFUNZIONE;
    });
    TFCespitiMovimento* f = FinestraMovimento("NUOVO", ces);
    if (!f) return;
    f->SetID_AMM(-1);
    // The first movement of an asset is its purchase, on the day it came into service.
    if (!movimenti) f->ImpostaOperazione(OpAcquisto, entrata);
    f->ShowModal();
}

// Also reached by a double click in the grid, which can happen with no rows, hence the tests
// before the key is read.
void TFCespiti::btnModificaMovimentoClick() {
    const int ces = Chiave();
    if (ces < 1 || !movimenti_.Active() || movimenti_.IsEmpty()) return;
    const int id = movimenti_.FieldByName("ID_AMM").AsInteger();
    if (id < 1) return;
    TFCespitiMovimento* f = FinestraMovimento("MODIFICA", ces);
    if (!f) return;
    f->SetID_AMM(id);
    f->ShowModal();
}

void TFCespiti::btnVenditaClick() {
    auto* f = dynamic_cast<TFCespitiVendita*>(CreaFinestraUnaVolta("TFCespitiVendita"));
    if (!f) return;
    f->CaricaCespiti();
    f->Show();
}

// One handler serves the seven "+" buttons beside the accounts; the sender selects the entry with
// the title, the column and the account to start from. The category has its own button and
// handler.
void TFCespiti::btnPiuContoClick(TObject* Sender) {
    struct Voce {
        TButton* b;
        const char *titolo, *campo;
        std::string TCespiteScheda::*conto;
        TDBPopupEdit* box;
    };
    const Voce voci[] = {
        {btnPiuCespite, "Sottoconto cespite", "CCO_CESPITE", &TCespiteScheda::CCO_CESPITE, DES_CESPITE},
        {btnPiuAmm, "conto Ammortamento", "CCO_CONTOAMMORTAMENTO", &TCespiteScheda::CCO_CONTOAMMORTAMENTO, DES_CONTOAMMORTAMENTO},
        {btnPiuFondoAmm, "Conto fondo Ammortamento", "CCO_CONTOFONDOAMM", &TCespiteScheda::CCO_CONTOFONDOAMM, DES_CONTOFONDOAMM},
        {btnPiuAmmAnt, "Conto Ammortamento Anticipato", "CCO_CONTOAMMANTICIPATO", &TCespiteScheda::CCO_CONTOAMMANTICIPATO,
         DES_CONTOAMMANTICIPATO},
        {btnPiuFondoAmmAnt, "Conto Fondo Ammortamento Anticipato", "CCO_CONTOFONDOAMMANT",
         &TCespiteScheda::CCO_CONTOFONDOAMMANT, DES_CONTOFONDOAMMANT},
        {btnPiuPlus, "Conto plusvalenze", "CCO_PLUS", &TCespiteScheda::CCO_PLUS, DES_PLUS},
        {btnPiuMinus, "Conto minusvalenze", "CCO_MINUS", &TCespiteScheda::CCO_MINUS, DES_MINUS}};
    for (const Voce& v : voci) {
        if (v.b != Sender) continue;
        // The asset account starts from the category's group, the others from their own account.
        std::string base;
        for (TConto& c : conti_)
            if (c.campo == (v.conto == &TCespiteScheda::CCO_CESPITE ? &TCespiteScheda::CCO_CAT : v.conto)) base = c.box->Codice();
        auto* f = dynamic_cast<TFAggiungiSottoconto*>(CreaFinestraUnaVolta("TFAggiungiSottoconto"));
        if (!f) return;
        f->SetTitolo(v.titolo);
        // The dialog returns nothing to this method. It keeps the column name and passes it to
        // ImpostaConto together with the new code, so the names in this table must be the ones
        // ImpostaConto knows.
        f->SetCampo(v.campo);
        f->SetSugg(SuggerimentoSottoconto(base));
        f->ShowModal();
        return;
    }
}

// Called by the sub-account dialog after the account has been added. Outside an insert or an edit
// the code is ignored, and a column name not in the table changes nothing. Both c_ and the box
// receive the code: the box is what SalvaRecord reads, while c_ is what MostraConti redraws from.
void TFCespiti::ImpostaConto(const std::string& campo, const std::string& cco) {
    if (!InModifica()) return;
    const std::pair<const char*, std::string TCespiteScheda::*> campi[] = {
        {"CCO_CESPITE", &TCespiteScheda::CCO_CESPITE},
        {"CCO_CONTOAMMORTAMENTO", &TCespiteScheda::CCO_CONTOAMMORTAMENTO},
        {"CCO_CONTOFONDOAMM", &TCespiteScheda::CCO_CONTOFONDOAMM},
        {"CCO_CONTOAMMANTICIPATO", &TCespiteScheda::CCO_CONTOAMMANTICIPATO},
        {"CCO_CONTOFONDOAMMANT", &TCespiteScheda::CCO_CONTOFONDOAMMANT},
        {"CCO_PLUS", &TCespiteScheda::CCO_PLUS},
        {"CCO_MINUS", &TCespiteScheda::CCO_MINUS}};
    for (const auto& [nome, m] : campi) {
        if (campo != nome) continue;
        c_.*m = cco;
        for (TConto& c : conti_)
            if (c.campo == m) c.box->MostraCodice(cco);
    }
}

void TFCespiti::btnSimulazioneClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFSimulazioneAmmortamentoCespiti")) f->Show();
}

void TFCespiti::btnImportaClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCespitiImporta")) f->Show();
}

void TFCespiti::btnCausaliClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFCESPITI_CAUSALI")) f->Show();
}

void TFCespiti::btnTestScritturaClick() {
    // The preview reads the asset by key, so one that was never saved has nothing to test.
    if (Chiave() > 0) ApriAnteprima(Chiave());
}

// Only when no category window is open: a new one, ready for a new category.
void TFCespiti::btnPiuCategoriaClick() {
    if (IstanzaFinestra("TFCespitiCategorie")) return;
    auto* f = dynamic_cast<TFCespitiCategorie*>(CreaFinestraUnaVolta("TFCespitiCategorie"));
    if (!f) return;
    f->SetfrmStato(stInsert);
    f->Show();
}

}  // namespace zelvora

namespace zelvora {

// The record holds just the file name, which is joined to the pictures folder here. The old
// picture is cleared first, so an asset without one, or whose file is missing, shows an empty
// image without a message; a file that exists but cannot be loaded gives a warning.
void TFCespiti::MostraImmagine() {
    Immagine->Picture().Clear();
    if (c_.IMG_CESPITE.empty()) return;
    const std::string f = CartellaImmagini() + c_.IMG_CESPITE;
    if (!std::filesystem::exists(f)) return;
    try {
        Immagine->Picture().LoadFromFile(f);
    } catch (const std::exception& e) {
        Avvisa(Ambiente().Avviso, e.what());
    }
}

// Saves the asset and opens it again for editing, so the user can carry on. True means that the
// asset has a key and is in edit; callers that need the key must stop on false. It is false when
// no edit was open, when the save did not return to browsing, and when the edit could not be
// reopened.
bool TFCespiti::SalvaEContinua() {
    if (!InModifica()) return false;
    Salvataggio();
    if (frmStato() != stBrowse || Chiave() < 1) return false;
    Modifica();
    return frmStato() == stEdit;
}

// The file is removed at once, while the cleared name reaches the database only with the next
// save, so a caller must go on to save the asset.
void TFCespiti::RimuoviImmagine() {
    if (!c_.IMG_CESPITE.empty()) {
        std::error_code ec;
        // The form with an error code does not throw, so a file that is missing or cannot be
        // removed does not interrupt the change of picture.
        std::filesystem::remove(CartellaImmagini() + c_.IMG_CESPITE, ec);
    }
    Immagine->Picture().Clear();
    c_.IMG_CESPITE.clear();
}

void TFCespiti::ScriviImmagine(const std::vector<std::uint8_t>& byte, const std::string& estensione) {
    // The name is built from the asset's key, so callers must have saved a new asset before coming
    // here.
    const std::string nome = NomeImmagineCespite(Chiave(), estensione);
    const std::string dir = CartellaImmagini();
    std::error_code ec;
    // An error here is not examined: without the folder the file cannot be opened, and the test
    // after the close reports it.
    std::filesystem::create_directories(dir, ec);
    std::ofstream out(dir + nome, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(byte.data()), static_cast<std::streamsize>(byte.size()));
    // Closing before the test matters, because buffered bytes may be written only now and a full
    // disk would show up at this point. The name enters c_ only when the whole file has been
    // written.
    out.close();
    if (!out) {
        Avvisa(Ambiente().Avviso, "Impossibile salvare l'immagine " + dir + nome);
        return;
    }
    c_.IMG_CESPITE = nome;
    if (SalvaEContinua()) MostraImmagine();
}

void TFCespiti::btnApriImmagineClick() {
    if (!InModifica()) return;
    if (zel::Trim(DESCRIZIONE->Text()).empty()) {
        MessaggioAttenzione("Prima di scegliere un'immagine inserire la descrizione del cespite !");
        return;
    }
    // Gives a new asset the key its picture is named after. It also means the asset stays saved
    // even if the user then cancels the file dialog.
    if (!SalvaEContinua()) return;
    TOpenDialog d(nullptr);
    d.SetFilter("All (*.gif;*.jpg;*.jpeg;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp|GIF Image (*.gif)|*.gif|JPEG Image File "
                "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp");
    if (!d.Execute()) return;
    std::vector<std::uint8_t> byte;
    try {
        // The bytes are read before the old picture is removed: the chosen file may be the asset's
        // own current picture, and a file that cannot be read must leave the old picture in place.
        byte = zel::ui::ReadFileBytes(d.FileName());
    } catch (const std::exception& e) {
        Avvisa(Ambiente().Avviso, e.what());
        return;
    }
    RimuoviImmagine();
    ScriviImmagine(byte, std::filesystem::path(d.FileName()).extension().string());
}

void TFCespiti::btnCancellaImmagineClick() {
    if (!InModifica()) return;
    RimuoviImmagine();
    SalvaEContinua();
}

void TFCespiti::btnCopiaImmagineClick() {
    if (!Immagine->Picture().Empty()) Clipboard().SetAsPicture(Immagine->Picture());
}

void TFCespiti::btnIncollaImmagineClick() {
    if (!InModifica()) return;
    // The picture is taken before anything else, so an empty clipboard neither saves the asset nor
    // touches its current picture.
    const TPicture p = Clipboard().AsPicture();
    if (p.Empty()) return;
    if (zel::Trim(DESCRIZIONE->Text()).empty()) {
        MessaggioAttenzione("Prima di scegliere un'immagine inserire la descrizione del cespite !");
        return;
    }
    if (!SalvaEContinua()) return;
    RimuoviImmagine();
    // A decoded bitmap is written as ".bmp"; an encoded picture keeps its own format.
    switch (p.Format()) {
        case TPictureFormat::Bitmap: ScriviImmagine(p.Bitmap().SaveToBmp(), ".bmp"); break;
        case TPictureFormat::Png: ScriviImmagine(p.Encoded(), ".png"); break;
        case TPictureFormat::Jpeg: ScriviImmagine(p.Encoded(), ".jpg"); break;
        case TPictureFormat::Gif: ScriviImmagine(p.Encoded(), ".gif"); break;
        default: SalvaEContinua(); break;
    }
}

}  // namespace zelvora

namespace zelvora {

// The journal entry of the current movement, in the fiscal year that holds it
// (ANNO years before the open one).
void TFCespiti::PrimaNotaMovimento() {
    if (!movimenti_.Active() || movimenti_.IsEmpty()) return;
    const int riga = movimenti_.FieldByName("ID_PNCONT").AsInteger();
    const int anni = movimenti_.FieldByName("ANNO").AsInteger();
    if (riga < 1) return;
    int idPn = 0;
    // The same query serves both cases: on the open connection for the current year, on a second
    // connection for another one. When the row is not found idPn stays 0 and no journal window is
    // opened.
    const auto leggi = [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "SELECT ID_PN FROM PNCONT WHERE ID_PNCONT = :ID_PNCONT");
        st.Set("ID_PNCONT", riga);
        st.Execute();
        if (st.Next()) idPn = st.GetInt(0);
    };
    try {
        if (anni == 0) {
            Lettura(Ambiente().Connessione(), leggi);
        } else {
            TVarGlob* g = FormMain ? FormMain->VarGlob() : nullptr;
            if (!g) return;
            TSQLConnection& dati = Ambiente().Connessione();
            zel::db::ConnectionParams p = dati.Params();
            // ANNO is added to the value of the current data folder to reach the other year's, so
            // an ANNO of 2 gives the folder two values further on.
            const std::string db = g->dbPath(static_cast<TCartellaDati>(g->CartellaDati() + anni));
            // The other connection copies the open one's parameters and changes only the database,
            // passed through the resolver when one is set.
            p.database = dati.Risolutore ? dati.Risolutore(db) : db;
            zel::db::Connection c(p);
            // Declared after the connection, so it is destroyed first and ends while the
            // connection is still open.
            zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
            leggi(tr);
        }
        if (idPn > 0) VerificaPrimaNotaAnno(idPn, anni);
    } catch (const std::exception& e) {
        Avvisa(Ambiente().Avviso, e.what());
    }
}

}  // namespace zelvora

namespace zelvora {

// A movement's updated value changed in the grid: above 0, and if the user
// agrees, the asset's instalments from that movement on follow a new plan of that
// value; either way what was typed is saved at once.
void TFCespiti::RicalcoloAmmortamento(int ID_AMM, Currency valore) {
    const int ces = Chiave();
    if (ces < 1) return;
    // The question is asked only for a value above 0. Zero or a negative value skips it and is
    // stored alone, exactly as when the user declines.
    const bool piano = valore > Currency() &&
                       DialogoMessaggio("Attenzione !", "ricalcolo l'ammortamento", 0, "Sì", "Ma scherzi?") == 1;
    // Set inside the transaction and read after it, so that the message to the user does not hold
    // the transaction open.
    bool senzaPiano = false;
    try {
        UnitaDiLavoro(Ambiente().Connessione(), [&](zel::db::Transaction& tr) {
            if (!piano) {
                ScriviImportoAggiornato(tr, ID_AMM, valore);
                return;
            }
            // The asset is read from the database and not taken from c_, which may hold accounts,
            // a type or rates changed on screen and not yet saved.
            const std::optional<TCespiteScheda> c = LeggiCespite(tr, ces);
            if (!c) return;
            // A type without a rate has no plan: its instalments stay as they are.
            if (!TCespite::PercentualeRata(c->TIPOAMMORTAMENTO, 0, c->ALIQORDINARIA, c->ALIQACCELERATA)) {
                ScriviImportoAggiornato(tr, ID_AMM, valore);
                senzaPiano = true;
                return;
            }
            // The plan is built on the new value from the date of entry into service, or from
            // today when the asset has none. RicalcolaPiano receives the movement's key as the
            // point from which the instalments follow it.
            RicalcolaPiano(tr, ces, ID_AMM, valore,
                           PianoAmmortamento(valore, c->ENTRATAFUNZIONE.value_or(zel::Date()), c->TIPOAMMORTAMENTO,
                                             c->ALIQORDINARIA, c->ALIQACCELERATA));
        });
    } catch (const std::exception& e) {
        Avvisa(Ambiente().Avviso, "Ricalcolo dell'ammortamento non riuscito:\n" + std::string(e.what()));
    }
    if (senzaPiano)
        Avvisa(Ambiente().Avviso, "Metodo ammortamento senza piano per questo cespite: salvato il solo importo aggiornato.");
    // Runs after a failure as well, which puts the stored value back in the grid. While browsing
    // the whole asset is reloaded and the cursor returned to the changed movement; during an edit
    // only the movements are replaced, to keep what was typed in the other fields.
    if (frmStato() == stBrowse) {
        Mostra(ces);
        movimenti_.Locate("ID_AMM", zel::db::Value(ID_AMM));
    } else {
        zel::db::Dataset m;
        Lettura(Ambiente().Connessione(), [&](zel::db::Transaction& tr) { m = CaricaMovimenti(tr, ces); });
        movimenti_ = std::move(m);
    }
}

}  // namespace zelvora
