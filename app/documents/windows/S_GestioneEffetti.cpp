/*
 * Lists the customers' due dates collected by bank receipt and turns the ticked ones into a file
 * for the chosen company bank. Carica fills righe_, scelte_ and the grid dataset riba_ in the same
 * order, so a grid position serves as an index into all three. Cell clicks go to Scegli, which
 * flips a tick, or Elimina, which parks a bill. GeneraRiba runs in a fixed order: check, build,
 * write, print, ask, mark as presented, pass to the journal, close. FormClose hands the bank and
 * the SIA code back to the environment's save function.
 */
#include "app/documents/windows/S_GestioneEffetti.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/journal/windows/U_ScadenzarioFinestra.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/U_RepView.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/ui/FileDialogs.h"

ZEL_FORM(S_GestioneEffetti)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression runs the registration during static initialisation and leaves true in the
// constant. The constructor mentions the constant only so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFGestioneEffetti::Classe), true);

std::string Euro(zel::Currency c) { return zel::FormatFloat(",0.00", c.ToDouble()); }
// A missing date becomes an empty cell.
std::string Data(const std::optional<zel::TDateTime>& d) { return d ? zel::FormatDateTime("dd/mm/yyyy", *d) : ""; }
}  // namespace

void RegistraGestioneEffetti() {
    // The environment is asked for inside the lambda, so it is read when a window is created and
    // not when the factory is registered.
    RegistraFinestra("TFGestioneEffetti", [](TComponent* owner) -> TForm* {
        return new TFGestioneEffetti(owner, AmbienteDocumenti());
    });
}

const TWindowClass& TFGestioneEffetti::Classe() {
    using T = TFGestioneEffetti;
    // Built once, on the first call, and shared by later windows. The names given as text are what
    // ties the layout to the members, so a rename in the layout has to be repeated here.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFGestioneEffetti", zel::forms::S_GestioneEffetti, "TShapedForm");
        c.On("cxID_BANPropertiesEditValueChanged", &T::cxID_BANPropertiesEditValueChanged)
            .On("cxImageComboBox1PropertiesEditValueChanged", &T::cxImageComboBox1PropertiesEditValueChanged)
            .On("BtnStampaClick", &T::BtnStampaClick)
            .On("btnRefreshClick", &T::btnRefreshClick)
            .On("BtnCassettoClick", &T::BtnCassettoClick)
            .On("FormClose", &T::FormClose);
        c.Component("cxID_BAN", &T::cxID_BAN).Component("flt", &T::flt).Component("cxSIA", &T::cxSIA)
            .Component("Raggruppamento", &T::Raggruppamento).Component("RichiestaEsito", &T::RichiestaEsito)
            .Component("DsRiba", &T::DsRiba).Component("gRiBa", &T::gRiBa).Component("lblBanca", &T::lblBanca)
            .Component("lblSIA", &T::lblSIA).Component("lblErrore", &T::lblErrore)
            .Component("lblDisabilitato", &T::lblDisabilitato).Component("lblTotaleTitolo", &T::lblTotaleTitolo)
            .Component("lblTotale", &T::lblTotale).Component("lblEffetti", &T::lblEffetti)
            .Component("BtnStampa", &T::BtnStampa).Component("btnRefresh", &T::btnRefresh)
            .Component("BtnCassetto", &T::BtnCassetto);
        return c;
    }();
    return c;
}

