/*
 * Edits the till's options: register, price list, switches, payment kinds and prize campaign. The
 * constructor fills the controls from the database and the stored settings with apertura_ raised,
 * so handlers fired by the loading write nothing back. Payment kinds sit in an in-memory dataset
 * whose AfterPost hook writes a posted row to the database, a path shared by the save button and
 * by closing. The campaign lives in campagna_ and is copied to the controls and back. FormClose
 * stores the remaining settings and passes the choices to the till windows that are open.
 */
#include "app/pos/windows/U_CassettoRegCassa.h"

#include "app/pos/windows/U_RegCassaNew.h"

#include "app/core/U_GlobaliDB.h"
#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/journal/U_CausaliContabili.h"
#include "app/pos/windows/U_RegCassa.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_CassettoRegCassa)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
// The initialisation is what performs the registration; the comma gives the constant a value
// whatever RegisterWindowClass returns.
const bool registrata = (RegisterWindowClass(&TFCassettoRegCassa::Classe), true);
}

const TWindowClass& TFCassettoRegCassa::Classe() {
    using T = TFCassettoRegCassa;
    // Built once, at the first call. Handlers and controls are bound by strings, so the compiler
    // cannot catch a name that differs from the layout's.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFCassettoRegCassa", zel::forms::U_CassettoRegCassa, "TShapedForm");
        c.On("BtnVarieClick", &T::BtnVarieClick).On("BtnTipoIncassiClick", &T::BtnTipoIncassiClick)
            .On("BtnPremiClientiClick", &T::BtnPremiClientiClick).On("PremioExit", &T::PremioExit)
            .On("BtnNuovaCampagnaClick", &T::BtnNuovaCampagnaClick).On("BtnAttivaClick", &T::BtnAttivaClick)
            .On("ShoppingPlusClick", &T::ShoppingPlusClick).On("CassaCumulativoClick", &T::CassaCumulativoClick)
            .On("CassaPagamentoMultiploClick", &T::CassaPagamentoMultiploClick)
            .On("btnChiusuraGiornalieraClick", &T::btnChiusuraGiornalieraClick)
            .On("BtnSalvaClick", &T::BtnSalvaClick).On("BtnModificaClick", &T::BtnModificaClick)
            .On("BtnAggiungiClick", &T::BtnAggiungiClick).On("BtnCancellaClick", &T::BtnCancellaClick)
            .On("FormClose", &T::FormClose);
        c.Component("BtnVarie", &T::BtnVarie).Component("BtnTipoIncassi", &T::BtnTipoIncassi)
            .Component("BtnPremiClienti", &T::BtnPremiClienti).Component("PagPremi", &T::PagPremi)
            .Component("CAMPAGNA", &T::CAMPAGNA).Component("Premio", &T::Premio).Component("DAL", &T::DAL)
            .Component("AL", &T::AL).Component("PremioDes", &T::PremioDes).Component("LabStato", &T::LabStato)
            .Component("BtnNuovaCampagna", &T::BtnNuovaCampagna).Component("BtnAttiva", &T::BtnAttiva)
            .Component("Pagine", &T::Pagine).Component("PagVarie", &T::PagVarie)
            .Component("PagTipiIncasso", &T::PagTipiIncasso).Component("Cassa", &T::Cassa).Component("Listino", &T::Listino)
            .Component("NuovaRiga", &T::NuovaRiga).Component("StampaReport", &T::StampaReport)
            .Component("ShoppingPlus", &T::ShoppingPlus).Component("CassaCumulativo", &T::CassaCumulativo)
            .Component("CassaPagamentoMultiplo", &T::CassaPagamentoMultiplo)
            .Component("btnChiusuraGiornaliera", &T::btnChiusuraGiornaliera)
            .Component("DsTipiIncasso", &T::DsTipiIncasso).Component("GrigliaTipiIncasso", &T::GrigliaTipiIncasso)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnModifica", &T::BtnModifica)
            .Component("BtnAggiungi", &T::BtnAggiungi).Component("BtnCancella", &T::BtnCancella);
        return c;
    }();
    return c;
}

