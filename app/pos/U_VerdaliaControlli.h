#pragma once
// The retail network's receipt checks: receipts of a day that look entered twice
// (the same register and total as the receipt just before, in ID_DOC order), the
// user's marks on them (one receipt per pair) and their deletion; the day's
// receipt totals against the registers' fiscal closures (CTRL_IMPORTI), the day
// by item category (CTRL_CATEGORIE), and the list of fiscal closures.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

struct TScontrinoVerdalia {
    int ID_DOC = 0, ID_NOMEDOC = 0, NUMDOC = 0;
    std::string NOMEDOC, ALFADOC, ORACONS;
    zel::TDateTime DATDOC{};
    zel::Currency TOTALEFATTURA;
};
// The day's receipts (kind 11) with their register's name, in ID_DOC order.
std::vector<TScontrinoVerdalia> ScontriniDelGiorno(zel::db::Transaction& tr, zel::TDateTime giorno);

struct TDoppioVerdalia {
    TScontrinoVerdalia S;
    bool DEL = false;  // marked for deletion
    int GR = 0;        // the pair, from 1
};
// Each receipt equal to the one before it makes a pair (both listed, the earlier
// first): three equal receipts give (1, 2) and (2, 3). `passo` is called once per
// comparison.
std::vector<TDoppioVerdalia> CercaDoppi(const std::vector<TScontrinoVerdalia>& scontrini,
                                        const std::function<void()>& passo = {});

// The marks: one receipt per pair.
class TSceltaDoppi {
public:
    static constexpr const char* Rifiuto = "Impossibile scegliere entrambi i documenti nel gruppo";
    // Marks (or clears) row `riga`; the refusal's text when its pair already has
    // a marked receipt (the mark is not set), else empty.
    std::string Segna(std::vector<TDoppioVerdalia>& righe, std::size_t riga, bool del);
    const std::vector<std::string>& ListaScelti() const { return scelti_; }
    void Azzera() { scelti_.clear(); }

private:
    std::vector<std::string> scelti_;
};

// Deletes the marked receipts (their DOCMAST rows) and takes out every row of them.
void CancellaDoppi(zel::db::Transaction& tr, std::vector<TDoppioVerdalia>& righe);

struct TRigaScontrinoVerdalia {
    int ORD = 0;
    std::string CODA, CODN, DES, UM, SCONTO;
    zel::Currency QUANTITA, ALIVA, PREZZO, IMPORTO;
};
// The lines of a receipt (QDOCDET), by ORD.
std::vector<TRigaScontrinoVerdalia> RigheScontrinoVerdalia(zel::db::Transaction& tr, int ID_DOC);

struct TCtrlImporti {
    zel::TDateTime DATDOC{};
    int ID_NOMEDOC = 0, NUMERO_SC = 0, SCONTRINI_CASSA = 0;
    std::string NOMEDOC;
    zel::Currency TOTALE_DOC, TOTALE_RIGHE, TOTALE_CASSA, SCONTI_CASSA;
};
std::vector<TCtrlImporti> CtrlImporti(zel::db::Transaction& tr, zel::TDateTime giorno);

struct TCtrlCategoria {
    int ID_CAT = 0;
    std::string CATEGORIA;
    zel::Currency IMPORTO;
};
std::vector<TCtrlCategoria> CtrlCategorie(zel::db::Transaction& tr, zel::TDateTime giorno);

struct TChiusuraFiscaleVerdalia {
    int ID_CASSA_CHIUSURA_FISCALE = 0, ID_NOMEDOC = 0;
    std::string NOMEDOC, SHOPPING_PLUS;
    zel::TDateTime DATA{}, ORA{};
    zel::Currency CORRISPETTIVI_GIORNO, NOTE_CREDITO_GIORNO, STORNI, RETTIFICHE, RESI, SCONTI, MAGGIORAZIONI,
        TOT_FATTURE;
    int SCO_FIS_NON_RISCOSSI = 0, SCO_FIS_ANNULLATI = 0, SCO_FIS_NUMERO = 0, SCO_NON_FISCALE = 0, NUM_FATTURE = 0;
};
// Every fiscal closure with its register (closures of no register too), newest first.
std::vector<TChiusuraFiscaleVerdalia> ChiusureFiscali(zel::db::Transaction& tr);
void CancellaChiusuraFiscale(zel::db::Transaction& tr, int ID_CASSA_CHIUSURA_FISCALE);

}  // namespace zelvora
