/*
 * Runs two dialogs of the cashier's day: the daily fiscal zeroing, which goes on to open a closure
 * form, and the cash count that opens or closes an operator. Factories registered by class name
 * build both windows; MyForm, the till, starts null and has to be assigned before OK can act on
 * it. In the operator window the counters flow into conteggio_, from there into the captions, and
 * on OK into the operator's files and then to the till. The id_utente setting decides the
 * direction: 0 means nobody is open, so OK opens an operator, otherwise it closes one.
 */
#include "app/pos/windows/U_OperatoreCassaFinestre.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/U_Corrispettivi.h"
#include "app/pos/windows/U_RegCassaChiusure.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_EcrAzzeramento)
ZEL_FORM(U_ECROperatore)

namespace zelvora {

using namespace zel::ui;

namespace {
// The comma expression registers both classes during static initialisation; the flag exists to
// give those calls a place to run.
const bool registrata =
    (RegisterWindowClass(&TFEcrAzzeramento::Classe), RegisterWindowClass(&TFECROperatore::Classe), true);

// Null while there is no main window, so both dialogs have to cope with missing settings.
TVariabiliINI* Ini() { return FormMain ? FormMain->VariabiliINI() : nullptr; }

std::string CartellaRes() {
    if (FormMain && FormMain->VarGlob()) return (std::filesystem::path(FormMain->VarGlob()->ZelDir()) / "Res").string();
    return "Res";
}

// A counter's pieces: a whole number from 0 to 1000, anything else 0.
int Pezzi(const std::string& testo) {
    // The length test runs before stoi, so a long string of digits cannot overflow it. " 25 "
    // gives 25, "1500" is capped to 1000, while "12000" (five characters) and "-3" give 0.
    const std::string t = zel::Trim(testo);
    if (t.empty() || t.size() > 4 || !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return 0;
    return std::min(std::stoi(t), 1000);
}
}  // namespace

void RegistraFinestreOperatoreCassa() {
    (void)registrata;
    // The lambdas run when a window is created, not here, so the settings and the connection are
    // those in force at that moment.
    RegistraFinestra("TFEcrAzzeramento", [](TComponent* owner) -> TForm* { return new TFEcrAzzeramento(owner, Ini()); });
    RegistraFinestra("TFECROperatore", [](TComponent* owner) -> TForm* {
        // The operator window keeps a reference to the connection, so it cannot be built without
        // one; the exception stops the creation.
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        return new TFECROperatore(owner, *d, Ini(), CartellaRes());
    });
}

// ---------------------------------------------------------------- zeroing

const TWindowClass& TFEcrAzzeramento::Classe() {
    using T = TFEcrAzzeramento;
    // Built once, on the first call, and shared by later windows. The strings are the names that
    // tie the layout to the members, so renaming one means changing the layout too.
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFEcrAzzeramento", zel::forms::U_EcrAzzeramento, "TShapedForm");
        c.On("BtnOkClick", &T::BtnOkClick).On("BtnAnnullaClick", &T::BtnAnnullaClick).On("FormClose", &T::FormClose);
        c.Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

TFEcrAzzeramento::TFEcrAzzeramento(TComponent* AOwner, TVariabiliINI* ini) : TShapedForm(AOwner), ini_(ini) {
    LoadForm(*this, Classe());
}

void TFEcrAzzeramento::BtnOkClick() {
    // With no till at all the ordinary question is asked, and a yes then merely closes the window.
    const bool registratore = !MyForm || MyForm->ConRegistratore();
    if (DialogoMessaggio("Attenzione !",
                         registratore ? "Procedo con l'azzeramento giornaliero del registratore di cassa?"
                                      : "Nessun registratore di cassa collegato: la chiusura fiscale del giorno "
                                        "viene compilata con gli scontrini salvati. Procedo?",
                         0, "OK", "Annulla") != 1)
        return;
    if (MyForm) {
        // The zeroing comes before the closure form, because the cashier copies the figures the
        // register prints during it.
        MyForm->AzzeramentoFiscale();
        // The cashier types in the figures the register has just printed; with no
        // register, the day's saved receipts give them.
        if (auto* f = dynamic_cast<TFRegCassaChiusura*>(CreaFinestraUnaVolta("TFRegCassaChiusura"))) {
            const int cassa = ini_ ? ini_->ID_DocCassa() : 0;
            f->ApriChiusura(-1);
            f->SetID_NOMEDOC(cassa);
            // The clock is read once, so date and time cannot fall on different sides of midnight.
            // The whole part is the day and the fraction the time: 45000.75 splits into day 45000
            // and 0.75, which is 18:00.
            const zel::TDateTime ora = Adesso ? Adesso() : zel::Now();
            const zel::TDateTime giorno{std::floor(ora.Val)};
            zel::db::Dataset& c = f->CASSA_CHIUSURA_FISCALE();
            c.FieldByName("DATA").SetValue(giorno);
            c.FieldByName("ORA").SetValue(zel::TDateTime{ora.Val - std::floor(ora.Val)});
            if (!registratore) {
                try {
                    TScontriniGiorno g;
                    Lettura(*AmbienteDocumenti().Documento.Rec.Dati,
                            [&](zel::db::Transaction& tr) { g = ScontriniGiorno(tr, giorno, cassa); });
                    c.FieldByName("CORRISPETTIVI_GIORNO").SetValue(g.Totale);
                    c.FieldByName("SCO_FIS_NUMERO").SetValue(g.Numero);
                } catch (const std::exception& e) {
                    // A failed reading is just a warning: the closure form still opens, and the
                    // cashier can type the total and the receipt count by hand.
                    MessaggioAttenzione(e.what());
                }
            }
            f->ShowModal();
        }
    }
    Close();
}

void TFEcrAzzeramento::BtnAnnullaClick() { Close(); }
// caFree makes the window delete itself once closed, so whoever opened it must not delete it or
// use it afterwards.
void TFEcrAzzeramento::FormClose(TCloseAction& Action) { Action = caFree; }

// ---------------------------------------------------------------- operator

const TWindowClass& TFECROperatore::Classe() {
    using T = TFECROperatore;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFECROperatore", zel::forms::U_ECROperatore, "TShapedForm");
        c.On("OperatoriPropertiesEditValueChanged", &T::OperatoriPropertiesEditValueChanged)
            .On("SpinEditChange", &T::SpinEditChange)
            .On("Edit1Change", &T::Edit1Change)
            .On("BtnOkClick", &T::BtnOkClick)
            .On("BtnAnnullaClick", &T::BtnAnnullaClick)
            .On("FormClose", &T::FormClose);
        c.Component("Operatori", &T::Operatori).Component("LabTotale", &T::LabTotale)
            .Component("LabFondo", &T::LabFondo).Component("LabConferimento", &T::LabConferimento)
            .Component("Edit1", &T::Edit1).Component("Password", &T::Password).Component("BtnOk", &T::BtnOk).Component("BtnAnnulla", &T::BtnAnnulla);
        return c;
    }();
    return c;
}

// carica_ starts true and stays so through the loading, which keeps the change handlers from
// acting on half-filled controls. The connection is held by reference and must outlive the window.
TFECROperatore::TFECROperatore(TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini, std::string res)
    : TShapedForm(AOwner), dati_(dati), ini_(ini), res_(std::move(res)) {
    LoadForm(*this, Classe());
    for (std::size_t i = 0; i < SpinEdit.size(); ++i) {
        // The layout numbers its counters from 1, the arrays from 0: SpinEdit1 is SpinEdit[0]. The
        // same index also selects the denomination in TagliEuro and the count in conteggio_.N, so
        // the three orders must agree. A missing control throws, a missing picture just leaves the
        // image empty.
        SpinEdit[i] = dynamic_cast<TEdit*>(FindComponent("SpinEdit" + std::to_string(i + 1)));
        Immagine[i] = dynamic_cast<TImage*>(FindComponent("Immagine" + std::to_string(i + 1)));
        if (!SpinEdit[i] || !Immagine[i]) throw std::logic_error("U_ECROperatore: contatore mancante");
        const std::string foto = (std::filesystem::path(res_) / TagliEuro[i].Immagine).string();
        if (std::filesystem::exists(foto)) Immagine[i]->Picture().LoadFromFile(foto);
    }
    const bool aperto = ini_ && ini_->id_utente() >= 1;
    if (!aperto) {
        msgCassa_ = "Fondo cassa :";
        SetCaption("Apertura operatore");
        LabFondo->SetCaption("");
        LabConferimento->SetCaption("");
        // Hiding Edit1 is also the signal by which Edit1Change knows that an operator is being
        // opened and there is nothing to hand over.
        Edit1->SetVisible(false);
        // The counters stay disabled until an operator is chosen;
        // OperatoriPropertiesEditValueChanged enables them.
        for (TEdit* e : SpinEdit) e->SetEnabled(false);
    } else {
        msgCassa_ = "Totale chiusura cassa :";
        SetCaption("Chiusura operatore");
        // The one who closes must be the operator who is open, so the choice is locked.
        Operatori->SetEnabled(false);
    }
    MostraTotale();
    try {
        Lettura(dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_UT, UTENTE From UTENTI Order By UTENTE");
            while (st.Next()) {
                // operatori_ and the combo's items grow together, row by row, since Operatore()
                // uses the item index to find the ID. A null name therefore still adds an empty
                // item.
                operatori_.push_back(st.GetInt(0));
                Operatori->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    // Must be cleared before the open operator is preselected, or the call below would return
    // without loading the coins.
    carica_ = false;
    if (aperto) {
        for (std::size_t i = 0; i < operatori_.size(); ++i)
            if (operatori_[i] == ini_->id_utente()) Operatori->SetItemIndex(static_cast<int>(i));
        OperatoriPropertiesEditValueChanged();
    }
}

int TFECROperatore::Operatore() const {
    const int i = Operatori->ItemIndex();
    return i >= 0 && i < static_cast<int>(operatori_.size()) ? operatori_[static_cast<std::size_t>(i)] : 0;
}

// The name follows the current choice: operator 12 with ".csv" gives 12.csv in the Res folder.
std::string TFECROperatore::File(const char* estensione) const {
    return (std::filesystem::path(res_) / (std::to_string(Operatore()) + estensione)).string();
}

void TFECROperatore::MostraTotale() { LabTotale->SetCaption(msgCassa_ + NumeroSemplice(conteggio_.Totale())); }

void TFECROperatore::OperatoriPropertiesEditValueChanged() {
    if (carica_ || Operatore() < 1) return;
    // The coins the operator left at the last closing; banknotes are counted anew.
    const TConteggioCassa monete = LeggiMonete(File(".ini"));
    // Blocks the change handler while the counters are filled; the single SpinEditChange below
    // then recounts everything once.
    carica_ = true;
    for (std::size_t i = 0; i < SpinEdit.size(); ++i) {
        // From index 7 on, a zero is written too, so that coins of a previously chosen operator do
        // not linger. Below 7 a zero in the file leaves what is already typed.
        if (monete.N[i] > 0 || i >= 7) SpinEdit[i]->SetText(std::to_string(monete.N[i]));
        SpinEdit[i]->SetEnabled(true);
    }
    carica_ = false;
    SpinEditChange();
}

void TFECROperatore::SpinEditChange() {
    if (carica_) return;
    // All counters are read again, not just the edited one, so conteggio_ cannot drift from the
    // fields.
    for (std::size_t i = 0; i < SpinEdit.size(); ++i) conteggio_.N[i] = Pezzi(SpinEdit[i]->Text());
    MostraTotale();
    Edit1Change();
}

void TFECROperatore::Edit1Change() {
    if (!Edit1->Visible()) return;
    // An empty field hands nothing over: the whole count stays as float.
    const int dato = Pezzi(Edit1->Text());
    // The float is what remains after the handover: with 350 counted and 200 typed, 150 stays in
    // the drawer.
    LabFondo->SetCaption("Fondo cassa : " + NumeroSemplice(conteggio_.Totale() - zel::Currency::FromInt(dato)));
}

void TFECROperatore::BtnOkClick() {
    const int id = Operatore();
    if (id < 1) {
        MessaggioAttenzione("Non è stato selezionato alcun operatore!");
        return;
    }
    if (const std::string no = PasswordGiusta(); !no.empty()) {
        Password->SetText("");
        MessaggioAttenzione(no);
        return;
    }
    // Recounts from the fields, so that what is saved is what the window shows.
    SpinEditChange();
    const bool apertura = !ini_ || ini_->id_utente() == 0;
    try {
        // The files first: a count that cannot be kept changes nothing at the register.
        AccodaConteggio(File(".csv"), zel::Now(), conteggio_);
        // Saved at closing alone, because this is the file from which the next choice of the same
        // operator fills the coins.
        if (!apertura) ScriviMonete(File(".ini"), conteggio_);
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    if (MyForm && ini_) {
        if (apertura) {
            // The till is told first: if it throws, id_utente keeps its old value and the settings
            // do not record a change that failed.
            MyForm->NuovoOperatore(id);
            ini_->Setid_utente(id);
        } else {
            MyForm->ChiudiOperatore(id);
            ini_->Setid_utente(0);
        }
    }
    Close();
}

std::string TFECROperatore::PasswordGiusta() {
    std::string memorizzata;
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select PSSWD From UTENTI Where ID_UT = :U");
        st.Set("U", Operatore());
        // A missing row, a null and an empty password all leave the string empty and end in the
        // same refusal.
        if (st.Next() && !st.IsNull(0)) memorizzata = st.GetString(0);
    });
    if (memorizzata.empty())
        return "L'operatore non ha una password: impostarla nella finestra \"Operatori\" (preferenze dei documenti) prima di "
               "aprirlo o chiuderlo alla cassa";
    if (!VerificaPasswordOperatore(memorizzata, Password->Text())) return "Password dell'operatore errata!";
    if (PasswordOperatoreInChiaro(memorizzata)) {
        try {
            TTransazioneDati t(dati_);
            zel::db::Statement u(t.Tr(), "Update UTENTI Set PSSWD = :P Where ID_UT = :U");
            // The typed text has just matched, so it can be hashed in place of the stored one. If
            // the update fails the operator still goes on, and the replacement is tried again at
            // the next use.
            u.Set("P", HashPasswordOperatore(Password->Text()));
            u.Set("U", Operatore());
            u.Execute();
            t.Commit();
        } catch (const std::exception& e) {
            MessaggioDebug(e.what());
        }
    }
    return {};
}

void TFECROperatore::BtnAnnullaClick() { Close(); }
void TFECROperatore::FormClose(TCloseAction& Action) { Action = caFree; }

}  // namespace zelvora
