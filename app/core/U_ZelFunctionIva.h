#pragma once
// Small business rules of the utility object shared by the document, stock and
// point-of-sale forms: VAT taken out of a gross amount, the VAT rate for a
// customer, the customer discount tier of a document, the goods-movement code of
// a line, packages for a quantity, lots that nothing uses any more, item
// pictures; the fillers of shared pick lists; a few maintenance statements; the
// SQLite table script of a dataset and text routines used by exports.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/U_ZelFunctionBase.h"
#include "platform/core/Currency.h"
#include "platform/db/Value.h"

namespace zel::db {
class Dataset;
class Transaction;
}  // namespace zel::db

namespace zelvora {

// Kinds of VAT register, stored as their ordinal in REGISTRI_IVA.TIPO.
enum class TRegIva { riNone, riAcquisti, riVendite, riCorrispettivi, riDifferita, riSplitPayment };
using enum TRegIva;

// ---- VAT and discounts -----------------------------------------------------------

// The VAT contained in the gross amount at the rate given as a fraction (0.22):
// IMPORTO - IMPORTO / (1 + ALIVA), computed in floating point and rounded once,
// to cents with halves away from zero (Arrotonda2). An
// arithmetic error shows "Errore Scorporo Iva" and its text and gives 0.
zel::Currency ScorporoIVA(zel::Currency IMPORTO, zel::Currency ALIVA, const CAvviso& avviso = {});
// ALIVA of the VAT rate (0 when there is no row).
zel::Currency getALIVA(zel::db::Transaction& dati, int ID_IVA);
// The VAT code a row or a charge takes for its own code c under the header's
// treatment h (7: each row its own code; below 1: no treatment, likewise) with
// the treatment's substitution pair s1 -> s2 (-1 when unset); `aliquotaZero`:
// c carries no VAT and keeps itself under a treatment without a pair.
int IvaRigaDa(int c, int h, int s1, int s2, bool aliquotaZero);
// The same rule on the company's VAT table, for the customer's (or header's)
// code IVA_CCC and the item's, expense's or free row's code IVA_AAA: the one
// rule of every document row and charge, typed, pasted or invoiced later.
int setIVA(zel::db::Transaction& dati, int IVA_CCC, int IVA_AAA);
// TIPO of the VAT register as the enumeration; riNone when there is no row or
// the value is outside it.
TRegIva TipoRegIva(zel::db::Transaction& dati, int ID_REG);
// The customer discount of a document for its goods total: the tier with the
// highest threshold strictly below the total.
std::string GetScontoCliente(zel::db::Transaction& dati, int ID_DOC, zel::Currency TotMerce);
// Document "S" with item "SD" gives "SD", document "C" with item "SD" "CD",
// anything else the document's code (both trimmed).
std::string setCS(std::string_view CS_DOC, std::string_view CS_AAA);

// ---- Items, lots and packages ---------------------------------------------------------

// Sets ID_CAT (nullopt: NULL) on every item whose ID_PADRE is ID_PADRE.
void AAA_Sync_ID_CAT(zel::db::Transaction& dati, int ID_PADRE, std::optional<int> ID_CAT);
// True when some item has ID_PADRE = ID_AAA.
bool TestPadre(zel::db::Transaction& dati, int ID_AAA);
// bmpDir + "A" + slot + the item number padded with "0" to 6 digits (no extension).
std::string ImmagineArticolo(std::string_view bmpDir, int ID_AAA, char N);
// Sets IMG1..IMG3 of every item to the picture file found in bmpDir for each slot
// (first extension of .jpg .jpeg .gif .png .bmp .ico .emf .wmf), "" when none. A
// failed row goes to `debug` and the loop goes on. Returns the failed rows.
int ImmaginiTabellaArticoli(zel::db::Transaction& dati, std::string_view bmpDir, const CAvviso& debug = {});
// Deletes the lot of the current line of `righe` when nothing else uses it.
// `nomeDataset` is the dataset's name ("PRODUZIONE_CARICO" for production loads,
// whose movement code is "PR"); otherwise the line's field CS gives the code.
// Returns whether the lot was deleted.
bool CancellaLotto(zel::db::Transaction& dati, const zel::db::Dataset& righe, std::string_view nomeDataset);
// Packages for Q pieces with Imballo pieces each (rounded up); 0 when Imballo <= 0.
int getColli(zel::Currency Imballo, zel::Currency Q);

// ---- Pick lists ----------------------------------------------------------------------

// The cash-register departments of the VAT rates not deleted, in REPARTO order;
// newValue other than 0 is added at the end.
std::vector<TVoce> CaricaReparti(zel::db::Transaction& dati, int newValue);
// The sender accounts: -1 "(Nessuna mail predefinita)" first, then every MY_MAIL
// row with an address; `selezionato` becomes ID_MiaMail when it is among them,
// else -1.
std::vector<TVoce> PopolaMyEmail(zel::db::Transaction& dati, int ID_MiaMail, int& selezionato);

// ---- Maintenance statements ---------------------------------------------------------

// Runs a statement the program built from fixed text (values as parameters). An
// error shows its text, CRLF, "Errore SQL -> " and the statement. Returns success.
bool ComandoSql(zel::db::Transaction& dati, std::string_view txt, const zel::db::Params& params = {},
                const CAvviso& avviso = {});
// The opening maintenance after every connection: it changes nothing. (Orphan
// document and goods-receipt lines are left alone on purpose.)
inline void ManutenzioneApertura() {}
// Deletes the test documents (PROVA = 1, ID_TIPODOC = 10); an error shows
// "Errore nel cancellare i documenti di prova !" and its text.
bool CancellaDocumentiDiProva(zel::db::Transaction& dati, const CAvviso& avviso = {});

// ---- SQLite and text ----------------------------------------------------------------

// The script that recreates in SQLite a table named `nome` shaped like `ds`
// (lines joined with CRLF). A field of an unknown kind is declared without a
// type, with the warning "<field> tipo sconosciuto".
std::string CreaTabellaSQLITE(const zel::db::Dataset& ds, std::string_view nome, const CAvviso& avviso = {});
// Replaces " # $ % & ' ( ) * / @ [ ] ^ _ | ~ with blanks.
std::string RemoveSpecialChars(std::string_view str);
// N blanks ("" when N <= 0).
std::string Spazi(int N);
// 7 -> "07-", 12 -> "12-", -5 -> "-5-", three or more characters -> "".
std::string str2(int i);
// True when every character is 0-9 (true for "").
bool stringaNumerica(std::string_view str);

}  // namespace zelvora
