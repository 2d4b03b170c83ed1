/*
 * Runs the form that lists the quarterly VAT communications of the open fiscal year, edits their
 * headers, computes their modules and writes them out as XML and PDF. Two member datasets drive
 * the screen: liqTel_ holds the communications and liqTelDet_ the modules of the current one, and
 * Ricarica, CaricaModuli and MostraTestata refill them and the fields in that order. Typed header
 * data is held only in the controls until SalvaTestataInSospeso writes it, so actions that move to
 * or build on a communication call that first. The flags testataModificata_, riempiTestata_ and
 * mostraVP1_ tell the user's changes from those made by code, and stato_ decides which buttons
 * work. The same form also keeps the lists of excluded causes and VAT rates and creates the
 * Esterometro files and their cancellation file.
 */
#include "app/vat/windows/U_LiquidazioneTelematicaIva.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"

#include "platform/core/ScopeGuard.h"

#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/reports/U_ModuloReport.h"
#include "app/vat/U_Esterometro.h"
#include "app/vat/windows/LiquidazioneTelemativaIvaNew.h"
#include "app/vat/windows/U_LiquidazioneTelematicaDettaglio.h"
#include "platform/core/Text.h"
#include "app/records/U_ObjOpzIva.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/report/Output.h"

ZEL_FORM(U_LiquidazioneTelematicaIva)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class while the program's statics are initialised, before a form can be
// created. The comma operator gives the constant its value once the call is done.
const bool registrata = (RegisterWindowClass(&TFLiquidazioneTelematicaIva::Classe), true);
}

const TWindowClass& TFLiquidazioneTelematicaIva::Classe() {
    using T = TFLiquidazioneTelematicaIva;
    // The table is built once, on the first call, by a lambda run in place; later calls return the
    // same object. It has to be a function-local static because the registration above asks for it
    // during static initialisation.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFLiquidazioneTelematicaIva", zel::forms::U_LiquidazioneTelematicaIva, "TShapedForm");
        // Handlers are tied to the form by these strings, so the spelling matters, including the
        // lower-case "click" in a few of them. Renaming a method leaves its string as it is.
        c.On("btnAggiungiClick", &T::btnAggiungiClick).On("btnRigeneraValoriClick", &T::btnRigeneraValoriClick)
            .On("cbSubfornitureClick", &T::cbSubfornitureClick)
            .On("btnEliminaClick", &T::btnEliminaClick).On("btnStampaClick", &T::btnStampaClick)
            .On("EsterometroMesePropertiesChange", &T::EsterometroMesePropertiesChange)
            .On("EsterometroTrimestrePropertiesChange", &T::EsterometroTrimestrePropertiesChange)
            .On("btnEsterometroClick", &T::btnEsterometroClick).On("W7TaskItem3Click", &T::W7TaskItem3Click)
            .On("btnDettaglioVP2Click", &T::btnDettaglioVP2Click).On("btnDettaglioVP3Click", &T::btnDettaglioVP3Click)
            .On("W7TaskItem1Click", &T::W7TaskItem1Click).On("W7TaskItem2Click", &T::W7TaskItem2Click)
            .On("TestataChange", &T::TestataChange).On("cxCodiceCaricaChange", &T::cxCodiceCaricaChange)
            .On("btnSalvaClick", &T::btnSalvaClick).On("btnModificaClick", &T::btnModificaClick).On("btnMese1Click", &T::btnMese1Click)
            .On("btnMese2Click", &T::btnMese2Click).On("btnMese3Click", &T::btnMese3Click)
            .On("btnCausaliEscluseclick", &T::btnCausaliEscluseclick)
            .On("btnAliquoteIvaEscluseclick", &T::btnAliquoteIvaEscluseclick).On("btnAnnulloclick", &T::btnAnnulloclick)
            .On("btnAggiungiCausaleEsclusaClick", &T::btnAggiungiCausaleEsclusaClick)
            .On("btnEliminaCausaleEsclusaClick", &T::btnEliminaCausaleEsclusaClick)
            .On("btnAggiungiAliquotaEsclusaClick", &T::btnAggiungiAliquotaEsclusaClick)
            .On("btnEliminaAliquotaEsclusaClick", &T::btnEliminaAliquotaEsclusaClick)
            .On("FormKeyDown", &T::FormKeyDown).On("FormClose", &T::FormClose).On("FormShow", &T::FormShow)
            .On("FormCloseQuery", &T::FormCloseQuery);
        // Each component name is paired with the member pointer that receives it. The constructor
        // uses these pointers straight after LoadForm, so a new control needs its pair here as
        // well as its member.
        c.Component("lblRegime", &T::lblRegime).Component("lblPeriodo", &T::lblPeriodo)
            .Component("cxListaPeriodi", &T::cxListaPeriodi).Component("cbSpeciale", &T::cbSpeciale)
            .Component("grdLiqTel", &T::grdLiqTel).Component("grdLiqTelDet", &T::grdLiqTelDet)
            .Component("DsLiqTel", &T::DsLiqTel).Component("DsLiqTelDet", &T::DsLiqTelDet)
            .Component("SaveDialog1", &T::SaveDialog1).Component("btnAggiungi", &T::btnAggiungi)
            .Component("btnRigeneraValori", &T::btnRigeneraValori).Component("btnElimina", &T::btnElimina)
            .Component("btnStampa", &T::btnStampa).Component("pcEsterometro", &T::pcEsterometro)
            .Component("btnDettaglioVP2", &T::btnDettaglioVP2).Component("btnDettaglioVP3", &T::btnDettaglioVP3)
            .Component("lblIvaDaVersare", &T::lblIvaDaVersare)
            .Component("tabEsterometro", &T::tabEsterometro).Component("tabErrori", &T::tabErrori)
            .Component("TabAnnullo", &T::TabAnnullo).Component("EsterometroMese", &T::EsterometroMese)
            .Component("EsterometroTrimestre", &T::EsterometroTrimestre).Component("btnEsterometro", &T::btnEsterometro)
            .Component("W7TaskItem1", &T::W7TaskItem1).Component("W7TaskItem2", &T::W7TaskItem2)
            .Component("W7TaskItem3", &T::W7TaskItem3).Component("Memo2", &T::Memo2).Component("Edit1", &T::Edit1)
            .Component("Edit2", &T::Edit2).Component("tabAliquoteIvaEscluse", &T::tabAliquoteIvaEscluse)
            .Component("btnCausaliEscluse", &T::btnCausaliEscluse).Component("btnAliquoteIvaEscluse", &T::btnAliquoteIvaEscluse)
            .Component("btnAnnullo", &T::btnAnnullo).Component("cxOperazioniCausale", &T::cxOperazioniCausale)
            .Component("cxCausaleEsclusa", &T::cxCausaleEsclusa).Component("cxOperazioniAliquota", &T::cxOperazioniAliquota)
            .Component("cxAliquotaEsclusa", &T::cxAliquotaEsclusa)
            .Component("btnAggiungiCausaleEsclusa", &T::btnAggiungiCausaleEsclusa)
            .Component("btnEliminaCausaleEsclusa", &T::btnEliminaCausaleEsclusa)
            .Component("btnAggiungiAliquotaEsclusa", &T::btnAggiungiAliquotaEsclusa)
            .Component("btnEliminaAliquotaEsclusa", &T::btnEliminaAliquotaEsclusa)
            .Component("grdCausaliEscluse", &T::grdCausaliEscluse).Component("grdAliquoteEscluse", &T::grdAliquoteEscluse)
            .Component("cxAziendaIntermediario", &T::cxAziendaIntermediario).Component("cxCodiceCarica", &T::cxCodiceCarica)
            .Component("cxPeriodoTestata", &T::cxPeriodoTestata).Component("edCF_INTERMEDIARIO", &T::edCF_INTERMEDIARIO)
            .Component("edCF_DICHIARANTE", &T::edCF_DICHIARANTE).Component("edCF_SOCIETA", &T::edCF_SOCIETA)
            .Component("cbFirmaIntermediario", &T::cbFirmaIntermediario)
            .Component("cbDichiarazioneFirmata", &T::cbDichiarazioneFirmata).Component("dtDataImpegno", &T::dtDataImpegno)
            .Component("lblCarica", &T::lblCarica).Component("cxMetodoAcconto", &T::cxMetodoAcconto)
            .Component("cbSubforniture", &T::cbSubforniture).Component("cxEventiEccezionali", &T::cxEventiEccezionali).Component("btnSalva", &T::btnSalva).Component("btnModifica", &T::btnModifica).Component("btnMese1", &T::btnMese1)
            .Component("btnMese2", &T::btnMese2).Component("btnMese3", &T::btnMese3)
            .Component("DsCausaliEscluse", &T::DsCausaliEscluse).Component("DsAliquoteEscluse", &T::DsAliquoteEscluse);
        return c;
    }();
    return c;
}

