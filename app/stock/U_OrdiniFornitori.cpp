/*
 * Keeps one supplier order in memory, header in testa_ and lines in righe_, while it is edited,
 * and writes it as a whole. Nuovo, Apri or ApriUltimo fill that state first; the editing methods
 * then change memory alone, reading the database for names, codes and prices. A line is addressed
 * by its position in righe_, so positions shift after CancellaRiga, which also queues the keys of
 * stored lines in cancellate_. Salva applies those deletions, the header and the lines in one
 * transaction, and puts the memory back as it was if that fails.
 */
#include "app/stock/U_OrdiniFornitori.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_AppuntiMagazzino.h"
#include "app/stock/U_Prezzi.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;
using zel::db::Value;

namespace {

// Compared with NOMEDOC.ID_TIPODOC, both to list the document names and to check or replace a
// chosen one.
constexpr int TipoOrdineFornitore = 8;

// These readers turn a null column into 0, a zero amount or an empty string, so a left join
// without a match reads as no key and no name.
int Int(const Statement& st, int k) { return st.IsNull(k) ? 0 : st.GetInt(k); }
Currency Cur(const Statement& st, int k) { return st.IsNull(k) ? Currency{} : st.GetCurrency(k); }
std::string Str(const Statement& st, int k) { return st.IsNull(k) ? std::string() : st.GetString(k); }
// 0 is written as null for optional keys.
Value Chiave(int v) { return v > 0 ? Value(v) : Value(); }
// A date whose Val is 0 counts as not set and goes to the database as null; on reading, Apri
// leaves a null date at its default.
Value Data(zel::TDateTime d) { return d.Val == 0 ? Value() : Value(d); }

}  // namespace

// A zero list price returns the current price untouched, not even rounded. Otherwise the
// percentage becomes a fraction kept to 4 decimals: list 80, discount 14.5 and 2 decimals give f =
// 0.145 and 80 x 0.855 = 68.40.
Currency PrezzoRigaOrdine(Currency listino, Currency prezzo, Currency scontoCal, int decimali) {
    if (listino.IsZero()) return prezzo;
    const Currency f = Arrotonda(scontoCal / Currency::FromInt(100), 4);
    return Arrotonda(listino * (Currency::FromInt(1) - f), decimali);
}

// The amount is to the cent whatever decimals the prices use: 3 x 1.335 = 4.005 becomes 4.01.
Currency ImponibileRigaOrdine(Currency quan, Currency prezzo) { return Arrotonda(quan * prezzo, 2); }

// Keys may have gaps, so the neighbour is searched for and not computed: with orders 3, 7 and 9,
// going forward from 7 gives 9 and going back gives 3. Past either end the aggregate is null and
// the result 0.
int OrdineVicino(Transaction& tr, int ID_ORD, bool avanti) {
    Statement st(tr, avanti ? "Select Min(ID_ORD) From ORDF Where ID_ORD > :ID" : "Select Max(ID_ORD) From ORDF Where ID_ORD < :ID");
    st.Set("ID", ID_ORD);
    return st.Next() ? Int(st, 0) : 0;
}

// Min over an empty table still returns one row, holding null, which Int turns into 0.
int PrimoOrdine(Transaction& tr) {
    Statement st(tr, "Select Min(ID_ORD) From ORDF");
    return st.Next() ? Int(st, 0) : 0;
}

// Names whose numbering is missing or at zero are listed too; CambiaNomeDocumento is where they
// are caught.
std::vector<std::pair<int, std::string>> NomiDocumentoOrdine(Transaction& tr) {
    std::vector<std::pair<int, std::string>> v;
    Statement st(tr, "Select ID_NOMEDOC, NOMEDOC From NOMEDOC Where ID_TIPODOC = :T Order By ID_NOMEDOC");
    st.Set("T", TipoOrdineFornitore);
    while (st.Next()) v.emplace_back(Int(st, 0), Str(st, 1));
    return v;
}

