/*
 * Loads the loyalty settings, the tills with their codes and the linked item in one transaction,
 * and writes settings and codes back in another. The window starts read-only, and Stato switches
 * the edit mode that typing a till code and saving both require. Selecting a till copies its code
 * into the box; typing there changes only casse_ until the save. The loading code and the change
 * handlers share carica_, so that text set by the program is not taken for typing.
 */
#include "app/pos/windows/U_ShoppingPlus.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_ImportiDigitati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/core/windows/U_TastiNavigatore.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"

ZEL_FORM(U_ShoppingPlus)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma operator registers the class during static initialisation and leaves true in the
// constant.
const bool registrata = (RegisterWindowClass(&TFShoppingPlus::Classe), true);
}  // namespace

// The connection is fetched when the window is created, not when it is registered, so the company
// open at that moment is the one edited. With none open the factory throws.
void RegistraFinestraShoppingPlus() {
    RegistraFinestra("TFShoppingPlus", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        const TVariabiliINI* ini = FormMain ? FormMain->VariabiliINI() : nullptr;
        return new TFShoppingPlus(owner, *d, ini ? ini->Chiavi().Azienda : TChiaviCifratura{}.Azienda,
                                  ini ? ini->ID_DocCassa() : 0);
    });
}

const TWindowClass& TFShoppingPlus::Classe() {
    using T = TFShoppingPlus;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFShoppingPlus", zel::forms::U_ShoppingPlus, "TShapedForm");
        c.On("btnModificaClick", &T::btnModificaClick).On("btnSalvaClick", &T::btnSalvaClick)
            .On("ID_AAAChange", &T::ID_AAAChange).On("DESChange", &T::DESChange).On("CasseClick", &T::CasseClick)
            .On("CodiceCassaChange", &T::CodiceCassaChange).On("FormKeyDown", &T::FormKeyDown)
            .On("FormCloseQuery", &T::FormCloseQuery).On("FormClose", &T::FormClose);
        c.Component("ID_UTENTE", &T::ID_UTENTE).Component("LOGIN", &T::LOGIN).Component("PSSWRD", &T::PSSWRD)
            .Component("ID_SERV", &T::ID_SERV).Component("ID_CAMPAGNA", &T::ID_CAMPAGNA)
            .Component("ID_TERM", &T::ID_TERM).Component("PESO", &T::PESO).Component("SOGLIA", &T::SOGLIA)
            .Component("ID_AAA", &T::ID_AAA).Component("DES", &T::DES).Component("CodiceCassa", &T::CodiceCassa)
            .Component("lblCodici", &T::lblCodici).Component("Casse", &T::Casse)
            .Component("btnModifica", &T::btnModifica).Component("btnSalva", &T::btnSalva);
        return c;
    }();
    return c;
}

TFShoppingPlus::TFShoppingPlus(TComponent* AOwner, TSQLConnection& dati, std::string frase, int idDocCassa)
    : TShapedForm(AOwner), dati_(dati), frase_(std::move(frase)), idDocCassa_(idDocCassa) {
    (void)registrata;
    LoadForm(*this, Classe());
    Carica();
    Stato(false);
}

void TFShoppingPlus::Carica() {
    carica_ = true;
    rShoppingPlus r;
    {
        // The item can only be looked up once the settings row has given its Fid_aaa, so the order
        // of these reads matters.
        zel::db::Transaction tr(dati_.Connessione());
        r = LeggiShoppingPlus(tr, frase_);
        casse_ = CasseShoppingPlus(tr, idDocCassa_);
        const TArticoloShoppingPlus a = ArticoloShoppingPlus(tr, r.Fid_aaa);
        DES->SetText(a.DES);
        lblCodici->SetCaption(a.CODA + "  " + a.CODN);
    }
    ID_UTENTE->SetText(r.FIdUtente);
    LOGIN->SetText(r.FLogin);
    PSSWRD->SetText(r.FPassword);
    ID_SERV->SetText(r.FIdServ);
    ID_CAMPAGNA->SetText(r.FIdCampagna);
    ID_TERM->SetText(r.FIdTerm);
    PESO->SetText(std::to_string(r.FPeso));
    SOGLIA->SetText(std::to_string(r.FSoglia));
    ID_AAA->SetText(std::to_string(r.Fid_aaa));
    MostraCasse();
    carica_ = false;
}

void TFShoppingPlus::MostraCasse() {
    const int i = Casse->ItemIndex();
    Casse->Items().Clear();
    for (const TCassaShoppingPlus& c : casse_)
        Casse->Items().Add(c.NOMEDOC + " | " + c.SHOPPING_PLUS + (c.PRE ? " | Predefinita" : ""));
    // Keeps the selected position if it still exists, else takes the first till: index 5 in a list
    // of three becomes 0. With no tills nothing is selected, and CasseClick empties the code box.
    if (!casse_.empty()) Casse->SetItemIndex(i >= 0 && i < static_cast<int>(casse_.size()) ? i : 0);
    CasseClick();
}

