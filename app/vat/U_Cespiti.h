#pragma once
// The asset register: one asset (CESPITI) read and saved, the category's
// defaults copied into it, its movements listed and deleted, the operations a
// movement can carry.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "app/vat/U_PianoAmmortamento.h"
#include "platform/db/Dataset.h"

namespace zel::db {
class Transaction;
}

namespace zelvora {

class TdbCespiteCategoria;

struct TCespiteScheda {
    int ID_CES = 0;
    std::string DESCRIZIONE, CCO_CAT, CCO_CESPITE, CCO_CONTOAMMORTAMENTO, CCO_CONTOFONDOAMM, CCO_CONTOAMMANTICIPATO,
        CCO_CONTOFONDOAMMANT, CCO_PLUS, CCO_MINUS, IMG_CESPITE;
    int ID_IVA = 0;
    int TIPOAMMORTAMENTO = 0;
    zel::Currency ALIQORDINARIA, ALIQACCELERATA;
    std::optional<zel::TDateTime> ENTRATAFUNZIONE, DISMISSIONE;
};

std::optional<TCespiteScheda> LeggiCespite(zel::db::Transaction& tr, int ID_CES);

// Saves the asset; a new one takes its key from ID_CESPITI. Returns the key, 0
// when the description is blank (nothing is written). Rates outside 0..100 are
// refused (std::invalid_argument with the reason in Italian).
int SalvaCespite(zel::db::Transaction& tr, const TCespiteScheda& c, bool inserimento);

// The asset with its movements.
void CancellaCespite(zel::db::Transaction& tr, int ID_CES);
std::string DomandaCancellaCespite(const std::string& descrizione);

// The category's four depreciation accounts, its rates and its gain and loss
// accounts replace the asset's (a category without a row gives empty accounts
// and zero rates); the asset account is the asset's own.
void ApplicaCategoria(TCespiteScheda& c, const TdbCespiteCategoria& cat);
// Type 4 ("Totale") depreciates everything at once: both rates become 100.
void ApplicaTipoAmmortamento(TCespiteScheda& c, int tipo);

// The movements of an asset by DATA, RATA, ID_AMM, with DOCUMENTO = NUMDOC, the
// document date and SOGGETTO, and OPERAZIONE, the operation's description.
zel::db::Dataset CaricaMovimenti(zel::db::Transaction& tr, int ID_CES);
// The plan recalculation from a movement: it takes the updated value `valore`;
// from it to the end of the asset's list (DATA, RATA, ID_AMM) every instalment
// (RATA 1 or more) goes, then one instalment (operation 3, "AMM.TO <year>") per
// plan row is written.
void RicalcolaPiano(zel::db::Transaction& tr, int ID_CES, int ID_AMM, zel::Currency valore,
                    const std::vector<TRigaPiano>& piano);
// The updated value of one movement.
void ScriviImportoAggiornato(zel::db::Transaction& tr, int ID_AMM, zel::Currency valore);

// Deletes a movement; the purchases a sale movement had sold become unsold.
void CancellaMovimento(zel::db::Transaction& tr, int ID_AMM);

// The file name of an asset's picture in the company's images folder: "C", the
// asset number padded to six digits, and the chosen file's extension as it was
// typed (".jpg" of asset 42: "C000042.jpg").
std::string NomeImmagineCespite(int ID_CES, const std::string& estensione);

// The operations (OPERAZIONICES) by key.
zel::db::Dataset CaricaOperazioni(zel::db::Transaction& tr);
// A new operation's key from ID_OPERAZIONICES, or the description of one rewritten.
int SalvaOperazione(zel::db::Transaction& tr, int ID_OP, const std::string& descrizione);

}  // namespace zelvora
