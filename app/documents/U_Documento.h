#pragma once
// TDocumento: a sales or transport document as the editor drives it, without a
// screen: its state, the refusals to edit it, the header's cascades, the pricing
// of a row, saving with the number taken in the save's own transaction, giving a
// number back, deleting. The rules that need no database are free functions, so
// the numbering checks and the pricing can be tested on their own.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/U_CacheImpostazioni.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/documents/U_totali.h"
#include "app/records/recDOCMAST.h"

namespace zelvora {


enum class TStatoDoc { stBrowse, stInsert, stEdit };

// The SdI states that lock a document: no edit, no delete.
bool StatoSdiBloccante(int STATOSDI);

// Why a document cannot be edited (each reason on its line); empty when it can.
// `beta`: the workstation's switch that lets an invoiced delivery note be edited.
// `autofatturaAcquisto`: the document is a self-invoice the purchase side generated.
std::string MotiviBlocco(int STAMPATO, int STAMIVA, int STATOSDI, int ID_TIPODOC, int ID_NOMEDOC, int FLAG,
                         bool beta, bool autofatturaAcquisto = false);

// A transport document (type 0 or 13) that no invoice will take any more: already
// invoiced (FLAG > 0), or its transport reason says no invoice follows. `SF` is the
// reason's flag, none without a reason: as for the deferred invoices, only SF = 1 is
// invoiced.
bool DocumentoBloccato(int ID_TIPODOC, int FLAG, std::optional<int> SF);

// A self-invoice generated from a purchase: type 16 under a document name with no
// e-invoice type code (a missing code reads "0"). It belongs to the purchase side,
// which alone may change or send it.
bool AutofatturaDaAcquisto(const std::optional<std::string>& COD_TD, int ID_TIPODOC);

// Why a document cannot be sent (empty when it can): a date outside the fiscal
// year, or a self-invoice generated from a purchase.
std::string MotivoNonInvio(const std::optional<zel::TDateTime>& DATDOC, const std::optional<zel::TDateTime>& inizio,
                           const std::optional<zel::TDateTime>& fine, bool autofatturaAcquisto);

// A destination's order number: an integer (blanks around it allowed) goes into
// NUMORD, anything else unchanged into ALFAORD; empty text empties ALFAORD.
void NumeroOrdine(const std::string& testo, int& NUMORD, std::string& ALFAORD);

// The collection charge of a payment term: charge per instalment times the
// instalments, for invoice-like types only (2, 3, 4, 5, 7, 10).
zel::Currency SpesaPagamento(int ID_TIPODOC, zel::Currency IMP_SPESE, int RATE);

// The discount of a row's quantity breaks; nullopt when the item has no breaks
// (the row's discount stays as it is).
std::optional<std::string> ScontoQuantita(zel::Currency q, zel::Currency QUA_1, zel::Currency QUA_2,
                                          zel::Currency SCONTO1, zel::Currency SCONTO2);

// A row's discount once its quantity breaks gave `r`: the customer's discount
// chain joined before it ("10+5") while the customer's threshold is above the
// goods total, else `r` alone.
std::string ScontoConCliente(const std::string& SCONTO_CLI, zel::Currency SCONTO_CLI_MAFAT, zel::Currency TOTMERCE,
                             const std::string& r);

// A discount chain as the user types it ("10+5", "10,5-2", blanks between parts):
// every part a number the program's rule for typed amounts reads (LeggiScontoComposto).
// Empty: no discount.
bool ScontoLeggibile(const std::string& sconto);

// The hour goods leave as the user types it ("9.30", "09:30"): "hh.mm", or nullopt
// when it is no hour of the day. Empty text gives empty.
std::optional<std::string> OraTrasporto(const std::string& testo);

// The stock warning of a row of q pieces of an item under stock control: its
// caption, or empty when there is enough (`giacenzaMagazzino`: the row's warehouse).
std::string AllarmeGiacenza(zel::Currency q, zel::Currency giacenza, zel::Currency ordCli, zel::Currency scorta,
                            zel::Currency giacenzaMagazzino);

// "La forma di pagamento scelta ha come codice FE: MP01 contanti, ..." when a cash
// payment reaches the legal limit; empty otherwise.
std::string AvvisoContanti(const std::string& COD_MP, zel::Currency totale);

// The sequence check of a series after saving number n: the other numbers of the
// year, any order. The warnings to show (none when the sequence is whole).
std::vector<std::string> ControlloSequenza(int n, std::vector<int> altri);

// The numbers of a series in a year: next number (highest + 1), the missing ones
// and the duplicates as "4 (2)".
struct TEsitoSerie {
    int Prossimo = 1;
    std::vector<int> Mancanti;
    std::vector<std::string> Doppi;
};
TEsitoSerie ControllaSerie(std::vector<int> numeri);

// A row's price with VAT from its net price at `aliquota` percent, and back; the
// result keeps the price's five decimals (halves away from zero), the amounts
// round it later.
double PrezzoIvatoDa(double prezzo, zel::Currency aliquota);
double PrezzoNettoDa(double prezzoIvato, zel::Currency aliquota);
// A row's amount: price × quantity × (1 − discount/100), exact, then to cents with
// halves away from zero. Price and quantity come already rounded to the company's
// decimals.
zel::Currency ImportoRigaDocumento(zel::Currency prezzo, zel::Currency quantita, zel::Currency sconto);


// The customer's telephones and e-mails offered for the destination (key order),
// and the one of each a new customer brings: the first, or the last marked preferred.
struct TContattiCliente {
    std::vector<std::string> Telefoni, Email;
    std::string TelPre, EmailPre;
};
TContattiCliente ContattiCliente(const TAmbienteRecord& rec, int ID_CLI);

// The rows grid's layout a document name keeps (GRIGLIE, one row a name); empty when
// it keeps none. Writing replaces the name's row; a database error reaches the caller.
std::string LayoutNomeDoc(const TAmbienteRecord& rec, int ID_NOMEDOC);
void ScriviLayoutNomeDoc(const TAmbienteRecord& rec, int ID_NOMEDOC, int ID_TIPODOC, const std::string& layout);

// The goods appearance with a phrase of the list added after one blank; as it is when
// it already holds the phrase, in any case.
std::string AspettoConFrase(const std::string& aspetto, const std::string& frase);

// The batch a row refers to, as the row shows it.
struct TLottoRiga {
    int ID_LOTTO = 0;
    std::string LOTTO, NSERIE, ALTRO;
    TDataNull DATA;
};
enum class TCampoLotto { LOTTO, NSERIE, ALTRO, DATA };

// A condition of the saved document that differs from the customer card.
struct TCondizioneCliente {
    std::string Campo;  // the customer's column (ID_PAG ...)
    int VecchioID = 0, NuovoID = 0;
    bool Cambia = true;
    std::string NuovoValore, VecchioValore, Archivio;
};
// Writes the ticked conditions into the customer card, one statement each.
void ScriviCondizioniCliente(zel::db::Transaction& tr, int ID_CLI, const std::vector<TCondizioneCliente>& c);

// What the entry line proposes for an item: its description, its price from the
// document's lists (with VAT when the document's prices are) and its VAT code under
// the head's treatment.
struct TPropostaArticolo {
    std::string Descrizione;
    zel::Currency Prezzo;
    int ID_IVA = 0;
};

struct TAmbienteDocumento {
    TAmbienteRecord Rec;
    CDomanda Domanda;   // "OK"/"Annulla" question: true for OK
    CAvviso Attenzione;  // the warning box
    bool Beta = false;
    // The single-entry window that opens a journal entry for checking (unset: none).
    std::function<void(int ID_PN)> VerificaPrimaNota;
    // After a posting: the EDI despatch advice of the document (a transport
    // document for an EDI destination); a failure is told, the save stands.
    std::function<void(int ID_DOC)> EsportaEdi;
    // While the previous fiscal year is open: a connection to the current year's
    // database, where the journal keeps the copies of open due dates (null or
    // unset: the current year is open).
    std::function<std::unique_ptr<TSQLConnection>()> AnnoSeguente;
    // The item alarm window (item, warehouse, caption); unset: the warning box.
    std::function<void(int ID_AAA, int ID_M, const std::string& caption)> AllarmeArticolo;
    // The component-shortage window for an item heading a bill (item, quantity);
    // unset: the warning box when a component is short.
    std::function<void(int ID_AAA, zel::Currency q)> AllarmeDistinta;
    // A new batch key (unset: the database's key procedure).
    std::function<int(zel::db::Transaction&)> NuovoLotto;
    // Asks for a customer's missing VAT number or fiscal code (unset: nobody asks).
    std::function<void(int ID_CLI)> ChiediPiva;
    // Shows the note of a customer whose card asks for it in sales (unset: not shown).
    std::function<void(int ID_CLI)> NotaCliente;
    // Offers to carry into the customer card the conditions of a saved document
    // that differ from it (unset: not offered).
    std::function<void(int ID_CLI, std::vector<TCondizioneCliente>)> CondizioniCliente;
    // How long a save waits for a numbering series (or a customer card) that another
    // workstation's save holds before it gives up with a message.
    std::chrono::milliseconds AttesaSerie = std::chrono::seconds(20);
    // A till receipt (type 11) takes its number from its series in the save, as
    // every other type does (unset: the caller numbers it).
    bool NumeraScontrino = false;
};

// The EDI despatch advice of a document posted and committed (the number final):
// through `amb.EsportaEdi` when set; a failure is told and the document stands.
void EsportaEdiDopoPosting(const TAmbienteDocumento& amb, int ID_DOC);

class TDocumento {
public:
    explicit TDocumento(const TAmbienteDocumento& amb);