// The dataset exists for display: dates and amounts are kept as formatted text, and calculations
// use the typed values in righe_. TESTBAN has no column but is stored because the cell styling
// reads it.
TFGestioneEffetti::TFGestioneEffetti(TComponent* AOwner, const TAmbienteDocumenti& amb)
    : TShapedForm(AOwner),
      salva_(amb.SalvaBancaRiba),
      amb_(amb.Documento.Rec),
      riba_(zel::db::Dataset::CreateInMemory({{"SCAD", zel::db::FieldType::String},
                                              {"RAG", zel::db::FieldType::String},
                                              {"NDOC", zel::db::FieldType::String},
                                              {"DATDOC", zel::db::FieldType::String},
                                              {"IMPOR", zel::db::FieldType::String},
                                              {"PAGAME", zel::db::FieldType::String},
                                              {"Scegli", zel::db::FieldType::String},
                                              {"Elimina", zel::db::FieldType::String},
                                              {"ABI", zel::db::FieldType::String},
                                              {"CAB", zel::db::FieldType::String},
                                              {"BANCA", zel::db::FieldType::String},
                                              {"TESTBAN", zel::db::FieldType::Integer}})) {
    (void)registrata;
    // Has to come before the rest of the body: the control pointers start as null and are used
    // from here on.
    LoadForm(*this, Classe());
    // Without this function azienda_ keeps its default values and the window still opens.
    if (amb.AziendaRiba) azienda_ = amb.AziendaRiba();
    banche_ = BancheAzienda(amb_);
    std::vector<std::string> nomi;
    // The combo box items follow the order of banche_, so an item index is also an index into the
    // vector. -1 leaves no bank selected, which GeneraRiba refuses. The stored key is text: " 7 "
    // matches bank 7 after trimming.
    int scelta = -1;
    for (std::size_t i = 0; i < banche_.size(); ++i) {
        nomi.push_back(banche_[i].AGE);
        if (std::to_string(banche_[i].ID_BAN) == zel::Trim(azienda_.BANCA_RIBA)) scelta = static_cast<int>(i);
    }
    cxID_BAN->Items().Assign(nomi);
    cxID_BAN->SetItemIndex(scelta);
    cxSIA->SetText(azienda_.COD_SIA);
    const struct {
        const char* campo;
        const char* titolo;
        int larghezza;
    } colonne[] = {{"SCAD", "Scadenza", 80},      {"RAG", "Cliente", 200},  {"NDOC", "N° doc.", 70},
                   {"DATDOC", "Data doc.", 80},   {"IMPOR", "Importo", 80}, {"PAGAME", "Forma Pagamento", 130},
                   {"Scegli", "Scegli", 50},      {"Elimina", "Elimina", 50}, {"ABI", "ABI", 50},
                   {"CAB", "CAB", 50},            {"BANCA", "Banca", 120}};
    // The order of this table matters: Carica retitles the tick column by its position, 6 counting
    // from 0.
    for (const auto& c : colonne) gRiBa->AddColumn(c.campo, c.titolo, c.larghezza);
    gRiBa->OnCellClick = [this](TColumn& c) {
        // RecNo counts from 1 and righe_ from 0, so record 3 is righe_[2]. A RecNo of 0 gives -1,
        // which Scegli and Elimina both turn away.
        const int riga = riba_.RecNo() - 1;
        if (c.FieldName == "Scegli") Scegli(riga);
        else if (c.FieldName == "Elimina") Elimina(riga);
    };
    // A customer whose bank lacks ABI or CAB in the error style, a payment term that
    // makes no RiBa in the disabled one; the legend says which is which.
    const auto stile = [](const char* nome) {
        // Looked up at each call, so styles from the shared form are used whenever that form
        // exists, and the common defaults otherwise.
        const TFComuniForm* k = FComuni();
        return k ? k->Stile(nome) : StileComune(nome, TColoriGriglia{});
    };
    // Merges a style into the cell: clNone means "leave the grid's colour", and bold can be added
    // but not taken away.
    const auto cella = [](const std::optional<TStile>& st, TCellStyle& s) {
        if (!st) return;
        if (st->Sfondo != clNone) s.Color = st->Sfondo;
        if (st->Testo != clNone) s.TextColor = st->Testo;
        s.Bold = s.Bold || st->Grassetto;
    };
    // The payment term is tested first, so a row with TESTBAN 0 looks disabled even when its ABI
    // or CAB is missing too.
    gRiBa->OnGetContentStyle = [stile, cella](const zel::db::Dataset& r, const TColumn* c, TCellStyle& s) {
        if (!c) return;
        if (r.FieldByName("TESTBAN").AsInteger() == 0) cella(stile("StileDisabilitato"), s);
        else if (!BancaClienteCompleta(r.FieldByName("ABI").AsString(), r.FieldByName("CAB").AsString()))
            cella(stile("StileErrore"), s);
    };
    // The legend labels go through the same lookup as the cells, so both change together when a
    // style does.
    for (auto [etichetta, nome] : {std::pair{lblErrore, "StileErrore"}, {lblDisabilitato, "StileDisabilitato"}})
        if (const std::optional<TStile> st = stile(nome)) {
            if (st->Sfondo != clNone) etichetta->SetColor(st->Sfondo);
            TFont f = etichetta->Font();
            if (st->Testo != clNone) f.Color = st->Testo;
            f.Style = st->Grassetto ? TFontStyles{fsBold} : f.Style;
            etichetta->SetFont(f);
        }
    // Attached before the first load; the columns must already exist too, since Carica sets the
    // title of one of them.
    DsRiba->SetDataSet(&riba_);
    Carica();
}

