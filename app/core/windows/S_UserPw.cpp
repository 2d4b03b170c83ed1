#include "app/core/windows/S_UserPw.h"

#include <algorithm>
#include <filesystem>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_ZelBtns.h"
#include "app/core/windows/U_ZelFunctionGriglie.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"

ZEL_FORM(S_UserPw)
ZEL_FORM(U_UserPwUtente)

namespace zelvora {

using namespace zel::ui;
using zel::db::FieldType;
using zel::db::Value;

// ---------------------------------------------------------------- the rights

const std::vector<std::string>& VociPermessi() {
    static const std::vector<std::string> v = [] {
        std::vector<std::string> r;
        const auto& azioni = DescrizioneAzioni();
        for (int i = 0; i < NumeroPermessi; ++i)
            if (i != PermessoRiservato) r.emplace_back(azioni[static_cast<std::size_t>(i)].Caption);
        return r;
    }();
    return v;
}

int BitDiVoce(int voce) { return voce < PermessoRiservato ? voce : voce + 1; }

std::optional<std::uint64_t> MascheraDaTesto(std::string_view testo) {
    if (testo.empty() || testo.size() > 20) return std::nullopt;
    std::uint64_t x = 0;
    for (char c : testo) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (x > (UINT64_MAX - d) / 10) return std::nullopt;
        x = x * 10 + d;
    }
    return x;
}

std::uint64_t MascheraLeggibile(std::string_view testo) { return MascheraDaTesto(testo).value_or(0); }

void ScriviPecAzienda(const std::string& fileIni, int n, bool abilitata) {
    const std::filesystem::path p(fileIni);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    zel::ini::TIniFile ini(fileIni);
    ini.WriteBool("SdiViaPec", "Az" + std::to_string(n) + ".Enabled", abilitata);
}

namespace {

class ServizioFirebird final : public IServizioUtenti {
public:
    explicit ServizioFirebird(const zel::db::ServiceParams& p) : sm_(p) {}
    std::vector<zel::db::UserInfo> Users() override { return sm_.Users(); }
    void AddUser(const zel::db::UserInfo& u) override { sm_.AddUser(u); }
    void ModifyUser(const zel::db::UserChange& c) override { sm_.ModifyUser(c); }
    void DeleteUser(const std::string& name) override { sm_.DeleteUser(name); }

private:
    zel::db::ServiceManager sm_;
};

bool SoloAsterischi(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c == '*'; });
}

}  // namespace

CServizioUtenti ServizioUtentiFirebird(zel::db::ServiceParams params) {
    return [params = std::move(params)]() -> std::shared_ptr<IServizioUtenti> {
        return std::make_shared<ServizioFirebird>(params);
    };
}

// ---------------------------------------------------------------- TCheckListPermessi

TCheckListPermessi::TCheckListPermessi(TComponent* AOwner) : TWinControl(AOwner) {}

void TCheckListPermessi::Clear() {
    items_.clear();
    checked_.clear();
}

void TCheckListPermessi::Add(std::string caption) {
    items_.push_back(std::move(caption));
    const int bit = BitDiVoce(Count() - 1);
    checked_.push_back(bit < 64 && (value_ >> bit) & 1U);
}

void TCheckListPermessi::SetChecked(int i, bool v) {
    checked_.at(static_cast<std::size_t>(i)) = v;
    const std::uint64_t b = std::uint64_t{1} << BitDiVoce(i);
    value_ = v ? (value_ | b) : (value_ & ~b);
    Changed(Prop::Items);
}

void TCheckListPermessi::SetAll(bool v) {
    for (int i = 0; i < Count(); ++i) SetChecked(i, v);
}

std::uint64_t TCheckListPermessi::Value() const { return value_; }

std::uint64_t TCheckListPermessi::ValoreTutti() const {
    const int azioni = Count() + (Count() > PermessoRiservato ? 1 : 0);
    return azioni >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << azioni) - 1;
}

void TCheckListPermessi::SetValue(std::uint64_t mask) {
    value_ = mask;
    for (int i = 0; i < Count(); ++i) checked_[static_cast<std::size_t>(i)] = (mask >> BitDiVoce(i)) & 1U;
    Changed(Prop::Items);
}

// ---------------------------------------------------------------- TFUtente

namespace {
const bool registrate = (RegisterWindowClass(&TFUtente::Classe), RegisterWindowClass(&TFUserPw::Classe), true);
}  // namespace

