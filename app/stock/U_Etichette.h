#pragma once
// The label lists of the label window: items, customers and suppliers, each row
// a subject and its number of labels. Before a print the list of the page shown
// is written into its label table (ET_A, ET_C, ET_F: one row per label) unless
// the table still holds that list; the report templates read the tables.
#include <array>
#include <string>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

enum class TTipoEtichette { Articoli = 0, Clienti = 1, Fornitori = 2 };

struct TRigaEtichette {
    int ID = 0;               // ID_AAA, ID_CLI or ID_FOR
    std::string Descrizione;  // Articolo, Cliente or Fornitore as shown
    int N = 1;                // labels of this subject
    std::string CODA, CODN;   // items only
};

// The report area of a kind's templates: "27", "28", "29".
std::string AreaEtichette(TTipoEtichette t);

class TListeEtichette {
public:
    explicit TListeEtichette(const TAmbienteRecord& amb) : amb_(amb) {}

    const std::vector<TRigaEtichette>& Lista(TTipoEtichette t) const { return liste_[I(t)]; }
    // True while the kind's label table holds the list as it is.
    bool Scritta(TTipoEtichette t) const { return scritta_[I(t)]; }

    // The subject's name (items: description, size, colour and "other" joined by
    // blanks) and codes; false when no live subject has that key.
    bool Compila(TTipoEtichette t, TRigaEtichette& r) const;
    // Whether the item has variant children (they are chosen one by one instead).
    bool HaVarianti(int idAaa) const;
    // Appends a row for the subject with one label; false when it is unknown.
    bool Aggiungi(TTipoEtichette t, int id);
    // The row's subject or number changed by the user (a number below 0 counts as 0).
    void ImpostaID(TTipoEtichette t, std::size_t riga, int id);
    void ImpostaN(TTipoEtichette t, std::size_t riga, int n);
    void Togli(TTipoEtichette t, std::size_t riga);
    void Svuota(TTipoEtichette t);
    // The list becomes every live subject (items: those without variant children).
    void Tutti(TTipoEtichette t);
    // Appends the live items of the category and of the categories it covers that
    // are not in the list yet; returns the keys of those with variant children,
    // which are not added.
    std::vector<int> AggiungiCategoria(int idCat);

    // Writes the kind's label table from its list, in one transaction, unless it
    // still holds it: the labels written, -1 when nothing had to be written.
    int Scrivi(TTipoEtichette t);

private:
    static std::size_t I(TTipoEtichette t) { return static_cast<std::size_t>(t); }
    void Cambiata(TTipoEtichette t) { scritta_[I(t)] = false; }
    TAmbienteRecord amb_;
    std::array<std::vector<TRigaEtichette>, 3> liste_;
    std::array<bool, 3> scritta_{false, false, false};
};

}  // namespace zelvora