    TStatoDoc Stato() const { return stato_; }
    rDOCMAST& Testa() { return doc_; }
    const rDOCMAST& Testa() const { return doc_; }
    const std::vector<rDOCDET>& Righe() const { return doc_.FDOCDET; }

    // A new document of a document name (its series' next number shown), dated the
    // day of `data`, its goods leaving on that day at its hour.
    void Nuovo(int ID_NOMEDOC, zel::TDateTime data);
    // Loads a saved document (head and rows); false when there is none. A deferred
    // invoice's rows are the rows it invoices (DOCDET.ID_FATT), whatever note holds them;
    // a row added to it belongs to it alone (ID_FATT, no ID_DOC), and a save leaves
    // every row where it is.
    bool Apri(int ID_DOC);
    // Starts editing, or shows the refusals and stays as it was.
    bool ModificaDocumento();
    // Why this document cannot be sent now; empty when it can.
    std::string MotivoNonInvio() const;
    // A saved transport document no invoice will take (DocumentoBloccato), reading its
    // transport reason; false for a document not saved yet.
    bool Bloccato() const;
    // A saved transport document's invoice: the invoice that took it (name, number and
    // date), "Non segue fattura" when no invoice will, else empty.
    std::string RiferimentoFattura() const;

    // Header cascades.
    void ImpostaCliente(int ID_CLI);
    // The document's date; a date outside the fiscal year is kept with a warning,
    // unless the movement code carries "1".
    void ImpostaData(zel::TDateTime data);
    void ImpostaNomeDoc(int ID_NOMEDOC);
    void ImpostaPagamento(int ID_PAG);
    // A destination: on a new document its CIG, CUP and order number and date.
    void ImpostaDestinazione(int ID_DES);
    // The header's VAT treatment: the expenses' and every row's codes follow it.
    void ImpostaIva(int ID_IVA);
    // The k-th invoice expense (1 to 3) of the header.
    void ImpostaSpesa(int k, zel::Currency importo);
    // Its percentage of the goods total (not 0: the amount follows) and its VAT code
    // (one the company does not have is refused with the warning).
    void ImpostaPercentualeSpesa(int k, zel::Currency perc);
    void ImpostaIvaSpesa(int k, int ID_IVA);
    // The unconditional discount: a chain of percentages ("10+5") and an amount.
    void ImpostaSconto(const std::string& SCONTO);
    void ImpostaScontoCifra(zel::Currency SCONTOC);
    // The customer's own discount for this document: its chain, the goods total above
    // which it holds, and whether it goes into each row instead of the total. Fixed
    // while the company sets the customers' discounts into the rows (ScontoZel2).
    void ImpostaScontoCliente(const std::string& sconto, zel::Currency soglia, bool perRiga);
    bool ScontoClienteFisso();
    // A weight typed in the head: it stands until the rows' weight changes.
    void ImpostaPeso(zel::Currency peso);
    // The n-th credit or debit (1 to 4) of the header: its percentage is the entry's,
    // and its amount follows from the totals.
    void ImpostaAddebito(int n, int ID_AD);
    // The transport sheet of a company that keeps them: made empty the first time it
    // is asked for and written with the document; none until then. While there is
    // one, the head's carrier, date, weight, goods appearance and destination's
    // locality are copied onto it as they change.
    rSCHEDA_TRASPORTO& ApriSchedaTrasporto();
    const std::optional<rSCHEDA_TRASPORTO>& SchedaTrasporto() const { return doc_.FSCHEDA_TRASPORTO; }
    void ImpostaVettore(int ID_SPE);
    void ImpostaAspetto(const std::string& ASPETTOEST);
    // Recharge and fund rates of the header.
    void ImpostaRivalsa(int ID_RIV);
    void ImpostaCassa(int ID_CASSA);
    // The VAT code a row takes for an item's code under the header's treatment.
    int IvaRiga(int c);
    // The VAT code a free-text row starts from: the company's setting, else the items' default.
    int IvaRigheLibere();

