#pragma once
// The imports of customers, suppliers and banks from a file: the file's rows are
// staged by the names in its first row (the staging fields: Rag, Localita, Cap,
// Indi, Prov, Nazione, Cfis, Piva, Tel1, Tel2, Fax, Cell, Email, web, Rag2, the
// delivery address Localita2 ... Nazione2, Char1-3, Numeric1 for people; Age,
// Abi, Cab, CCORR ... for banks), checked against the stored rows, and then,
// after a backup, written in one transaction. A row that cannot be imported is
// reported with its number and reason, never skipped silently; a database error
// writes nothing at all.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/records/U_Elenchi.h"
#include "app/records/U_FoglioDati.h"
#include "app/records/U_Tipi_Per_Rec.h"

namespace zelvora {

enum class TTipoImportazione { Clienti, Fornitori, Banche };

struct TRigaImportazione {
    int Numero = 0;  // the row of the file (the heading is row 1)
    std::map<std::string, std::string> Campi;  // by staging field, as in the file
    bool Doppio = false;
    int ID = 0;  // the matching stored row (0: none); cleared by the user to import it anyway
    std::string Campo(const std::string& nome) const;
};

struct TOpzioniImportazione {
    int ID_IVA = 0, ID_VAL = 0, ID_NOMEDOC = 0, ID_PAG = 0;
};

struct TEsitoImportazione {
    int Importate = 0;
    std::vector<std::string> Scartate;  // "riga n: reason", every row not written
    bool Annullata = false;             // nothing written (no backup, or a database error)
};


// "Importa clienti", "Importa fornitori", "Importa banche".
std::string TitoloImportazione(TTipoImportazione tipo);
// The staging fields of a kind of import, in the order the rows show them.
const std::vector<std::string>& CampiImportazione(TTipoImportazione tipo);

class TImportazione {
public:
    TImportazione(TAmbienteRecord amb, TTipoImportazione tipo);

    // Stages the file's rows (EFoglio when it cannot be read; a heading that names
    // no staging field is refused) and marks the duplicates.
    void Carica(const std::filesystem::path& file);
    void Carica(const TFoglio& foglio);
    std::vector<TRigaImportazione>& Righe() { return righe_; }
    // Columns of the heading that are no staging field (shown to the user).
    const std::vector<std::string>& ColonneIgnorate() const { return ignorate_; }

    // Customers: a default VAT rate is needed ("Inserire l'iva di default").
    // `backup` runs first and must succeed; `avanzamento(i, n)` after each row.
    TEsitoImportazione Importa(const TOpzioniImportazione& o, const std::function<bool()>& backup,
                               const std::function<void(int, int)>& avanzamento = {});

private:
    void ControllaDoppio(zel::db::Transaction& tr, TRigaImportazione& r);
    void Inserisci(zel::db::Transaction& tr, const TRigaImportazione& r, const TOpzioniImportazione& o);
    TAmbienteRecord amb_;
    TTipoImportazione tipo_;
    std::vector<TRigaImportazione> righe_;
    std::vector<std::string> ignorate_;
};

}  // namespace zelvora