namespace {
// The shown fields are emptied before anything is read, so a customer removed or not found never
// leaves the previous address on the order.
void LeggiCliente(Transaction& tr, TTestataOrdineFornitore& t) {
    t.CCC_RAG = t.CCC_INDI = t.CCC_CAP = t.CCC_LOCALITA = t.CCC_PROV = t.CCC_NAZIONE = "";
    if (t.ID_CLI <= 0) return;
    Statement st(tr, "Select RAG, INDI, CAP, LOCALITA, PROV, NAZIONE From CCC Where ID_CLI = :C");
    st.Set("C", t.ID_CLI);
    if (!st.Next()) {
        // A key without its CCC row is dropped, so the next save writes null for the customer.
        t.ID_CLI = 0;
        return;
    }
    t.CCC_RAG = Str(st, 0);
    t.CCC_INDI = Str(st, 1);
    t.CCC_CAP = Str(st, 2);
    t.CCC_LOCALITA = Str(st, 3);
    t.CCC_PROV = Str(st, 4);
    t.CCC_NAZIONE = Str(st, 5);
}
// The query passed in must take :ID and return the text as its first column. A missing row gives
// an empty name, and the caller's key stays as it is, unlike the customer's.
std::string Nome(Transaction& tr, const char* sql, int id) {
    if (id <= 0) return {};
    Statement st(tr, sql);
    st.Set("ID", id);
    return st.Next() ? zel::Trim(Str(st, 0)) : std::string();
}
constexpr const char* kBanca = "Select AGE From BAN Where ID_BAN = :ID";
constexpr const char* kVettore = "Select RAG From SPED Where ID_SPE = :ID";
// The item's category and stock shown on its lines.
void DatiArticolo(Transaction& tr, TRigaOrdineFornitore& r) {
    // Cleared first because a free line (negative key), an empty line and an item not found all
    // leave without values of their own.
    r.ID_CAT = 0;
    r.GIACENZA = {};
    if (r.ID_AAA <= 0) return;
    Statement st(tr, "Select ID_CAT, GIACENZA From AAA Where ID_AAA = :A");
    st.Set("A", r.ID_AAA);
    if (st.Next()) {
        r.ID_CAT = Int(st, 0);
        r.GIACENZA = Cur(st, 1);
    }
}
}  // namespace

// The environment is held by reference and must outlive the order. The decimals apply to prices
// worked out here, not to line amounts.
TOrdineFornitore::TOrdineFornitore(const TAmbienteRecord& amb, int decimali) : amb_(amb), decimali_(decimali) {}

// The key is set before the read because LeggiCliente works from it and may reset it to 0.
void TOrdineFornitore::CambiaCliente(int ID_CLI) {
    testa_.ID_CLI = ID_CLI > 0 ? ID_CLI : 0;
    Lettura(amb_.Connessione(), [&](Transaction& tr) { LeggiCliente(tr, testa_); });
}

// A key that finds no bank is kept and only shows an empty name.
void TOrdineFornitore::CambiaBanca(int ID_BAN) {
    testa_.ID_BAN = ID_BAN > 0 ? ID_BAN : 0;
    Lettura(amb_.Connessione(), [&](Transaction& tr) { testa_.BAN_AGE = Nome(tr, kBanca, testa_.ID_BAN); });
}

void TOrdineFornitore::CambiaVettore(int ID_SPE) {
    testa_.ID_SPE = ID_SPE > 0 ? ID_SPE : 0;
    Lettura(amb_.Connessione(), [&](Transaction& tr) { testa_.VETTORE = Nome(tr, kVettore, testa_.ID_SPE); });
}

// Blank text detaches the line from its item or free text, but its quantity, price and amount stay
// and still count in the total. Other text is taken only on a free line, since an item's
// description comes from AAA. A position out of range throws.
void TOrdineFornitore::CambiaDescrizione(std::size_t i, const std::string& testo) {
    TRigaOrdineFornitore& r = righe_.at(i);
    if (zel::Trim(testo).empty()) {
        r.DES.clear();
        r.ID_AAA = 0;
        r.LIBERA = false;
        r.ID_AAA_FOR = 0;
        r.CODF.clear();
        return;
    }
    if (r.LIBERA) r.DES = testo;
}

// LIBERA is tested before the key because a free line not yet saved has ID_AAA at 0, just like an
// empty line; the key alone could not tell them apart.
std::string TOrdineFornitore::DomandaRigaLibera(std::size_t i) const {
    const TRigaOrdineFornitore& r = righe_.at(i);
    if (r.LIBERA) return "in questa riga è presente una riga libera\r\nvuoi cancellarla ed inserire un articolo";
    if (r.ID_AAA >= 1) return "in questa riga è presente un articolo\r\ncambiarlo con una riga libere?";
    return {};
}

