/*
 * Maintains the operators of the open company and the default operator kept in the INI object.
 * Operators are loaded into an in-memory dataset that the grid edits; posting a row fires
 * AfterPost, which saves it with the password typed in the separate box, copies the saved values
 * back and refreshes the lists that show operators. Stato switches between browsing (1), changing
 * (2) and adding (3). The flag apertura_ is raised around loads, write-backs and deletes, so that
 * the field, post and selection handlers ignore them.
 */
#include "app/pos/windows/U_Utenti.h"

#include "app/core/U_GlobaliINI.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/journal/U_CausaliContabili.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

ZEL_FORM(U_Utenti)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

namespace {
const bool registrata = (RegisterWindowClass(&TFUtenti::Classe), true);
}

void RegistraFinestraUtenti() {
    (void)registrata;
    RegistraFinestra("TFUtenti", [](TComponent* owner) -> TForm* {
        TSQLConnection* d = AmbienteDocumenti().Documento.Rec.Dati;
        if (!d) throw std::runtime_error("Nessuna azienda aperta");
        // The INI object may be null; a choice in the default-operator box is then not stored.
        return new TFUtenti(owner, *d, FormMain ? FormMain->VariabiliINI() : nullptr);
    });
}

const TWindowClass& TFUtenti::Classe() {
    using T = TFUtenti;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFUtenti", zel::forms::U_Utenti, "TShapedForm");
        c.On("UtentePredefinitoChange", &T::UtentePredefinitoChange)
            .On("BtnSalvaClick", &T::BtnSalvaClick).On("BtnModificaClick", &T::BtnModificaClick)
            .On("BtnAggiungiClick", &T::BtnAggiungiClick).On("BtnCancellaClick", &T::BtnCancellaClick)
            .On("FormClose", &T::FormClose);
        c.Component("DsUtenti", &T::DsUtenti).Component("Griglia", &T::Griglia).Component("Password", &T::Password)
            .Component("UtentePredefinito", &T::UtentePredefinito)
            .Component("BtnSalva", &T::BtnSalva).Component("BtnModifica", &T::BtnModifica)
            .Component("BtnAggiungi", &T::BtnAggiungi).Component("BtnCancella", &T::BtnCancella);
        return c;
    }();
    return c;
}

