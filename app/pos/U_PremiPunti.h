#pragma once
// In-house points: the prizes of the points table (PREMI_PUNTI) with their item and
// contribution, a customer's balance (the points of the documents saved for the
// customer plus those of the receipt being rung up) and the choice of prizes against
// the balance.
#include <cstddef>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"

namespace zelvora {

struct TPremioPunti {
    int ID_PREMI_PUNTI = 0;  // 0: new
    zel::Currency SOGLIA_PUNTI;
    int ID_AAA = 0;
    zel::Currency PREZZO, PREZZO_IVATO, QUANTITA;
    // Of the item and its VAT code.
    std::string CODA, CODN, DES, IV_A;
    zel::Currency ALIVA;
};

// Ordered by the points needed.
std::vector<TPremioPunti> CaricaPremiPunti(zel::db::Transaction& tr);
// The prize item: its codes, description and VAT.
void ImpostaArticoloPremio(zel::db::Transaction& tr, TPremioPunti& p, int ID_AAA);
// Writes the row (a new one takes its key from ID_PREMI_PUNTI).
void SalvaPremioPunti(TSQLConnection& dati, TPremioPunti& p);
void EliminaPremioPunti(TSQLConnection& dati, int ID_PREMI_PUNTI);
// The contribution with VAT from the net one (the company's amount decimals), and back (cents).
zel::Currency PrezzoIvatoPremio(zel::Currency prezzo, zel::Currency ALIVA, int decimali);
zel::Currency PrezzoNettoPremio(zel::Currency ivato, zel::Currency ALIVA);

// The points of every document saved for the customer, plus `documento`.
zel::Currency SaldoPuntiCliente(zel::db::Transaction& tr, int ID_CLI, zel::Currency documento);

// The prizes chosen against a balance, in the order of choice, each once.
class TSceltaPremi {
public:
    TSceltaPremi(zel::Currency saldo, const std::vector<TPremioPunti>& premi) : saldo_(saldo), premi_(premi) {}
    void Scegli(std::size_t riga, bool si);
    bool Scelto(std::size_t riga) const;
    const std::vector<std::size_t>& Lista() const { return lista_; }
    zel::Currency Saldo() const { return saldo_; }
    zel::Currency PuntiUsati() const;
    zel::Currency Resto() const { return saldo_ - PuntiUsati(); }
    // Empty when the choice can go into the receipt, else the refusal to show.
    std::string Rifiuto() const;

private:
    zel::Currency saldo_;
    const std::vector<TPremioPunti>& premi_;
    std::vector<std::size_t> lista_;
};

}  // namespace zelvora