// Works both ways on the flag alone and asks nothing, so the caller puts the question from
// DomandaRigaLibera first. Quantity and price are kept in both directions.
void TOrdineFornitore::ScambiaRigaLibera(std::size_t i) {
    TRigaOrdineFornitore& r = righe_.at(i);
    if (r.LIBERA) {
        // Back to a line waiting for its item.
        r.LIBERA = false;
        r.ID_AAA = 0;
        r.DES.clear();
        return;
    }
    // The item's description stays as the line's first text; the next save gives it its RL key.
    r.LIBERA = true;
    // Were the item's key kept, a later CambiaFornitore would fill in the supplier's code again,
    // as CodiceFornitore looks at ID_AAA and not at LIBERA.
    r.ID_AAA = 0;
    r.ID_AAA_FOR = 0;
    r.CODF.clear();
    r.ID_CAT = 0;
    r.GIACENZA = {};
}

// The callback is optional; without one the warning is dropped and the operation goes on.
void TOrdineFornitore::Avvisa(const std::string& t) const {
    if (amb_.Avviso) amb_.Avviso(t);
}

// Replaces whatever order is in memory without saving it. The supplier is still missing
// afterwards, and the time of day is cut from the date.
void TOrdineFornitore::Nuovo(zel::TDateTime oggi, int ID_NOMEDOC) {
    testa_ = {};
    righe_.clear();
    cancellate_.clear();
    nuovo_ = true;
    testa_.DAT = zel::DateOf(oggi);
    testa_.ID_NOMEDOC = ID_NOMEDOC;
    Lettura(amb_.Connessione(), [&](Transaction& tr) { testa_.NUMORD = AnteprimaNumero(tr, ID_NOMEDOC); });
}

// The number shown is not reserved: two new orders open together on the same name can preview the
// same one, and NUM_DOC settles it in Salva. Without a document name the preview is 0.
int TOrdineFornitore::AnteprimaNumero(Transaction& tr, int ID_NOMEDOC) {
    if (ID_NOMEDOC <= 0) return 0;
    Statement st(tr, "Select NUM From P_NOMEDOC(:P)");
    st.Set("P", ID_NOMEDOC);
    return st.Next() ? Int(st, 0) : 0;
}

// The state is emptied before the read, so an unknown key throws and leaves an empty order that is
// not new, on which Cancella does nothing.
void TOrdineFornitore::Apri(int ID_ORD) {
    testa_ = {};
    righe_.clear();
    cancellate_.clear();
    nuovo_ = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        // The left join still opens an order whose supplier is no longer in FORN; its name is then
        // empty and Salva refuses it until a supplier is chosen.
        Statement h(tr,
                    "Select O.ID_ORD, O.ID_FOR, F.RAG, O.ID_CLI, O.NUMORD, O.DAT, O.DIRET, O.AUTOFATTURA, O.ID_BAN, "
                    "O.ID_PAG, O.ID_SPE, O.PORTO, O.ID_NOMEDOC, O.NOTE, O.TOTORD From ORDF O "
                    "Left Join FORN F On F.ID_FOR = O.ID_FOR Where O.ID_ORD = :ID");
        h.Set("ID", ID_ORD);
        if (!h.Next()) throw std::runtime_error("Ordine fornitore inesistente: " + std::to_string(ID_ORD));
        testa_.ID_ORD = Int(h, 0);
        testa_.ID_FOR = Int(h, 1);
        testa_.FOR_RAG = Str(h, 2);
        testa_.ID_CLI = Int(h, 3);
        testa_.NUMORD = Int(h, 4);
        if (!h.IsNull(5)) testa_.DAT = h.GetDateTime(5);
        testa_.DIRET = Int(h, 6);
        testa_.AUTOFATTURA = Int(h, 7);
        testa_.ID_BAN = Int(h, 8);
        testa_.ID_PAG = Int(h, 9);
        testa_.ID_SPE = Int(h, 10);
        testa_.PORTO = Int(h, 11);
        testa_.ID_NOMEDOC = Int(h, 12);
        testa_.NOTE = Str(h, 13);
        testa_.TOTORD = Cur(h, 14);
        h.CloseCursor();
        LeggiCliente(tr, testa_);
        testa_.BAN_AGE = Nome(tr, kBanca, testa_.ID_BAN);
        testa_.VETTORE = Nome(tr, kVettore, testa_.ID_SPE);
        // The sign of ID_AAA picks the join, so at most one of AAA and RL matches and Coalesce
        // takes its text: 45 reads item 45, while -12 reads the RL row with ID_RL -12.
        Statement r(tr,
                    "Select R.ID_ORDFDET, R.ID_AAA, R.ID_LOTTO, Coalesce(A.DES, L.RL), R.QUAN, R.PREZZO, R.RICEVUTA, "
                    "R.LISTINO, R.SCONTOCAL, R.IMPONIBILE, R.SCONTO, R.DATACON, R.CP, R.ID_AAA_FOR, F.CODF, R.ID_UM, "
                    "R.ID_CLI, R.ID_IVA, R.STOP_ORDINE, R.NOTA From ORDFDET R "
                    "Left Join AAA A On A.ID_AAA = R.ID_AAA And R.ID_AAA > 0 "
                    "Left Join RL L On L.ID_RL = R.ID_AAA And R.ID_AAA < 0 "
                    "Left Join AAA_FOR F On F.ID_AAA_FOR = R.ID_AAA_FOR "
                    "Where R.ID_ORD = :ID Order By R.ID_ORDFDET");
        r.Set("ID", ID_ORD);
        while (r.Next()) {
            TRigaOrdineFornitore x;
            x.ID_ORDFDET = Int(r, 0);
            x.ID_AAA = Int(r, 1);
            x.ID_LOTTO = Int(r, 2);
            x.DES = Str(r, 3);
            x.QUAN = Cur(r, 4);
            x.PREZZO = Cur(r, 5);
            x.RICEVUTA = Cur(r, 6);
            x.LISTINO = Cur(r, 7);
            x.SCONTOCAL = Cur(r, 8);
            x.IMPONIBILE = Cur(r, 9);
            x.SCONTO = Str(r, 10);
            if (!r.IsNull(11)) x.DATACON = r.GetDateTime(11);
            x.CP = Int(r, 12);
            x.ID_AAA_FOR = Int(r, 13);
            x.CODF = Str(r, 14);
            x.ID_UM = Int(r, 15);
            x.ID_CLI = Int(r, 16);
            x.ID_IVA = Int(r, 17);
            x.STOP_ORDINE = Int(r, 18);
            x.NOTA = Str(r, 19);
            // The flag has no column of its own in ORDFDET; it is rebuilt from the key's sign at
            // each opening.
            x.LIBERA = x.ID_AAA < 0;
            righe_.push_back(std::move(x));
        }
        r.CloseCursor();
        // Category and stock are read now, one query for each item line, so the stock is today's
        // and not that of the order's date.
        for (TRigaOrdineFornitore& x : righe_) DatiArticolo(tr, x);
    });
}