const TWindowClass& TFUtente::Classe() {
    using T = TFUtente;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFUtente", zel::forms::U_UserPwUtente, "TShapedForm");
        c.On("TastoGiu", &T::TastoGiu).On("cxSelezionaClick", &T::cxSelezionaClick).On("OkClick", &T::OkClick)
            .On("AnnullaClick", &T::AnnullaClick);
        c.Component("Titolo", &T::Titolo).Component("cxUtente", &T::cxUtente).Component("cxPassword", &T::cxPassword)
            .Component("cxPermessi", &T::cxPermessi).Component("cxSeleziona", &T::cxSeleziona)
            .Component("Ok", &T::Ok).Component("Annulla", &T::Annulla);
        return c;
    }();
    return c;
}

TFUtente::TFUtente(TComponent* AOwner, CServizioUtenti servizio) : TShapedForm(AOwner), servizio_(std::move(servizio)) {
    (void)registrate;
    LoadForm(*this, Classe());
}

void TFUtente::cxSelezionaClick() { cxPermessi->SetAll(cxSeleziona->Checked()); }

void TFUtente::AnnullaClick() { SetModalResult(mrCancel); }

void TFUtente::TastoGiu(Word& key, TShiftState) {
    if (key == VK_ESCAPE) {
        key = 0;
        SetModalResult(mrCancel);
    } else if (key == VK_RETURN) {
        if (TWinControl* n = FindNextControl(ActiveControl(), true)) SetActiveControl(n);
        key = 0;
    }
}

void TFUtente::SetModalita(int modo) {
    if (modo < 1 || modo > 3) {
        MessaggioAttenzione("modalità sconosciuta");
        return;
    }
    modo_ = modo;
    const bool tutto = modo == 2;
    cxUtente->SetReadOnly(!tutto);
    cxPassword->SetReadOnly(modo == 3);
    cxPermessi->SetEnabled(modo == 1 || modo == 2);
    cxSeleziona->SetEnabled(modo == 1 || modo == 2);
    switch (modo) {
        case 1: Titolo->SetCaption("Modifica Utente"); break;
        case 2:
            Titolo->SetCaption("Aggiungi Utente");
            cxPermessi->SetValue(cxPermessi->ValoreTutti());
            cxSeleziona->SetChecked(true);
            break;
        default: Titolo->SetCaption("Cancella Utente"); break;
    }
    // The frame's title says it too, as every window's does.
    SetCaption(Titolo->Caption());
}

void TFUtente::OkClick() {
    const std::string utente = zel::UpperCase(zel::Trim(cxUtente->Text()));
    const std::string password = zel::Trim(cxPassword->Text());
    try {
        switch (modo_) {
            case 2: {
                if (utente.empty() || password.empty()) {
                    MessaggioAttenzione("Inserire l'utente e la password !");
                    return;
                }
                zel::db::UserInfo u;
                u.name = utente;
                u.password = password;
                u.firstName = std::to_string(cxPermessi->Value());
                servizio_()->AddUser(u);
                MessaggioAttenzione("Utente aggiunto con successo !");
                if (RegistraAccesso) RegistraAccesso(utente, password);
                break;
            }
            case 1: {
                zel::db::UserChange c;
                c.name = utente;
                // The grid never shows a password: asterisks mean "unchanged"; an
                // emptied field is a change the server judges.
                const bool nuova = password != VecchiaPassword && !SoloAsterischi(password);
                if (nuova) c.password = password;
                c.firstName = std::to_string(cxPermessi->Value());
                servizio_()->ModifyUser(c);
                MessaggioAttenzione("Utente modificato con successo !");
                if (nuova && utente == "SYSDBA" && ImpostaPwSYSDBA) ImpostaPwSYSDBA(password);
                // Only a real password is worth remembering as the last login.
                if (RegistraAccesso && nuova) RegistraAccesso(utente, password);
                break;
            }
            case 3:
                if (utente.empty()) {
                    MessaggioAttenzione("Inserire l'utente da cancellare");
                    return;
                }
                servizio_()->DeleteUser(utente);
                MessaggioAttenzione("Utente cancellato con successo !");
                break;
            default:
                MessaggioAttenzione("modalità sconosciuta");
                return;
        }
    } catch (const std::exception& e) {
        MessaggioAttenzione(e.what());
        return;
    }
    SetModalResult(mrOk);
}

// ---------------------------------------------------------------- TFUserPw

const TWindowClass& TFUserPw::Classe() {
    using T = TFUserPw;
    static const TWindowClassOf<T> c = [] {
        TWindowClassOf<T> c("TFUserPw", zel::forms::S_UserPw, "TShapedForm");
        c.On("FormClose", &T::FormClose).On("AggiungiUtente", &T::AggiungiUtente)
            .On("ModificaUtente", &T::ModificaUtente).On("CancellaUtente", &T::CancellaUtente);
        c.Component("dsUtenti", &T::dsUtenti).Component("Griglia", &T::Griglia).Component("cxAggiungi", &T::cxAggiungi)
            .Component("cxModifica", &T::cxModifica).Component("cxCancella", &T::cxCancella);
        return c;
    }();
    return c;
}

