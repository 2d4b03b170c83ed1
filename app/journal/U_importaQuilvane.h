#pragma once
// The school-fee sheet of one customer firm (sheet "FOGLIO 1" of an .xls, a row
// per pupil) turned into invoices of document name 10: the parent found among the
// customers by fiscal code, the pupil among the parent's destinations (added when
// missing), one line per amount with the item, account and description the
// current school's settings give. The schools' settings are kept in
// ParametriScuola.xml in the company folder.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/records/U_FoglioDati.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace zelvora {

inline constexpr int kNomeDocQuilvane = 10;
inline constexpr const char* kFoglioQuilvane = "FOGLIO 1";
inline constexpr const char* kFileScuole = "ParametriScuola.xml";

// One invoice of the sheet, with what the reading found for it.
struct TRigaQuilvane {
    int NUMERO = 0;
    std::string GENITORE, INDIRIZZO, CFIS, ALUNNO, DESC_RETTA;
    zel::Currency RETTA, ISCRIZIONE, PASTO, SPESE, ACCESSORI;
    int ID_CLI = 0;  // 0: no customer with that fiscal code
    int ID_DES = 0;
    int ID_DOC = 0;  // the invoice already there with that number
};

// The five kinds of line, in the order of the invoice.
enum class TVoceScuola { Retta, Iscrizione, BuoniPasto, FondoSpese, ServiziAccessori };
inline constexpr const char* kVociScuola[] = {"RETTA", "ISCRIZIONE", "BUONI_PASTO", "FONDO_SPESE", "SERVIZI_ACCESSORI"};

struct TArticoloScuola {
    int ID_AAA = 0;
    std::string DES;  // text 100
    std::string CCO;  // text 6
};
struct TScuola {
    int ID = 0;
    std::string SCUOLA;
    std::array<TArticoloScuola, 5> Voci;
    TArticoloScuola& Voce(TVoceScuola v) { return Voci[static_cast<std::size_t>(v)]; }
    const TArticoloScuola& Voce(TVoceScuola v) const { return Voci[static_cast<std::size_t>(v)]; }
};
// The settings file (a missing file: no school). A file that cannot be read raises.
std::vector<TScuola> LeggiScuole(const std::string& file);
// Written whole (or left as it was).
void ScriviScuole(const std::string& file, const std::vector<TScuola>& scuole);
// The item's description and account for a kind of the school (an item key other than 0).
void ImpostaArticoloScuola(const TAmbienteRecord& amb, TArticoloScuola& voce, int ID_AAA);

// The sheet's rows after its header. A number that cannot be read raises, naming the cell.
std::vector<TRigaQuilvane> RigheQuilvane(const TFoglio& foglio);
// Finds each row's parent, pupil and existing invoice; a pupil missing among the
// destinations of a parent found is added (one transaction). Rows without a
// parent get no destination.
void CompletaRigheQuilvane(const TAmbienteRecord& amb, std::vector<TRigaQuilvane>& righe);

struct TEsitoQuilvane {
    int Create = 0;
    std::vector<std::string> Saltate;  // rows without customer or without a VAT code for their lines
};
inline constexpr const char* MsgQuilvaneSenzaIva =
    "nessuna aliquota iva per le righe: impostare \"Aliquota iva\" tra i \"Valori di default per le righe "
    "libere\" (Preferenze documenti di vendita, pagina \"Porto, righe libere\")";
// The VAT code of a line: `RLiva` when set; otherwise, as the document editor does,
// the item's code (`ivaArticolo`, 0 for a free row) or the items' default, under the
// header's treatment `ivaTestata`. 0 when the company has no such code.
int IvaRigaQuilvane(const TAmbienteRecord& amb, int RLiva, int ivaArticolo, int ivaTestata);
// One invoice for every row without ID_DOC and with a customer, dated `data`, each
// saved on its own; rows without customer, or whose lines find no VAT code, are
// skipped and listed. Lines take the VAT code `IvaRigaQuilvane` gives. Afterwards
// every row's ID_DOC is read again. `avanzamento` hears the row number.
TEsitoQuilvane CreaFattureQuilvane(const TAmbienteRecord& amb, const TScuola& scuola, zel::TDateTime data, int RLiva,
                                   std::vector<TRigaQuilvane>& righe, const std::function<void(int)>& avanzamento = {});

}  // namespace zelvora