TFLiquidazioneTelematicaIva::TFLiquidazioneTelematicaIva(TComponent* AOwner, const TAmbienteRegistriIva& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // Has to come before everything else in the body, because the component pointers used below
    // are filled by this call.
    LoadForm(*this, Classe());
    // The button images come from the main form; without one the buttons simply go without them.
    if (TZelBmp* bmp = FormMain ? FormMain->ZelBmp() : nullptr) {
        ZelSalvaBot(*btnSalva, *bmp);
        ZelModificaBot(*btnModifica, *bmp);
        ZelAggiungiBot(*btnAggiungi, *bmp);
        ZelBotElimina(*btnElimina, *bmp);
        ZelBotStampa(*btnStampa, *bmp);
    }
    // The quarters are worked out once from the open fiscal year. Index 0 holds quarter 1, so
    // other methods read trimestri_ at periodo - 1.
    const auto [inizio, fine] = amb_.Esercizio();
    trimestri_ = CaricaTrimestri(inizio, fine);
    const TOpzioniLipe o = Opzioni();
    lblRegime->SetCaption(o.RegimeIva == "M"   ? "Regime Iva: Mensile"
                          : o.RegimeIva == "T" ? "Regime Iva: Trimestrale"
                                               : "Regime Iva: Attenzione! Impostare il regime iva");
    grdLiqTel->AddColumn("ELABORAZIONE_N", "Numero", 60);
    // The list is grouped by quarter, named as in the period list.
    TColumn& trimestre = grdLiqTel->AddColumn("PERIODO", "Trimestre", 150);
    trimestre.GroupIndex = 0;
    // Shows the quarter's name in place of its number: PERIODO 3 reads item 2 of cxListaPeriodi. A
    // null or a number outside the list gives an empty text, not an index out of range.
    trimestre.OnGetText = [this](const zel::db::Field& f) {
        const int p = f.IsNull() ? 0 : f.AsInteger();
        return p >= 1 && p <= cxListaPeriodi->Items().Count() ? cxListaPeriodi->Items()[p - 1] : std::string();
    };
    grdLiqTel->AddColumn("ANNO", "Anno", 60);
    grdLiqTel->AddColumn("DATA_IMPEGNO", "Data", 90);
    grdLiqTel->AddColumn("DESCRIZIONE", "Descrizione", 400);
    grdLiqTel->AddColumn("STAMPA", "Stampa", 50);
    grdLiqTel->AddColumn("XML", "XML", 50);
    for (const auto& [campo, titolo] : std::vector<std::pair<const char*, const char*>>{
             {"MESE", "Mese"}, {"TRIMESTRE", "Trimestre"}, {"TOT_OP_ATTIVE", "VP2"}, {"TOT_OP_PASSIVE", "VP3"},
             {"IVA_ESIGIBILE", "VP4"}, {"IVA_DETRATTA", "VP5"}, {"IVA_DOVUTA", "VP6 debiti"},
             {"IVA_DOVUTA_CREDITO", "VP6 crediti"}, {"DEBITO_PRECEDENTE", "VP7"}, {"CREDITO_PERIODO_PRECEDENTE", "VP8"},
             {"CREDITO_ANNO_PRECEDENTE", "VP9"}, {"CREDITI_IMPOSTA", "VP11"}, {"INTERESSI", "VP12"}, {"ACCONTO", "VP13"},
             {"IVA_VERSARE", "VP14 debiti"}, {"IVA_VERSARE_CREDITO", "VP14 crediti"}})
        grdLiqTelDet->AddColumn(campo, titolo, 70);
    // The data sources keep the address of the member datasets. Reloads assign into these same
    // objects, so the link needs no renewal afterwards.
    DsLiqTel->SetDataSet(&liqTel_);
    DsLiqTelDet->SetDataSet(&liqTelDet_);
    // By the time this runs the list has already moved, while testataId_ still names the
    // communication shown in the header. With 7 edited and 9 clicked, 7 is saved and the list is
    // reloaded on 9; if the save fails, the list goes back to 7 and the typed text stays.
    grdLiqTel->OnCellClick = [this](TColumn&) {
        const int scelta = Corrente();
        if (testataModificata_ && scelta != testataId_) {
            // The header typed belongs to the communication left: it is saved first.
            if (!SalvaTestataInSospeso()) {
                // Only the list's cursor moves back. The header is not shown again, since that
                // would overwrite what the user has typed.
                liqTel_.Locate("ID_LIQUIDAZIONE_TELEMATICA", zel::db::Value(testataId_));
                return;
            }
            Ricarica(scelta);
            return;
        }
        CaricaModuli();
        MostraTestata();
    };
    // Across two calendar years each quarter's item names its year.
    if (zel::YearOf(inizio) != zel::YearOf(fine))
        for (int i = 0; i < cxPeriodoTestata->Items().Count() && i < static_cast<int>(trimestri_.size()); ++i)
            cxPeriodoTestata->Items().SetStrings(i, cxPeriodoTestata->Items()[i] + " " +
                                                 std::to_string(trimestri_[static_cast<std::size_t>(i)].Anno));
    // The combo shows the code, and cariche_ takes the description at the same index. The two must
    // grow together, because cxCodiceCaricaChange uses the combo's index to look up the text. A
    // failed read is told and the form still opens.
    try {
        Lettura(amb_.Record.Connessione(), [this](zel::db::Transaction& tr) {
            for (const auto& [id, testo] : CodiciDiCarica(tr)) {
                cxCodiceCarica->Items().Add(std::to_string(id), id);
                cariche_.push_back(testo);
            }
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    // Item 12 of the months and item 4 of the quarters stand for no choice: CreaFileEsterometro
    // accepts only months 0 to 11 and quarters 0 to 3.
    EsterometroMese->SetItemIndex(12);
    EsterometroTrimestre->SetItemIndex(4);
    pcEsterometro->SetActivePage(tabEsterometro);
    if (amb_.Azienda) Edit1->SetText("IT" + MaiuscoloSenzaSpazi(amb_.Azienda().first) + "_DF_X0001.xml");
    grdCausaliEscluse->AddColumn("ESCLUDI", "Escludi da totale operazioni", 150);
    grdCausaliEscluse->AddColumn("DESCON", "Causale contabile", 280);
    grdAliquoteEscluse->AddColumn("ESCLUDI", "Escludi da totale operazioni", 150);
    grdAliquoteEscluse->AddColumn("IV_A", "Aliquota iva", 80);
    grdAliquoteEscluse->AddColumn("ESTESA", "Descrizione estesa", 450);
    DsCausaliEscluse->SetDataSet(&causEs_);
    DsAliquoteEscluse->SetDataSet(&ivaEs_);
    cxOperazioniCausale->SetItemIndex(0);
    cxOperazioniAliquota->SetItemIndex(0);
    // A failure here is reported but does not stop the form from opening.
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [](zel::db::Transaction& tr) { PulisciEsclusioni(tr); });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    // Comes last because it fills controls and grids that the steps above have set up, among them
    // the code list that MostraTestata searches.
    Ricarica();
    ImpostaStato(TStato::Browse);
}

// The datasets are members, so they are destroyed before the base class part of the form.
// Detaching the data sources first keeps them from pointing at datasets that no longer exist.
TFLiquidazioneTelematicaIva::~TFLiquidazioneTelematicaIva() {
    DsLiqTel->SetDataSet(nullptr);
    DsLiqTelDet->SetDataSet(nullptr);
    DsCausaliEscluse->SetDataSet(nullptr);
    DsAliquoteEscluse->SetDataSet(nullptr);
}

// ApriEsclusioni handles its own errors, so the page is shown even after a failed read, with the
// rows that were there before.
void TFLiquidazioneTelematicaIva::btnCausaliEscluseclick() {
    ApriEsclusioni('C');
    pcEsterometro->SetActivePage(tabEsterometro);
}

void TFLiquidazioneTelematicaIva::btnAliquoteIvaEscluseclick() {
    ApriEsclusioni('I');
    pcEsterometro->SetActivePage(tabAliquoteIvaEscluse);
}

void TFLiquidazioneTelematicaIva::btnAnnulloclick() {
    pcEsterometro->SetActivePage(TabAnnullo);
    if (amb_.Azienda) Edit1->SetText("IT" + MaiuscoloSenzaSpazi(amb_.Azienda().first) + "_DF_X0001.xml");
}

// Reloads one exclusion grid and its combo; 'C' means the causes, any other value the VAT rates.
// Rows and choices are read into locals within one transaction, so a failed read leaves both grid
// and combo as they were.
void TFLiquidazioneTelematicaIva::ApriEsclusioni(char tipo) {
    zel::db::Dataset righe;
    std::vector<std::pair<int, std::string>> scelta;
    try {
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            righe = LeggiEsclusioni(tr, tipo);
            scelta = SceltaEsclusioni(tr, tipo);
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    TComboBox* cx = tipo == 'C' ? cxCausaleEsclusa : cxAliquotaEsclusa;
    // Remembers the chosen item by its id, not its position, because the refilled list may be
    // shorter or longer. An id found at index 3 before and at index 4 after is still selected
    // again; 0 stands for no choice.
    const int prima = cx->ItemIndex() >= 0 ? static_cast<int>(cx->Items().Objects(cx->ItemIndex())) : 0;
    cx->Items().Clear();
    for (const auto& [id, testo] : scelta) cx->Items().Add(testo, id);
    // Starting from no selection means that an id which is gone from the new list leaves the combo
    // empty.
    cx->SetItemIndex(-1);
    for (int i = 0; i < cx->Items().Count(); ++i)
        if (cx->Items().Objects(i) == prima) cx->SetItemIndex(i);
    (tipo == 'C' ? causEs_ : ivaEs_) = std::move(righe);
}

// Adds the item chosen in the combo to the exclusions of the given type. With nothing chosen the
// id passed on is 0, and it is left to AggiungiEsclusione to deal with it.
void TFLiquidazioneTelematicaIva::AggiungiEsclusa(char tipo) {
    TComboBox* cx = tipo == 'C' ? cxCausaleEsclusa : cxAliquotaEsclusa;
    TComboBox* op = tipo == 'C' ? cxOperazioniCausale : cxOperazioniAliquota;
    const int id = cx->ItemIndex() >= 0 ? static_cast<int>(cx->Items().Objects(cx->ItemIndex())) : 0;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // Item 1 of the operations combo gives 'P'; item 0, and also no selection, gives 'A'.
            AggiungiEsclusione(tr, tipo, id, op->ItemIndex() == 1 ? 'P' : 'A');
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    // The reload replaces the dataset, so the move to the last row has to come after it.
    ApriEsclusioni(tipo);
    (tipo == 'C' ? causEs_ : ivaEs_).Last();
}

void TFLiquidazioneTelematicaIva::EliminaEsclusa(char tipo) {
    zel::db::Dataset& d = tipo == 'C' ? causEs_ : ivaEs_;
    if (!d.Active() || d.IsEmpty()) return;
    // The key is read before the deletion, since ApriEsclusioni then replaces the rows that d
    // refers to.
    const int chiave = static_cast<int>(d.FieldByName("ID").AsLargeInt());
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { EliminaEsclusione(tr, tipo, chiave); });
    } catch (const std::exception& e) {
        Avvisa(e.what());
    }
    // Runs after a failure too, so the grid shows what the database really holds.
    ApriEsclusioni(tipo);
}

// The callback is optional: without it the message is dropped. The other methods can therefore
// call this without testing anything.
void TFLiquidazioneTelematicaIva::Avvisa(const std::string& t) const {
    if (amb_.Record.Avviso) amb_.Record.Avviso(t);
}

// Built anew on every call and not kept in the form. The third value is a day that falls back to
// 15 when the stored one is zero or negative: 0 gives 15, 20 stays 20.
TOpzioniLipe TFLiquidazioneTelematicaIva::Opzioni() const {
    const TOpzIva o(amb_.Record);
    return {o.FREGIME_IVA, o.FDICEMBRE_DIVISO != 0, o.FGIORNO_DICEMBRE > 0 ? o.FGIORNO_DICEMBRE : 15};
}

// Gives the id of the current communication, or 0 when the list is closed or empty or the key is
// null. Callers treat 0 as nothing to work on.
int TFLiquidazioneTelematicaIva::Corrente() const {
    if (!liqTel_.Active() || liqTel_.IsEmpty()) return 0;
    const zel::db::Field f = liqTel_.FieldByName("ID_LIQUIDAZIONE_TELEMATICA");
    return f.IsNull() ? 0 : static_cast<int>(f.AsLargeInt());
}

// Reloads the list and moves to the communication `vai`. MostraTestata then refills the header and
// clears testataModificata_, so anything typed must be saved before this is called.
void TFLiquidazioneTelematicaIva::Ricarica(int vai) {
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // Read into a local first: if the query throws, the list on screen is untouched. The order
        // by id is what makes Last() below land on the highest id.
        nuovo = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_TELEMATICA Order By ID_LIQUIDAZIONE_TELEMATICA");
    });
    liqTel_ = std::move(nuovo);
    // With no id asked for, or one that is no longer there, the last communication becomes
    // current.
    if (vai <= 0 || !liqTel_.Locate("ID_LIQUIDAZIONE_TELEMATICA", zel::db::Value(vai))) liqTel_.Last();
    CaricaModuli();
    MostraTestata();
}

