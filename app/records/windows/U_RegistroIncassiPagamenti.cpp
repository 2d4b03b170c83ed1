/*
 * Lists the instalments of one register, collections or payments, and flips their exclusion
 * directly in the database, reading the list again after each change. A second page edits the
 * other income components: corrente_ holds the row in the editors, and stato_ moves from browse to
 * edit or insert at the first change and back on save, cancel or reload. The list boxes mirror
 * rate_ and altri_ line by line, so a list index is also the index of the row behind it. Printing
 * hands the template of the chosen kind to the report host, after checking that file and host
 * exist.
 */
#include "app/records/windows/U_RegistroIncassiPagamenti.h"

#include <filesystem>

#include "app/core/U_GlobaliDB.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/records/U_EditorComuni.h"
#include "app/records/U_ModuliCondivisi.h"
#include "app/records/windows/U_ComuniForm.h"
#include "app/reports/U_ModuloReport.h"
#include "platform/core/Currency.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

ZEL_FORM(U_RegistroIncassiPagamenti)

namespace zelvora {

using namespace zel::ui;

namespace {
// Registers the window class while this unit's statics are initialised. The comma expression gives
// the constant a value, and the constructor mentions it so that it counts as used.
const bool registrata = (RegisterWindowClass(&TFRegistroIncassiPagamenti::Classe), true);
std::string D(const TDataNull& d) { return d ? zel::DateToStr(*d) : std::string(); }
std::string Euro(zel::Currency c) {
    return zel::FormatCurr(" ,0.00;- ,0.00", c);
}
// Null when there is no report module or it has no view, so callers test the result before using
// it.
TRepView* Host() { return ModuloReport() ? ModuloReport()->RepView.get() : nullptr; }
}  // namespace

const TWindowClass& TFRegistroIncassiPagamenti::Classe() {
    using T = TFRegistroIncassiPagamenti;
    // Built at the first call and shared afterwards. The strings tie the layout's event and
    // component names to the members, so renaming one side means renaming the other.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFRegistroIncassiPagamenti", zel::forms::U_RegistroIncassiPagamenti, "TShapedForm");
        c.On("TipoCambiato", &T::TipoCambiato).On("EscludiClick", &T::EscludiClick)
            .On("EscludiTuttoClick", &T::EscludiTuttoClick).On("IncludiTuttoClick", &T::IncludiTuttoClick)
            .On("AnniPrecedentiClick", &T::AnniPrecedentiClick).On("TastoGiu", &T::TastoGiu)
            .On("PuoChiudere", &T::PuoChiudere).On("IncassiPagamentiClick", &T::IncassiPagamentiClick)
            .On("AltriComponentiClick", &T::AltriComponentiClick).On("ModalitaCambiata", &T::ModalitaCambiata)
            .On("AltroClick", &T::AltroClick).On("NuovoAltroClick", &T::NuovoAltroClick)
            .On("SalvaAltroClick", &T::SalvaAltroClick).On("EliminaAltroClick", &T::EliminaAltroClick)
            .On("AnnullaAltroClick", &T::AnnullaAltroClick).On("AltroModificato", &T::AltroModificato)
            .On("VideoClick", &T::VideoClick).On("StampaClick", &T::StampaClick);
        c.Component("Pagine", &T::Pagine).Component("PagRate", &T::PagRate).Component("PagAltri", &T::PagAltri)
            .Component("rgIncassiPagamenti", &T::rgIncassiPagamenti).Component("lblSoggetto", &T::lblSoggetto)
            .Component("lbRate", &T::lbRate).Component("rgModalita", &T::rgModalita).Component("lbAltri", &T::lbAltri)
            .Component("DATA", &T::DATA).Component("DESCRIZIONE", &T::DESCRIZIONE).Component("CIFRA", &T::CIFRA);
        return c;
    }();
    return c;
}