TFGestioneEffetti::~TFGestioneEffetti() {
    // Members are destroyed before the base form, so the data source must let go of riba_ here or
    // it would point to a dead dataset.
    if (DsRiba) DsRiba->SetDataSet(nullptr);
}

// Rebuilds the whole list from the stored due dates. Ticks not yet presented are lost and the
// total goes back to zero, so callers use it after a stored change or a change of filter.
void TFGestioneEffetti::Carica() {
    const bool tutte = flt->ItemIndex() == 1;
    righe_.clear();
    try {
        // On failure righe_ stays empty, and the code below then shows an empty list instead of
        // the old rows.
        righe_ = EffettiRiba(amb_, tutte);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nella lettura delle scadenze\r\n") + e.what());
    }
    // A bill already presented (or parked) shows ticked under "Tutte", as "Emesso".
    scelte_.assign(righe_.size(), false);
    for (std::size_t i = 0; i < righe_.size(); ++i) scelte_[i] = righe_[i].ID_BAN != 0;
    riba_.EmptyDataSet();
    // Rows must be loaded in the order of righe_, because a click finds its bill by record
    // position.
    for (std::size_t i = 0; i < righe_.size(); ++i) {
        const TRigaEffetto& r = righe_[i];
        riba_.LoadRow({Data(r.E.SCAD), r.E.RAG, r.E.NDOC, Data(r.E.DATDOC), Euro(r.E.IMPOR), r.PAGAME,
                       std::string(scelte_[i] ? "X" : ""), std::string(""), r.E.ABI, r.E.CAB, r.BANCA, r.TESTBAN});
    }
    riba_.First();
    gRiBa->Columns(6).Title = tutte ? "Emesso" : "Scegli";
    gRiBa->ColumnsChanged();
    // Under "Tutte" the ticks mean "already issued" and not "to present", so printing is switched
    // off.
    BtnStampa->SetEnabled(!tutte);
    // The total counts bills ticked by hand. The ticks set above from a stored bank are not part
    // of it.
    totale_ = zel::Currency();
    conteggio_ = 0;
    MostraTotale();
}

void TFGestioneEffetti::MostraTotale() {
    lblTotale->SetCaption(Euro(totale_));
    lblEffetti->SetCaption("Effetti " + std::to_string(conteggio_));
}

// Flips the tick of one row. A new tick lives in memory until GeneraRiba, while an untick is also
// stored as bank 0. From an empty selection, ticking a bill of 120.00 shows 120.00 and "Effetti
// 1".
void TFGestioneEffetti::Scegli(int riga) {
    if (riga < 0 || riga >= static_cast<int>(righe_.size())) return;
    TRigaEffetto& r = righe_[static_cast<std::size_t>(riga)];
    const bool ora = !scelte_[static_cast<std::size_t>(riga)];
    // ID_BAN is 0 for a bill still to present, the bank's key once presented and -1 when parked.
    // Rows other than 0 start ticked, so their first click takes the other branch.
    if (r.ID_BAN < 1 && ora) {
        totale_ += r.E.IMPOR;
        ++conteggio_;
        scelte_[static_cast<std::size_t>(riga)] = true;
    } else {
        // An untick, or a presented bill that becomes to do again.
        try {
            // Stored first: if this throws, the method returns with the row, its tick and the
            // total unchanged.
            ImpostaBancaEffetto(amb_, r.E.ID_SCADFA, 0);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore nel salvataggio della scadenza\r\n") + e.what());
            return;
        }
        r.ID_BAN = 0;
        scelte_[static_cast<std::size_t>(riga)] = false;
        if (flt->ItemIndex() == 0) {
            totale_ -= r.E.IMPOR;
            --conteggio_;
        }
    }
    // Writes to the current record, which must be the one riga stands for. The click handler
    // guarantees that by deriving riga from RecNo.
    riba_.Edit();
    riba_.FieldByName("Scegli").SetValue(std::string(scelte_[static_cast<std::size_t>(riga)] ? "X" : ""));
    riba_.Post();
    MostraTotale();
}