TFUtenti::TFUtenti(TComponent* AOwner, TSQLConnection& dati, TVariabiliINI* ini)
    : TShapedForm(AOwner),
      dati_(dati),
      ini_(ini),
      utenti_(zel::db::Dataset::CreateInMemory({{"ID_UT", FieldType::Integer},
                                                {"UTENTE", FieldType::String, 50},
                                                {"CODICE", FieldType::Integer},
                                                {"CCO", FieldType::String, 6},
                                                {"DES", FieldType::String, 124},
                                                {"PASSWORD", FieldType::Integer}})) {
    LoadForm(*this, Classe());
    Password->SetPasswordChar(U'*');
    DsUtenti->SetDataSet(&utenti_);
    // Columns are later addressed by position, 3 for the password below and 2 for the account in
    // Stato, so reordering these calls means changing those indexes.
    Griglia->AddColumn("UTENTE", "Operatore", 200);
    Griglia->AddColumn("CODICE", "Codice", 70);
    Griglia->AddColumn("CCO", "Sottoconto", 260);
    Griglia->AddColumn("PASSWORD", "Password", 90);
    {
        TColumn& p = Griglia->Columns(3);
        p.ReadOnly = true;
        // The dataset holds only 1 or 0 for whether a password exists. The cell shows eight
        // asterisks for 1, whatever the password's length, and stays blank otherwise.
        p.OnGetText = [](const zel::db::Field& f) { return !f.IsNull() && f.AsInteger() == 1 ? std::string("********") : std::string(); };
    }
    utenti_.FieldByName("UTENTE").SetOnChange([this](zel::db::Field f) {
        if (apertura_) return;
        const std::string s = f.AsString(), u = zel::UpperCase(s);
        // Setting the field can run this handler again; the comparison ends that. "rossi" becomes
        // "ROSSI", and the second pass finds nothing to change.
        if (u != s) f.SetValue(u);
    });
    utenti_.FieldByName("CCO").SetOnChange([this](zel::db::Field f) {
        if (apertura_) return;
        std::string des;
        // A failed lookup leaves des empty, so the old description is cleared and does not stay
        // beside a different account.
        try {
            Lettura(dati_, [&](zel::db::Transaction& tr) { des = DescrizioneConto(tr, zel::Trim(f.AsString())); });
        } catch (const std::exception&) {
        }
        utenti_.FieldByName("DES").SetValue(des);
    });
    // Every posted row is written at once, with the password typed for it.
    utenti_.AfterPost = [this](zel::db::Dataset& d) {
        if (apertura_) return;
        TUtente u = Corrente();
        const std::string typed = Password->Text();
        try {
            // An empty password box is passed as nullopt, which lets SalvaUtente tell "nothing
            // typed" from a new password. The values it leaves in u are copied into the row below.
            SalvaUtente(dati_, u, typed.empty() ? std::nullopt : std::optional<std::string>(typed));
        } catch (const std::exception& e) {
            MessaggioAttenzione("Tabella UTENTI\r\n" + std::string(e.what()));
            return;
        }
        Password->SetText("");
        // The Post below fires AfterPost again; the flag makes that second call return at once,
        // where it would otherwise save without end.
        apertura_ = true;
        d.Edit();
        // A new row has had no ID_UT until now. BtnCancellaClick needs it, as it deletes from the
        // database only when the number is above zero.
        d.FieldByName("ID_UT").SetValue(u.ID_UT);
        d.FieldByName("UTENTE").SetValue(u.UTENTE);
        d.FieldByName("DES").SetValue(u.DES);
        d.FieldByName("PASSWORD").SetValue(u.ConPassword ? 1 : 0);
        d.Post();
        apertura_ = false;
        CaricaPredefinito();
        AggiornaDocumenti();
    };
    Carica();
    Stato(1);
    SetKeyPreview(true);
    // The handler already set is moved into the closure and still runs first; if it zeroes the
    // key, neither branch below applies. Escape closes the window only while browsing.
    OnKeyDown = [this, prima = std::move(OnKeyDown)](TObject* s, Word& key, TShiftState sh) {
        if (prima) prima(s, key, sh);
        if (key == VK_ESCAPE && stato_ == 1) {
            key = 0;
            Close();
        } else if (key == VK_RETURN) {
            // Enter moves on (Shift+Enter back), from inside the grid too.
            if (TWinControl* n = FindNextControl(ActiveControl(), !sh.Contains(ssShift))) SetActiveControl(n);
            key = 0;
        }
    };
}

TFUtenti::~TFUtenti() {
    // utenti_ is a member and is destroyed before the base form, so the data source must let go of
    // it first.
    if (DsUtenti) DsUtenti->SetDataSet(nullptr);
}

void TFUtenti::Carica() {
    std::vector<TUtente> v;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) { v = CaricaUtenti(tr); });
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
    }
    apertura_ = true;
    utenti_.EmptyDataSet();
    // An empty account is loaded as null, not as an empty string. After a failed read v is empty,
    // and so is the grid.
    for (const TUtente& u : v)
        utenti_.LoadRow({u.ID_UT, u.UTENTE, u.CODICE, u.CCO.empty() ? Value() : Value(u.CCO), u.DES, u.ConPassword ? 1 : 0});
    utenti_.First();
    apertura_ = false;
    CaricaPredefinito();
}

// Fills predefiniti_ and the box's items in the same loop, so a position in one is the same
// position in the other; UtentePredefinitoChange relies on this.
void TFUtenti::CaricaPredefinito() {
    const bool prima = apertura_;
    apertura_ = true;
    predefiniti_.clear();
    UtentePredefinito->Items().Clear();
    const int attuale = ini_ ? ini_->UtentePredefinitoPC() : 0;
    int indice = -1;
    try {
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_UT, UTENTE From UTENTI Order By Upper(UTENTE), ID_UT");
            while (st.Next()) {
                // The size before the push is the position this operator will get: with ids 4, 9,
                // 7 and 9 as the default, indice becomes 1. It stays -1, with nothing selected,
                // when no id matches.
                if (st.GetInt(0) == attuale) indice = static_cast<int>(predefiniti_.size());
                predefiniti_.push_back(st.GetInt(0));
                UtentePredefinito->Items().Add(st.IsNull(1) ? std::string() : st.GetString(1));
            }
        });
    } catch (const std::exception& e) {
        MessaggioDebug(e.what());
    }
    UtentePredefinito->SetItemIndex(indice);
    apertura_ = prima;
}

