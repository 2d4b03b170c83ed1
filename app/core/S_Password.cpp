/*
 * Obtains the database login and hands it to the connection. DatiBeforeConnect runs TFPassword
 * when the role needs it, and Esegui alternates the prompt with ProvaAccesso until connesso_ or
 * terminato_ is set or the dialog is closed. A successful attempt leaves the password in TVarGlob,
 * from where DatiBeforeConnect copies it into the connection.
 */
#include "app/core/S_Password.h"

#include <stdexcept>

#include "app/core/U_GlobaliZel.h"
#include "platform/core/SysUtils.h"

namespace zelvora {

TFPassword::TFPassword(TAmbienteLogin amb) : amb_(std::move(amb)) {
    if (!amb_.VarGlob)
        throw std::invalid_argument("TFPassword: settings missing");
    FormKeyDown();
    labUserName = amb_.VarGlob->Usr();
    const TVarGlob& g = *amb_.VarGlob;
    // The remembered value is "T" plus the password: with PwDb "abc", only "Tabc" fills the field.
    if (g.Rem() == "T" + g.PwDb())
        cxPassword = g.PwDb();
    ricorda = !cxPassword.empty();
}

void TFPassword::ImpostaServer(const std::string& server) {
    server_ = server;
    ServerModificabile = server == "...";
    labServer = ServerModificabile ? std::string() : server;
    cxServer_name.clear();
}

void TFPassword::SetTentativi(int n) {
    tentativi_ = n;
    // Five attempts pass; the sixth makes 6 > 5. terminato_ keeps the warning and Termina from
    // running twice.
    if (tentativi_ > MaxTentativi && !terminato_) {
        Avvisa(amb_.Avviso, "Sono stati fatti più di 5 tentativi, l'applicazione verrà chiusa !");
        terminato_ = true;
        if (amb_.Termina)
            amb_.Termina();
    }
}

bool TFPassword::ProvaAccesso() {
    SetTentativi(tentativi_ + 1);
    // After the last allowed attempt nothing more is tried: the program ends.
    if (terminato_)
        return true;
    TVarGlob& g = *amb_.VarGlob;
    // A missing login test counts as a failed login.
    if (!amb_.TestConnessione || !amb_.TestConnessione(server_, g.Usr(), cxPassword))
        return false;
    connesso_ = true;
    g.SetPwDb(cxPassword);
    if (ricorda)
        g.SetRem("T" + cxPassword);
    else
        g.DeleteKeyZel("rem");
    return true;
}

bool TFPassword::Esegui(IPasswordPrompt& prompt) {
    while (!connesso_ && !terminato_) {
        if (!prompt.Chiedi(*this))
            break;
        ProvaAccesso();
    }
    return connesso_;
}

void DatiBeforeConnect(TSQLConnection& Dati, TAmbienteLogin& amb, IPasswordPrompt& prompt,
                       const std::function<void()>& ControllaFirebird) {
    TVarGlob& g = *amb.VarGlob;
    Dati.SetDatabase(g.dbPath(g.CartellaDati()));
    bool termina = false;
    if (g.TipoLan() != pcSingolo && !g.Connesso()) {
        TFPassword dialogo(amb);
        dialogo.ImpostaServer(g.Server_name());
        dialogo.Esegui(prompt);
        if (dialogo.FConnesso()) {
            g.SetConnesso(true);
            if (ControllaFirebird)
                ControllaFirebird();
        } else {
            termina = true;
            // When the attempts ran out Termina was already called, so this covers only a dialog
            // the user closed.
            if (!dialogo.Terminato() && amb.Termina)
                amb.Termina();
        }
    }
    Dati.SetUser_Name(g.Usr());
    Dati.SetPassword(g.PwDb());
    if (termina)
        throw zel::SysUtils::EAbort();
    if (ControllaFirebird)
        ControllaFirebird();
}

}  // namespace zelvora
