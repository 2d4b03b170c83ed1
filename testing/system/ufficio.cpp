// One workstation of the office network test (rete_ufficio.py), run as that
// workstation's user in its namespace: the program's own first start, settings,
// role change, setup-tool hand-off, "Connetti", login and document model, with
// the windows' answers given by the test. Each line of standard output is one
// result, "chiave valore"; the program's messages go to standard error.
//   zel_system_ufficio server-ruolo                 first start, then the switch to "Server"
//   zel_system_ufficio server-dati PWSYSDBA CLIENT=PW...
//                                                   the administrator password, the clients'
//                                                   database users, the firm's customer and year,
//                                                   its logo among the company's pictures
//   zel_system_ufficio client SERVER UTENTE_RETE PW_RETE PW_DB N
//                                                   first start, "Client" with "Connetti" and OK,
//                                                   the shared report and picture read, then
//                                                   (after "PRONTO", on a line "VIA") N invoices
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/admin/backup/U_ObjBackup.h"
#include "app/admin/manutenzione/U_ParametriGlobali.h"
#include "app/admin/manutenzione/U_PassaClient.h"
#include "app/core/S_Password.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"
#include "platform/db/Services.h"

namespace fs = std::filesystem;
using namespace zelvora;

namespace {

constexpr int NomeFattura = 10;  // the template's "Fattura"
constexpr int IvaOrdinaria = 7;  // "Iva 22%"
constexpr int Bonifico = 2;      // "Bonifico 30 gg d.f."
constexpr int Cliente = 1001;    // the firm's customer

void Esito(const std::string& chiave, const std::string& valore) { std::cout << chiave << ' ' << valore << std::endl; }

TAmbienteVarGlob Ambiente() {
    TAmbienteVarGlob a;
    a.MessaggioAttenzione = [](const std::string& t) { std::cerr << "Attenzione ! " << t << std::endl; };
    return a;
}

std::string Leggi(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("non leggibile: " + p.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The login dialog answered with the password the user types.
class Risposta : public IPasswordPrompt {
public:
    explicit Risposta(std::string pw) : pw_(std::move(pw)) {}
    bool Chiedi(TFPassword& d) override {
        if (volte_++) return false;  // a wrong password is not typed again
        d.cxPassword = pw_;
        return true;
    }

private:
    std::string pw_;
    int volte_ = 0;
};

// The main connection as the program opens it on a networked workstation.
void ApriDati(TSQLConnection& dati, TVarGlob& g, const std::string& pw) {
    TAmbienteLogin login;
    login.VarGlob = &g;
    login.Avviso = [](const std::string& t) { std::cerr << "Attenzione ! " << t << std::endl; };
    TAmbienteDati amb;
    amb.VarGlob = &g;
    amb.Avviso = amb.Messaggio = login.Avviso;
    login.TestConnessione = [amb](const std::string& s, const std::string& u, const std::string& p) {
        return TestConnessione(s, u, p, amb);
    };
    Risposta risposta(pw);
    DatiBeforeConnect(dati, login, risposta, {});
    dati.Open();
}

int ServerRuolo() {
    const std::string dir = CartellaProgramma();
    PreparaPrimoAvvio(dir);
    TVarGlob* pg = nullptr;
    std::optional<TEsitoAzioniAdmin> esito;
    TAmbienteVarGlob a = Ambiente();
    // What the main window does for the role "Server": the setup tool through pkexec.
    a.AttivaRuolo = [&](TTipoLan nuovo, TTipoLan) {
        if (nuovo == pcServer)
            esito = AzioniAdminDelProgramma(*pg, TServerFirebird{},
                                            {.Alias = true, .Condividi = true, .CartellaUfficio = true}, AvvioPkexec());
        return true;
    };
    TVarGlob g(dir, std::move(a));
    pg = &g;
    g.SetTipoLan(pcServer);
    if (!esito) throw std::runtime_error("lo strumento di configurazione non è stato avviato");
    if (!esito->Output.CartellaUfficio.empty()) std::cerr << TestoCartellaUfficio(esito->Output) << std::endl;
    std::cerr << esito->Log << std::endl;
    if (!esito->Riuscito) throw std::runtime_error(esito->Messaggio);
    Esito("CartellaUfficio", esito->Output.CartellaUfficio);
    Esito("Gruppo", esito->Output.Gruppo);
    Esito("RiavviaServer", esito->Output.RiavviaServer ? "1" : "0");
    Esito("DataRoot", g.DataRoot());
    Esito("DataIni", g.File_Data_ini());
    return 0;
}

int ServerDati(const std::string& pwSysdba, const std::vector<std::string>& clienti) {
    TVarGlob g(CartellaProgramma(), Ambiente());
    if (g.TipoLan() != pcServer) throw std::runtime_error("non è il server");
    // "Password amministratore": kept enciphered in the shared Data.ini.
    g.ImpostaPwSYSDBA(pwSysdba);
    zel::db::ServiceManager utenti(ParametriServizio(g.TipoLan(), g.Server_name(), g.PwSYSDBA()));
    for (const std::string& c : clienti) {
        const auto uguale = c.find('=');
        zel::db::UserInfo u;
        u.name = c.substr(0, uguale);
        u.password = c.substr(uguale + 1);
        utenti.AddUser(u);
        Esito("Utente", u.name);
    }
    TSQLConnection dati;
    ApriDati(dati, g, pwSysdba);
    {
        // The firm's own: its customer and a fiscal year holding today, far from its end.
        const zel::TDateTime oggi = zel::Date();
        const zel::TDateTime inizio = zel::EncodeDate(zel::YearOf(oggi), zel::MonthOf(oggi), 1);
        TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, CCON, ID_PAG) "
                       "VALUES (:ID, 'Ottica Bianchi S.r.l.', 'Via Garibaldi 12', '20121', 'Milano', 'MI', 'Italia', "
                       "'01234567897', '01234567897', '3000001001', :PAG)",
                       {{"ID", Cliente}, {"PAG", Bonifico}});
        for (const auto& [riga, data] : {std::pair{AppInizioEsercizio, inizio},
                                         std::pair{AppFineEsercizio, zel::IncDay(zel::IncMonth(inizio, 12), -1)}})
            t.Tr().Execute("UPDATE OR INSERT INTO APP (ID, VARIE) VALUES (:ID, :V) MATCHING (ID)",
                           {{"ID", riga}, {"V", zel::DateToStr(data)}});
        t.Commit();
    }
    dati.Close();
    // The firm's logo among the company's pictures, as the item card stores one.
    const fs::path logo = fs::path(g.BmpDir()) / "logo.png";
    std::ofstream(logo, std::ios::binary) << "\x89PNG\r\n\x1a\n logo della ditta";
    Esito("Immagine", logo.string());
    return 0;
}

int Client(const std::string& server, const std::string& utenteRete, const std::string& pwRete,
           const std::string& pwDb, int quante) {
    const std::string dir = CartellaProgramma();
    PreparaPrimoAvvio(dir);
    TVarGlob* pg = nullptr;
    TAmbienteVarGlob a = Ambiente();
    // "Connessione Client": "Connetti" with the network account, then OK with the
    // database password, as the window's buttons do.
    a.AttivaRuolo = [&](TTipoLan nuovo, TTipoLan) {
        if (nuovo != pcClient) return true;
        TVarGlob& g = *pg;
        TCondivisioniRete rete;
        rete.Radice = g.CartellaCondivisioni();
        rete.Cartella = (fs::path(g.ZelDir()) / "rete").string();
        if (!ConnettiCartellaRete(rete, server, "Az1Res", utenteRete, pwRete)) {
            std::cerr << "Le credenziali fornite non sono esatte!" << std::endl;
            return false;
        }
        TAmbienteDati amb;
        amb.VarGlob = &g;
        amb.Avviso = amb.Messaggio = [](const std::string& t) { std::cerr << "Attenzione ! " << t << std::endl; };
        const bool ok = TestConnessione(server, Nome_utente_pc(), pwDb, amb);
        g.SetConnesso(ok);
        if (!ok) return false;
        if (!fs::exists(CartellaAz1Res(g.CartellaCondivisioni(), server) + "Data.ini")) {
            std::cerr << "Non riesco a leggere il file condiviso" << std::endl;
            return false;
        }
        g.SetServer_name(server);
        g.SetPwDb(pwDb);
        std::cerr << "Connessione al server riuscita!" << std::endl;
        return true;
    };
    TVarGlob g(dir, std::move(a));
    pg = &g;
    g.SetTipoLan(pcClient);
    if (g.TipoLan() != pcClient) throw std::runtime_error("il ruolo Client non è stato accettato");
    Esito("Condivisioni", g.CartellaCondivisioni());
    Esito("DataIni", g.File_Data_ini());
    Esito("Utente", g.Usr());
    Esito("Report", std::to_string(Leggi(fs::path(g.ReportDir()) / "02-Fatture" / "Fattura.zrp").size()));
    Esito("Immagine", std::to_string(Leggi(fs::path(g.BmpDir()) / "logo.png").size()));

    TSQLConnection dati;
    ApriDati(dati, g, pwDb);
    Esito("Database", dati.Database());
    std::cout << "PRONTO" << std::endl;
    std::string via;
    if (!std::getline(std::cin, via) || via != "VIA") throw std::runtime_error("nessun via");

    TAmbienteDocumento ad;
    ad.Rec.Dati = &dati;
    ad.Rec.Avviso = ad.Rec.Messaggio = [](const std::string& t) { std::cerr << t << std::endl; };
    ad.Attenzione = ad.Rec.Avviso;
    ad.Domanda = [](const std::string&, const std::string&) { return true; };
    for (int i = 0; i < quante; ++i) {
        TDocumento d(ad);
        d.Nuovo(NomeFattura, zel::Date());
        d.ImpostaCliente(Cliente);
        d.ImpostaPagamento(Bonifico);
        const bool riga = d.AggiungiRigaLibera("Montatura titanio " + std::to_string(i + 1), zel::Currency::Parse("125"),
                                               zel::Currency::FromInt(1), IvaOrdinaria);
        if (!riga || !d.Salvataggio() || d.Testa().ID_DOC() < 1) {
            Esito("Fallita", std::to_string(i + 1));
            continue;
        }
        Esito("Fattura", std::to_string(d.Testa().NUMDOC()) + " " + std::to_string(d.Testa().ID_DOC()));
    }
    dati.Close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 1 && a[0] == "server-ruolo") return ServerRuolo();
        if (a.size() >= 2 && a[0] == "server-dati") return ServerDati(a[1], {a.begin() + 2, a.end()});
        if (a.size() == 6 && a[0] == "client") return Client(a[1], a[2], a[3], a[4], std::stoi(a[5]));
        std::cerr << "uso: zel_system_ufficio server-ruolo | server-dati PW CLIENT=PW... | "
                     "client SERVER UTENTE PW PWDB N\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zel_system_ufficio: " << e.what() << std::endl;
        return 1;
    }
}