TFRegistroIncassiPagamenti::TFRegistroIncassiPagamenti(TComponent* AOwner, const TAmbienteRecord& amb)
    : TShapedForm(AOwner), amb_(amb) {
    (void)registrata;
    // The control pointers are null until the layout is loaded, so this comes before any line that
    // uses them.
    LoadForm(*this, Classe());
    InizioEsercizio = zel::EncodeDate(zel::YearOf(zel::Date()), 1, 1);
    // VarDB is tested twice: first that the accessor is set, then that it returns an object. If
    // either is missing, 1 January of the current year stays.
    if (TModuliCondivisi* m = ModuliCondivisi(); m && m->Comuni().Ambiente().VarDB)
        if (TVariabiliDB* v = m->Comuni().Ambiente().VarDB()) InizioEsercizio = v->InizioEsercizio();
    // The report folder is read once, here. With no host at this point the two template paths stay
    // relative.
    const std::string reportDir = Host() ? Host()->ReportDir() : std::string();
    FREGISTRO_INCASSI = reportDir + "39-Scadenziario/Registro Incassi.zrp";
    FREGISTRO_PAGAMENTI = reportDir + "39-Scadenziario/Registro Pagamenti.zrp";
    if (TFComuniForm* c = FComuni()) CIFRA->SetRepositoryItem(c->Item("Euro2"));
    rgModalita->SetItemIndex(0);
    Pagine->SetActivePage(PagRate);
    rgIncassiPagamenti->SetItemIndex(0);
    // Called explicitly so that the caption and the list are filled for the kind just set.
    TipoCambiato();
}

// ---- instalments

void TFRegistroIncassiPagamenti::TipoCambiato() {
    const bool pagamenti = rgIncassiPagamenti->ItemIndex() == 1;
    lblSoggetto->SetCaption(pagamenti ? "Fornitore - Data pagamento" : "Cliente - Data incasso");
    Carica();
}

// Reads the chosen register again and rebuilds the list in the order of rate_. Index 1 means
// payments; any other index, including -1 for no choice, means collections.
void TFRegistroIncassiPagamenti::Carica() {
    // Taken before the list is cleared. The selection returns by position, not by ID, and is
    // dropped when the new list is too short.
    const int sel = lbRate->ItemIndex();
    rate_ = RateRegistro(amb_.Connessione(), rgIncassiPagamenti->ItemIndex() == 1 ? 1 : 0);
    lbRate->Items().Clear();
    for (const TRataRegistro& r : rate_)
        lbRate->Items().Add(std::string(r.ESCLUDI_SEMP ? "[Escludi] " : "") + r.NDOC + "  " + D(r.DATDOC) + "  " +
                            r.SOGGETTO + "  " + D(r.SCAD) + "  " + Euro(r.IMPOR) + "  " + D(r.PN_DATAREG) +
                            (r.PAGATO ? "  pagato" : ""));
    if (sel >= 0 && sel < lbRate->Items().Count()) lbRate->SetItemIndex(sel);
}

// Common end of the exclusion commands. After a failure the message is shown and the list is still
// reloaded, so it shows what the database holds rather than what was asked.
void TFRegistroIncassiPagamenti::Escludi(const std::vector<int>& ids, bool escludi) {
    try {
        EscludiRate(amb_.Connessione(), ids, escludi);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("SCADFA\r\n") + e.what());
    }
    Carica();
}

void TFRegistroIncassiPagamenti::EscludiClick() {
    const int i = lbRate->ItemIndex();
    if (i < 0 || i >= static_cast<int>(rate_.size())) return;
    const TRataRegistro& r = rate_[static_cast<std::size_t>(i)];
    // Passes the opposite of the present state: a flag of 0 asks for exclusion, any other value
    // asks for inclusion.
    Escludi({r.ID_SCADFA}, r.ESCLUDI_SEMP == 0);
}

void TFRegistroIncassiPagamenti::EscludiTuttoClick() {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    Escludi(ids, true);
}

void TFRegistroIncassiPagamenti::IncludiTuttoClick() {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate_) ids.push_back(r.ID_SCADFA);
    Escludi(ids, false);
}

// RateAnniPrecedenti picks the IDs among the rows already loaded, using the fiscal year's start as
// the limit; the picked rows are excluded, never toggled.
void TFRegistroIncassiPagamenti::AnniPrecedentiClick() { Escludi(RateAnniPrecedenti(rate_, InizioEsercizio), true); }

// ---- pages

void TFRegistroIncassiPagamenti::IncassiPagamentiClick() {
    if (Pagine->ActivePage() == PagRate || !FormChiudibile(stato_)) return;
    Pagine->SetActivePage(PagRate);
    // Leaving the page closes the components' list.
    altri_.clear();
    lbAltri->Items().Clear();
}