// The till list is not among the controls switched here, so tills can be browsed in both modes.
void TFShoppingPlus::Stato(bool modifica) {
    modifica_ = modifica;
    for (TEdit* e : {ID_UTENTE, LOGIN, PSSWRD, ID_SERV, ID_CAMPAGNA, ID_TERM, PESO, SOGLIA, ID_AAA, DES, CodiceCassa})
        e->SetReadOnly(!modifica);
    btnSalva->SetEnabled(modifica);
    btnModifica->SetEnabled(!modifica);
}

void TFShoppingPlus::btnModificaClick() { Stato(true); }

void TFShoppingPlus::btnSalvaClick() {
    if (!modifica_) return;
    rShoppingPlus r;
    r.FIdUtente = ID_UTENTE->Text();
    r.FLogin = LOGIN->Text();
    r.FPassword = PSSWRD->Text();
    r.FIdServ = ID_SERV->Text();
    r.FIdCampagna = ID_CAMPAGNA->Text();
    r.FIdTerm = ID_TERM->Text();
    // Stops at the first box that fails, before a transaction is opened: nothing is written and
    // edit mode stays on.
    if (!InteroDaCasella(*PESO, r.FPeso, "Peso") || !InteroDaCasella(*SOGLIA, r.FSoglia, "Soglia") ||
        !InteroDaCasella(*ID_AAA, r.Fid_aaa, "Articolo per scaricare i punti"))
        return;
    try {
        zel::db::Transaction tr(dati_.Connessione());
        SalvaCasseShoppingPlus(tr, casse_);
        const bool riga = SalvaShoppingPlus(tr, r, frase_);
        tr.Commit();
        // A missing settings row is not an error: the till codes are already committed, and edit
        // mode ends as after a full save.
        if (!riga) MessaggioAttenzione("Impostazioni Shopping Plus non presenti nel database: salvati solo i codici delle casse");
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        // Leaves before Stato(false), so the typed values stay editable for another try.
        return;
    }
    Stato(false);
}

void TFShoppingPlus::ID_AAAChange() {
    if (carica_) return;
    // Until the text is an item's number there is nothing to look up; saving refuses it.
    const int id = InteroDigitato(ID_AAA->Text()).value_or(0);
    if (id <= 0) return;
    TArticoloShoppingPlus a;
    {
        zel::db::Transaction tr(dati_.Connessione());
        a = ArticoloShoppingPlus(tr, id);
    }
    // Without the flag, an item with a blank description would run DESChange, which would put 0
    // over the number just typed.
    carica_ = true;
    DES->SetText(a.DES);
    lblCodici->SetCaption(a.CODA + "  " + a.CODN);
    carica_ = false;
}

// Clearing the description is the way to unlink the item. Other text typed here is not stored,
// since btnSalvaClick does not read DES.
void TFShoppingPlus::DESChange() {
    if (carica_ || !zel::Trim(DES->Text()).empty()) return;
    // No description: no partner-card item.
    carica_ = true;
    ID_AAA->SetText("0");
    lblCodici->SetCaption("");
    carica_ = false;
}

void TFShoppingPlus::CasseClick() {
    const int i = Casse->ItemIndex();
    // The flag is restored, not cleared, because Carica reaches this through MostraCasse with it
    // already up.
    const bool c = carica_;
    carica_ = true;
    CodiceCassa->SetText(i >= 0 && i < static_cast<int>(casse_.size()) ? casse_[static_cast<std::size_t>(i)].SHOPPING_PLUS : "");
    carica_ = c;
}

void TFShoppingPlus::CodiceCassaChange() {
    if (carica_ || !modifica_) return;
    const int i = Casse->ItemIndex();
    if (i < 0 || i >= static_cast<int>(casse_.size())) return;
    // The till keeps the first 50 bytes of the text; the box itself is not shortened.
    casse_[static_cast<std::size_t>(i)].SHOPPING_PLUS = CodiceCassa->Text().substr(0, 50);
}

void TFShoppingPlus::FormKeyDown(Word& Key, TShiftState Shift) {
    TastiFinestra(*this, nullptr, Key, Shift);
}

// Only a successful save ends edit mode, so the window refuses to close even when "Modifica" was
// pressed and nothing changed.
void TFShoppingPlus::FormCloseQuery(bool& CanClose) {
    if (modifica_) {
        MessaggioAttenzione("Salvare le modifiche prima di chiudere la finestra !");
        CanClose = false;
    }
}

void TFShoppingPlus::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