// Null numbers are read as 0, which marks a row not yet in the database. ConPassword is not filled
// from the row here.
TUtente TFUtenti::Corrente() const {
    TUtente u;
    const zel::db::Field id = utenti_.FieldByName("ID_UT"), cod = utenti_.FieldByName("CODICE");
    u.ID_UT = id.IsNull() ? 0 : id.AsInteger();
    u.UTENTE = utenti_.FieldByName("UTENTE").AsString();
    u.CODICE = cod.IsNull() ? 0 : cod.AsInteger();
    u.CCO = utenti_.FieldByName("CCO").AsString();
    u.DES = utenti_.FieldByName("DES").AsString();
    return u;
}

void TFUtenti::Stato(int s) {
    stato_ = s;
    const bool modifica = s == 2 || s == 3;
    Griglia->SetReadOnly(!modifica);
    Password->SetEnabled(modifica);
    // Emptied on leaving edit mode, so that a leftover password is not saved with the next row.
    if (!modifica) Password->SetText("");
    TColumn& conto = Griglia->Columns(2);
    // While editing, the cell shows the bare account code, since that is what gets stored. While
    // browsing, code "1203" with description "Cassa" reads "1203 - Cassa".
    if (modifica) conto.OnGetText = nullptr;
    else
        conto.OnGetText = [this](const zel::db::Field& f) {
            const std::string cco = f.IsNull() ? std::string() : f.AsString();
            return cco.empty() ? cco : cco + " - " + utenti_.FieldByName("DES").AsString();
        };
    Griglia->ColumnsChanged();
    BtnSalva->SetEnabled(modifica);
    BtnModifica->SetEnabled(!modifica);
    BtnAggiungi->SetEnabled(!modifica);
    BtnCancella->SetEnabled(!modifica);
}

void TFUtenti::UtentePredefinitoChange() {
    if (apertura_ || !ini_) return;
    const int i = UtentePredefinito->ItemIndex();
    if (i < 0 || i >= static_cast<int>(predefiniti_.size())) return;
    const int id = predefiniti_[static_cast<std::size_t>(i)];
    if (id != ini_->UtentePredefinitoPC()) ini_->SetUtentePredefinitoPC(id);
}

void TFUtenti::BtnAggiungiClick() {
    Stato(3);
    utenti_.Append();
}

void TFUtenti::BtnModificaClick() {
    if (utenti_.IsEmpty()) return;
    Stato(2);
    utenti_.Edit();
}

void TFUtenti::BtnSalvaClick() {
    Griglia->HideEditor();
    if (utenti_.State() != zel::db::DataSetState::Browse) {
        // A row without a name is dropped.
        if (zel::Trim(utenti_.FieldByName("UTENTE").AsString()).empty()) utenti_.Cancel();
        else utenti_.Post();
    }
    // Must come after Post: AfterPost reads the password box, and Stato(1) empties it.
    Stato(1);
}

void TFUtenti::BtnCancellaClick() {
    if (utenti_.IsEmpty()) return;
    const TUtente u = Corrente();
    if (DialogoMessaggio("Attenzione!", "Cancellare l'operatore:\r\n" + u.UTENTE, 0, "Annulla", "OK") != 7) return;
    // The database row goes first, so if that fails the operator stays in the grid. A row with
    // ID_UT 0 is only removed from memory.
    if (u.ID_UT > 0) {
        try {
            EliminaUtente(dati_, u.ID_UT);
        } catch (const std::exception& e) {
            MessaggioAttenzione("Tabella UTENTI\r\n" + std::string(e.what()));
            return;
        }
    }
    apertura_ = true;
    utenti_.Delete();
    apertura_ = false;
    CaricaPredefinito();
    AggiornaDocumenti();
}

void TFUtenti::AggiornaDocumenti() {
    if (auto* d = dynamic_cast<TFDocumentiAccompagnatori*>(IstanzaFinestra("TFDocumentiAccompagnatori"))) d->ST_CaricaUtenti();
}

void TFUtenti::FormClose(TCloseAction& Action) {
    // Closing in the middle of an edit saves the row as the save button would, and a row without a
    // name is dropped.
    if (stato_ != 1) BtnSalvaClick();
    Action = caFree;
}

}  // namespace zelvora