TFCassettoRegCassa::TFCassettoRegCassa(TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini, TVariabiliDB* vdb)
    : TShapedForm(AOwner),
      dati_(dati),
      ini_(ini),
      vdb_(vdb),
      tipi_(zel::db::Dataset::CreateInMemory({{"ID_TIPO_INCASSO", FieldType::Integer},
                                              {"TIPO_INCASSO", FieldType::String, 100},
                                              {"CCO", FieldType::String, 6},
                                              {"DES", FieldType::String, 124}})) {
    (void)registrata;
    LoadForm(*this, Classe());
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = 11 Order By ID_NOMEDOC");
            while (st.Next()) {
                // casse_ and the items of Cassa grow in step: the index of an item is also the
                // index of its id, and FormClose relies on this to turn the selection back into an
                // id. A null name therefore becomes an empty item and is not skipped.
                casse_.push_back(st.GetInt(0));
                Cassa->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
            }
            zel::db::Statement l(tr, "Select ID_LISTINO, LISTINO, CASSA From NOME_LISTINI Where PREDEFINITO = 1 Order By ID_LISTINO");
            while (l.Next()) {
                listini_.push_back(l.GetInt(0));
                // Same pairing with listini_. The list whose CASSA is 1 is marked, so one named
                // "Base" shows as "Base<--".
                Listino->Items().Add((l.IsNull(1) ? std::string() : l.GetString(1)) +
                                     (!l.IsNull(2) && l.GetInt(2) == 1 ? "<--" : ""));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Setting a box can fire its click handler, which would store again the value just read.
    apertura_ = true;
    if (ini_) {
        // A stored register that is no longer in the list selects nothing here; FormClose then
        // reads no selection and leaves the stored id alone.
        for (std::size_t i = 0; i < casse_.size(); ++i)
            if (casse_[i] == ini_->ID_DocCassa()) Cassa->SetItemIndex(static_cast<int>(i));
        NuovaRiga->SetChecked(ini_->NuovaRiga());
        StampaReport->SetChecked(ini_->StampaReport());
        CassaCumulativo->SetChecked(ini_->CassaCumulativo() == 1);
        CassaPagamentoMultiplo->SetChecked(ini_->CassaPagamentoMultiplo() == 1);
    }
    if (vdb_) ShoppingPlus->SetChecked(vdb_->ShoppingPlus() == 1);
    apertura_ = false;

    DsTipiIncasso->SetDataSet(&tipi_);
    GrigliaTipiIncasso->AddColumn("TIPO_INCASSO", "Tipo incasso", 250);
    GrigliaTipiIncasso->AddColumn("CCO", "Sottoconto", 250);
    // The account's description follows its code.
    tipi_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        // Rows set by the code itself bring their own description, so the lookup is skipped for
        // them. When the lookup fails, des is still empty and the description is cleared, so it
        // never belongs to the previous code.
        if (apertura_) return;
        std::string des;
        try {
            Lettura(dati_, [&](zel::db::Transaction& tr) { des = DescrizioneConto(tr, zel::Trim(f.AsString())); });
        } catch (const std::exception&) {
        }
        tipi_.FieldByName("DES").SetValue(des);
    });
    // Every posted kind is written at once.
    tipi_.AfterPost = [this](zel::db::Dataset& d) {
        if (apertura_) return;
        // The row is copied out, saved, then reopened to take the id and description that t holds
        // after the save. This matters for a new row, whose null id Corrente reads as 0.
        TTipoIncasso t = Corrente();
        try {
            SalvaTipoIncasso(dati_, t);
        } catch (const std::exception& e) {
            MessaggioAttenzione("Tabella TIPO_INCASSO\r\n" + std::string(e.what()));
            return;
        }
        // The second Post fires this same hook; the raised flag makes it return at once instead of
        // saving again without end.
        apertura_ = true;
        d.Edit();
        d.FieldByName("ID_TIPO_INCASSO").SetValue(t.ID_TIPO_INCASSO);
        d.FieldByName("DES").SetValue(t.DES);
        d.Post();
        apertura_ = false;
    };
    CaricaTipi();
    // Needs the columns added above, because Stato reaches the account column by its index, 1.
    Stato(1);
    Pagine->SetActivePage(PagVarie);
    try {
        // If the read fails, campagna_ keeps its default contents and the page shows those.
        Lettura(dati_, [&](zel::db::Transaction& tr) { campagna_ = LeggiCampagna(tr); });
    } catch (const std::exception& e) {
        MessaggioDebug(e.what());
    }
    MostraCampagna();
}