// When the table is empty it returns before Apri, so the order in memory is left as it was.
bool TOrdineFornitore::ApriUltimo() {
    int ultimo = 0;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Select Max(ID_ORD) From ORDF");
        if (st.Next()) ultimo = Int(st, 0);
    });
    if (ultimo <= 0) return false;
    Apri(ultimo);
    return true;
}

// A supplier may have several rows for one item; the one with the latest DATACQ gives the code. It
// relies on testa_.ID_FOR, so the supplier must be set before the lines are refreshed, and without
// a match the code is cleared.
void TOrdineFornitore::CodiceFornitore(Transaction& tr, TRigaOrdineFornitore& r) {
    r.ID_AAA_FOR = 0;
    r.CODF.clear();
    if (r.ID_AAA <= 0 || testa_.ID_FOR <= 0) return;
    Statement st(tr,
                 "Select First 1 AAA_FOR.ID_AAA_FOR, AAA_FOR.CODF From AAA_FOR Where AAA_FOR.ID_AAA = :ID_AAA And "
                 "AAA_FOR.ID_FOR = :ID_FOR Order By AAA_FOR.DATACQ Desc");
    st.Set("ID_AAA", r.ID_AAA);
    st.Set("ID_FOR", testa_.ID_FOR);
    if (st.Next()) {
        r.ID_AAA_FOR = Int(st, 0);
        r.CODF = Str(st, 1);
    }
}

// Bank and payment terms are overwritten by the supplier's, so a caller wanting others must set
// them afterwards, as the pre-order does. Line prices are not touched.
void TOrdineFornitore::CambiaFornitore(int ID_FOR) {
    testa_.ID_FOR = ID_FOR > 0 ? ID_FOR : 0;
    testa_.FOR_RAG.clear();
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        if (testa_.ID_FOR > 0) {
            Statement st(tr, "Select RAG, ID_BAN, ID_PAG From FORN Where ID_FOR = :F");
            st.Set("F", testa_.ID_FOR);
            if (st.Next()) {
                testa_.FOR_RAG = Str(st, 0);
                testa_.ID_BAN = Int(st, 1);
                testa_.ID_PAG = Int(st, 2);
                st.CloseCursor();
                testa_.BAN_AGE = Nome(tr, kBanca, testa_.ID_BAN);
            } else {
                // An unknown supplier becomes no supplier, which Salva does not write.
                testa_.ID_FOR = 0;
            }
        }
        // Runs even when no supplier is left, because that is what clears the previous supplier's
        // codes from the lines.
        for (TRigaOrdineFornitore& r : righe_) CodiceFornitore(tr, r);
    });
}

