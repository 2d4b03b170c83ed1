#pragma once
// The database login of a networked workstation: the before-connect handler of
// the main connection and the login dialog's logic (attempt limit, remembered
// password). The window plugs in through IPasswordPrompt: it shows the dialog's
// fields, lets the user type, and reports OK or closing.
#include <functional>
#include <string>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionBase.h"

namespace zelvora {

class TVarGlob;
class TFPassword;

class IPasswordPrompt {
public:
    virtual ~IPasswordPrompt() = default;
    // Shows `dialogo` (user name, server, password, "Ricorda la password per i
    // prossimi accessi") and lets the user edit cxPassword and ricorda. True: OK
    // (or Enter) pressed; false: the dialog was closed.
    virtual bool Chiedi(TFPassword& dialogo) = 0;
};

struct TAmbienteLogin {
    TVarGlob* VarGlob = nullptr;
    CAvviso Avviso;  // the warning box
    // The login test (TestConnessione of the utility object: it shows its own failure).
    std::function<bool(const std::string& server, const std::string& utente, const std::string& password)>
        TestConnessione;
    std::function<void()> Termina;  // ends the application
    std::function<bool()> CapsLock;  // Caps Lock is on; empty: off
};

inline constexpr int MaxTentativi = 5;

class TFPassword {
public:
    // FormCreate: user name, a remembered password and its tick.
    explicit TFPassword(TAmbienteLogin amb);

    // "..." asks the user for the server name.
    void ImpostaServer(const std::string& server);

    // ---- the dialog's fields
    std::string labUserName;
    std::string labServer;
    bool ServerModificabile = false;  // cxServer_name shown and enabled
    std::string cxServer_name;
    std::string cxPassword;
    bool ricorda = false;
    bool LabMaiuscole = false;

    void FormKeyDown() { LabMaiuscole = amb_.CapsLock && amb_.CapsLock(); }

    // OK: counts the attempt (beyond five the application ends), tests the login,
    // stores the password. Returns whether the dialog closes.
    bool ProvaAccesso();
    // Shows the dialog through `prompt` until a login succeeds, the dialog is closed
    // or the attempts run out. Returns FConnesso.
    bool Esegui(IPasswordPrompt& prompt);

    int Tentativi() const { return tentativi_; }
    bool FConnesso() const { return connesso_; }
    // The end of the application was asked.
    bool Terminato() const { return terminato_; }
    const std::string& FinnerServer() const { return server_; }

private:
    void SetTentativi(int n);

    TAmbienteLogin amb_;
    int tentativi_ = 0;
    bool connesso_ = false;
    bool terminato_ = false;
    std::string server_;
};

// The before-connect handler of the main connection: its database, and on every
// role but pcSingolo the login once per run. A login that does not succeed ends
// the application and the connection is abandoned (zel::SysUtils::EAbort).
// ControllaFirebird: the check of the database format (may be empty).
void DatiBeforeConnect(TSQLConnection& Dati, TAmbienteLogin& amb, IPasswordPrompt& prompt,
                       const std::function<void()>& ControllaFirebird);

}  // namespace zelvora