    // The quantity a new row starts with (the company's default).
    zel::Currency QuantitaNuovaRiga();
    // A row for an item: price from the document's list, else the customer's
    // second list (with the list's commission, and its value QTA as discount);
    // quantity breaks; amounts. No quantity: the company's default. A kit (detailed,
    // not a base one) is followed by its components, each quantity times the kit's.
    rDOCDET& AggiungiArticolo(int ID_AAA, std::optional<zel::Currency> quantita = std::nullopt);
    // A free-text row; `prezzo` as the document types its prices (with VAT when
    // IVAINC). No quantity, or VAT code below 1: the company's free-row defaults.
    // False, with the warning, when the row has an amount and no VAT code, or a
    // VAT code the company does not have.
    bool AggiungiRigaLibera(const std::string& descrizione, zel::Currency prezzo,
                            std::optional<zel::Currency> quantita, int ID_IVA);
    // Rows pasted from the clipboard, as the paste made them (keys, prices and
    // ORD): after the document's rows, with the header totals following.
    void IncollaRighe(std::vector<rDOCDET> righe);
    // The item as a new row would take it.
    TPropostaArticolo PropostaArticolo(int ID_AAA);
    // What the row shows as its description: a free row's text, an item's description
    // with its size, colour and other variant.
    std::string DescrizioneRiga(std::size_t riga) const;
    // A deferred invoice's row: the transport document it belongs to ("DDT N° 5 del
    // 02/03/2026"); empty for a row of the invoice alone or of another document.
    std::string NUMDDT(std::size_t riga) const;
    // The row takes item ID_AAA as a new row of it would (price, VAT code, discount,
    // weight), keeping its place, keys and quantity.
    void CambiaArticolo(std::size_t riga, int ID_AAA);
    // A row turned into a free-text row (`libera`), keeping the text it shows, or
    // back into a row waiting for its item, its text gone.
    void CambiaTipoRiga(std::size_t riga, bool libera);
    // F5 on a row: an item row becomes free text, a free-text row one waiting for its
    // item, each once the user agrees. False, nothing changed, when they do not or the
    // row is neither.
    bool ScambiaTipoRiga(std::size_t riga);
    // The text of a free-text row (an item row keeps its item's description).
    void CambiaDescrizione(std::size_t riga, const std::string& descrizione);
    // A row's VAT code typed: the price the document is typed in stays, the other follows.
    // False, with the warning, for a code the company does not have.
    bool CambiaIva(std::size_t riga, int ID_IVA);
    // A newly chosen price list: after asking, every item row is repriced from it
    // (the header's ID_LISTINO becomes ID_L).
    void CambioListino(int ID_L);
    void CambiaQuantita(std::size_t riga, zel::Currency quantita);
    void CambiaSconto(std::size_t riga, const std::string& sconto);
    void CambiaPrezzo(std::size_t riga, zel::Currency prezzo);
    void CambiaPrezzoIvato(std::size_t riga, zel::Currency prezzoIvato);
    // A price typed for a row, as the document types its prices (VAT included when
    // the header's IVAINC is set); one equal to the price the row shows changes nothing.
    void CambiaPrezzoDigitato(std::size_t riga, zel::Currency prezzo);
    // A deferred invoice's row that came from one of its delivery notes: the note's row.
    bool RigaDiDdt(std::size_t riga) const;
    // Releases the row's batch when nothing else uses it. False, with the warning, for a
    // row of a delivery note: the save would take it from the note as well.
    bool EliminaRiga(std::size_t riga);
    // Moves the rows [da, da + n) to stand before the row now at `prima` (the rows'
    // count: at the end) and numbers every row's ORD 1, 2, 3 … in the new order. False,
    // nothing moved, for a deferred invoice (its rows keep their notes' order) or a
    // range outside the rows.
    bool SpostaRighe(std::size_t da, std::size_t n, std::size_t prima);
    // The commission percentage of a row (its amount follows).
    void CambiaProvvigione(std::size_t riga, zel::Currency perc);
    // Packages typed on a row: the header's packages follow at the next row change.
    void CambiaColli(std::size_t riga, int colli);
    // A row's quantity measured (U_Misure.h): the quantity and the values typed
    // (Q1..Q4); the packages follow Q3 as a whole number.
    // The quantity decimals of the company's settings.
    int DecimaliQuantita() { return DecimaliAzienda(6, 1); }
    // The description of how row `riga` was measured, as a text-only row (no VAT code,
    // quantity, unit or price) right after it.
    void AggiungiDescrizioneMisura(std::size_t riga, const std::string& descrizione);
    void CambiaMisure(std::size_t riga, zel::Currency quantita, zel::Currency Q1, zel::Currency Q2, zel::Currency Q3,
                      zel::Currency Q4);
    // A row's unit of measure: its fourth measure (Q4) becomes the unit's value ALTRO.
    void CambiaUM(std::size_t riga, int ID_UM);
    // Gross weight, pieces and tare: the quantity is gross minus pieces x tare.
    void CambiaLordoTara(std::size_t riga, zel::Currency lordo, zel::Currency numero, zel::Currency tara);