// Returns the warnings in the order they arose. If name 5 has the wrong type and 9 is the first
// usable one, the first pass adds one warning and moves to 9, the second accepts it, and the order
// ends on 9.
std::vector<std::string> TOrdineFornitore::CambiaNomeDocumento(int ID_NOMEDOC) {
    std::vector<std::string> avvisi;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        int scelto = ID_NOMEDOC;
        // A replacement is checked again, as the choice it stands for; a name once
        // seen ends the walk.
        std::vector<int> visti;
        while (true) {
            visti.push_back(scelto);
            Statement st(tr,
                         "Select NOMEDOC.ID_TIPODOC, NUMERAZIONE.NUM From NOMEDOC Left Outer Join NUMERAZIONE "
                         "On (NOMEDOC.ID_NUM = NUMERAZIONE.ID_NUM) Where NOMEDOC.ID_NOMEDOC = :ID_NOMEDOC");
            st.Set("ID_NOMEDOC", scelto);
            int tipo = 0, num = 0;
            // A name not found leaves both values at 0 and gets the wrong-type warning; one
            // without a numbering row gets a null number, read as 0, and the second warning.
            if (st.Next()) {
                tipo = Int(st, 0);
                num = Int(st, 1);
            }
            st.CloseCursor();
            if (tipo != TipoOrdineFornitore)
                avvisi.push_back("Il documento scelto non è fatto per l'ordine a fornitore ne propongo un altro");
            else if (num == 0)
                avvisi.push_back("Il documento scelto ha il progressivo numerico a zero, ne propongo un altro");
            else
                break;
            Statement alt(tr,
                          "Select First 1 NOMEDOC.ID_NOMEDOC From NUMERAZIONE Inner Join NOMEDOC "
                          "On (NUMERAZIONE.ID_NUM = NOMEDOC.ID_NUM) Where ((NOMEDOC.ID_TIPODOC = :ID_TIPODOC) And "
                          "(NUMERAZIONE.NUM > 0)) Order By NOMEDOC.ID_NOMEDOC");
            alt.Set("ID_TIPODOC", TipoOrdineFornitore);
            const int altro = alt.Next() ? Int(alt, 0) : 0;
            alt.CloseCursor();
            // With no usable name at all the walk stops on the current choice, which stays on the
            // order, and the last warning asks for one to be set up.
            if (altro <= 0) {
                avvisi.push_back(
                    "Controllare i documenti per l'ordine fornitore e inserirne almeno uno con serie numerica > 0");
                break;
            }
            if (std::find(visti.begin(), visti.end(), altro) != visti.end()) break;
            scelto = altro;
        }
        testa_.ID_NOMEDOC = scelto;
        testa_.NUMORD = AnteprimaNumero(tr, scelto);
    });
    // Shown only after the read has ended, so no transaction is held open while a message waits
    // for the user.
    for (const std::string& a : avvisi) Avvisa(a);
    return avvisi;
}

// The reference holds only until righe_ next changes size; adding another line may move them all.
TRigaOrdineFornitore& TOrdineFornitore::NuovaRiga() {
    righe_.emplace_back();
    return righe_.back();
}

// A position out of range is ignored here, where the other line methods throw.
void TOrdineFornitore::CancellaRiga(std::size_t i) {
    if (i >= righe_.size()) return;
    // Only a line already stored needs deleting in the database; one added since the last save
    // simply disappears.
    if (righe_[i].ID_ORDFDET > 0) cancellate_.push_back(righe_[i].ID_ORDFDET);
    righe_.erase(righe_.begin() + static_cast<std::ptrdiff_t>(i));
}

// Has to follow each change of quantity or price, because Totale adds the stored amounts and does
// not work them out again.
void TOrdineFornitore::Ricalcola(TRigaOrdineFornitore& r) { r.IMPONIBILE = ImponibileRigaOrdine(r.QUAN, r.PREZZO); }