void TFGestioneEffetti::Elimina(int riga) {
    if (riga < 0 || riga >= static_cast<int>(righe_.size())) return;
    // The dialog returns 1 for its first button, here "OK"; any other answer leaves the bill in
    // the list.
    if (DialogoMessaggio("Attenzione !", "Elimino la scadenza dall'elenco ?", 0, "OK", "Annulla") != 1) return;
    try {
        // Parked with -1: no bank of the company has that key.
        ImpostaBancaEffetto(amb_, righe_[static_cast<std::size_t>(riga)].E.ID_SCADFA, -1);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio della scadenza\r\n") + e.what());
        return;
    }
    // A reload, and not the removal of one row, keeps rows, ticks and grid aligned.
    Carica();
}

void TFGestioneEffetti::cxID_BANPropertiesEditValueChanged() {
    const int i = cxID_BAN->ItemIndex();
    // Kept in azienda_, from where CreaFileRiba receives it and FormClose saves it. With no
    // selection the previous key stays.
    if (i >= 0) azienda_.BANCA_RIBA = std::to_string(banche_[static_cast<std::size_t>(i)].ID_BAN);
}

void TFGestioneEffetti::cxImageComboBox1PropertiesEditValueChanged() { Carica(); }

// An error while the due dates are being put in order is reported, but the list is reloaded all
// the same.
void TFGestioneEffetti::btnRefreshClick() {
    // The due dates carried from earlier years take their subjects again first.
    try {
        TFSistemaScadfa s(nullptr, AmbienteScadenzario());
        s.Show();
        s.ImportaDati();
        s.Close();
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel sistemare lo scadenzario\r\n") + e.what());
    }
    Carica();
    MessaggioAttenzione("Dati rinfrescati");
}