    // Batches of a row.
    TLottoRiga LottoRiga(std::size_t riga);
    void ScegliLotto(std::size_t riga, int ID_LOTTO);
    // The company types the batch data of sales rows (LottoVendita): they are written
    // into the batch table instead of being chosen.
    bool LottoInVendita();
    // A batch field typed on a row: written through to the batch when the company
    // keeps sales batches, else a blank field drops the row's batch.
    void CambiaLotto(std::size_t riga, TCampoLotto campo, const std::string& valore);

    // Totals through the engine.
    bool RicalcolaTotali();

    // Saves: checks, head, rows, VAT rows, in the same transaction the journal
    // entry of a type that posts (FAIPRIMA_NOTA) and the customer card, and last,
    // just before the commit, the number (unique in its series and year, gapless):
    // the series stays locked for milliseconds. A series another workstation is
    // numbering is waited for, up to AttesaSerie. True also when an empty new
    // document was discarded. Nothing changes when the document is in browse (a
    // second save is a no-op).
    bool Salvataggio();
    // The recipient code typed in the editor, upper-cased and trimmed, becomes the
    // code of the header's destination, so the customer's next documents carry it
    // too. Empty: nothing; not 6 or 7 characters: said, nothing written.
    void AggiornaCodiceUnivoco(const std::string& digitato);
    // Leaves a new document unsaved; a number it already took is given back to
    // its series only while it is still the series' last.
    void Annulla();
    // Deletes the document after asking; -1 when the user declined, else its key.
    int Cancellazione();