// Later prices win over earlier ones: the list or purchase price comes first, then the last price
// paid to this supplier. With list 20, discount 10 and a last purchase at 17.50, the price is
// first 18.00 and ends at 17.50.
void TOrdineFornitore::ScegliArticolo(std::size_t i, int ID_AAA, int listinoFornitore) {
    TRigaOrdineFornitore& r = righe_.at(i);
    r.ID_AAA = ID_AAA;
    r.LIBERA = false;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        DatiArticolo(tr, r);
        Statement a(tr, "Select DES, ID_UM, ID_IVA, ACQ From AAA Where ID_AAA = :A");
        a.Set("A", ID_AAA);
        if (!a.Next()) throw std::runtime_error("Impossibile leggere l'articolo");
        r.DES = Str(a, 0);
        r.ID_UM = Int(a, 1);
        r.ID_IVA = Int(a, 2);
        const Currency acq = Cur(a, 3);
        a.CloseCursor();
        if (listinoFornitore != 0) {
            Statement l(tr, "Select First 1 LISTINO From LISTINI_AAA Where ID_AAA = :A And ID_LISTINO = :L");
            l.Set("A", ID_AAA);
            l.Set("L", listinoFornitore);
            // An item absent from the list gets list price 0, with which PrezzoRigaOrdine keeps
            // the price the line already had.
            r.LISTINO = l.Next() ? Cur(l, 0) : Currency{};
            r.PREZZO = PrezzoRigaOrdine(r.LISTINO, r.PREZZO, r.SCONTOCAL, decimali_);
        } else {
            r.PREZZO = Arrotonda(acq, decimali_);
        }
        if (testa_.ID_FOR > 0) {
            Statement u(tr,
                        "Select First 1 ACQ From AAA_FOR Where ID_AAA = :ID_AAA And ID_FOR = :ID_FOR "
                        "Order By AAA_FOR.DATACQ Desc, AAA_FOR.ID_AAA_FOR Desc");
            u.Set("ID_AAA", ID_AAA);
            u.Set("ID_FOR", testa_.ID_FOR);
            if (u.Next()) {
                const Currency ultimo = Arrotonda(Cur(u, 0), decimali_);
                // A zero last price says nothing useful, so the price found above stays.
                if (ultimo > Currency{}) r.PREZZO = ultimo;
            }
        }
        CodiceFornitore(tr, r);
    });
    // Comes last, once the price is final; the quantity already on the line is kept.
    Ricalcola(r);
}

// Quantities and prices come in as RigheOrdineDaAppunti gives them. Item lines take their
// description, stock and supplier code from this database and the current supplier, so the
// supplier is best set first; free lines are appended as they are.
int TOrdineFornitore::IncollaRighe(const std::string& testo) {
    std::vector<TRigaOrdineFornitore> nuove = RigheOrdineDaAppunti(testo);
    int n = 0;
    Lettura(amb_.Connessione(), [&](Transaction& tr) {
        for (TRigaOrdineFornitore& r : nuove) {
            if (!r.LIBERA && r.ID_AAA > 0) {
                Statement a(tr, "Select DES From AAA Where ID_AAA = :A");
                a.Set("A", r.ID_AAA);
                if (!a.Next()) {
                    // Copied in another company: this one has no such item.
                    Avvisa("Riga non incollata: l'articolo " + std::to_string(r.ID_AAA) + " non esiste");
                    // A skipped row is left out of the count too, so the result can be lower than
                    // the rows on the clipboard.
                    continue;
                }
                r.DES = Str(a, 0);
                a.CloseCursor();
                DatiArticolo(tr, r);
                CodiceFornitore(tr, r);
            }
            righe_.push_back(std::move(r));
            ++n;
        }
    });
    return n;
}

void TOrdineFornitore::CambiaQuantita(std::size_t i, Currency q) {
    TRigaOrdineFornitore& r = righe_.at(i);
    r.QUAN = q;
    Ricalcola(r);
}

// The typed price is kept as entered and the list price stays beside it; a later change of a
// non-zero list price or of the discount works the price out again and replaces it.
void TOrdineFornitore::CambiaPrezzo(std::size_t i, Currency p) {
    TRigaOrdineFornitore& r = righe_.at(i);
    r.PREZZO = p;
    Ricalcola(r);
}

// Applies the discount already on the line: a list price of 50 with 20 per cent gives 40. Setting
// it to 0 keeps the last price.
void TOrdineFornitore::CambiaListino(std::size_t i, Currency listino) {
    TRigaOrdineFornitore& r = righe_.at(i);
    r.LISTINO = listino;
    r.PREZZO = PrezzoRigaOrdine(r.LISTINO, r.PREZZO, r.SCONTOCAL, decimali_);
    Ricalcola(r);
}