void TFRegistroIncassiPagamenti::AltriComponentiClick() {
    Pagine->SetActivePage(PagAltri);
    CaricaAltri();
}

// ---- other income components

void TFRegistroIncassiPagamenti::ModalitaCambiata() {
    // A row being typed is never dropped by reloading the list under it.
    if (!FormChiudibile(stato_)) {
        // The chooser has already moved when this runs, so it is put back to the kind of the row
        // being typed.
        rgModalita->SetItemIndex(corrente_.MODALITA == "P" ? 1 : 0);
        return;
    }
    CaricaAltri();
}

// Reloads the list and returns to browse, with corrente_ set to the selected row, or emptied
// (ID_ACR 0) when nothing is selected. Text still in the editors is replaced.
void TFRegistroIncassiPagamenti::CaricaAltri() {
    const int sel = lbAltri->ItemIndex();
    altri_ = AltriComponenti(amb_.Connessione(), Modalita());
    lbAltri->Items().Clear();
    for (const TAltroComponente& r : altri_)
        lbAltri->Items().Add(D(r.DATA) + "  " + r.DESCRIZIONE + "  " + Euro(r.CIFRA));
    if (sel >= 0 && sel < lbAltri->Items().Count()) lbAltri->SetItemIndex(sel);
    corrente_ = {};
    if (lbAltri->ItemIndex() >= 0) corrente_ = altri_[static_cast<std::size_t>(lbAltri->ItemIndex())];
    // Set before MostraAltro, which reads the state to decide whether an amount is shown.
    stato_ = stBrowse;
    MostraAltro();
}

void TFRegistroIncassiPagamenti::MostraAltro() {
    // While this is set AltroModificato ignores changes, so filling the editors is not mistaken
    // for typing.
    mostrando_ = true;
    DATA->SetText(D(corrente_.DATA));
    DESCRIZIONE->SetText(corrente_.DESCRIZIONE);
    // An empty row in browse shows a blank amount, while a new row in insert shows its zero
    // formatted as an amount.
    CIFRA->SetText(corrente_.ID_ACR || stato_ == stInsert ? Euro(corrente_.CIFRA) : std::string());
    mostrando_ = false;
}

void TFRegistroIncassiPagamenti::AltroClick() {
    const int i = lbAltri->ItemIndex();
    // A click during an edit is ignored, so corrente_ stays the row being typed even if the list
    // selection moves.
    if (i < 0 || i >= static_cast<int>(altri_.size()) || stato_ != stBrowse) return;
    corrente_ = altri_[static_cast<std::size_t>(i)];
    MostraAltro();
}

void TFRegistroIncassiPagamenti::AltroModificato() {
    if (mostrando_ || stato_ != stBrowse) return;
    // Typing over a listed row edits it; with no row it starts a new one.
    if (corrente_.ID_ACR) {
        stato_ = stEdit;
        return;
    }
    stato_ = stInsert;
    // Fixed when typing starts, so ModalitaCambiata knows which kind to restore if the chooser is
    // moved meanwhile.
    corrente_.MODALITA = Modalita();
}

void TFRegistroIncassiPagamenti::NuovoAltroClick() {
    if (Pagine->ActivePage() != PagAltri || stato_ != stBrowse) return;
    corrente_ = {};
    corrente_.MODALITA = Modalita();
    corrente_.DATA = zel::Date();
    // The state changes before the editors are filled, so the zero amount is displayed.
    stato_ = stInsert;
    MostraAltro();
    if (DESCRIZIONE->CanFocus()) DESCRIZIONE->SetFocus();
}

