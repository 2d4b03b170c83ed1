#pragma once
// TFComuni's rules: the thirteen generic searches the shared drop-downs carry,
// rebuilt after every connection, the quick creation of a customer, supplier,
// item, agent, bank or carrier from a search that found nothing, WE and the
// printer list from the system's print queues. The drop-down panels, styles and
// editor definitions are the windows' part.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/records/U_DatiComuni.h"
#include "app/core/U_GlobaliDB.h"
#include "app/records/U_ObjRicerca.h"

namespace zelvora {

// What a quick creation opens: the card of that kind, in insert state with the
// typed text in field `campo`, writing the new key into `ds`'s field `id_risultato`.
enum class TNuovoDa { Articolo, Cliente, Fornitore, Agente, Banca, Vettore };
struct TRichiestaScheda {
    TNuovoDa tipo;
    std::string testo, campo;
    zel::db::Dataset* ds = nullptr;
    std::string id_risultato;
};

struct TAmbienteComuni {
    TAmbienteRecord Record;
    TTimerRicerca Timer;
    // Whether the main window's command for items, customers, suppliers is enabled.
    std::function<bool(TNuovoDa)> Permesso;
    CDomandaComune Chiedi;
    // Opens the card; empty while no card of that kind exists in the program.
    std::function<void(const TRichiestaScheda&)> ApriScheda;
    // The database settings (the search settings window's two boxes); may give nullptr.
    std::function<TVariabiliDB*()> VarDB;
};

class TFComuni {
public:
    explicit TFComuni(TAmbienteComuni amb);

    // Frees the searches and creates one per shared drop-down, in the order AAA,
    // CCC, FORN, AGENTI, BAN, IVA, PAGAMEN, SPED, VALUTE, PDC_6, PDC_10, PDC_R, CAUS.
    void CreaPopRicerca();
    // The shared number editors (currency EuroN, quantity Qta): decimals and the
    // display and edit mask, set after every connection.
    struct TFormatoNumero {
        int Decimali = 2;
        std::string Maschera;
    };
    TFormatoNumero EuroN, Qta;
    // Told once the number editors' formats above were set.
    std::function<void()> EditorNumeri;
    void FreePopRicerca();
    // The drop-downs built on the searches: told (false) before the searches go
    // and (true) once the new ones exist.
    std::function<void(bool create)> PopRicerca;
    // The search of a drop-down by its table, or nullptr.
    TRicerca* Ricerca(const std::string& tabella) const;
    const std::vector<std::unique_ptr<TRicerca>>& Ricerche() const { return ricerche_; }

    // The quick-creation handlers (of the search's TNewRecord shape).
    void NewArticolo(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                     zel::db::Dataset* ds, const std::string& id_risultato);
    void NewCliente(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                    zel::db::Dataset* ds, const std::string& id_risultato);
    void NewFornitore(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                      zel::db::Dataset* ds, const std::string& id_risultato);
    void NewAgente(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                   zel::db::Dataset* ds, const std::string& id_risultato);
    void NewBanca(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                  zel::db::Dataset* ds, const std::string& id_risultato);
    void NewVettore(const std::string& text, const std::string& campo, const std::string& AliasCmp,
                    zel::db::Dataset* ds, const std::string& id_risultato);

    const TAmbienteComuni& Ambiente() const { return amb_; }

    // 'E' for a text holding "@" (an e-mail address), else 'W'.
    static char WE(const std::string& testo);

private:
    void Nuovo(TNuovoDa tipo, const char* domanda, const std::string& text, const std::string& campo,
               const std::string& AliasCmp, zel::db::Dataset* ds, const std::string& id_risultato);
    TAmbienteComuni amb_;
    std::vector<std::unique_ptr<TRicerca>> ricerche_;
};

// One printer of the list: ID from 0, the last row ID -1 for the default printer.
struct TStampante {
    int ID = 0;
    std::string Stampanti;
    friend bool operator==(const TStampante&, const TStampante&) = default;
};
// The list from the print system's answers: the queue names (one per line, as
// "lpstat -e" prints them) and the default ("lpstat -d").
std::vector<TStampante> ElencoStampanti(const std::string& code, const std::string& predefinita);
// Asks the print system (CUPS) now.
std::vector<TStampante> Stampanti();

}  // namespace zelvora