// Copies the current communication into the header controls, or default values when there is none.
// It also sets testataId_, the id under which later typing will be saved.
void TFLiquidazioneTelematicaIva::MostraTestata() {
    // Setting a control can fire its change event. While this flag is up TestataChange ignores
    // such events; otherwise merely showing a communication would mark it as modified.
    riempiTestata_ = true;
    testataId_ = Corrente();
    // The default serves both cases, no current communication and a null column.
    const auto intero = [this](const char* n, int def) {
        if (testataId_ <= 0) return def;
        const zel::db::Field f = liqTel_.FieldByName(n);
        return f.IsNull() ? def : static_cast<int>(f.AsLargeInt());
    };
    const auto testo = [this](const char* n) {
        return testataId_ > 0 ? zel::Trim(liqTel_.FieldByName(n).AsString()) : std::string();
    };
    cxAziendaIntermediario->SetItemIndex(intero("AZIENDA_INTERMEDIARIO", 1) == 2 ? 1 : 0);
    edCF_INTERMEDIARIO->SetText(testo("CF_INTERMEDIARIO"));
    cbFirmaIntermediario->SetChecked(intero("FIRMA_INTERMEDIARIO", 0) != 0);
    // The tick on the date control stands for a date being present. A null date shows today
    // unticked, and an unticked date is not passed on when saving.
    const bool data = testataId_ > 0 && !liqTel_.FieldByName("DATA_IMPEGNO").IsNull();
    dtDataImpegno->SetChecked(data);
    dtDataImpegno->SetDate(data ? liqTel_.FieldByName("DATA_IMPEGNO").AsDateTime() : zel::Date());
    edCF_DICHIARANTE->SetText(testo("CF_DICHIARANTE"));
    const int carica = intero("ID_CODICI_DI_CARICA", 0);
    cxCodiceCarica->SetItemIndex(-1);
    // The code is looked up by the id stored with each item, since its position in the list says
    // nothing about the id. An unknown id leaves no selection.
    for (int i = 0; i < cxCodiceCarica->Items().Count(); ++i)
        if (cxCodiceCarica->Items().Objects(i) == carica) cxCodiceCarica->SetItemIndex(i);
    // Called directly so that the description label follows even if setting the index fires no
    // event. The TestataChange inside it has no effect while riempiTestata_ is up.
    cxCodiceCaricaChange();
    edCF_SOCIETA->SetText(testo("CF_SOCIETA"));
    cbDichiarazioneFirmata->SetChecked(intero("DICHIARAZIONE_FIRMATA", 0) != 0);
    // Quarters 1 to 4 become items 0 to 3. A missing quarter gives -1, which is no selection.
    cxPeriodoTestata->SetItemIndex(intero("PERIODO", 0) - 1);
    const std::string eventi = testo("EVENTI_ECCEZIONALI");
    // "1" and "9" map to items 1 and 2, anything else to item 0. SalvaTestataInSospeso does the
    // reverse, so the two mappings must change together.
    cxEventiEccezionali->SetItemIndex(eventi == "1" ? 1 : eventi == "9" ? 2 : 0);
    testataModificata_ = false;
    riempiTestata_ = false;
}

