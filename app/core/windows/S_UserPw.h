#pragma once
// The users of the database server and their rights. One server user per client
// computer; its first name holds the rights mask as decimal text: bit k grants
// the main window's command at position k (position 44 is reserved).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/windows/WindowsForms.h"
#include "platform/db/Dataset.h"
#include "platform/db/Services.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/FormFile.h"
#include "platform/ui/StdCtrls.h"

namespace zelvora {

class TZelBmp;

inline constexpr int NumeroPermessi = 61;
inline constexpr int PermessoRiservato = 44;
// A new user's mask: every right, the reserved position included.
inline constexpr std::uint64_t TuttiIPermessi = (std::uint64_t{1} << NumeroPermessi) - 1;
// What the grid shows in place of every password.
inline constexpr std::string_view PasswordNascosta = "*********";

// The captions of the rights in bit order, without the reserved position: item
// i of a rights check list stands for BitDiVoce(i).
const std::vector<std::string>& VociPermessi();
int BitDiVoce(int voce);

// The mask stored as a first name; none when it is empty or not a whole number
// in 64 bits. A mask that cannot be read grants nothing: callers use 0.
std::optional<std::uint64_t> MascheraDaTesto(std::string_view testo);
std::uint64_t MascheraLeggibile(std::string_view testo);

// The certified-mail exchange switch of company n ("Az<n>.Enabled" of section
// SdiViaPec in the user service's settings file), written either way: a right
// granted again switches it back on.
void ScriviPecAzienda(const std::string& fileIni, int n, bool abilitata);

// The server's user store as the editor uses it; one attachment per use.
class IServizioUtenti {
public:
    virtual ~IServizioUtenti() = default;
    virtual std::vector<zel::db::UserInfo> Users() = 0;
    virtual void AddUser(const zel::db::UserInfo& u) = 0;
    virtual void ModifyUser(const zel::db::UserChange& c) = 0;
    virtual void DeleteUser(const std::string& name) = 0;
};
using CServizioUtenti = std::function<std::shared_ptr<IServizioUtenti>()>;
// Through the Firebird services as SYSDBA with the workstation's administrator password.
CServizioUtenti ServizioUtentiFirebird(zel::db::ServiceParams params);

// The rights check list: one tick per right.
class TCheckListPermessi : public zel::ui::TWinControl {
public:
    explicit TCheckListPermessi(zel::ui::TComponent* AOwner);
    void Clear();
    void Add(std::string caption);
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Items(int i) const { return items_.at(static_cast<std::size_t>(i)); }
    bool Checked(int i) const { return checked_.at(static_cast<std::size_t>(i)); }
    void SetChecked(int i, bool v);
    void SetAll(bool v);
    // The mask: the ticks, and every bit no item stands for as last set.
    std::uint64_t Value() const;
    void SetValue(std::uint64_t mask);
    // Every right of the list: one bit per main-window action the items stand for
    // (the reserved position counts among them once the list reaches past it).
    std::uint64_t ValoreTutti() const;

private:
    std::vector<std::string> items_;
    std::vector<bool> checked_;
    std::uint64_t value_ = 0;
};

// One server user: mode 1 "Modifica Utente", 2 "Aggiungi Utente", 3 "Cancella Utente".
class TFUtente : public TShapedForm {
public:
    TFUtente(zel::ui::TComponent* AOwner, CServizioUtenti servizio);
    static const zel::ui::TWindowClass& Classe();  // layout: U_UserPwUtente.zfm
    zel::ui::TLabel* Titolo = nullptr;
    zel::ui::TEdit* cxUtente = nullptr;
    zel::ui::TEdit* cxPassword = nullptr;
    TCheckListPermessi* cxPermessi = nullptr;
    zel::ui::TCheckBox* cxSeleziona = nullptr;
    ZelBitBtn* Ok = nullptr;
    ZelBitBtn* Annulla = nullptr;
    std::string VecchioUtente, VecchiaPassword;
    std::uint64_t VecchiPermessi = 0;

    int Modalita() const { return modo_; }
    void SetModalita(int modo);
    void OkClick();
    void AnnullaClick();
    void cxSelezionaClick();
    // Escape cancels, Enter moves to the next field.
    void TastoGiu(zel::ui::Word& key, zel::ui::TShiftState shift);

    // After a successful add or modify: the workstation's last login.
    std::function<void(const std::string& utente, const std::string& password)> RegistraAccesso;
    // A new SYSDBA password (the workstation keeps it for the services).
    std::function<void(const std::string& password)> ImpostaPwSYSDBA;

private:
    CServizioUtenti servizio_;
    int modo_ = 0;
};

// "Autorizzazioni di accesso": the server's users with their rights.
class TFUserPw : public TShapedForm {
public:
    TFUserPw(zel::ui::TComponent* AOwner, CServizioUtenti servizio, TZelBmp* bmp = nullptr);
    ~TFUserPw() override;
    static const zel::ui::TWindowClass& Classe();  // layout: S_UserPw.zfm

    zel::db::Dataset Utenti;  // ID, User_name, passwd, first_name
    zel::ui::TDataSource* dsUtenti = nullptr;
    zel::ui::TDBGrid* Griglia = nullptr;
    ZelBitBtn* cxAggiungi = nullptr;
    ZelBitBtn* cxModifica = nullptr;
    ZelBitBtn* cxCancella = nullptr;
    std::vector<std::string> PermessiGriglia;  // the items of the "Permessi" column
    TFUtente* Utente = nullptr;                // created on first use
    // Handed to the user window (TFUtente's members of the same names).
    std::function<void(const std::string& utente, const std::string& password)> RegistraAccesso;
    std::function<void(const std::string& password)> ImpostaPwSYSDBA;

    void CaricaListaPermessi(TCheckListPermessi& lista);
    void CaricaUtenti();
    void CaricaPermessiGriglia();
    void AggiungiUtente();
    void ModificaUtente();
    void CancellaUtente();
    // The user window on user `nome`: modify when the server has it, else add
    // with that name and an empty password; the list is read again after.
    void MostraUtente(const std::string& nome);
    void FormClose(zel::ui::TCloseAction& Action);
    // The granted captions of a row's mask, as the "Permessi" column reads it.
    std::string TestoPermessi(std::string_view firstName) const;

private:
    TFUtente& Finestra();
    // The user window on the current row, in `modalita`; the list is read again after.
    void MostraUtenteCorrente(int modalita);
    CServizioUtenti servizio_;
};

}  // namespace zelvora