    bool SalvaClick() const { return salvaClick_; }
    // The journal entry the last Salvataggio posted (0: none was posted).
    int ScritturaPostata() const { return postata_; }

private:
    // The n-th credit or debit without the totals; those a new name changed (from `prima`)
    // take their entries' percentages, as the name's recharge and fund take theirs.
    void Addebito(int n, int ID_AD);
    void AddebitiDelNome(const std::array<int, 4>& prima);
    // The head's data copied onto the transport sheet, when there is one: `cosa`
    // the Scheda* bits of what changed.
    enum : unsigned { SchedaData = 1, SchedaPeso = 2, SchedaAspetto = 4, SchedaDestinazione = 8 };
    void DatiSuScheda(unsigned cosa);
    // The head's carrier (name, address, phone, e-mail, VAT number, register) onto the sheet.
    void VettoreSuScheda();
    // The document is a self-invoice generated from a purchase (its name says so).
    bool AutofatturaAcquisto() const;
    void IvaDellaRiga(rDOCDET& r, int ID_IVA);
    bool Controlli();
    // The customer card follows the saved document (in the save's transaction;
    // a card another save holds is waited for until `fine`, then left as it is).
    void AggiornaCliente(zel::db::Transaction& tr, std::chrono::steady_clock::time_point fine);
    // After the commit: the card's failure, or the conditions that differ from it.
    void DopoAggiornaCliente();
    // `verifica` (the totals and the checks) runs in the save's own transaction,
    // once, after the settings' versions are read again there; false stops the save.
    bool Scrivi(const std::function<bool()>& verifica);
    // The number settled after the document and its entry were written goes into them
    // (when `rinumera`) and into the series' register, in one call.
    void Numera(zel::db::Transaction& tr, zel::db::Transaction* seguente, int n, bool rinumera, int PRE_POST, int ID_NUM,
                int anno);
    // The document's entries with their due dates (and, working on the previous
    // year, the copies in `seguente`); false, and nothing deleted, when one is paid.
    bool CancellaPrimaNota(zel::db::Transaction& tr, zel::db::Transaction* seguente);
    // Deletes the document with its entries and numbers, without asking; false, and
    // nothing deleted, when its entries must stay. Errors reach the caller.
    bool EliminaDocumento();
    // Commits the open year's work and, when there is one, the following year's with it.
    void Conferma(TTransazioneDati& t, zel::db::Transaction* seguente);
    void RiallineaNumerazione(zel::db::Transaction& tr, int ID_NUM, int anno);
    int SerieDi(zel::db::Transaction& tr, int ID_NOMEDOC);
    bool NumeroUsato(zel::db::Transaction& tr, int ID_NUM, int anno, int n);
    // The row's amounts (CalcolaRiga) and then its commission.
    void Ricalcola(rDOCDET& r);
    // IMPONIBILE and IMPORTO from the prices rounded to the company's amount
    // decimals and the quantity rounded to its quantity decimals.
    void CalcolaRiga(rDOCDET& r);
    // A new row as the company starts it: default quantity and VAT code, the
    // header's movement code, the customer's discount when the company asks so.
    rDOCDET NuovaRiga();
    // The item's price from the document's list, else the customer's second list;
    // `fix`: the list it came from; `qta`: that list's value QTA for the item.
    zel::Currency PrezzoDaListino(int ID_AAA, int& fix, zel::Currency& qta);
    // The item's quantity breaks applied to the row for q, joined to the customer's discount.
    void ScontoQuantitaRiga(rDOCDET& r, zel::Currency q);
    // A VAT code the company has (below 1: none given); false after the warning.
    bool IvaEsistente(int ID_IVA) const;
    // A row with an amount needs a VAT code; false after the warning.
    bool RigaConIva(const rDOCDET& r) const;
    // The rate in percent of the row's VAT code (0 when the code is unknown).
    zel::Currency AliquotaRiga(const rDOCDET& r) const;
    // A decimals setting of the company (APP row `id`); `def` when unset or out of range.
    int DecimaliAzienda(int id, int def);
    // One item row (price 0 for the components of a kit that prices them so).
    void RigaArticolo(int ID_AAA, zel::Currency quantita, bool prezzoZero);
    // The stock warning of q pieces; a kit's components are checked for their share
    // (`livello`: depth in the kit, bounded against a kit that contains itself).
    void ControllaGiacenza(int ID_AAA, int ID_M, zel::Currency q, int livello = 0);
    // The components of a kit after its row, once; a cycle stops with a warning.
    void EsplodiDistinta(int kit, zel::Currency n, std::vector<int>& percorso);
    void Attenzione(const std::string& t) const;
    // Header totals that come from the rows: commission, packages, weight, aspect.
    void TotaliDaRighe();
    void AspettoDaRighe();
    void ApplicaNomeDocARighe();
    void RilasciaLotto(const rDOCDET& r);
    int ImpostazioneApp(int id, int def);
    // The plant-protection register's number of a new document that sells such items.
    void NumeroRegistroFitofarmaci(zel::db::Transaction& tr);
    void ApplicaIva(int ID_IVA);
    // The saved rows the user deleted go from the database with the save.
    void EliminaRigheTolte(zel::db::Transaction& tr);