void TFLiquidazioneTelematicaIva::TestataChange() {
    // With no communication shown there is no id to save under, so typing is not recorded.
    if (riempiTestata_ || testataId_ <= 0) return;
    testataModificata_ = true;
    // Typing in the list's state makes "Salva" available.
    if (stato_ == TStato::Browse) ImpostaStato(TStato::Edit);
}

// Saves the tick for the current module at once, apart from the header's save button. The module
// is identified by the communication's id and its month.
void TFLiquidazioneTelematicaIva::cbSubfornitureClick() {
    // CaricaModuli ticks this box too when another module is shown. The flag keeps that from being
    // written back as if the user had clicked.
    if (mostraVP1_ || !liqTelDet_.Active() || liqTelDet_.IsEmpty()) return;
    const int id = Corrente();
    const int mese = liqTelDet_.FieldByName("MESE").AsInteger();
    const bool spunta = cbSubforniture->Checked();
    try {
        UnitaDiLavoro(amb_.Record.Connessione(),
                      [&](zel::db::Transaction& tr) { ImpostaSubforniture(tr, id, mese, spunta); });
    } catch (const std::exception& e) {
        Avvisa(std::string("Impossibile salvare la liquidazione: ") + e.what());
        return;
    }
    // The module on screen keeps its place.
    const int riga = liqTelDet_.RecNo();
    CaricaModuli();
    liqTelDet_.SetRecNo(riga);
}

