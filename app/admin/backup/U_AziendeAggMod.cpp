#include "app/admin/backup/U_AziendeAggMod.h"

#include <filesystem>

#include "app/core/U_CartellaUfficio.h"
#include "app/core/U_FunzioniFile.h"
#include "platform/core/Text.h"
#include "platform/os/Environment.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

constexpr const char* NomeVuoto = "Impossibile aggiungere una nuova azienda senza inserire il nome !";

}  // namespace

TFAziendeAggMod::TFAziendeAggMod(TAmbienteAziendeAggMod amb) : amb_(std::move(amb)) {}

void TFAziendeAggMod::Avvisa(const std::string& t) const {
    if (amb_.Avviso)
        amb_.Avviso(t);
}

void TFAziendeAggMod::SetnAzienda(int n) {
    FnAzienda = n;
    nome_ = amb_.G->leggiAzienda(n);
}

bool TFAziendeAggMod::BtnOkClick() {
    switch (stato_) {
    case TStato::stInsert: return CreaAzienda();
    case TStato::stEdit: return RinominaAzienda();
    default: return false;
    }
}

bool TFAziendeAggMod::RinominaAzienda() {
    const std::string nome = zel::Trim(nome_);
    if (nome.empty()) {
        Avvisa(NomeVuoto);
        return false;
    }
    amb_.G->ScriviAzienda(FnAzienda, nome);
    return true;
}

bool TFAziendeAggMod::CreaAzienda() {
    TVarGlob& g = *amb_.G;
    const bool condividi = g.TipoLan() == pcServer || g.TipoLan() == pcClientAdmin;
    const std::string nome = zel::Trim(nome_);
    if (nome.empty()) {
        Avvisa(NomeVuoto);
        return false;
    }
    if (amb_.Domanda && !amb_.Domanda("Attenzione !", "Sei sicuro di voler creare una nuova \r\nazienda ?"))
        return true;
    // The data root's own template company, else the one installed with the program.
    const fs::path modello = zel::os::InstalledFile("Az0", g.DataRoot());
    std::error_code ec;
    if (!fs::is_directory(modello, ec)) {
        Avvisa("Non esiste la directory Az0,Impossibile creare una nuova azienda, contattare l'assistenza");
        return true;
    }
    const int n = g.nAZ() + 1;
    const fs::path cartella = fs::path(g.DataRoot()) / ("Az" + std::to_string(n));
    if (fs::exists(cartella, ec)) {
        Avvisa("Esistono già le cartelle per l'azienda che si vuole creare !");
    } else {
        fs::create_directories(cartella, ec);
        if (ec) {
            Avvisa("Non hai i permessi per creare le directory !\nLa nuova azienda non verrà creata !");
            return true;
        }
        std::vector<std::string> sotto;
        for (int a = 1; a <= 19; ++a)
            sotto.push_back("Anno" + std::to_string(a));
        for (const char* s : {"AutoBackup", "Dati", "eCommerce", "Img", "Report"})
            sotto.emplace_back(s);
        for (const auto& s : sotto) {
            std::string errore;
            if (!CopiaCartella((modello / s).string(), (cartella / s).string(), &errore)) {
                // Half a company is worse than none: take it away and say why.
                fs::remove_all(cartella, ec);
                Avvisa("Impossibile copiare la cartella " + s + " dell'azienda modello: " + errore +
                       "\nLa nuova azienda non verrà creata !");
                return true;
            }
        }
        // On a server the database server and the office open it as the group.
        try {
            DaiPermessiUfficio(g.DataRoot(), cartella.string());
        } catch (const std::exception& e) {
            Avvisa(std::string("La nuova azienda non ha i permessi del gruppo dell'ufficio: ") + e.what());
        }
    }
    g.ScriviAzienda(n, nome);
    if (amb_.AzioniAdmin)
        amb_.AzioniAdmin(condividi);
    Avvisa("La nuova azienda è stata creata, per poterla utilizzare chiudere e riaprire Zelvora !");
    return true;
}

}  // namespace zelvora