    TAmbienteDocumento amb_;
    TTotali totali_;
    rDOCMAST doc_;
    TStatoDoc stato_ = TStatoDoc::stBrowse;
    bool salvaClick_ = false;
    int numeroProposto_ = 0;
    int postata_ = 0;  // the series' next number as shown when the name was chosen
    bool calcolaColli_ = false, calcolaAspetto_ = false;
    std::vector<rDOCDET> lottiDaRilasciare_;
    // From a new document or an edit to its save or cancel: the settings it reads are
    // read once (U_CacheImpostazioni). Shared: a copy of the document edits in it too.
    std::shared_ptr<TSessioneImpostazioni> sessione_;
    // The edit session's settings for the calling work (none outside a session).
    TSessioneImpostazioni::TUso UsoImpostazioni() const;
    bool pesoDigitato_ = false;              // the head's weight is the user's, not the rows'
    std::optional<zel::Currency> pesoRighe_;  // the rows' weight when last computed
    bool registroSenzaSerie_ = false;  // the last save sold register items without the register's series
    std::vector<TCondizioneCliente> condizioni_;  // the card's conditions the saved document differs from
    std::string erroreCliente_;                    // why the card was not updated
    std::map<int, std::string> ddt_;               // a deferred invoice's notes: ID_DOC -> reference
};

}  // namespace zelvora