// Browse allows adding, editing, deleting and printing but not saving; Insert and Edit are the
// reverse. Insert also locks the list, while Edit leaves it usable, relying on the list's click
// handler to save the header left behind.
void TFLiquidazioneTelematicaIva::ImpostaStato(TStato s) {
    if (s == stato_) return;
    stato_ = s;
    const bool browse = s == TStato::Browse;
    ZelBotAttivo(*btnSalva, !browse);
    for (ZelBitBtn* b : {btnModifica, btnAggiungi, btnElimina, btnStampa}) ZelBotAttivo(*b, browse);
    grdLiqTel->SetEnabled(s != TStato::Insert);
    btnRigeneraValori->SetVisible(s == TStato::Edit);
}

// Changes only the state. testataModificata_ stays false until something is typed, so saving
// straight after this writes nothing and returns to Browse.
void TFLiquidazioneTelematicaIva::btnModificaClick() { ImpostaStato(TStato::Edit); }

void TFLiquidazioneTelematicaIva::cxCodiceCaricaChange() {
    const int i = cxCodiceCarica->ItemIndex();
    // Uses the combo's index on cariche_, which was filled in the same order. No selection clears
    // the label.
    lblCarica->SetCaption(i >= 0 && i < static_cast<int>(cariche_.size()) ? cariche_[static_cast<std::size_t>(i)]
                                                                           : std::string());
    TestataChange();
}

// Writes the typed header to the communication it was typed for. It returns true when there is
// nothing to save as well, so callers need only stop on false.
bool TFLiquidazioneTelematicaIva::SalvaTestataInSospeso() {
    if (!testataModificata_ || testataId_ <= 0) return true;
    TComunicazioneLipe c;
    c.ID = testataId_;
    // Items 0 to 3 become quarters 1 to 4; with no selection 0 is passed on to SalvaTestata.
    c.PERIODO = cxPeriodoTestata->ItemIndex() + 1;
    c.AZIENDA_INTERMEDIARIO = cxAziendaIntermediario->ItemIndex() == 1 ? 2 : 1;
    c.CF_INTERMEDIARIO = edCF_INTERMEDIARIO->Text();
    c.FIRMA_INTERMEDIARIO = cbFirmaIntermediario->Checked() ? 1 : 0;
    if (dtDataImpegno->Checked()) c.DATA_IMPEGNO = dtDataImpegno->Date();
    c.CF_DICHIARANTE = edCF_DICHIARANTE->Text();
    const int carica = cxCodiceCarica->ItemIndex();
    c.ID_CODICI_DI_CARICA = carica >= 0 ? static_cast<int>(cxCodiceCarica->Items().Objects(carica)) : 0;
    c.CF_SOCIETA = edCF_SOCIETA->Text();
    c.DICHIARAZIONE_FIRMATA = cbDichiarazioneFirmata->Checked() ? 1 : 0;
    const int eventi = cxEventiEccezionali->ItemIndex();
    c.EVENTI_ECCEZIONALI = eventi == 1 ? "1" : eventi == 2 ? "9" : "";
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { SalvaTestata(tr, c, trimestri_); });
    } catch (const std::exception& e) {
        Avvisa(std::string("Impossibile salvare la liquidazione: ") + e.what());
        // testataModificata_ stays true, so the typed data still counts as unsaved and the form
        // will not close.
        return false;
    }
    testataModificata_ = false;
    return true;
}

void TFLiquidazioneTelematicaIva::btnSalvaClick() {
    // Both values are copied first: the save clears the flag, and the reload sets testataId_
    // again.
    const bool modificata = testataModificata_;
    const int id = testataId_;
    if (!SalvaTestataInSospeso()) return;
    if (modificata) Ricarica(id);
    // Reached even when nothing was typed, which is how a communication just added leaves the
    // Insert state.
    ImpostaStato(TStato::Browse);
}

// The argument counts modules from 1. For the third one the cursor goes to the first row and then
// two steps on; with fewer modules than asked for, a message is shown and the cursor stays put.
void TFLiquidazioneTelematicaIva::VaiAlMese(int n) {
    if (!liqTelDet_.Active() || liqTelDet_.RecordCount() < n) {
        Avvisa("mese Inesistente");
        return;
    }
    liqTelDet_.First();
    for (int i = 1; i < n; ++i) liqTelDet_.Next();
}

// Loads the modules of the current communication and refreshes what depends on them: the month
// buttons, the advance method and the subcontracting tick. It ends on the first module, so a
// caller that wants another row must restore it.
void TFLiquidazioneTelematicaIva::CaricaModuli() {
    const int id = Corrente();
    zel::db::Dataset nuovo;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        // The order by key fixes the position of each module, on which the month buttons and the
        // numbering of the printed pages depend.
        nuovo = zel::db::OpenDataset(tr, "Select * From LIQUIDAZIONE_TELEMATICA_DET Where ID_LIQUIDAZIONE_TELEMATICA = :ID "
                                         "Order By ID_LIQUIDAZIONE_TELEMATICA_DET",
                                     {{"ID", id}});
    });
    liqTelDet_ = std::move(nuovo);
    // Shows the tick of the current module with mostraVP1_ raised, so cbSubfornitureClick ignores
    // the change. The guard lowers the flag even if reading the field throws; left up, it would
    // block the user's own clicks.
    const auto vp1 = [this](zel::db::Dataset& d) {
        mostraVP1_ = true;
        zel::ScopeGuard fine([this] { mostraVP1_ = false; });
        cbSubforniture->SetChecked(d.Active() && !d.IsEmpty() && d.FieldByName("SUBFORNITURE").AsInteger() == 1);
    };
    // Installed after the new rows are in place, so that moving to another module updates the
    // tick.
    liqTelDet_.AfterScroll = vp1;
    // A monthly communication gets one button per module, captioned with its month.
    TButton* mesi[] = {btnMese1, btnMese2, btnMese3};
    for (TButton* b : mesi) b->SetVisible(false);
    // A single module gets no buttons, as there is nothing to choose between. The loop stops at
    // three because that is how many buttons exist.
    if (liqTelDet_.RecordCount() > 1) {
        int n = 0;
        for (liqTelDet_.First(); !liqTelDet_.Eof() && n < 3; liqTelDet_.Next(), ++n) {
            mesi[n]->SetCaption("Mese " + std::to_string(liqTelDet_.FieldByName("MESE").AsInteger()));
            mesi[n]->SetVisible(true);
        }
    }
    liqTelDet_.First();
    // The method is the last module's, where the computation puts it.
    int metodo = 0;
    // Each row overwrites the value, so the one left at the end is the last module's; with no
    // modules it stays 0.
    for (liqTelDet_.First(); !liqTelDet_.Eof(); liqTelDet_.Next()) metodo = liqTelDet_.FieldByName("EV_EC").AsInteger();
    liqTelDet_.First();
    // Methods 1 to 4 become items 0 to 3; 0 or anything else shows no selection.
    cxMetodoAcconto->SetItemIndex(metodo >= 1 && metodo <= 4 ? metodo - 1 : -1);
    // Called directly so the box is right even without a scroll event; with no modules this
    // unticks it.
    vp1(liqTelDet_);
}

