#pragma once
// The document names (NOMEDOC) and numbering series (NUMERAZIONE) as the settings
// window edits them: the series preview, the e-invoice type a new name starts with,
// the fields a document type enables, the print/mail template pair, the rule that
// keeps a name in use, and the cached lists the window binds. A posted name or
// series is written before the post completes: a refused write leaves the row in
// edit, never a list that differs from the database.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/db/Dataset.h"

namespace zelvora {

// NOME + " n°" + NUM + CAR (PRE_POST 0), NOME + " n°" + CAR + NUM (1), "" otherwise.
std::string AnteprimaSerie(std::string_view NOME, int NUM, std::string_view CAR, int PRE_POST);

// The FatturaPA document type of a new name of the type: TD01 invoice (2), TD04
// credit note (4), TD06 fee note (5), TD24 deferred invoice (10), "" otherwise.
std::string TipoFatturaNuovoNome(int ID_TIPODOC);

struct TTipoDocumento {
    int ID_TIPODOC = 0;
    std::string TIPODOC, CS;
    int PN = 0, EURO2 = 0, SF = 0;
};
// What a name's fields allow under its type.
struct TCampiTipo {
    bool Causale = false;          // posted types only
    bool MagazzinoCarico = false;  // the receiving warehouse: transfers
    bool IvaInclusa = false;
    bool Magazzino = false;
    bool DocumentoSegue = false;   // an invoice follows the type
    std::string EtichettaMagazzino = "Magazzino";
};
// `magazzinoPrima`: whether the warehouse was enabled before; quotes ("P") leave it so.
TCampiTipo CampiTipo(const TTipoDocumento& t, bool magazzinoPrima);

// The mail template after the print template changed from `prima` to `nuovo`:
// it follows when it was the same as the old print template, else it stays.
std::string ReportMailDopo(std::string_view prima, std::string_view nuovo, std::string_view mail);

// Deletes the name when no document and no supplier order uses it and `conferma`
// (asked "Cancellare il documento: <nome>?") says yes. Returns the refusal
// ("Impossibile cancellare il documento: <nome> perché è stato usato"), or "".
std::string CancellaNomeDocumento(const TAmbienteRecord& amb, int ID_NOMEDOC, const std::string& NOMEDOC,
                                  const std::function<bool(const std::string&)>& conferma, bool* cancellato = nullptr);

// The lists of the window: types, every name (the window filters them by the
// selected type), the deferred-invoice names, the series (with the preview LK),
// the warehouses ("(Magazzino dell'articolo)" = 0 first).
class TImpostazioniDocumenti {
public:
    explicit TImpostazioniDocumenti(const TAmbienteRecord& amb);
    TImpostazioniDocumenti(const TImpostazioniDocumenti&) = delete;
    TImpostazioniDocumenti& operator=(const TImpostazioniDocumenti&) = delete;

    void Apri();
    zel::db::Dataset& Tipi() { return tipi_; }
    zel::db::Dataset& Nomi() { return nomi_; }
    zel::db::Dataset& Fatture() { return fatture_; }
    zel::db::Dataset& Serie() { return serie_; }
    zel::db::Dataset& Magazzini() { return magazzini_; }
    zel::db::Dataset& TipiFatturaElettronica() { return tipiFE_; }  // COD_TD, DESCRIZIONE

    TTipoDocumento TipoCorrente() const;
    // The names shown: those of the current type.
    void FiltraNomi();
    // A new name of the current type: transport reason 1, the type's e-invoice
    // code, the currency of the customer defaults.
    void NuovoNome();
    // Writes the pending name (a new one gets its key) and posts it; the
    // deferred-invoice names are read again.
    void SalvaNome();
    void AnnullaNome();
    // The name under the cursor, when unused and confirmed (see CancellaNomeDocumento).
    std::string CancellaNome(const std::function<bool(const std::string&)>& conferma);
    // The print template of the pending name, the mail template following it.
    void ImpostaReport(const std::string& report);

private:
    void ApriFatture();
    void ScriviNome(zel::db::Dataset& d);
    void ScriviSerie(zel::db::Dataset& d);
    TAmbienteRecord amb_;
    zel::db::Dataset tipi_, nomi_, fatture_, serie_, magazzini_, tipiFE_;
};

}  // namespace zelvora