void TOrdineFornitore::CambiaSconto(std::size_t i, const std::string& sconto) {
    TRigaOrdineFornitore& r = righe_.at(i);
    r.SCONTO = zel::Trim(sconto);
    // The single percentage must be ready before the price is worked out from it. On a line
    // without list price the discount is stored but the price does not move.
    r.SCONTOCAL = Arrotonda(Currency::FromDouble(ScontoComposto(r.SCONTO)), 4);
    r.PREZZO = PrezzoRigaOrdine(r.LISTINO, r.PREZZO, r.SCONTOCAL, decimali_);
    Ricalcola(r);
}

// Adds amounts already rounded, so it agrees with the lines as shown: two lines at 0.335 for one
// piece count 0.34 each and make 0.68, not 0.67.
Currency TOrdineFornitore::Totale() const {
    Currency t;
    for (const TRigaOrdineFornitore& r : righe_) t += r.IMPONIBILE;
    return t;
}

// Checks first, then writes. A new order that fails the check is thrown away, memory included,
// while a stored one stays in memory with its pending deletions and the database is not touched.
// Database errors are passed on to the caller.
TEsitoSalvaOrdine TOrdineFornitore::Salva() {
    // The key alone is not enough: a supplier whose name is blank counts as missing.
    const bool fornitore = testa_.ID_FOR > 0 && !zel::Trim(testa_.FOR_RAG).empty();
    if (nuovo_) {
        if (!fornitore || righe_.empty()) {
            // Abandoned: nothing of it was written.
            testa_ = {};
            righe_.clear();
            cancellate_.clear();
            nuovo_ = false;
            return TEsitoSalvaOrdine::Scartato;
        }
    } else {
        if (!fornitore) {
            Avvisa("Impossibile salvare l'ordine perchè manca il fornitore");
            return TEsitoSalvaOrdine::Annullato;
        }
        if (righe_.empty()) {
            Avvisa("Impossibile salvare l'ordine perchè non è stato ordinato niente");
            return TEsitoSalvaOrdine::Annullato;
        }
    }
    // Keys and number are given out inside the transaction. If they stayed in memory after a
    // rollback, the next attempt would take the new lines as stored and update rows that do not
    // exist.
    const TTestataOrdineFornitore primaT = testa_;
    const std::vector<TRigaOrdineFornitore> primaR = righe_;
    try {
        UnitaDiLavoro(amb_.Connessione(), [&](Transaction& tr) {
            if (nuovo_) {
                testa_.ID_ORD = Pk(tr, "ID_ORDF");
                // Replaces the previewed number, so the stored one can differ from what the user
                // saw.
                testa_.NUMORD = NUM_DOC(tr, testa_.ID_NOMEDOC);
            }
            for (int id : cancellate_) tr.Execute("Delete From ORDFDET Where ID_ORDFDET = :ID", {{"ID", id}});
            testa_.TOTORD = Totale();
            // Written before the lines, which carry its key. Matching on ID_ORD lets one statement
            // insert a new order or update a stored one.
            tr.Execute(
                "Update Or Insert Into ORDF (ID_ORD, ID_FOR, ID_CLI, NUMORD, DAT, FLAG, DIRET, TOTORD, ID_BAN, ID_PAG, "
                "ID_NOMEDOC, NOTE, ID_SPE, PORTO, AUTOFATTURA) Values (:ID, :F, :C, :N, :D, 0, :DIRET, :TOT, :BAN, "
                ":PAG, :ND, :NOTE, :SPE, :PORTO, :AUTO) Matching (ID_ORD)",
                {{"ID", testa_.ID_ORD},
                 {"F", testa_.ID_FOR},
                 {"C", Chiave(testa_.ID_CLI)},
                 {"N", testa_.NUMORD},
                 {"D", testa_.DAT},
                 {"DIRET", testa_.DIRET},
                 {"TOT", testa_.TOTORD},
                 {"BAN", Chiave(testa_.ID_BAN)},
                 {"PAG", Chiave(testa_.ID_PAG)},
                 {"ND", Chiave(testa_.ID_NOMEDOC)},
                 {"NOTE", testa_.NOTE},
                 {"SPE", testa_.ID_SPE},
                 {"PORTO", Chiave(testa_.PORTO)},
                 {"AUTO", testa_.AUTOFATTURA}});
            for (TRigaOrdineFornitore& r : righe_) {
                if (r.LIBERA) {
                    // A free line's text lives in RL; a new one takes its key here.
                    if (r.ID_AAA >= 0) {
                        // The key drawn from ID_RL has to be negative, since its sign is what
                        // makes Apri read the line back as free text.
                        Statement k(tr, "Select ID From ID_RL");
                        k.Next();
                        r.ID_AAA = Int(k, 0);
                        k.CloseCursor();
                        tr.Execute("Insert Into RL (ID_RL, RL) Values (:ID_RL, :RL)", {{"ID_RL", r.ID_AAA}, {"RL", r.DES}});
                    } else {
                        tr.Execute("Update RL Set RL = :RL Where ID_RL = :ID_RL", {{"RL", r.DES}, {"ID_RL", r.ID_AAA}});
                    }
                }
                // RICEVUTA belongs to the receipts (their rows' trigger keeps it): a new
                // line starts at 0 and a saved one keeps what the database holds.
                const bool nuova = r.ID_ORDFDET <= 0;
                // The test is kept in nuova before the key is assigned; afterwards the key is
                // above 0 and the line would go to the Update.
                if (nuova) r.ID_ORDFDET = Pk(tr, "ID_ORDFDET");
                // One set of values serves both statements. ID_AAA does not go through Chiave,
                // which would write null for the negative key of a free line.
                const zel::db::Params p{{"K", r.ID_ORDFDET},
                                        {"O", testa_.ID_ORD},
                                        {"A", r.ID_AAA != 0 ? Value(r.ID_AAA) : Value()},
                                        {"L", Chiave(r.ID_LOTTO)},
                                        {"Q", r.QUAN},
                                        {"P", r.PREZZO},
                                        {"DC", Data(r.DATACON)},
                                        {"CP", r.CP},
                                        {"AF", r.ID_AAA_FOR},
                                        {"UM", Chiave(r.ID_UM)},
                                        {"C", Chiave(r.ID_CLI)},
                                        {"NOTA", r.NOTA},
                                        {"SC", r.SCONTO},
                                        {"SCC", r.SCONTOCAL},
                                        {"LI", r.LISTINO},
                                        {"IMP", r.IMPONIBILE},
                                        {"STOP", r.STOP_ORDINE},
                                        {"IVA", Chiave(r.ID_IVA)}};
                if (nuova)
                    tr.Execute(
                        "Insert Into ORDFDET (ID_ORDFDET, ID_ORD, ID_AAA, ID_LOTTO, QUAN, PREZZO, DATACON, RICEVUTA, CP, "
                        "ID_AAA_FOR, ID_UM, ID_CLI, NOTA, SCONTO, SCONTOCAL, LISTINO, IMPONIBILE, STOP_ORDINE, ID_IVA) "
                        "Values (:K, :O, :A, :L, :Q, :P, :DC, 0, :CP, :AF, :UM, :C, :NOTA, :SC, :SCC, :LI, :IMP, :STOP, "
                        ":IVA)",
                        p);
                else
                    tr.Execute(
                        "Update ORDFDET Set ID_ORD = :O, ID_AAA = :A, ID_LOTTO = :L, QUAN = :Q, PREZZO = :P, "
                        "DATACON = :DC, CP = :CP, ID_AAA_FOR = :AF, ID_UM = :UM, ID_CLI = :C, NOTA = :NOTA, "
                        "SCONTO = :SC, SCONTOCAL = :SCC, LISTINO = :LI, IMPONIBILE = :IMP, STOP_ORDINE = :STOP, "
                        "ID_IVA = :IVA Where ID_ORDFDET = :K",
                        p);
            }
        });
    } catch (...) {
        // cancellate_ and nuovo_ need no restoring: they change only after success, so a retry
        // starts from the same deletions.
        testa_ = primaT;
        righe_ = primaR;
        throw;
    }
    cancellate_.clear();
    nuovo_ = false;
    return TEsitoSalvaOrdine::Salvato;
}

// An order not yet stored has nothing to delete and is left in memory.
void TOrdineFornitore::Cancella() {
    if (nuovo_ || testa_.ID_ORD <= 0) return;
    // The header's trigger removes the lines.
    UnitaDiLavoro(amb_.Connessione(),
                  [&](Transaction& tr) { tr.Execute("Delete From ORDF Where ID_ORD = :ID", {{"ID", testa_.ID_ORD}}); });
    // Reached only when the deletion went through; after an exception the order is still here.
    testa_ = {};
    righe_.clear();
    cancellate_.clear();
}

}  // namespace zelvora