// Computes the modules of a quarter and stores them under the given communication, both in the
// same transaction. It returns false for a quarter outside 1 to 4, which also protects the index
// into trimestri_, and after a failure, which it has already reported.
bool TFLiquidazioneTelematicaIva::Calcola(int id, int periodo, bool speciale, int acconto) {
    if (periodo < 1 || periodo > 4) return false;
    try {
        UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            const auto moduli = CalcolaComunicazione(tr, periodo, trimestri_[static_cast<std::size_t>(periodo - 1)],
                                                     speciale, acconto, Opzioni());
            SalvaModuli(tr, id, moduli);
        });
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return false;
    }
    return true;
}

// Prepares the dialog for a new communication. The dialog gets its data and its database work
// through callbacks; they capture this form, which is sound because ShowModal returns before the
// method ends.
void TFLiquidazioneTelematicaIva::btnAggiungiClick() {
    if (!SalvaTestataInSospeso()) return;
    TFLiquidazioneTelemativaIvaNew::Ambiente d;
    d.Trimestri = trimestri_;
    d.RegimeIva = Opzioni().RegimeIva;
    // The application's date is used when the environment supplies one, otherwise the system date.
    d.Oggi = amb_.Oggi ? amb_.Oggi() : zel::Date();
    d.Debug = amb_.Debug && amb_.Debug();
    d.Controlla = [this](const TTrimestre& q) {
        TControlloPeriodoLipe r;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) { r = ControllaPeriodoLipe(tr, q.Dal, q.Al); });
        return r;
    };
    d.NuovaLiquidazione = [this](int periodo, bool speciale, int acconto) { DoNuovaLiquidazione(periodo, speciale, acconto); };
    d.Avviso = [this](const std::string& t) { Avvisa(t); };
    Owned<TFLiquidazioneTelemativaIvaNew> f(new TFLiquidazioneTelemativaIvaNew(nullptr, std::move(d)));
    f->ShowModal();
}

// Called back by the dialog while it is open. The header is created first because its id is needed
// to store the modules; then the list is reloaded on it and the form enters Insert.
void TFLiquidazioneTelematicaIva::DoNuovaLiquidazione(int periodo, bool speciale, int acconto) {
    if (periodo < 1 || periodo > 4) {
        Avvisa(MsgSelezionaTrimestre);
        return;
    }
    int id = 0;
    // No catch here: a failure goes up to the caller, and neither the computation nor the reload
    // takes place.
    UnitaDiLavoro(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        id = NuovaComunicazione(tr, periodo, trimestri_[static_cast<std::size_t>(periodo - 1)],
                                amb_.Oggi ? amb_.Oggi() : zel::Date());
    });
    // The result is not needed, since Calcola reports its own errors and the new communication is
    // shown in either case.
    Calcola(id, periodo, speciale, acconto);
    Ricarica(id);
    ImpostaStato(TStato::Insert);
}

void TFLiquidazioneTelematicaIva::btnRigeneraValoriClick() {
    if (!SalvaTestataInSospeso()) return;
    const int id = Corrente();
    if (id <= 0) return;
    const int periodo = static_cast<int>(liqTel_.FieldByName("PERIODO").AsLargeInt());
    // Recomputes without the special regime. The method is passed as the combo's item number,
    // counted from 0, as CaricaModuli set it.
    Calcola(id, periodo, false, cxMetodoAcconto->ItemIndex());
    CaricaModuli();
}

void TFLiquidazioneTelematicaIva::btnEliminaClick() {
    const int id = Corrente();
    if (id <= 0) return;
    // Without a callback to ask the question nothing is deleted.
    if (!amb_.Domanda || !amb_.Domanda("Cancellare la liquidazione selezionata?")) return;
    UnitaDiLavoro(amb_.Record.Connessione(), [id](zel::db::Transaction& tr) { CancellaComunicazione(tr, id); });
    // The deleted id cannot be found again, so the reload goes to the last communication left.
    Ricarica();
}

void TFLiquidazioneTelematicaIva::btnStampaClick() {
    // What follows is read back from the database, not from the controls, so the typed header has
    // to be stored first.
    if (!SalvaTestataInSospeso()) return;
    const int id = Corrente();
    if (id <= 0) return;
    TComunicazioneLipe c;
    std::vector<TModuloLipe> moduli;
    Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
        c = LeggiComunicazione(tr, id);
        moduli = LeggiModuli(tr, id);
    });
    if (amb_.Azienda) {
        // The company's tax code and VAT number come from the environment and replace whatever was
        // read with the communication.
        const auto [cf, piva] = amb_.Azienda();
        c.CodiceFiscale = MaiuscoloSenzaSpazi(cf);
        c.PartitaIva = PartitaIvaLipe(piva);
    }
    // A missing tax code is only told; the XML is still produced.
    if (c.CodiceFiscale.empty()) Avvisa(MsgMancaCodiceFiscale);
    const std::string xml = ScriviLipe(c, moduli, Opzioni().RegimeIva, c.FIRMA_INTERMEDIARIO != 0);
    SaveDialog1->SetFileName(NomeFileLipe(c));
    // A cancelled dialog writes nothing.
    if (!SaveDialog1->Execute()) return;
    namespace fs = std::filesystem;
    // Only the folder of the chosen path is used. The file goes into a subfolder named after the
    // year and quarter, under its standard name, even if another name was typed in the dialog.
    const fs::path cartella = fs::path(SaveDialog1->FileName()).parent_path() / CartellaLipe(c.ANNO, c.PERIODO);
    std::error_code ec;
    // An error here is not reported by itself: if the folder is missing, the file cannot be opened
    // and the test after closing gives the message.
    fs::create_directory(cartella, ec);
    const fs::path file = cartella / NomeFileLipe(c);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << xml;
    // Closing comes before the test because it writes out the buffered text, so an error at that
    // point is caught too.
    out.close();
    if (!out) {
        Avvisa("Impossibile scrivere il file " + file.string());
        return;
    }
    // The PDF is made only once the XML has been written, in the same folder.
    StampaComunicazione(id, (cartella / NomePdfLipe).string());
}