TFCassettoRegCassa::~TFCassettoRegCassa() {
    // tipi_ is destroyed with the members, before the TShapedForm base, so the data source must
    // let go of it first.
    if (DsTipiIncasso) DsTipiIncasso->SetDataSet(nullptr);
}

void TFCassettoRegCassa::CaricaTipi() {
    // Read into a vector first, so the dataset is rebuilt in one go; after a failed read v is
    // empty and so is the grid.
    std::vector<TTipoIncasso> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = CaricaTipiIncasso(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    apertura_ = true;
    tipi_.EmptyDataSet();
    // An empty account is loaded as null, not as an empty string.
    for (const TTipoIncasso& t : v)
        tipi_.LoadRow({t.ID_TIPO_INCASSO, t.TIPO_INCASSO, t.CCO.empty() ? Value() : Value(t.CCO), t.DES});
    tipi_.First();
    apertura_ = false;
}

// Copies the dataset's current row. A null id becomes 0, the mark of a kind not yet stored.
TTipoIncasso TFCassettoRegCassa::Corrente() const {
    TTipoIncasso t;
    const zel::db::Field id = tipi_.FieldByName("ID_TIPO_INCASSO");
    t.ID_TIPO_INCASSO = id.IsNull() ? 0 : id.AsInteger();
    t.TIPO_INCASSO = tipi_.FieldByName("TIPO_INCASSO").AsString();
    t.CCO = tipi_.FieldByName("CCO").AsString();
    t.DES = tipi_.FieldByName("DES").AsString();
    return t;
}

// Switches the grid and its buttons together: 2 and 3 open the grid and leave only the save button
// enabled, 1 does the reverse.
void TFCassettoRegCassa::Stato(int s) {
    stato_ = s;
    const bool modifica = s == 2 || s == 3;
    GrigliaTipiIncasso->SetReadOnly(!modifica);
    // Browsing shows the account with its description; editing, the code typed.
    TColumn& conto = GrigliaTipiIncasso->Columns(1);
    // Without the hook the cell holds the bare code, so the user edits what is stored. With it,
    // code 010203 and description Cassa show as "010203 - Cassa", a text that must not be taken
    // for the code.
    if (modifica) conto.OnGetText = nullptr;
    else
        conto.OnGetText = [this](const zel::db::Field& f) {
            const std::string cco = f.IsNull() ? std::string() : f.AsString();
            return cco.empty() ? cco : cco + " - " + tipi_.FieldByName("DES").AsString();
        };
    GrigliaTipiIncasso->ColumnsChanged();
    BtnSalva->SetEnabled(modifica);
    BtnModifica->SetEnabled(!modifica);
    BtnAggiungi->SetEnabled(!modifica);
    BtnCancella->SetEnabled(!modifica);
}

// An id missing from listini_, -1 included, leaves nothing selected, and FormClose then changes no
// price list.
void TFCassettoRegCassa::SetID_L(int ID) {
    FID_L = ID;
    Listino->SetItemIndex(-1);
    for (std::size_t i = 0; i < listini_.size(); ++i)
        if (listini_[i] == ID) Listino->SetItemIndex(static_cast<int>(i));
}

void TFCassettoRegCassa::BtnVarieClick() { Pagine->SetActivePage(PagVarie); }
void TFCassettoRegCassa::BtnTipoIncassiClick() { Pagine->SetActivePage(PagTipiIncasso); }

void TFCassettoRegCassa::BtnPremiClientiClick() { Pagine->SetActivePage(PagPremi); }

void TFCassettoRegCassa::MostraCampagna() {
    CAMPAGNA->SetText(campagna_.CAMPAGNA);
    // The alphanumeric code is shown when there is one, otherwise the numeric one; PremioExit
    // accepts both.
    Premio->SetText(campagna_.CODA.empty() ? campagna_.CODN : campagna_.CODA);
    PremioDes->SetCaption(campagna_.DES);
    DAL->SetText(campagna_.DAL ? zel::DateToStr(*campagna_.DAL) : std::string());
    AL->SetText(campagna_.AL ? zel::DateToStr(*campagna_.AL) : std::string());
    const bool attiva = campagna_.ATTIVA == 1;
    LabStato->SetCaption(attiva ? "Campagna attiva" : "Campagna non attiva");
    TFont font = LabStato->Font();
    font.Color = attiva ? clGreen : clRed;
    LabStato->SetFont(font);
    BtnAttiva->SetCaption(attiva ? "Disattiva campagna" : "Attiva campagna");
}

// The flag also tells BtnNuovaCampagnaClick which of its two steps to run, so it must change
// together with the caption.
void TFCassettoRegCassa::CampagnaModificabile(bool si) {
    campagnaInModifica_ = si;
    for (TEdit* e : {CAMPAGNA, Premio, DAL, AL}) e->SetReadOnly(!si);
    BtnNuovaCampagna->SetCaption(si ? "Salva campagna" : "Nuova campagna");
}

TCampagnaPremi TFCassettoRegCassa::CampagnaDaControlli() const {
    // Starts from campagna_ to keep what the boxes do not hold, such as the prize found by
    // PremioExit and the active flag. Text that is not a date gives no date, not an error.
    TCampagnaPremi c = campagna_;
    c.CAMPAGNA = CAMPAGNA->Text();
    zel::TDateTime d{};
    c.DAL = zel::TryStrToDate(zel::Trim(DAL->Text()), d) ? std::optional<zel::TDateTime>(d) : std::nullopt;
    c.AL = zel::TryStrToDate(zel::Trim(AL->Text()), d) ? std::optional<zel::TDateTime>(d) : std::nullopt;
    return c;
}

// Works on campagna_ itself, not on a copy. The id stays 0 for an empty code and for an unknown
// one; only the unknown one gets a warning.
void TFCassettoRegCassa::PremioExit() {
    if (!campagnaInModifica_) return;
    // The prize item by its code (alphanumeric, then numeric); an empty code clears it.
    const std::string codice = zel::Trim(Premio->Text());
    int id = 0;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            if (!codice.empty()) {
                // If "12" is the CODA of one item and the CODN of another, the Iif puts the CODA
                // match first; among equals the lowest ID_AAA wins.
                zel::db::Statement st(tr, "Select First 1 ID_AAA From AAA Where CODA = :C Or CODN = :C Order By "
                                          "Iif(CODA = :C, 0, 1), ID_AAA");
                st.Set("C", codice);
                if (st.Next()) id = st.GetInt(0);
            }
            ImpostaPremio(tr, campagna_, id);
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    PremioDes->SetCaption(campagna_.DES);
    if (!codice.empty() && id == 0) MessaggioAttenzione("Articolo inesistente: " + codice);
}

// One button, two steps. The first press runs NuovaCampagna at once and opens blank fields; the
// second saves them. After an error the step is not completed, so a failed save leaves the fields
// open for another try.
void TFCassettoRegCassa::BtnNuovaCampagnaClick() {
    try {
        if (!campagnaInModifica_) {
            // Every customer may get the prize of the new campaign.
            NuovaCampagna(dati_);
            campagna_ = TCampagnaPremi{};
            MostraCampagna();
            CampagnaModificabile(true);
            return;
        }
        // Must come before CampagnaDaControlli, which copies campagna_: the lookup puts there the
        // item for the code now in the box, even if no exit event has fired for it.
        PremioExit();
        campagna_ = CampagnaDaControlli();
        ScriviCampagna(dati_, campagna_);
    } catch (const std::exception& e) {
        MessaggioDebug(e.what());
        return;
    }
    CampagnaModificabile(false);
    MostraCampagna();
}

void TFCassettoRegCassa::BtnAttivaClick() {
    // While the campaign is being edited, what has been typed so far is written along with the
    // flag.
    TCampagnaPremi c = campagnaInModifica_ ? CampagnaDaControlli() : campagna_;
    // 1 becomes 0 and any other value becomes 1. The change is made on a copy that replaces
    // campagna_ only after the write, so a failure leaves the label and the button matching the
    // old state.
    c.ATTIVA = c.ATTIVA == 1 ? 0 : 1;
    try {
        ScriviCampagna(dati_, c);
    } catch (const std::exception& e) {
        MessaggioDebug(e.what());
        return;
    }
    campagna_ = c;
    MostraCampagna();
}

void TFCassettoRegCassa::ShoppingPlusClick() {
    if (!apertura_ && vdb_) vdb_->SetShoppingPlus(ShoppingPlus->Checked() ? 1 : 0);
    // The cast gives null when that till window is not open, and then only the setting is stored.
    if (auto* t = dynamic_cast<TFRegCassaNew*>(IstanzaFinestra("TFRegCassaNew")); t && !apertura_)
        t->MostraShoppingPlus(ShoppingPlus->Checked());
}
void TFCassettoRegCassa::CassaCumulativoClick() {
    if (!apertura_ && ini_) ini_->SetCassaCumulativo(CassaCumulativo->Checked() ? 1 : 0);
}
void TFCassettoRegCassa::CassaPagamentoMultiploClick() {
    if (!apertura_ && ini_) ini_->SetCassaPagamentoMultiplo(CassaPagamentoMultiplo->Checked() ? 1 : 0);
}

void TFCassettoRegCassa::btnChiusuraGiornalieraClick() {
    if (TForm* f = CreaFinestraUnaVolta("TFRegCassaChiusure")) f->Show();
    else MessaggioAttenzione("RegCassaChiusure non registrata");
}

void TFCassettoRegCassa::BtnAggiungiClick() {
    Stato(3);
    tipi_.Append();
}

void TFCassettoRegCassa::BtnModificaClick() {
    if (tipi_.IsEmpty()) return;
    Stato(2);
    tipi_.Edit();
}

void TFCassettoRegCassa::BtnSalvaClick() {
    // The cell editor is closed before the name is read. Post triggers AfterPost, which writes the
    // row and shows its own error, so nothing is caught here.
    GrigliaTipiIncasso->HideEditor();
    if (tipi_.State() != zel::db::DataSetState::Browse) {
        // A kind without a name is dropped.
        if (zel::Trim(tipi_.FieldByName("TIPO_INCASSO").AsString()).empty()) tipi_.Cancel();
        else tipi_.Post();
    }
    Stato(1);
}

void TFCassettoRegCassa::BtnCancellaClick() {
    if (tipi_.IsEmpty()) return;
    const TTipoIncasso t = Corrente();
    // Ids 1 to 3 are refused, and so is 0, a row with no stored id.
    if (t.ID_TIPO_INCASSO <= 3) {
        MessaggioAttenzione("Impossibile cancellare le prime tre forme di incasso!");
        return;
    }
    // The labels are in the order Annulla, OK, and 7 is the one answer that goes on; any other
    // keeps the row.
    if (DialogoMessaggio("Attenzione!", "Cancellare Tipo incasso:\r\n" + t.TIPO_INCASSO, 0, "Annulla", "OK") != 7) return;
    try {
        // The database goes first: if it refuses, the row stays in the grid as well.
        EliminaTipoIncasso(dati_, t);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    apertura_ = true;
    tipi_.Delete();
    apertura_ = false;
    Stato(1);
}

void TFCassettoRegCassa::FormClose(TCloseAction& Action) {
    // An edit still open is saved as if the button had been pressed, so a row with a blank name is
    // dropped here too.
    if (stato_ != 1) BtnSalvaClick();
    Action = caFree;
    const int i = Cassa->ItemIndex();
    // Becomes 0 when nothing is selected. Each use below tests for more than 0, so closing without
    // a choice keeps the register in use.
    const int cassa = i >= 0 && i < static_cast<int>(casse_.size()) ? casse_[static_cast<std::size_t>(i)] : 0;
    if (ini_) {
        if (cassa > 0) ini_->SetID_DocCassa(cassa);
        ini_->SetNuovaRiga(NuovaRiga->Checked());
        ini_->SetStampaReport(StampaReport->Checked());
    }
    if (auto* t = dynamic_cast<TFRegCassaNew*>(IstanzaFinestra("TFRegCassaNew"))) {
        if (cassa > 0) t->getCassa(cassa);
        // Runs even when no register is selected.
        t->CaricaBottoni();
    }
    // The till is looked up again: it may have closed meanwhile.
    auto* f = frm_ ? dynamic_cast<TFRegistratoreCassa*>(IstanzaFinestra("TFRegistratoreCassa")) : nullptr;
    if (!f) return;
    if (cassa > 0) f->CambiaCassa(cassa, NuovaRiga->Checked(), StampaReport->Checked());
    const int l = Listino->ItemIndex();
    const int listino = l >= 0 && l < static_cast<int>(listini_.size()) ? listini_[static_cast<std::size_t>(l)] : -1;
    // With an open receipt on list 2, choosing 5 changes it; choosing 2 again or nothing does not.
    // FID_L of -1 means there is no receipt to change.
    if (FID_L != -1 && listino != -1 && listino != FID_L) {
        MessaggioAttenzione("Cambio listino per questo scontrino");
        f->CambiaListinoScontrino(listino);
    }
}

}  // namespace zelvora
