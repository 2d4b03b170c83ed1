#pragma once
// The variant editor's rules: the values a parent broadcasts to its children
// (each copy one transaction of the caller), and the price tab of a child, whose
// prices, percentages and purchase price follow one another by markup or by
// discount from the base list.
#include <string>
#include <vector>

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

enum class TCopiaVarianti { Magazzino, CodiceNumerico, CodiceAlfa, PrezzoAcquisto, Marca, Sconti, Listini, DescEstese, Fornitore };

// The question asked before the copy.
std::string DomandaCopia(TCopiaVarianti c);

// The editor's head: the values typed there that the copies write.
struct TTestaVarianti {
    int ID_M = 0;
    zel::Currency ACQ, SCONTO1, QUA_1, SCONTO2, QUA_2;
};

// Copies into the children of ID_PADRE: the head's or the parent's values into
// every child (deleted ones included); the extended descriptions and the first
// supplier row only into `mostrati`, the children shown. Price lists are copied
// only onto the children's rows of the same list (no row is added).
void CopiaNeiFigli(zel::db::Transaction& tr, int ID_PADRE, TCopiaVarianti c, const TTestaVarianti& testa,
                   const std::vector<int>& mostrati);

// A child added in the editor: it takes the parent's codes, description and
// defaults, and a copy of the parent's price rows on lists that are not a
// customer's. Returns its key. The combination must not exist yet among the
// live children (the error text otherwise, key 0).
struct TNuovoFiglio {
    int ID_AAA = 0;
    std::string Errore;
};
TNuovoFiglio NuovoFiglio(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE, int ID_TAGLIA, int ID_COLORI,
                         int ID_ALTRO);

// A child's description in one language (every language listed; ID_AAA_DES 0: none yet).
struct TDescrizioneFiglio {
    int ID_AAA_DES = 0, ID_LING = 0;
    std::string LINGUA, DES, ESTESA;
};
std::vector<TDescrizioneFiglio> DescrizioniFiglio(zel::db::Transaction& tr, int ID_AAA);
// Saves the row: created first when new (key from its procedure); a text left empty is not written.
void SalvaDescrizioneFiglio(zel::db::Transaction& tr, int ID_AAA, TDescrizioneFiglio& d);

// A child's supplier row; Predefinito when it is the child's FOR_PRE.
struct TFornitoreFiglio {
    int ID_AAA_FOR = 0, ID_FOR = 0;
    std::string CODF, RAG;
    zel::TDateTime DATACQ;  // 0: none
    zel::Currency ACQ;
    bool Predefinito = false;
};
std::vector<TFornitoreFiglio> FornitoriFiglio(zel::db::Transaction& tr, int ID_AAA);
// Inserts (key from its procedure) or updates the row.
void SalvaFornitoreFiglio(zel::db::Transaction& tr, int ID_AAA, TFornitoreFiglio& f);

// One price row of a child.
struct TRigaPrezzoVariante {
    int ID_LAAA = 0, ID_LISTINO = 0;
    std::string Listino;  // the list's name
    zel::Currency LISTINO, Prezzo, PrezzoIvato;
    double Perc = 0;  // markup or discount, in percent
};

// The price tab of one child. R() is the company's amount rounding.
class TPrezziVariante {
public:
    // mode: the child's RICARICO (0 markup, 1 discount); K = 1 + VAT rate / 100.
    TPrezziVariante(int modo, zel::Currency ACQ, zel::Currency K, int ID_ListinoBase, int ListinoDefault, int decimali,
                    std::vector<TRigaPrezzoVariante> righe);
    // Reads the child's rows on lists that are not a customer's, by list name.
    static TPrezziVariante Leggi(zel::db::Transaction& tr, int ID_AAA, int ID_ListinoBase, int ListinoDefault,
                                 int decimali);
    // Writes every row's LISTINO and the child's ACQ.
    void Scrivi(zel::db::Transaction& tr, int ID_AAA) const;

    const std::vector<TRigaPrezzoVariante>& Righe() const { return righe_; }
    zel::Currency ACQ() const { return acq_; }

    void PrezzoDigitato(std::size_t i, zel::Currency prezzo);
    void PrezzoIvatoDigitato(std::size_t i, zel::Currency ivato);
    void PercentualeDigitata(std::size_t i, double perc);
    void AcquistoCambiato(zel::Currency ACQ);

private:
    zel::Currency R(long double x) const;
    bool Base(std::size_t i) const { return righe_[i].ID_LISTINO == base_; }
    zel::Currency PL() const;
    double Percentuale(std::size_t i) const;
    void RicalcolaDaListinoBase(zel::Currency PL);
    int modo_;
    zel::Currency acq_, k_;
    int base_, default_, decimali_;
    std::vector<TRigaPrezzoVariante> righe_;
};

// The alphanumeric-code generator: each child's CODA from the pattern's parts in
// the order shown, joined without separator and cut to 20 characters.
enum class TParteCodice { Fissa, Taglia, Colore, Altro };
enum class TValoreAttributo { Nessuno = -1, Descrizione = 0, Codice = 1 };
struct TParteSchemaCodice {
    TParteCodice Parte = TParteCodice::Fissa;
    std::string Testo;                                     // the fixed part's text
    TValoreAttributo Valore = TValoreAttributo::Nessuno;  // the attributes' choice
};
struct TAttributiFiglio {
    std::string TAGLIA, COD_TAGLIA, COLORE, COD_COLORE, ALTRO, COD_ALTRO;
};
std::string CodiceAlfaFiglio(const std::vector<TParteSchemaCodice>& schema, const TAttributiFiglio& f);
// Writes the code into every child of ID_PADRE, deleted ones included; the number of children.
int GeneraCodiciAlfa(zel::db::Transaction& tr, int ID_PADRE, const std::vector<TParteSchemaCodice>& schema);

}  // namespace zelvora
