#pragma once
// One due date loaded with what the ledger and the settlement windows show of
// it (TDBScadenza): its SCADFA row, its subject, and the journal entry it comes
// from, read in the database of that entry's fiscal year. TmyScadList is the set
// of due dates, each with the amount settled now, that a caller hands to the
// collection/payment generator.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/U_ObjComuni.h"
#include "app/records/recPN.h"
#include "app/records/recPNCONT.h"

namespace zelvora {

// Runs `leggi` on the database of the fiscal-year folder given (raises when it
// cannot be opened).
using CLetturaAnno = std::function<void(TCartellaDati, const std::function<void(zel::db::Transaction&)>& leggi)>;

// The reader of the program: a connection of its own to the folder's database.
CLetturaAnno LetturaAnnoDi(const TAmbienteDati& amb);
// The same in a read-write transaction, committed when `leggi` returns.
CLetturaAnno ScritturaAnnoDi(const TAmbienteDati& amb);

// The VAT register on which the collection of a deferred-VAT invoice is
// recorded, from the origin entry's register: 4 -> 1, 17 -> 5, 18 -> 6,
// 19 -> 13, 20 -> 14, any other -> -1.
int ConvertiRegistro(int RIVA);

class TDBScadenza {
public:
    // Loads the due date ID of the open database (`aperto`, folder `cartella`).
    // The origin entry is read in the folder `cartella` + ANNO; when that fails
    // the row stays loaded and PN().ID_PN() is -1.
    TDBScadenza(zel::db::Transaction& aperto, TCartellaDati cartella, int ID, const CLetturaAnno& anno);

    const rSCADFA& Riga() const { return riga_; }
    // The origin entry's PN row.
    const rPN& PN() const { return pn_; }
    bool EsigibilitaDifferita() const { return esigibilitaDifferita_; }
    // The subject's ledger account (empty for an account).
    const std::string& CCON() const { return ccon_; }
    // The fiscal-year folder of the origin entry.
    int AnnoOrigine() const { return annoOrigine_; }
    // "Cliente", "Fornitore", "Sottoconto" or "".
    std::string SOGGETTO() const;
    // The subject's name (of CCC_OLD/FORN_OLD for a copy); "Sottoconto" for an account.
    const std::string& NOME() const { return nome_; }
    int ConvertiRegistro() const { return zelvora::ConvertiRegistro(pn_.RIVA()); }

private:
    rSCADFA riga_;
    rPN pn_;
    bool esigibilitaDifferita_ = false;
    std::string ccon_, nome_;
    int annoOrigine_ = 0;
};

struct TmyScad {
    int id_scadfa = 0;
    zel::Currency cifra;  // the amount settled now
    std::unique_ptr<TDBScadenza> Sca;
};

class TmyScadList {
public:
    // `cifra`: the full IMPOR settles the due date, less settles part of it.
    void Add(std::unique_ptr<TDBScadenza> sca, zel::Currency cifra);
    std::size_t Count() const { return items_.size(); }
    const TmyScad& Items(std::size_t i) const { return items_.at(i); }
    // The amounts settled now, and the full amounts of the due dates.
    zel::Currency TotPag() const { return totPag_; }
    zel::Currency ToTScad() const { return totScad_; }

private:
    std::vector<TmyScad> items_;
    zel::Currency totPag_, totScad_;
};

}  // namespace zelvora