// Builds one PDF from the header page and one page set per module. It returns false when there is
// no report host, the id is not valid, no part could be prepared or the PDF could not be written.
// The modules come from liqTelDet_, so `id` must be the communication on screen.
bool TFLiquidazioneTelematicaIva::StampaComunicazione(int id, const std::string& pdf) {
    namespace fs = std::filesystem;
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host || id < 1) return false;
    const std::string dir = host->ReportDir() + "41-Obblighi iva/";
    zel::report::PreparedReport stampa;
    bool preparata = false;
    // Each part that cannot be filled is told and left out; the rest still prints.
    const auto parte = [&](const std::string& modello, std::vector<std::string> variabili, int chiave) {
        try {
            zel::report::PreparedReport p = host->Prepara({modello, std::move(variabili), {}}, false);
            // The first part that succeeds becomes the document and later ones are appended, so a
            // failed header still leaves the modules printable.
            if (preparata) zel::report::Append(stampa, std::move(p));
            else stampa = std::move(p);
            preparata = true;
        } catch (const std::exception& e) {
            Avvisa("Impossibile preparare la stampa (ID " + std::to_string(chiave) + "): " + e.what());
        }
    };
    const std::string testata = dir + ModelloLipeTestata, modulo = dir + ModelloLipeModulo;
    if (fs::exists(testata)) parte(testata, {"ID=" + std::to_string(id)}, id);
    else Avvisa(MsgReportInesistente + testata);
    if (fs::exists(modulo)) {
        int n = 0;
        for (liqTelDet_.First(); !liqTelDet_.Eof(); liqTelDet_.Next()) {
            const int chiave = static_cast<int>(liqTelDet_.FieldByName("ID_LIQUIDAZIONE_TELEMATICA_DET").AsLargeInt());
            // MOD_N counts the modules from 1 in dataset order. The count goes up even when a page
            // fails, so a failed second module leaves pages numbered 1 and 3.
            parte(modulo, {"ID=" + std::to_string(chiave), "MOD_N=" + std::to_string(++n)}, chiave);
        }
        // The loop moved the cursor that the screen shares, so it is put back on the first module.
        liqTelDet_.First();
    } else {
        Avvisa(MsgReportInesistente + modulo);
    }
    if (!preparata) return false;
    try {
        std::error_code ec;
        // Removes an earlier PDF first. The error code form does not throw when there is none or
        // it cannot be deleted; the write below then decides.
        fs::remove(pdf, ec);
        zel::report::WritePdf(stampa, pdf);
    } catch (const std::exception& e) {
        Avvisa("Impossibile scrivere il file " + pdf + ": " + e.what());
        return false;
    }
    return true;
}

// Opens a detail window for the dates of the current module and returns it, or null when there is
// no module or it could not be opened. It is not modal, so this form stays usable.
TForm* TFLiquidazioneTelematicaIva::ApriDettaglio(const std::string& Tipo) {
    if (!liqTelDet_.Active() || liqTelDet_.IsEmpty()) return nullptr;
    auto* f = new TFLiquidazioneTelematicaDettaglio(nullptr, amb_);
    // Several may be open at once: each gets a name of its own under the application.
    static int contatore = 0;
    f->SetName("FLiquidazioneTelematicaDettaglio_" + std::to_string(++contatore));
    // Created without an owner and then handed to the application, so the window does not depend
    // on this form's lifetime. The name is set first so that it is already unique on joining the
    // others.
    Application().InsertComponent(f);
    // The type and the two dates must be set before Apri, which works on them.
    f->SetTipo(Tipo);
    f->SetDAL(liqTelDet_.FieldByName("DAL").AsDateTime());
    f->SetAL(liqTelDet_.FieldByName("AL").AsDateTime());
    try {
        f->Apri();
    } catch (const std::exception& e) {
        Avvisa(e.what());
        f->Close();
        return nullptr;
    }
    return f;
}

void TFLiquidazioneTelematicaIva::EsterometroMesePropertiesChange() {
    // Choosing a real month resets the quarter to its empty item, so only one of them is set. The
    // quarter's own handler ignores item 4, so the two do not keep calling each other.
    if (EsterometroMese->ItemIndex() >= 0 && EsterometroMese->ItemIndex() < 12) EsterometroTrimestre->SetItemIndex(4);
}

void TFLiquidazioneTelematicaIva::EsterometroTrimestrePropertiesChange() {
    if (EsterometroTrimestre->ItemIndex() >= 0 && EsterometroTrimestre->ItemIndex() < 4) EsterometroMese->SetItemIndex(12);
}

namespace {
// Writes `testo` as `file`; false (with the message) when it cannot.
bool ScriviFile(const std::filesystem::path& file, const std::string& testo, const std::function<void(const std::string&)>& avvisa) {
    // Binary mode keeps the line ends of the XML as they were generated, which text mode on
    // Windows would change. An existing file is replaced.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << testo;
    // Closed before testing, so that errors while flushing count as a failure.
    out.close();
    if (out) return true;
    avvisa("Impossibile scrivere il file " + file.string());
    return false;
}
}  // namespace