void TFRegistroIncassiPagamenti::SalvaAltroClick() {
    if (stato_ == stBrowse) return;
    // Works on a copy: when a check or the database refuses the row, corrente_ and the state are
    // unchanged and the user can go on typing.
    TAltroComponente r = corrente_;
    r.DESCRIZIONE = DESCRIZIONE->Text();
    const std::string data = zel::Trim(DATA->Text());
    if (data.empty()) {
        // A blank date is accepted and stored as no date; a text that is not a date stops the
        // save.
        r.DATA.reset();
    } else if (zel::TDateTime d; zel::TryStrToDate(data, d)) {
        r.DATA = d;
    } else {
        MessaggioAttenzione("La data " + data + " non è valida.");
        return;
    }
    // A text that is no amount is refused here, not emptied to a zero posted silently;
    // the shared money editor then checks its limits.
    if (TEsitoEditor e = ValidaCifra(CIFRA->Text()); e.messaggio) {
        MessaggioAttenzione(*e.messaggio);
        return;
    }
    // The repository item is assigned in the constructor when the shared form exists; without it
    // this check is skipped.
    if (CIFRA->RepositoryItem() && !CIFRA->ValidateEdit()) return;
    const std::string cifra = zel::Trim(CIFRA->Text());
    const auto c = zel::ParseTypedAmount(cifra);
    r.CIFRA = c ? *c : zel::Currency();
    try {
        SalvaAltroComponente(amb_.Connessione(), r);
    } catch (const std::exception& e) {
        // The row stays as typed, for correction.
        MessaggioAttenzione(std::string("ALTRI_COMPONENTI_REDDITO\r\n") + e.what());
        return;
    }
    stato_ = stBrowse;
    // The ID is taken from r after saving. CaricaAltri restores the selection by position, and the
    // saved row may now stand elsewhere, so the loop finds it by ID.
    const int id = r.ID_ACR;
    CaricaAltri();
    for (std::size_t i = 0; i < altri_.size(); ++i)
        if (altri_[i].ID_ACR == id) {
            lbAltri->SetItemIndex(static_cast<int>(i));
            corrente_ = altri_[i];
            MostraAltro();
        }
}

// Reading the rows again puts the stored values back over the typed ones, or empties the editors
// when no row is selected.
void TFRegistroIncassiPagamenti::AnnullaAltroClick() {
    stato_ = stBrowse;
    CaricaAltri();
}

void TFRegistroIncassiPagamenti::EliminaAltroClick() {
    if (stato_ != stBrowse || !corrente_.ID_ACR) return;
    try {
        EliminaAltroComponente(amb_.Connessione(), corrente_.ID_ACR);
    } catch (const std::exception& e) {
        MessaggioAttenzione(std::string("ALTRI_COMPONENTI_REDDITO\r\n") + e.what());
        return;
    }
    // Without this CaricaAltri would select whichever row moved into the deleted one's position,
    // and its values would appear in the editors.
    lbAltri->SetItemIndex(-1);
    CaricaAltri();
}

// ---- printing

void TFRegistroIncassiPagamenti::Stampa(bool video) {
    const std::string& file = rgIncassiPagamenti->ItemIndex() == 1 ? FREGISTRO_PAGAMENTI : FREGISTRO_INCASSI;
    std::error_code ec;
    // The overload taking an error code does not throw, so an unreadable path ends in the same
    // message as a missing file.
    if (!std::filesystem::is_regular_file(file, ec)) {
        MessaggioAttenzione("Manca il report :" + file);
        return;
    }
    TRepView* host = Host();
    if (!host) {
        MessaggioAttenzione("Stampa non disponibile");
        return;
    }
    TRichiestaReport r{file};
    try {
        if (video) host->ReportAnteprima(r);
        else host->ReportStampa(r, 1, "");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
}

void TFRegistroIncassiPagamenti::VideoClick() { Stampa(true); }
void TFRegistroIncassiPagamenti::StampaClick() { Stampa(false); }

// ---- keys and closing

void TFRegistroIncassiPagamenti::TastoGiu(Word& Key, TShiftState Shift) {
    // The lists keep their own keys.
    if (dynamic_cast<TListBox*>(ActiveControl())) return;
    if (Key == VK_RETURN) {
        // The Enter key is consumed here and turned into a move to the next control, or to the
        // previous one with Shift.
        Key = 0;
        if (TWinControl* n = FindNextControl(ActiveControl(), !Shift.Contains(ssShift))) SetActiveControl(n);
    } else if (Key == VK_ESCAPE) {
        Close();
    }
}

// The same test that guards leaving the components' page, so both follow one rule on unsaved rows.
void TFRegistroIncassiPagamenti::PuoChiudere(bool& CanClose) { CanClose = FormChiudibile(stato_); }

}  // namespace zelvora