// Closing only hides: later openings reuse the window.
void TFUserPw::FormClose(TCloseAction& Action) { Action = caHide; }

TFUserPw::TFUserPw(TComponent* AOwner, CServizioUtenti servizio, TZelBmp* bmp)
    : TShapedForm(AOwner),
      Utenti(zel::db::Dataset::CreateInMemory({{"ID", FieldType::Integer},
                                               {"User_name", FieldType::String, 128},
                                               {"passwd", FieldType::String, 64},
                                               {"first_name", FieldType::String, 32}})),
      servizio_(std::move(servizio)) {
    LoadForm(*this, Classe());
    dsUtenti->SetDataSet(&Utenti);
    Griglia->Columns(2).OnGetText = [this](const zel::db::Field& f) { return TestoPermessi(f.AsString()); };
    if (bmp) {
        ZelBot(*cxAggiungi, *bmp);
        ZelBot(*cxModifica, *bmp);
        ZelBot(*cxCancella, *bmp);
    }
    CaricaPermessiGriglia();
    CaricaUtenti();
}

TFUserPw::~TFUserPw() { dsUtenti->SetDataSet(nullptr); }

void TFUserPw::CaricaListaPermessi(TCheckListPermessi& lista) {
    lista.Clear();
    for (const std::string& v : VociPermessi()) lista.Add(v);
}

void TFUserPw::CaricaPermessiGriglia() { PermessiGriglia = VociPermessi(); }

std::string TFUserPw::TestoPermessi(std::string_view firstName) const {
    // A mask that cannot be read shows, and grants, nothing.
    const std::uint64_t m = MascheraLeggibile(firstName);
    std::string r;
    for (int i = 0; i < static_cast<int>(PermessiGriglia.size()); ++i) {
        if (!((m >> BitDiVoce(i)) & 1U)) continue;
        if (!r.empty()) r += ";";
        r += PermessiGriglia[static_cast<std::size_t>(i)];
    }
    return r;
}

void TFUserPw::CaricaUtenti() {
    dsUtenti->DisableControls();
    Utenti.EmptyDataSet();
    try {
        const std::shared_ptr<IServizioUtenti> s = servizio_();
        std::int64_t id = 0;
        for (const zel::db::UserInfo& u : s->Users())
            Utenti.AppendRecord({Value(++id), Value(u.name), Value(std::string(PasswordNascosta)), Value(u.firstName)});
    } catch (const std::exception& e) {
        dsUtenti->EnableControls();
        MessaggioAttenzione(e.what());
        return;
    }
    Utenti.First();
    dsUtenti->EnableControls();
}

TFUtente& TFUserPw::Finestra() {
    if (!Utente) Utente = CreateForm<TFUtente>(this, servizio_);
    Utente->RegistraAccesso = RegistraAccesso;
    Utente->ImpostaPwSYSDBA = ImpostaPwSYSDBA;
    CaricaListaPermessi(*Utente->cxPermessi);
    return *Utente;
}

void TFUserPw::AggiungiUtente() {
    TFUtente& f = Finestra();
    f.SetModalita(2);
    f.cxUtente->SetText("");
    f.cxPassword->SetText("");
    f.ShowModal();
    CaricaUtenti();
}

void TFUserPw::MostraUtenteCorrente(int modalita) {
    TFUtente& f = Finestra();
    f.SetModalita(modalita);
    f.VecchioUtente = Utenti.FieldByName("User_name").AsString();
    f.cxUtente->SetText(f.VecchioUtente);
    f.VecchiaPassword = Utenti.FieldByName("passwd").AsString();
    f.cxPassword->SetText(f.VecchiaPassword);
    f.VecchiPermessi = MascheraLeggibile(Utenti.FieldByName("first_name").AsString());
    f.cxPermessi->SetValue(f.VecchiPermessi);
    f.ShowModal();
    CaricaUtenti();
}

void TFUserPw::MostraUtente(const std::string& nome) {
    if (Utenti.Locate("User_name", Value(nome))) {
        MostraUtenteCorrente(1);
        return;
    }
    TFUtente& f = Finestra();
    f.SetModalita(2);
    f.cxUtente->SetText(nome);
    f.cxPassword->SetText("");
    f.ShowModal();
    CaricaUtenti();
}

void TFUserPw::ModificaUtente() {
    if (Utenti.IsEmpty()) return;
    MostraUtenteCorrente(1);
}

void TFUserPw::CancellaUtente() {
    if (Utenti.IsEmpty()) return;
    const std::string nome = Utenti.FieldByName("User_name").AsString();
    if (nome == "SYSDBA") {
        MessaggioAttenzione("Non si può cancellare l'utente SYSDBA");
        return;
    }
    MostraUtenteCorrente(3);
}

}  // namespace zelvora