// Creates the Esterometro files for the chosen month or quarter: it reads sales and purchases,
// generates the XML texts in memory, writes them to a folder and lists the anomalies found.
void TFLiquidazioneTelematicaIva::CreaFileEsterometro() {
    namespace fs = std::filesystem;
    Memo2->Lines().Clear();
    // Turns the empty item into -1, the value the functions below take as not chosen: month 12
    // becomes -1, month 0 stays 0. The same goes for item 4 of the quarters.
    const int mese = EsterometroMese->ItemIndex() < 12 ? EsterometroMese->ItemIndex() : -1;
    const int trimestre = EsterometroTrimestre->ItemIndex() < 4 ? EsterometroTrimestre->ItemIndex() : -1;
    const auto [inizio, fine] = amb_.Esercizio();
    // The period is a month or quarter of the open fiscal year, whatever today's date.
    const auto periodo = PeriodoEsterometro(mese, trimestre, inizio, fine);
    if (!periodo) {
        Avvisa(MsgSelezionaPeriodoEsterometro);
        return;
    }
    TAziendaDat20 az;
    if (amb_.Azienda) std::tie(az.CodiceFiscale, az.PartitaIva) = amb_.Azienda();
    if (amb_.RagioneSociale) az.RagioneSociale = amb_.RagioneSociale();
    // The declarant and the office held are taken from the current communication, as saved. With
    // none in the list they keep their defaults.
    if (Corrente() > 0) {
        az.CF_Dichiarante = zel::Trim(liqTel_.FieldByName("CF_DICHIARANTE").AsString());
        az.Carica = std::to_string(liqTel_.FieldByName("ID_CODICI_DI_CARICA").AsInteger());
    }
    const std::string primo = PrimoProgressivoEsterometro(zel::YearOf(inizio), mese, trimestre);
    SaveDialog1->SetFileName(NomeFileEsterometro(az.CodiceFiscale, primo));
    SaveDialog1->SetFilter("File xml|*.xml");
    // A cancelled dialog writes nothing.
    if (!SaveDialog1->Execute()) return;
    const std::string nomePeriodo =
        trimestre >= 0 ? EsterometroTrimestre->Items()[trimestre] : EsterometroMese->Items()[mese];
    const fs::path cartella = fs::path(SaveDialog1->FileName()).parent_path() / ("Esterometro " + nomePeriodo);
    TEsitoEsterometro esito;
    try {
        std::vector<TDocumentoDat20> vendite, acquisti;
        Lettura(amb_.Record.Connessione(), [&](zel::db::Transaction& tr) {
            // The flag tells sales (false) from purchases (true). Both are read in one transaction
            // and over the same dates.
            vendite = LeggiDocumentiDat20(tr, false, periodo->first, periodo->second);
            acquisti = LeggiDocumentiDat20(tr, true, periodo->first, periodo->second);
        });
        const std::string didascalia = lblIvaDaVersare->Caption();
        // The label serves as a progress counter during generation. The destructor puts its
        // caption back on leaving the block, also when an exception is thrown.
        struct Ripristina {
            TLabel* l;
            std::string c;
            ~Ripristina() { l->SetCaption(c); }
        } ripristina{lblIvaDaVersare, didascalia};
        // The namespace is needed because this method has the same name and would hide the free
        // function.
        esito = zelvora::CreaFileEsterometro(az, vendite, acquisti, primo, std::string(VersioneZel),
                                             amb_.Oggi ? amb_.Oggi() : zel::Date(),
                                             [this](const std::string& t) { Avvisa(t); },
                                             [this](int n) {
                                                 lblIvaDaVersare->SetCaption(std::to_string(n));
                                                 // Lets the label repaint while the work goes on;
                                                 // otherwise the count would appear only at the end.
                                                 Application().ProcessMessages();
                                             });
        // Done after the generation, so an error there leaves no empty folder behind.
        fs::create_directories(cartella);
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    // Stops at the first file that cannot be written. Those already written stay, but the
    // anomalies are not listed and the web page is not opened.
    for (const TFileDat20& f : esito.File)
        if (!ScriviFile(cartella / f.Nome, f.Xml, [this](const std::string& t) { Avvisa(t); })) return;
    for (const std::string& a : esito.Anomalie) Memo2->Lines().Add(a);
    pcEsterometro->SetActivePage(tabErrori);
    // Reuses the link's handler to open the checking site once the files are ready.
    W7TaskItem1Click();
}

void TFLiquidazioneTelematicaIva::W7TaskItem1Click() {
    if (amb_.ApriUrl) amb_.ApriUrl(SitoControlloDatiFattura);
}

void TFLiquidazioneTelematicaIva::W7TaskItem2Click() {
    if (amb_.ApriUrl) amb_.ApriUrl(SitoServiziIva);
}

// Writes the file that cancels one already sent, identified by the id typed in Edit2. The id is
// trimmed and required before the dialog is shown.
void TFLiquidazioneTelematicaIva::W7TaskItem3Click() {
    namespace fs = std::filesystem;
    const std::string id = zel::Trim(Edit2->Text());
    if (id.empty()) {
        Avvisa(MsgIdFileDaAnnullare);
        return;
    }
    SaveDialog1->SetFileName(Edit1->Text());
    SaveDialog1->SetFilter("File xml|*.xml");
    // A cancelled dialog writes nothing.
    if (!SaveDialog1->Execute()) return;
    const fs::path file = SaveDialog1->FileName();
    std::string xml;
    try {
        // The progressive comes from the name confirmed in the dialog, not from the one proposed
        // in Edit1, so a renamed file and its content agree. That is why the XML is built only
        // after the dialog.
        xml = FileAnnullamentoDat20(ProgressivoAnnullamento(file.filename().string()), id, std::string(VersioneZel),
                                    amb_.Oggi ? amb_.Oggi() : zel::Date());
    } catch (const std::exception& e) {
        Avvisa(e.what());
        return;
    }
    ScriviFile(file, xml, [this](const std::string& t) { Avvisa(t); });
}

void TFLiquidazioneTelematicaIva::FormKeyDown(Word& Key, TShiftState Shift) {
    // Enter moves between the fields, but a grid keeps it.
    if (Key == VK_RETURN && !dynamic_cast<TDBGrid*>(ActiveControl())) {
        // Clearing the key marks it as handled, so the control does not process Enter as well.
        // Shift reverses the direction.
        Key = 0;
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        // Goes through Close, so Escape is subject to the same check on unsaved changes as the
        // window's own button.
        Close();
    }
}

// The form destroys itself on closing, so a pointer to it must not be used afterwards.
void TFLiquidazioneTelematicaIva::FormClose(TCloseAction& Action) { Action = caFree; }

void TFLiquidazioneTelematicaIva::FormShow() {
    // With no communications yet, the dialog for a new one opens by itself, but only for fiscal
    // years ending before 2020: one ending in December 2019 opens it, one ending in 2020 does not.
    if (Corrente() == 0 && zel::YearOf(amb_.Esercizio().second) < 2020) btnAggiungiClick();
}

void TFLiquidazioneTelematicaIva::FormCloseQuery(bool& CanClose) {
    // Both conditions are needed: in Insert or Edit the form stays open even if nothing was typed,
    // until saving brings it back to Browse.
    CanClose = !testataModificata_ && stato_ == TStato::Browse;
    if (!CanClose) Avvisa("Salvare le modifiche prima di chiudere la finestra !");
}

}  // namespace zelvora
