#pragma once
// The pick-order package: what a mobile order-taking application needs, packed into
// one zip archive. A fresh SQLite database "sqZELVORA.db" with the company data, the
// export's parameters, the chosen item categories with their items and prices and,
// by the export kind, the customers with their destinations, phones, e-mails, open
// due dates and past sales; beside it the company logo and, on request, the item
// pictures of the open company.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/DateTime.h"

namespace zelvora {

enum class TModalitaExp { mdUndefined = 0, mdCliente = 1, mdAgente = 2, mdTentataVendita = 3, mdCompleto = 4 };

// The company record's data the package carries (row AZ).
struct TAziendaPickOrder {
    std::string RAG_SOC, CAP, PROV, INDIRIZZO, STATO, PIVA, TEL1, TEL2, FAX, WEB, EMAIL;
};

// A category of the tree: N counts the items the company's category filter puts under it.
struct TCategoriaPickOrder {
    int ID_CAT = 0, PADRE = -1;
    std::string D_BREVE;
    int N = 0;
};

struct TSceltaPickOrder {
    int Valore = 0;
    std::string Testo;
};

// The category tree's rows, parents before their children.
std::vector<TCategoriaPickOrder> CategoriePickOrder(zel::db::Transaction& tr);
// "(Nessuno)" (-1), then every price list by key.
std::vector<TSceltaPickOrder> ListiniPickOrder(zel::db::Transaction& tr);
// "(Tutti)" (0), then every agent that has customers: "name (customers)", by name.
std::vector<TSceltaPickOrder> AgentiPickOrder(zel::db::Transaction& tr);
// The categories ticked together with `ID_CAT`: itself and, when it has children, each
// child with items (and so on down).
std::vector<int> SpuntaCategoria(const std::vector<TCategoriaPickOrder>& albero, int ID_CAT);

struct TOpzioniPickOrder {
    TModalitaExp Modalita = TModalitaExp::mdUndefined;
    std::filesystem::path Cartella;  // "Dir salvataggio"
    int Decimali = 2;                // 0 to 4
    zel::TDateTime Validita;         // "Listino valido fino al:"
    std::string Messaggio;
    bool Immagini = true;
    std::vector<int> Categorie;      // ticked
    // Customers: the chosen list (-1 none) and its text.
    TSceltaPickOrder Listino{-1, "(Nessuno)"};
    // Agents: the chosen agent (0 all) and its list text.
    TSceltaPickOrder Agente{0, "(Tutti)"};
    bool Scoperto = true, Venduto = true;  // the chosen kind's page
    int ListinoPredefinito = 0;
};

// Where the export reads and writes.
struct TAmbientePickOrder {
    TAmbienteRecord Rec;
    std::function<TAziendaPickOrder()> Azienda;
    std::filesystem::path ProgramDir;  // the export database is made there
    std::filesystem::path ReportDir;   // the company logo "LogoAz.jpg"
    std::filesystem::path ImmaginiDir;  // the open company's item pictures
};

// Progress as the export goes, and each failure as the user reads it.
struct TAvanzamentoPickOrder {
    std::function<void(const std::string&)> Testo;
    std::function<void(const std::string&)> Errore;
};

// The archive's file name for the chosen kind ("Completo.zip", the list's or the
// agent's text + ".zip"), with the characters a file name cannot hold replaced.
std::string NomeArchivioPickOrder(const TOpzioniPickOrder& o);
// Why the export cannot run with these choices ("" when it can).
std::string ControllaPickOrder(const TOpzioniPickOrder& o);
// The archive written (an older one of that name replaced); nullopt when the choices
// were refused (the reason through `av.Errore`). Failures of single tables or pictures
// are told through `av.Errore` and the export goes on.
std::optional<std::filesystem::path> EsportaPickOrder(const TAmbientePickOrder& amb, const TOpzioniPickOrder& o,
                                                      const TAvanzamentoPickOrder& av);

// The comment the reading application expects when the logo is in the package.
inline constexpr const char* kCommentoPickOrder = "pacchetto pick order";

}  // namespace zelvora
