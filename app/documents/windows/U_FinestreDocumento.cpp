/*
 * Implements eight small dialogs used around documents, two functions that open a dialog modally
 * and one routine that paints a document's totals. The dialogs share one path: Classe() ties
 * layout names to members, the constructor runs LoadForm before touching a control, and the button
 * handlers end with a modal result or Close. Those that work on a stored record need their prepare
 * call (Prepara, PreparaForm or SetID_NOMEDOC) before they are shown. Typed values are checked
 * before anything is saved, and a refused value leaves the window open. Where a control lists
 * items of a vector, position i means the same item in both.
 */
#include "app/documents/windows/U_FinestreDocumento.h"

#include <memory>

#include "app/core/U_GlobaliZel.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_Comuni.h"
#include "platform/ini/IniFile.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/U_StampaInvio.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/records/U_FEPA_TABELLE.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

// A window here needs three entries kept in step: its ZEL_FORM line, its place in the registration
// below and the zel::forms name its Classe() passes on.
ZEL_FORM(U_FrmControliPA)
ZEL_FORM(U_NuovaDestinazioneMerce)
ZEL_FORM(U_Numeratori)
ZEL_FORM(U_ControlloBuchi)
ZEL_FORM(U_tmp)
ZEL_FORM(U_SceltaReport)
ZEL_FORM(U_TrascinaFile)
ZEL_FORM(U_CalcoloMisure)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs the eight registrations during static initialisation, and the final
// true only gives the constant a value. The constructors mention it with a void cast so that it
// counts as used.
const bool registrate =
    (RegisterWindowClass(&TFFrmControliPA::Classe), RegisterWindowClass(&TFNuovaDestinazioneMerce::Classe),
     RegisterWindowClass(&TFNumeratori::Classe), RegisterWindowClass(&TFControlloBuchi::Classe),
     RegisterWindowClass(&TFTMP::Classe), RegisterWindowClass(&TFSceltaReport::Classe),
     RegisterWindowClass(&TFTrascinaFile::Classe), RegisterWindowClass(&TFCalcoloMisure::Classe), true);
}

