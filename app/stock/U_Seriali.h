#pragma once
// Serial numbers drawn from a numbered range for a production load, and the
// serials of the units received on one supplier-order line. Each writes its
// serials (LOTTO) and one movement line per unit (CARICO_DET, quantity 1) in one
// transaction, and refuses a serial the item already has, so a second run never
// loads the same units twice.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// The next `quanti` serials of a series from its next number `N` (at least one).
std::vector<std::string> ProvaSerie(int N, const std::string& fissa, int lung, const std::string& riemp, int quanti);

// One serial-number series (NSERIE).
struct TSerieSeriali {
    int ID_NSERIE = 0;
    std::string DES, FISSA, RIEMP;
    int LUNG = 0, N = 0;
};
std::vector<TSerieSeriali> SerieSeriali(zel::db::Transaction& tr);
// Writes the series; a new one (key 0) takes its key from ID_NSERIE.
void SalvaSerieSeriali(zel::db::Transaction& tr, TSerieSeriali& s);

// "Al numero" from "Dal numero" and "Per".
int AlNumero(int dal, int per);

struct TIntervalloSerie {
    std::string FISSA;
    int DAL = 0, AL = 0;
    int LUNG = 0;
    std::string RIEMP;
};
// The serials from DAL to AL (none when AL < DAL); throws std::runtime_error
// when a length is set that the first or last number does not fit.
std::vector<std::string> GeneraSerie(const TIntervalloSerie& s);

// Who already has the serial, through movement lines or production batches:
// `proprio` the item itself, `altroArticolo` the description of another item.
struct TUsoSeriale {
    bool proprio = false;
    std::optional<std::string> altroArticolo;
};
TUsoSeriale UsoSeriale(zel::db::Transaction& tr, int ID_AAA, const std::string& seriale);

struct TSerieProduzione {
    int ID_AAA = 0, ID_M = 0, ID_CARICO = 0;
    zel::Currency PREZZO;
    std::string LOTTO, ALTRO;
    std::optional<zel::TDateTime> DATA;
};
// "Inserisci Serie": one batch (with the item) and one production line ("PR")
// per serial. Nothing is written when a serial is already the item's.
void InserisciSerie(TSQLConnection& dati, const TSerieProduzione& p, const std::vector<std::string>& seriali);

// What the supplier-order receipt hands the serial entry for one line.
struct TConsegnaCaricoSerie {
    int ID_CARICO = 0, ID_AAA = 0, ID_ORDFDET = 0, ID_M = 0;
    int QUANTITA = 0;  // serials requested
    std::string DES;
    zel::Currency PREZZO;
};

class TCaricoSerie {
public:
    explicit TCaricoSerie(TConsegnaCaricoSerie c) : c_(std::move(c)) {}
    const TConsegnaCaricoSerie& Consegna() const { return c_; }
    const std::vector<std::string>& Seriali() const { return seriali_; }
    int Mancanti() const { return std::max(0, c_.QUANTITA - static_cast<int>(seriali_.size())); }
    std::string Stato() const { return "Seriali da Caricare: " + std::to_string(Mancanti()); }
    // Adds the serial (upper case, at most 30 characters). Returns the refusal ("" when
    // the user declined `conferma`, asked when another item has the serial), or
    // nullopt when added or ignored (empty).
    std::optional<std::string> Aggiungi(zel::db::Transaction& tr, const std::string& seriale,
                                        const std::function<bool(const std::string&)>& conferma);
    void Togli(std::size_t i);
    // "Inserisci": the serials and their receipt lines ("C", the order line) in one
    // transaction; throws "Mancano ancora: …" while serials are missing. Returns
    // how many were written (the order line is received by that many).
    int Scrivi(TSQLConnection& dati);

private:
    TConsegnaCaricoSerie c_;
    std::vector<std::string> seriali_;
};

}  // namespace zelvora