void TFGestioneEffetti::BtnCassettoClick() {
    // The journal's RiBa options: the causal of the presentation entries.
    try {
        TFCassettoRiba r(nullptr, AmbienteScadenzario());
        r.ShowModal();
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFGestioneEffetti::BtnStampaClick() { GeneraRiba(); }

// Nothing is marked until the file is written and the user has confirmed the print. Leaving at an
// earlier step keeps the bills to present, so the run can be repeated.
void TFGestioneEffetti::GeneraRiba() {
    const int b = cxID_BAN->ItemIndex();
    if (b < 0) {
        MessaggioAttenzione("Inserire la banca domiciliataria !");
        return;
    }
    const std::string sia = zel::Trim(cxSIA->Text());
    if (sia.empty()) {
        MessaggioAttenzione("Inserire il codice SIA (richiedilo alla tua banca) !");
        cxSIA->SetFocus();
        return;
    }
    std::vector<TEffettoRiba> effetti;
    // A bill goes into the file when it is ticked, not yet assigned to a bank and has a TESTBAN
    // other than 0. A ticked row with TESTBAN 0 is left out.
    for (std::size_t i = 0; i < righe_.size(); ++i)
        if (scelte_[i] && righe_[i].ID_BAN == 0 && righe_[i].TESTBAN != 0) effetti.push_back(righe_[i].E);
    if (effetti.empty()) {
        MessaggioAttenzione("Non è stata selezionata alcuna scadenza !");
        return;
    }
    const TBancaAzienda& banca = banche_[static_cast<std::size_t>(b)];
    TFileRiba file;
    try {
        // An exception here ends the run before any file or mark exists.
        file = CreaFileRiba(effetti, banca.Codici, azienda_,
                            {sia, Raggruppamento->Checked(), RichiestaEsito->Checked(), zel::Now()});
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    // The warnings and the account to be credited are shown before the save dialog, so the user
    // can still stop by cancelling there.
    for (const std::string& a : file.Avvisi) MessaggioAttenzione(a);
    MessaggioAttenzione("Il conto corrente dove verranno accreditate le riba è : " + zel::Trim(banca.Codici.CCORR));
    TSaveDialog dlg(this);
    dlg.SetFileName("Riba.txt");
    dlg.SetFilter("File di testo|*.txt");
    if (!dlg.Execute()) return;  // nothing written, nothing marked
    {
        // Binary mode writes the line ends exactly as TestoFileRiba built them. An existing file
        // is replaced.
        std::ofstream out(dlg.FileName(), std::ios::binary | std::ios::trunc);
        out << TestoFileRiba(file);
        // Closed before the test, because buffered data may reach the disk only now and a full
        // disk would otherwise go unnoticed.
        out.close();
        if (!out) {
            MessaggioAttenzione("Impossibile scrivere il file " + dlg.FileName());
            return;
        }
    }
    // Returns nothing: a missing template or a print error is only reported, and the question that
    // follows decides whether to go on.
    StampaDistinta(effetti, banca.AGE);
    if (DialogoMessaggio("Attenzione !", "La stampa è andata a buon fine ?", 0, "OK", "Annulla") != 1) return;
    try {
        // Uses the keys reported back in file.Presentati, together with the key of the chosen
        // bank.
        SegnaPresentati(amb_, banca.ID_BAN, file.Presentati);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("Errore nel salvataggio delle scadenze\r\n") + e.what());
        return;
    }
    // The presentation recorded in the journal: the collection entry of the presented bills.
    std::vector<std::pair<int, zel::Currency>> voci;
    for (const TEffettoRiba& e : effetti) voci.emplace_back(e.ID_SCADFA, e.IMPOR);
    // Reached only when the marking has succeeded. Close then leads to FormClose, where bank and
    // SIA code are saved.
    ApriGenerazionePagamenti(TTipoPag::tpRiba, voci, true, nullptr);
    Close();
}

void TFGestioneEffetti::StampaDistinta(const std::vector<TEffettoRiba>& effetti, const std::string& banca) {
    TRepView* host = ModuloReport() ? ModuloReport()->RepView.get() : nullptr;
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return;
    }
    // "Ricevute Bancarie.zrp" of the last report folder named "42-...".
    std::string modello;
    // With an error code, a report folder that cannot be opened gives an empty list instead of an
    // exception, and the method ends at the "Manca il report" message.
    std::error_code ec;
    std::vector<std::filesystem::path> cartelle;
    for (const auto& e : std::filesystem::directory_iterator(host->ReportDir(), ec))
        if (e.is_directory(ec) && e.path().filename().string().rfind("42-", 0) == 0) cartelle.push_back(e.path());
    // Sorted so that the last match wins: if "42-A" and "42-B" both hold the template, the one in
    // "42-B" is used; if only "42-A" has it, that one is.
    std::sort(cartelle.begin(), cartelle.end());
    for (const auto& c : cartelle)
        if (std::filesystem::is_regular_file(c / "Ricevute Bancarie.zrp", ec)) modello = (c / "Ricevute Bancarie.zrp").string();
    if (modello.empty()) {
        MessaggioAttenzione("Manca il report :" + host->ReportDir() + "42-.../Ricevute Bancarie.zrp");
        return;
    }
    // Unlike in riba_, the due date and the amount keep their own types here; the document date is
    // still passed as text.
    zel::db::Dataset ds = zel::db::Dataset::CreateInMemory({{"SCAD", zel::db::FieldType::Date},
                                                            {"RAG", zel::db::FieldType::String},
                                                            {"NDOC", zel::db::FieldType::String},
                                                            {"DATDOC", zel::db::FieldType::String},
                                                            {"ABI", zel::db::FieldType::String},
                                                            {"CAB", zel::db::FieldType::String},
                                                            {"IMPOR", zel::db::FieldType::Numeric, 0, 2}});
    for (const TEffettoRiba& e : effetti) ds.LoadRow({e.SCAD, e.RAG, e.NDOC, Data(e.DATDOC), e.ABI, e.CAB, e.IMPOR});
    TRichiestaReport r{modello};
    // RAGGR runs opposite to the check box: ticked gives "0", unticked "1".
    r.Variabili = {"BANCA=" + banca, std::string("RAGGR=") + (Raggruppamento->Checked() ? "0" : "1")};
    // The request holds a pointer to the local dataset, so ds has to outlive the ReportStampa
    // call.
    r.Dataset["Riba"] = &ds;
    try {
        host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

// The bank was already copied to azienda_ when it was changed, while the SIA code is read from its
// field only now. A failed save is reported and does not keep the window open.
void TFGestioneEffetti::FormClose(TCloseAction& Action) {
    azienda_.COD_SIA = zel::Trim(cxSIA->Text());
    if (salva_) {
        try {
            salva_(azienda_.BANCA_RIBA, azienda_.COD_SIA);
        } catch (const std::exception& e) {
            MessaggioAttenzione(std::string("Errore nel salvataggio dei dati azienda\r\n") + e.what());
        }
    }
    Action = caFree;
}

}  // namespace zelvora