// The strings are the names the layout uses, so renaming a handler or a control there means
// changing it here too. The same holds for every Classe() below.
const TWindowClass& TFCalcoloMisure::Classe() {
    using T = TFCalcoloMisure;
    // A function-local static: the table is built on the first call and the same object is
    // returned afterwards, which also makes it usable while other static objects are still being
    // initialised.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCalcoloMisure", zel::forms::U_CalcoloMisure, "TShapedForm");
        c.On("CalcolaClick", &T::CalcolaClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("H", &T::H).Component("L", &T::L).Component("P", &T::P).Component("PEZZI", &T::PEZZI)
            .Component("Q4", &T::Q4).Component("cxTipoArea", &T::cxTipoArea).Component("BtnCalcola", &T::BtnCalcola)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

// One layout serves the three kinds of measure: the kind decides the caption, which boxes show,
// whether decimals are accepted and the order Enter follows. It is fixed for the life of the
// window.
TFCalcoloMisure::TFCalcoloMisure(TComponent* AOwner, TTipoMisura tipo, int decimaliQuantita,
                                 std::function<void(const std::string&)> avviso)
    : TShapedForm(AOwner), tipo_(tipo), decimali_(decimaliQuantita), avviso_(std::move(avviso)) {
    (void)registrate;
    // The control pointers are usable only after this call, so everything that sets captions,
    // items or handlers comes later.
    LoadForm(*this, Classe());
    const bool area = tipo == TTipoMisura::Area, volume = tipo == TTipoMisura::Volume;
    SetCaption(area ? "Area" : volume ? "Volume" : "Perimetro");
    cxTipoArea->Items().Assign(std::vector<std::string>{"Multiplo", "Minimo Fatt."});
    cxTipoArea->SetItemIndex(0);
    // The list and Q4 go together: the list says whether the number in Q4 is a multiple or a
    // minimum, so neither means anything outside an area.
    for (TControl* c : std::initializer_list<TControl*>{cxTipoArea, Q4}) c->SetVisible(area);
    P->SetVisible(volume);
    // The labels are looked up by name because they have no member of their own. A label absent
    // from the layout is passed over.
    if (TControl* l = dynamic_cast<TControl*>(FindComponent("LabP"))) l->SetVisible(volume);
    // Only a volume is typed in metres with decimals, so only then do the labels change; the other
    // kinds keep the layout's captions.
    if (volume) {
        for (const auto& [n, t] : {std::pair<const char*, const char*>{"LabH", "H (m)"}, {"LabL", "L (m)"}})
            if (auto* l = dynamic_cast<TLabel*>(FindComponent(n))) l->SetCaption(t);
    }
    const std::vector<TEdit*> campi = Campi();
    // Each box captures its own position, so Enter moves to the next one. For an area that is H,
    // L, PEZZI, Q4: positions 0 to 2 step forward and position 3 calculates.
    for (std::size_t i = 0; i < campi.size(); ++i)
        campi[i]->OnKeyDown = [this, i](TObject*, Word& key, TShiftState) {
            if (key != VK_RETURN) return;
            // Zeroing the key marks Enter as handled, so it is not processed again after the focus
            // has moved.
            key = 0;
            const std::vector<TEdit*> c = Campi();
            if (i + 1 < c.size()) {
                c[i + 1]->SetFocus();
                return;
            }
            // The focus goes back to the first box before calculating, not after: if CalcolaClick
            // refuses a value, Leggi puts the focus on the faulty box and that must be the last
            // move.
            c.front()->SetFocus();
            CalcolaClick();
        };
}

// The boxes in the order Enter visits them. Just the visible ones are listed, since a hidden box
// must not receive the focus; the default branch is the volume.
std::vector<TEdit*> TFCalcoloMisure::Campi() const {
    switch (tipo_) {
    case TTipoMisura::Area: return {H, L, PEZZI, Q4};
    case TTipoMisura::Perimetro: return {H, L, PEZZI};
    default: return {H, L, P, PEZZI};
    }
}

// Reads one box into v. Empty text counts as zero and is accepted, so v is cleared first and a
// refused text also leaves zero. A refusal calls avviso_ if there is one, focuses the box and
// returns false.
bool TFCalcoloMisure::Leggi(TEdit* e, const std::string& nome, bool intero, zel::Currency& v) {
    const std::string testo = zel::Trim(e->Text());
    v = zel::Currency();
    if (testo.empty()) return true;
    const std::optional<zel::Currency> letto = zel::ParseTypedAmount(testo);
    // The raw value counts fractions of a unit, Scale of them to one, so a remainder means
    // decimals: with whole numbers required, 12 passes and 12.5 is refused. Negative amounts are
    // refused in both modes, while the ceiling of 1000000 applies to whole numbers only.
    if (letto && (!intero || letto->Raw() % zel::Currency::Scale == 0) && letto->Raw() >= 0 &&
        (!intero || letto->Raw() / zel::Currency::Scale <= 1000000)) {
        v = *letto;
        return true;
    }
    if (avviso_) avviso_("Valore non valido per " + nome + ": " + testo);
    e->SetFocus();
    return false;
}

void TFCalcoloMisure::CalcolaClick() {
    // Areas and perimeters take whole measures, volumes take decimals. PEZZI follows the same rule
    // as H and L, so a volume accepts a fractional number of pieces.
    const bool intero = tipo_ != TTipoMisura::Volume;
    const bool volume = tipo_ == TTipoMisura::Volume;
    zel::Currency h, l, p, n, q4;
    // The chain stops at the first refused box, so the user gets one message at a time. P is read
    // only for a volume and Q4 only for an area, because their boxes are hidden otherwise.
    if (!Leggi(H, "H", intero, h) || !Leggi(L, "L", intero, l) || (volume && !Leggi(P, "P", false, p)) ||
        !Leggi(PEZZI, "Pz.", intero, n) || (tipo_ == TTipoMisura::Area && !Leggi(Q4, cxTipoArea->ItemIndex() == 1 ? "Minimo Fatt." : "Multiplo", false, q4)))
        return;
    // Drops the scale to get an int. It is used just for kinds read as whole numbers up to
    // 1000000, so no decimals are lost and the result fits.
    const auto i = [](zel::Currency c) { return static_cast<int>(c.Raw() / zel::Currency::Scale); };
    switch (tipo_) {
    case TTipoMisura::Area:
        // Index 1 is "Minimo Fatt."; any other index, including no selection, is treated as
        // "Multiplo", in line with the name used in the message above.
        Misura = cxTipoArea->ItemIndex() == 1 ? MisuraAreaMinimo(i(h), i(l), i(n), q4, decimali_)
                                              : MisuraAreaMultiplo(i(h), i(l), i(n), q4, decimali_);
        Q1v = h, Q2v = l, Q3v = n, Q4v = q4;
        break;
    case TTipoMisura::Perimetro:
        Misura = MisuraPerimetro(i(h), i(l), i(n));
        Q1v = h, Q2v = l, Q3v = n;
        break;
    case TTipoMisura::Volume:
        Misura = MisuraVolume(h, l, p, n);
        // The slots shift with the kind: here the third is the depth and the fourth the pieces,
        // while area and perimeter keep the pieces in the third. Whoever reads Q1v to Q4v has to
        // know the kind.
        Q1v = h, Q2v = l, Q3v = p, Q4v = n;
        break;
    }
    // Nothing typed: nothing to measure, the dialog stays.
    if (Misura) SetModalResult(mrOk);
}

const TWindowClass& TFFrmControliPA::Classe() {
    using T = TFFrmControliPA;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFFrmControliPA", zel::forms::U_FrmControliPA, "TShapedForm");
        c.Component("mErrori", &T::mErrori);
        return c;
    }();
    return c;
}

TFFrmControliPA::TFFrmControliPA(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
}

const TWindowClass& TFNuovaDestinazioneMerce::Classe() {
    using T = TFNuovaDestinazioneMerce;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNuovaDestinazioneMerce", zel::forms::U_NuovaDestinazioneMerce, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("RAG", &T::RAG).Component("INDI", &T::INDI).Component("CAP", &T::CAP).Component("PROV", &T::PROV)
            .Component("LOCALITA", &T::LOCALITA).Component("NAZIONE", &T::NAZIONE)
            .Component("COD_CLIENTE", &T::COD_CLIENTE).Component("COD_COOP", &T::COD_COOP)
            .Component("COD_SOCIO", &T::COD_SOCIO).Component("CUP", &T::CUP).Component("CIG", &T::CIG)
            .Component("CODICE_UNIVOCO_UFFICIO", &T::CODICE_UNIVOCO_UFFICIO).Component("NUMDOC", &T::NUMDOC)
            .Component("DATADOC", &T::DATADOC).Component("TIPO_ORDINE", &T::TIPO_ORDINE)
            .Component("EDI_UNB", &T::EDI_UNB).Component("EDI_GLN_SOCIETA", &T::EDI_GLN_SOCIETA)
            .Component("EDI_COD_NEG_GLOBALE", &T::EDI_COD_NEG_GLOBALE).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFNuovaDestinazioneMerce::TFNuovaDestinazioneMerce(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), dest_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
    // The items are added in table order and nothing is inserted before them, so an item's index
    // is its position in TipoOrdinePA(). Mostra and OkClick both depend on this.
    for (const TVoce& v : TFEPA_TABELLE::TipoOrdinePA()) TIPO_ORDINE->Items().Add(v.Descrizione);
}

// Starts a new destination for the customer. Resetting salvata_ matters if the window is used
// again, because OkClick judges success by it and an earlier save would otherwise still count.
void TFNuovaDestinazioneMerce::Prepara(int ID_CLI) {
    dest_.Prepara(ID_CLI);
    salvata_ = 0;
    Mostra();
}

// Copies the whole row into the controls. OkClick does the reverse, so a field added to one
// belongs in the other as well.
void TFNuovaDestinazioneMerce::Mostra() {
    rDESTINAS& r = dest_.Riga();
    RAG->SetText(r.RAG());
    INDI->SetText(r.INDI());
    CAP->SetText(r.CAP());
    PROV->SetText(r.PROV());
    LOCALITA->SetText(r.LOCALITA());
    NAZIONE->SetText(r.NAZIONE());
    COD_CLIENTE->SetText(r.COD_CLIENTE());
    COD_COOP->SetText(r.COD_COOP());
    COD_SOCIO->SetText(r.COD_SOCIO());
    CUP->SetText(r.CUP());
    CIG->SetText(r.CIG());
    CODICE_UNIVOCO_UFFICIO->SetText(r.CODICE_UNIVOCO_UFFICIO());
    NUMDOC->SetText(r.NUMDOC());
    DATADOC->SetText(r.DATADOC() ? zel::FormatDateTime("dd/mm/yyyy", *r.DATADOC()) : "");
    // Clears the choice first, because the loop only ever selects: a row with type 0, or with a
    // value the table does not hold, is left with nothing selected.
    TIPO_ORDINE->SetItemIndex(-1);
    const auto& tipi = TFEPA_TABELLE::TipoOrdinePA();
    for (std::size_t i = 0; i < tipi.size(); ++i)
        if (r.TIPO_ORDINE() == tipi[i].Valore && r.TIPO_ORDINE() != 0) TIPO_ORDINE->SetItemIndex(static_cast<int>(i));
    EDI_UNB->SetText(r.EDI_UNB());
    EDI_GLN_SOCIETA->SetText(r.EDI_GLN_SOCIETA());
    EDI_COD_NEG_GLOBALE->SetText(r.EDI_COD_NEG_GLOBALE());
}

// Writes the controls into the row and saves it. If dest_ is not ready nothing is written,
// salvata_ stays as it was and the window closes as cancelled unless a save had succeeded.
void TFNuovaDestinazioneMerce::OkClick() {
    if (dest_.Pronta()) {
        rDESTINAS& r = dest_.Riga();
        zel::TDateTime data;
        const std::string testoData = zel::Trim(DATADOC->Text());
        // The date is checked ahead of the first setter, so an unreadable one leaves the row
        // untouched. Text made only of spaces counts as no date and is stored as an empty value.
        if (!testoData.empty() && !zel::TryStrToDate(testoData, data)) {
            MessaggioAttenzione("Data non valida: " + DATADOC->Text());
            return;
        }
        r.SetRAG(RAG->Text());
        r.SetINDI(INDI->Text());
        r.SetCAP(CAP->Text());
        r.SetPROV(PROV->Text());
        r.SetLOCALITA(LOCALITA->Text());
        r.SetNAZIONE(NAZIONE->Text());
        r.SetCOD_CLIENTE(COD_CLIENTE->Text());
        r.SetCOD_COOP(COD_COOP->Text());
        r.SetCOD_SOCIO(COD_SOCIO->Text());
        r.SetCUP(CUP->Text());
        r.SetCIG(CIG->Text());
        r.SetCODICE_UNIVOCO_UFFICIO(CODICE_UNIVOCO_UFFICIO->Text());
        r.SetNUMDOC(NUMDOC->Text());
        if (testoData.empty()) r.SetDATADOC(std::nullopt); else r.SetDATADOC(data);
        const int i = TIPO_ORDINE->ItemIndex();
        const auto& tipi = TFEPA_TABELLE::TipoOrdinePA();
        // Turns the list position back into the table's value; with nothing selected the index is
        // -1 and 0 is stored, which Mostra shows again as no choice.
        r.SetTIPO_ORDINE(i >= 0 && i < static_cast<int>(tipi.size()) ? tipi[static_cast<std::size_t>(i)].Valore : 0);
        r.SetEDI_UNB(EDI_UNB->Text());
        r.SetEDI_GLN_SOCIETA(EDI_GLN_SOCIETA->Text());
        r.SetEDI_COD_NEG_GLOBALE(EDI_COD_NEG_GLOBALE->Text());
        try {
            // A failed save is reported and returns before the modal result is set, so the window
            // stays open with what was typed.
            salvata_ = dest_.Salva();
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Destinazione non salvata:\n") + e.what());
            return;
        }
    }
    SetModalResult(salvata_ > 0 ? mrOk : mrCancel);
    Close();
}

void TFNuovaDestinazioneMerce::AnnullaClick() {
    SetModalResult(mrCancel);
    Close();
}

// ---- customer conditions

const TWindowClass& TFTMP::Classe() {
    using T = TFTMP;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTMP", zel::forms::U_tmp, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Testo", &T::Testo).Component("DsTMP", &T::DsTMP).Component("Griglia", &T::Griglia)
            .Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

// tmp_ is only what the grid shows; the conditions themselves live in cond_, and SpuntaTutte fills
// one row for each of them in the same order.
TFTMP::TFTMP(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      tmp_(zel::db::Dataset::CreateInMemory({{"Cambia", zel::db::FieldType::String},
                                             {"NewValue", zel::db::FieldType::String},
                                             {"OldValue", zel::db::FieldType::String},
                                             {"AliasCampo", zel::db::FieldType::String}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    Griglia->AddColumn("Cambia", "Cambia", 60);
    Griglia->AddColumn("NewValue", "Nuovo valore", 180);
    Griglia->AddColumn("OldValue", "Vecchio valore", 180);
    Griglia->AddColumn("AliasCampo", "Archivio", 100);
    Griglia->OnCellClick = [this](TColumn& c) {
        // RecNo counts from 1 and cond_ from 0, hence the subtraction. The click acts on the
        // dataset's current row.
        if (c.FieldName == "Cambia") Spunta(tmp_.RecNo() - 1);
    };
    Griglia->OnTitleClick = [this](TColumn& c) {
        if (c.FieldName != "Cambia") return;
        // A click on the title flips the common state and applies it to every row, which discards
        // ticks set one by one.
        check_ = check_ == 1 ? 0 : 1;
        SpuntaTutte();
    };
    DsTMP->SetDataSet(&tmp_);
    // The "Cambia" title keeps its state from one document to the next.
    try {
        // A missing entry gives 1, and a stored value other than 0 is also taken as 1, so check_
        // holds only 0 or 1. An unreadable file has the same effect as a missing entry.
        check_ = zel::ini::TIniFile(CartellaProgramma() + "Zelvora.ini").ReadInteger("FTMP", "Check", 1) == 0 ? 0 : 1;
    } catch (const std::exception&) {
        check_ = 1;
    }
}

// Called on both ways out, OK and cancel, so the title's state is kept even when the customer's
// data is not updated.
void TFTMP::RicordaCheck() {
    try {
        zel::ini::TIniFile ini(CartellaProgramma() + "Zelvora.ini");
        ini.WriteInteger("FTMP", "Check", check_);
        ini.UpdateFile();
    } catch (const std::exception&) {
        // Only a preference of the window: the next one starts ticked.
    }
}

// Members are destroyed before the base class that holds the controls, so the data source must let
// go of tmp_ here; otherwise it would keep pointing at a destroyed dataset.
TFTMP::~TFTMP() {
    if (DsTMP) DsTMP->SetDataSet(nullptr);
}

// The Cambia flags that come with the conditions are overwritten at once by the remembered title
// state, through SpuntaTutte.
void TFTMP::Prepara(int ID_CLI, std::vector<TCondizioneCliente> condizioni) {
    idCli_ = ID_CLI;
    cond_ = std::move(condizioni);
    SpuntaTutte();
}

// Sets all flags first and then rebuilds the grid from them, so the two cannot differ. It ends on
// the first row, losing the previous position.
void TFTMP::SpuntaTutte() {
    for (TCondizioneCliente& c : cond_) c.Cambia = check_ == 1;
    tmp_.EmptyDataSet();
    for (const TCondizioneCliente& c : cond_)
        tmp_.LoadRow({std::string(c.Cambia ? "X" : ""), c.NuovoValore, c.VecchioValore, c.Archivio});
    tmp_.First();
}

// Toggles one condition and mirrors it in the grid. The edit goes to the dataset's current row
// while the flag is found by index, so riga must be the current row; an index outside cond_, as on
// an empty grid, does nothing.
void TFTMP::Spunta(int riga) {
    if (riga < 0 || riga >= static_cast<int>(cond_.size())) return;
    TCondizioneCliente& c = cond_[static_cast<std::size_t>(riga)];
    c.Cambia = !c.Cambia;
    tmp_.Edit();
    tmp_.FieldByName("Cambia").SetValue(std::string(c.Cambia ? "X" : ""));
    tmp_.Post();
}

// Passes the whole list on, ticked or not, with each item's Cambia flag saying what was chosen.
void TFTMP::OkClick() {
    try {
        // Writing and commit share one transaction, and Commit is reached only if the writing did
        // not throw. On an error the window stays open with the ticks intact.
        TTransazioneDati t(amb_.Connessione());
        ScriviCondizioniCliente(t.Tr(), idCli_, cond_);
        t.Commit();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nell'aggiornare il cliente\r\n") + e.what());
        return;
    }
    RicordaCheck();
    SetModalResult(mrOk);
}

void TFTMP::AnnullaClick() {
    RicordaCheck();
    SetModalResult(mrCancel);
}

// Blocks until the window is closed. The result is not passed back, so the caller cannot tell an
// update from a cancel.
void ApriCondizioniCliente(const TAmbienteRecord& amb, int ID_CLI, std::vector<TCondizioneCliente> condizioni) {
    std::unique_ptr<TFTMP> f(new TFTMP(nullptr, amb));
    f->Prepara(ID_CLI, std::move(condizioni));
    f->ShowModal();
}

// ---- report choice

const TWindowClass& TFSceltaReport::Classe() {
    using T = TFSceltaReport;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFSceltaReport", zel::forms::U_SceltaReport, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("NOMEDOC", &T::NOMEDOC).Component("Lista", &T::Lista).Component("Stampante", &T::Stampante)
            .Component("NCOPIE", &T::NCOPIE).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFSceltaReport::TFSceltaReport(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
}

// Needs ID_NOMEDOC set beforehand, since the record is read by it. The record is kept in riga_,
// which OkClick later changes and saves.
void TFSceltaReport::PreparaForm() {
    riga_ = LeggiSceltaReport(amb_, ID_NOMEDOC);
    NOMEDOC->SetCaption(riga_.NOMEDOC);
    NCOPIE->SetText(std::to_string(riga_.NCOPIE));
    // The workstation's printers, the current one chosen.
    Stampante->Items().Clear();
    // Holds the printer ids beside the list's names; it is cleared with the list, so the position
    // chosen in one finds the id in the other.
    stampanti_.clear();
    std::vector<TStampante> elenco;
    try {
        elenco = zelvora::Stampanti();
    } catch (const std::exception&) {
        elenco.clear();  // no print system here: the printer stays as it is
    }
    for (const TStampante& p : elenco) {
        stampanti_.push_back(p.ID);
        Stampante->Items().Add(p.Stampanti);
        // The id has just been appended, so size minus one is this item's position. If the
        // record's printer is not among those found, this loop selects nothing.
        if (p.ID == riga_.STAMPANTE) Stampante->SetItemIndex(static_cast<int>(stampanti_.size()) - 1);
    }
}

// Saves only when a report is selected in the list. With none selected the window still closes
// with OK, and neither printer nor copies are stored.
void TFSceltaReport::OkClick() {
    const int i = Lista->ItemIndex();
    if (i >= 0 && i < Lista->Items().Count()) {
        riga_.REPORT = Lista->Items()[i];
        const int s = Stampante->ItemIndex();
        // Without a printer chosen the record keeps the one it had, which is how the setting
        // survives on a workstation where the printers cannot be listed.
        if (s >= 0 && s < static_cast<int>(stampanti_.size())) riga_.STAMPANTE = stampanti_[static_cast<std::size_t>(s)];
        // Unreadable copies keep the window open for a correction.
        if (!InteroDaCasella(*NCOPIE, riga_.NCOPIE, "N° copie")) return;
        try {
            SalvaSceltaReport(amb_, riga_);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("ERRORE\r\n") + e.what());
            return;
        }
    }
    SetModalResult(mrOk);
}

void TFSceltaReport::AnnullaClick() { SetModalResult(mrCancel); }

// ---- question with dropped files

const TWindowClass& TFTrascinaFile::Classe() {
    using T = TFTrascinaFile;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFTrascinaFile", zel::forms::U_TrascinaFile, "TShapedForm");
        c.On("OkClick", &T::OkClick).On("AnnullaClick", &T::AnnullaClick);
        c.Component("Testo", &T::Testo).Component("Files", &T::Files).Component("BtnOk", &T::BtnOk)
            .Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFTrascinaFile::TFTrascinaFile(TComponent* AOwner) : TShapedForm(AOwner) {
    (void)registrate;
    LoadForm(*this, Classe());
    OnDropFiles = [this](TObject*, const std::vector<std::string>& files) {
        bool rifiutati = false;
        for (const std::string& f : files) {
            // Each refused file gets its own message and is skipped, while the rest of the same
            // drop is still taken.
            if (const std::string motivo = MotivoRifiutoAllegato(f); !motivo.empty()) {
                MessaggioAttenzione(motivo);
                rifiutati = true;
                continue;
            }
            // Dropping the same path twice adds it once; the comparison is on the path as given.
            if (Files->Items().IndexOf(f) < 0) Files->Items().Add(f);
        }
        // The question then says what goes with the invoice.
        if (!rifiutati) {
            std::vector<std::string> tutti;
            // The text is built from the entire list, because files from earlier drops go along
            // too.
            for (int i = 0; i < Files->Items().Count(); ++i) tutti.push_back(Files->Items()[i]);
            Testo->SetCaption(TestoConAllegati(Caption(), tutti));
        }
    };
}

void TFTrascinaFile::OkClick() { SetModalResult(mrOk); }
void TFTrascinaFile::AnnullaClick() { SetModalResult(mrCancel); }

// Nothing returned means the user cancelled; an empty list means the question was accepted with no
// files. Callers have to keep the two apart.
std::optional<std::vector<std::string>> DialogoTrascinaFile(TComponent* owner, const std::string& caption,
                                                            const std::string& testo) {
    std::unique_ptr<TFTrascinaFile> d(new TFTrascinaFile(owner));
    // The caption is more than a title: the drop handler passes it to TestoConAllegati when it
    // rewrites the question.
    d->SetCaption(caption);
    d->Testo->SetCaption(testo);
    if (d->ShowModal() != mrOk) return std::nullopt;
    std::vector<std::string> files;
    // The paths are copied out because the list goes away with the dialog when the function
    // returns.
    for (int i = 0; i < d->Files->Items().Count(); ++i) files.push_back(d->Files->Items()[i]);
    return files;
}

// ---- numbering windows

void RegistraFinestreNumerazione() {
    // The environment is fetched when a window is created, not when it is registered. The windows
    // made here free themselves through caFree in their FormClose.
    RegistraFinestra("TFNumeratori", [](TComponent* owner) -> TForm* {
        return new TFNumeratori(owner, AmbienteDocumenti().Documento.Rec);
    });
    RegistraFinestra("TFControlloBuchi", [](TComponent* owner) -> TForm* {
        return new TFControlloBuchi(owner, AmbienteDocumenti().Documento.Rec);
    });
}

const TWindowClass& TFNumeratori::Classe() {
    using T = TFNumeratori;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFNumeratori", zel::forms::U_Numeratori, "TShapedForm");
        c.On("SalvaClick", &T::SalvaClick).On("ChiudiClick", &T::ChiudiClick).On("FormClose", &T::FormClose)
            .On("FormCloseQuery", &T::FormCloseQuery);
        c.Component("TIPODOC", &T::TIPODOC).Component("NOMEDOC", &T::NOMEDOC).Component("NOME", &T::NOME)
            .Component("Suggerito", &T::Suggerito).Component("NUM", &T::NUM).Component("Condivisi", &T::Condivisi)
            .Component("Buchi", &T::Buchi).Component("Doppi", &T::Doppi).Component("BtnSalva", &T::BtnSalva)
            .Component("BtnChiudi", &T::BtnChiudi);
        return c;
    }();
    return c;
}

TFNumeratori::TFNumeratori(TComponent* AOwner, const TAmbienteRecord& amb) : TShapedForm(AOwner), amb_(amb) {
    (void)registrate;
    LoadForm(*this, Classe());
}

// Loads the numbering of a document name for the company's current year and fills the window from
// it. The loaded copy in num_ is also what FormCloseQuery compares the typed number with.
void TFNumeratori::SetID_NOMEDOC(int ID_NOMEDOC) {
    // Asking for the series already shown does nothing, so a number being typed is not
    // overwritten. When no series was found (ID_NUM below 1) the same name is read again.
    if (ID_NOMEDOC == num_.ID_NOMEDOC && num_.ID_NUM > 0) return;
    num_ = CaricaNumeratore(amb_, ID_NOMEDOC, EsercizioAzienda(amb_));
    TIPODOC->SetCaption(num_.TIPODOC);
    NOMEDOC->SetCaption(num_.NOMEDOC);
    NOME->SetCaption(num_.NOME);
    NUM->SetText(std::to_string(num_.NUM));
    Suggerito->SetCaption(num_.Suggerito);
    const auto riempi = [](TListBox* l, const std::vector<std::string>& v) {
        l->Items().Clear();
        for (const std::string& t : v) l->Items().Add(t);
    };
    riempi(Condivisi, num_.Condivisi);
    riempi(Buchi, num_.Buchi);
    riempi(Doppi, num_.Doppi);
}

void TFNumeratori::SalvaClick() {
    const std::string t = zel::Trim(NUM->Text());
    const auto letto = InteroDigitato(t);
    if (t.empty() || !letto) {
        // Nothing is written and the window stays for a correction.
        MessaggioAttenzione(ValoreNonValido("Prossimo numero", t));
        return;
    }
    const int n = *letto;
    // A name without a series has no record to write; the window then just closes.
    if (num_.ID_NUM > 0) {
        try {
            SalvaNumeratore(amb_, num_.ID_NUM, n);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("ERRORE\r\n") + e.what());
        }
    }
    salvato_ = true;  // closes in any case, as the series' previous number stands on a failure
    Close();
}

void TFNumeratori::ChiudiClick() { Close(); }

void TFNumeratori::FormCloseQuery(bool& CanClose) {
    // num_.NUM keeps the number as loaded, even after a save. With 15 loaded and 20 typed, the
    // texts differ and closing is refused until SalvaClick sets salvato_. The comparison is
    // textual: "15 " passes after trimming, but "015" counts as a change.
    CanClose = salvato_ || num_.ID_NUM < 1 || zel::Trim(NUM->Text()) == std::to_string(num_.NUM);
    if (!CanClose) MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra!!!");
}

void TFNumeratori::FormClose(TCloseAction& Action) { Action = caFree; }

const TWindowClass& TFControlloBuchi::Classe() {
    using T = TFControlloBuchi;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFControlloBuchi", zel::forms::U_ControlloBuchi, "TShapedForm");
        c.On("DoppiClick", &T::DoppiClick).On("BuchiClick", &T::BuchiClick).On("CercaClick", &T::CercaClick)
            .On("FormClose", &T::FormClose);
        c.Component("BtnDoppi", &T::BtnDoppi).Component("BtnBuchi", &T::BtnBuchi).Component("BtnCerca", &T::BtnCerca)
            .Component("Pagine", &T::Pagine).Component("PagDoppi", &T::PagDoppi).Component("PagBuchi", &T::PagBuchi)
            .Component("TitoloDoppi", &T::TitoloDoppi).Component("TitoloBuchi", &T::TitoloBuchi)
            .Component("DsSerie", &T::DsSerie).Component("DsDoppi", &T::DsDoppi)
            .Component("DsDocumenti", &T::DsDocumenti).Component("DsBuchi", &T::DsBuchi)
            .Component("GrSerie", &T::GrSerie).Component("GrDoppi", &T::GrDoppi)
            .Component("GrDocumenti", &T::GrDocumenti).Component("GrBuchi", &T::GrBuchi);
        return c;
    }();
    return c;
}

// Three levels feed each other: the selected series fills the duplicated numbers and the gaps, and
// the selected number fills the documents that carry it. Each level is an in-memory dataset
// refilled by the scroll events.
TFControlloBuchi::TFControlloBuchi(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner),
      amb_(amb),
      serie_(zel::db::Dataset::CreateInMemory({{"ID_NUM", zel::db::FieldType::Integer},
                                               {"NOME", zel::db::FieldType::String},
                                               {"NUM", zel::db::FieldType::Integer}})),
      doppi_(zel::db::Dataset::CreateInMemory({{"NUMDOC", zel::db::FieldType::Integer},
                                               {"CONTEGGIO", zel::db::FieldType::Integer}})),
      documenti_(zel::db::Dataset::CreateInMemory({{"VAI", zel::db::FieldType::String},
                                                   {"NOMEDOC", zel::db::FieldType::String},
                                                   {"NUMDOC", zel::db::FieldType::Integer},
                                                   {"DATDOC", zel::db::FieldType::String},
                                                   {"ID_DOC", zel::db::FieldType::Integer}})),
      buchi_(zel::db::Dataset::CreateInMemory({{"NUM", zel::db::FieldType::Integer}})) {
    (void)registrate;
    LoadForm(*this, Classe());
    GrSerie->AddColumn("NOME", "Serie numerica", 160);
    GrSerie->AddColumn("NUM", "Progressivo", 70);
    GrDoppi->AddColumn("NUMDOC", "N°", 70);
    GrDoppi->AddColumn("CONTEGGIO", "Conteggio", 70);
    GrDocumenti->AddColumn("VAI", "Vai", 40);
    GrDocumenti->AddColumn("NOMEDOC", "Documento", 120);
    GrDocumenti->AddColumn("NUMDOC", "N°", 50);
    GrDocumenti->AddColumn("DATDOC", "Data", 80);
    GrBuchi->AddColumn("NUM", "Numeri mancanti", 120);
    GrDocumenti->OnCellClick = [this](TColumn& c) {
        if (c.FieldName == "VAI") VaiClick();
    };
    // The rows are loaded before AfterScroll is assigned, so filling the list does not trigger the
    // searches for every series added.
    for (const TSerieNumerazione& s : SerieNumerazione(amb_)) serie_.LoadRow({s.ID_NUM, s.NOME, s.NUM});
    serie_.AfterScroll = [this](zel::db::Dataset&) { SerieScelta(); };
    doppi_.AfterScroll = [this](zel::db::Dataset&) { DoppioScelto(); };
    DsSerie->SetDataSet(&serie_);
    DsDoppi->SetDataSet(&doppi_);
    DsDocumenti->SetDataSet(&documenti_);
    DsBuchi->SetDataSet(&buchi_);
    Pagine->SetActivePage(PagDoppi);
    serie_.First();
    // Called directly as well, so that the titles and lists are set even when there is no series
    // to scroll to.
    SerieScelta();
}

// The four datasets are members and go before the controls do, so each data source is detached
// first.
TFControlloBuchi::~TFControlloBuchi() {
    for (TDataSource* d : {DsSerie, DsDoppi, DsDocumenti, DsBuchi})
        if (d) d->SetDataSet(nullptr);
}

void TFControlloBuchi::DoppiClick() { Pagine->SetActivePage(PagDoppi); }

void TFControlloBuchi::BuchiClick() { Pagine->SetActivePage(PagBuchi); }

// Refills everything that depends on the current series. With no series the id is 0: the titles
// carry no name and no duplicates are searched for.
void TFControlloBuchi::SerieScelta() {
    const bool vuota = serie_.IsEmpty();
    const int id = vuota ? 0 : serie_.FieldByName("ID_NUM").AsInteger();
    const std::string nome = vuota ? "" : serie_.FieldByName("NOME").AsString();
    TitoloDoppi->SetCaption("Doppi: " + nome);
    TitoloBuchi->SetCaption("Buchi: " + nome);
    doppi_.EmptyDataSet();
    if (id > 0)
        for (const TDoppio& d : DoppiSerie(amb_, id)) doppi_.LoadRow({d.NUMDOC, d.Conteggio});
    doppi_.First();
    // The direct call also clears the documents of the previous series when this one has no
    // duplicates.
    DoppioScelto();
    buchi_.EmptyDataSet();
    // The gaps come from the result CercaClick stored for all series, so changing series only
    // filters it. Until that search has run the list stays empty, which does not mean there are no
    // gaps.
    for (const TBuco& b : tuttiBuchi_)
        if (b.ID_NUM == id) buchi_.LoadRow({b.NUM});
    buchi_.First();
}

// Lists the documents sharing the selected number. The "<<<" text is the cell the user clicks to
// open one, and ID_DOC is loaded without a grid column because only VaiClick needs it.
void TFControlloBuchi::DoppioScelto() {
    documenti_.EmptyDataSet();
    if (!serie_.IsEmpty() && !doppi_.IsEmpty())
        for (const TDocumentoDoppio& d : DocumentiDoppio(amb_, serie_.FieldByName("ID_NUM").AsInteger(),
                                                         doppi_.FieldByName("NUMDOC").AsInteger()))
            documenti_.LoadRow({std::string("<<<"), d.NOMEDOC, d.NUMDOC,
                                d.DATDOC ? zel::FormatDateTime("dd/mm/yyyy", *d.DATDOC) : std::string(), d.ID_DOC});
    documenti_.First();
}

// Searches the gaps of all series in one go for the company's current year, then refreshes the
// lists for the series selected.
void TFControlloBuchi::CercaClick() {
    tuttiBuchi_ = CercaBuchi(amb_, EsercizioAzienda(amb_));
    SerieScelta();
}

void TFControlloBuchi::VaiClick() {
    if (documenti_.IsEmpty()) return;
    const int id = documenti_.FieldByName("ID_DOC").AsInteger();
    // The cast gives null both when there is no such window and when it is of another type; in
    // either case the click has no effect.
    auto* editor = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"));
    if (!editor || id < 1) return;
    editor->VaiADocumento(id);
}

void TFControlloBuchi::FormClose(TCloseAction& Action) { Action = caFree; }

// Shows the totals as the document head holds them and calculates nothing, so they must be up to
// date beforehand. All nine labels are used without a check and have to be set.
void MostraTotaliTesta(const rDOCMAST& t, const TEtichetteTotali& e) {
    // The format groups thousands and always gives two decimals, so a zero total is shown as a
    // number and not as a blank.
    const auto euro = [](zel::Currency c) { return zel::FormatCurr("#,##0.00", c); };
    e.Merce->SetCaption(euro(t.TOTMERCE()));
    e.Sconto->SetCaption(euro(t.TOTSCONTO()));
    e.Spese->SetCaption(euro(t.TOTSPESE()));
    e.Imponibile->SetCaption(euro(t.TOTIMPONIBILE()));
    e.Iva->SetCaption(euro(t.TOTIVA()));
    e.Totale->SetCaption(euro(t.TOTALEFATTURA()));
    e.DaPagare->SetCaption(euro(t.TOTALEDAPAGARE()));
    e.Raee->SetCaption(euro(t.RAEE_TOT()));
    e.Prov->SetCaption(euro(t.TOTPROV()));
}

}  // namespace zelvora
