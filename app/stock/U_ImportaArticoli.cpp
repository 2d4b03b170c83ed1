/*
 * Turns spreadsheet or Metel rows into items of the stock tables, inside a transaction the caller
 * owns. Rows are built by RigheImportArticoli or RigaImportMetel, matched to existing items by
 * CercaArticoli and optionally completed from a folder by TFileEsterni; ImportaArchivi then drives
 * one TImport over them in file order. The key found by the matching decides the path: 0 means a
 * new item, which normally waits in a queue written in blocks, while another key means an update
 * written at once. Pictures are only noted during the run, and CopiaImmagini copies them
 * afterwards under names built from the items' keys.
 */
#include "app/stock/U_ImportaArticoli.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <optional>
#include <unordered_map>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/stock/U_ListinoMetel.h"
#include "platform/core/DateTime.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

// The first n characters of a UTF-8 text, not its first n bytes. Each round takes one lead byte
// and then its continuation bytes (binary 10xxxxxx), so a character is not cut in half: of "però"
// the first 4 characters are 5 bytes. A shorter text comes back whole.
std::string Primi(const std::string& s, std::size_t n) {
    std::size_t fine = 0;
    for (std::size_t k = 0; fine < s.size() && k < n; ++k) {
        ++fine;
        while (fine < s.size() && (static_cast<unsigned char>(s[fine]) & 0xC0) == 0x80) ++fine;
    }
    return s.substr(0, fine);
}

// Keys of 0 or below mean "none" in this code and go to the database as NULL. ID_PADRE does not
// pass through here, because its 0 and -1 carry a meaning of their own.
zel::db::Value Nullo(int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); }

// Built by repeated multiplication in Currency, so no floating-point power is involved. An n of 0
// gives 1.
Currency Potenza10(int n) {
    Currency p = Currency::FromDouble(1);
    for (int i = 0; i < n; ++i) p = p * 10;
    return p;
}

// A row's failure, already naming the row.
struct ERigaImport : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A row's values once Prepara has rounded the prices, removed the VAT where asked and turned the
// texts into keys. L[i] is the price of list i + 1, and a key of 0 means that none was found or
// given.
struct TValori {
    Currency iva, acq;
    std::array<Currency, 5> L{};
    std::string DES;
    int ID_IVA = 0, ID_UM = 0, ID_CAT = 0, ID_MARCA = 0, ID_STAGIONE = 0;
};

// One import run. It keeps references to the transaction, the settings and the result, so all
// three must outlive it. Its lookups, item numbers and waiting rows are state of the whole run:
// Svuota and then ChiudiNumeratore must be called at the end, or the last rows and the counter are
// not written.
class TImport {
public:
    TImport(zel::db::Transaction& tr, const TImpostazioniImport& imp, TEsitoImport& esito)
        : tr_(tr), imp_(imp), esito_(esito) {
        // Every row runs the same few statements: each is prepared once for the run.
        tr.ReusePrepared();
        zel::db::Statement iva(tr, "Select Coalesce(ALIVA, 0) From IVA Where ID_IVA = :I");
        iva.Set("I", imp.ID_IVA);
        if (iva.Next()) ivaDefault_ = iva.GetCurrency(0);
        zel::db::Statement p(tr, "Select ID_LISTINO From NOME_LISTINI Where PREDEFINITO = 1 And ID_LISTINO Between 1 And 5");
        while (p.Next()) predefinito_[static_cast<std::size_t>(p.GetInt(0) - 1)] = true;
    }
    // Computes everything a row needs before it is written. It is not a pure read: Trova and
    // TrovaCategoria insert the units, categories, brands and seasons they do not find. The VAT
    // rate is set first because the price conversion below uses it.
    TValori Prepara(const TRigaImportArticolo& r) {
        TValori v;
        v.iva = r.Iva ? *r.Iva : ivaDefault_;
        const int d = imp_.DecimaliImporti;
        auto valore = [&](Currency x) {
            x = Arrotonda(x, d);
            // With VAT included the net price is gross * 100 / (rate + 100): 12.20 at 22 gives
            // 1220 / 122 = 10.00. The amount is rounded to the configured decimals both before and
            // after the division.
            return imp_.IvaInclusa ? Arrotonda(x * 100 / (v.iva + Currency::FromDouble(100)), d) : x;
        };
        v.acq = valore(r.PzzoAcq.value_or(Currency{}));
        for (std::size_t i = 0; i < 5; ++i) v.L[i] = valore(r.Lis[i]);
        v.DES = zel::Trim(r.Articolo);
        v.ID_IVA = TrovaIva(r);
        v.ID_UM = zel::Trim(r.Um).empty() ? imp_.ID_UM : Trova(r.Um, "UM", "ID_UM", "UM", "ID_UM", true, 10);
        // Top-level categories have the parent -1. The subcategory is looked up under the category
        // just found and then takes its place as the item's category; without a text in Cat the
        // one in Sotto_Cat is not considered.
        v.ID_CAT = zel::Trim(r.Cat).empty() ? imp_.ID_CAT : TrovaCategoria(r.Cat, -1);
        if (!zel::Trim(r.Cat).empty() && !zel::Trim(r.Sotto_Cat).empty()) v.ID_CAT = TrovaCategoria(r.Sotto_Cat, v.ID_CAT);
        v.ID_MARCA = Trova(r.MARCA, "MARCA", "ID_MARCA", "MARCA", "ID_MARCA", false, 30);
        v.ID_STAGIONE = Trova(r.Stagione, "STAGIONE", "ID_STAGIONE", "STAGIONE", "ID_STAGIONE", true, 50);
        return v;
    }
    // Writes a new item on its own, outside the blocks. The order matters: the item's key must be
    // in r.ID before the description, price and supplier rows that refer to it. The load and the
    // picture are left to the caller.
    void Nuovo(TRigaImportArticolo& r, const TValori& v) {
        const bool variante = Variante(r);
        r.ID = Inserisci(r, v, variante ? Padre(r, v) : -1, false);
        if (!variante && !zel::Trim(r.DesEstesa).empty()) DesEstesa(r.ID, zel::Trim(r.DesEstesa));
        Seguito(r, v);
    }
    // A new item (a variant child too) without extended description waits for the
    // next block, which writes it with its prices, its supplier row and its load in
    // one statement with the others (one round trip instead of five a row); its
    // ID is set when the block is written. False: the row is to be written alone.
    bool Accoda(TRigaImportArticolo& r, const TValori& v) {
        const bool variante = Variante(r);
        if (!variante && !zel::Trim(r.DesEstesa).empty()) return false;
        TInAttesa a{&r, v, 0, -1, 0, 0, 0};
        if (variante) {
            // Padre comes before this row gets its number and joins the queue: it may flush the
            // rows waiting and insert a parent, which takes an item number itself. A new parent
            // therefore has a lower number than its first child.
            a.padre = Padre(r, v);
            Attributi(r, a.taglia, a.colore, a.altro);
        }
        a.n = ProssimoN();
        // The queue holds a pointer to the caller's row, through which Svuota sets the key. The
        // vector of rows must not be resized or reordered while rows are waiting.
        coda_.push_back(std::move(a));
        if (coda_.size() == kBlocco) Svuota();
        return true;
    }
    // Writes the rows waiting, in their order. A block the database refuses is
    // written again a row at a time (the block left nothing behind), so that the
    // failure names its row.
    void Svuota() {
        if (coda_.empty()) return;
        // The SQL text depends only on the number of rows, so one statement is kept for each size.
        // A long run mostly reuses the one for ten rows; smaller sizes appear when an update, a
        // new parent or the end of the run flushes the queue early.
        auto it = blocchi_.find(coda_.size());
        if (it == blocchi_.end()) it = blocchi_.emplace(coda_.size(), zel::db::Statement(tr_, SqlBlocco(coda_.size()))).first;
        zel::db::Statement& st = it->second;
        // The values are bound by position, so their order here must be exactly the order in which
        // SqlBlocco declares its parameters: 27 item columns, five flag and price pairs, four
        // supplier values and five load values, 46 for each row. A value added or moved on one
        // side has to be added or moved on the other.
        std::size_t k = 0;
        auto set = [&](const zel::db::Value& x) { st.SetAt(k++, x); };
        for (const TInAttesa& a : coda_) {
            // Only the values are used; the names that ParametriArticolo gives serve the
            // single-row insert.
            for (const auto& [nome, valore] : ParametriArticolo(*a.r, a.v, a.padre, false, a.n, a.taglia, a.colore, a.altro))
                set(valore);
            for (std::size_t i = 0; i < 5; ++i) {
                set(a.v.L[i] > Currency{} || predefinito_[i] ? 1 : 0);
                set(a.v.L[i]);
            }
            set(HaFornitore(*a.r, a.v) ? 1 : 0);
            set(imp_.ID_FOR);
            set(Primi(zel::Trim(a.r->CodFor), 20));
            set(zel::Date());
            set(a.r->QtaCarico > Currency{} && esito_.ID_CARICO > 0 ? 1 : 0);
            set(esito_.ID_CARICO);
            set(a.r->QtaCarico);
            set(a.r->PzzoAcq ? zel::db::Value(*a.r->PzzoAcq) : zel::db::Value());
            set(imp_.ID_M > 0 ? imp_.ID_M : 1);
        }
        // The queue is emptied before the block is run, so that rows already handed over are not
        // written a second time by a later flush, whatever the outcome.
        std::vector<TInAttesa> coda;
        coda.swap(coda_);
        try {
            // The keys come back as the block's one row.
            if (!st.Next()) throw std::runtime_error("il blocco di articoli non ha restituito le chiavi");
        } catch (const std::exception&) {
            // The row-by-row fallback passes the number taken when the row was queued, so the
            // items keep the same AAA.N they would have had in the block. The error names the
            // queued row, which may be well before the one whose turn caused the flush.
            for (TInAttesa& a : coda) {
                try {
                    a.r->ID = Inserisci(*a.r, a.v, a.padre, false, a.n);
                    Seguito(*a.r, a.v);
                    Carico(*a.r);
                } catch (const std::exception& e) {
                    throw ERigaImport("Riga " + std::to_string(a.r->Riga) + ": " + e.what());
                }
                Scritta(*a.r);
            }
            return;
        }
        for (std::size_t i = 0; i < coda.size(); ++i) {
            // The block returns its keys as ID0, ID1 and so on in queue order, so column i belongs
            // to the i-th waiting row. They are read before the cursor is closed below; the
            // statement itself stays in blocchi_ for the next block of this size.
            coda[i].r->ID = st.GetInt(static_cast<int>(i));
            Scritta(*coda[i].r);
        }
        st.CloseCursor();
    }
    // The goods movement of the run, made for the first row with a quantity to load.
    void Testata() {
        // The key in the result doubles as the flag: 0 means that no movement exists yet. This
        // makes the call repeatable, and a run without quantities creates no empty movement.
        if (esito_.ID_CARICO != 0) return;
        esito_.ID_CARICO = Pk(tr_, "ID_CARICO");
        tr_.Execute("Insert Into CARICO (ID_CARICO, ID_FOR, NOTE, CS, DATDOC) Values (:K, :F, :N, 'CM', :D)",
                    {{"K", esito_.ID_CARICO}, {"F", Nullo(imp_.ID_FOR)}, {"N", "Carico da file esterno"},
                     {"D", zel::Date()}});
    }
    // The movement row of a written item with a quantity to load.
    void Carico(const TRigaImportArticolo& r) {
        // Zero and negative quantities create no movement row. The item must already have its key
        // in r.ID.
        if (r.QtaCarico <= Currency{}) return;
        Testata();
        // Without a purchase price in the file the load is valued at the item's own.
        Currency prezzo = r.PzzoAcq.value_or(Currency{});
        // An empty price cell and a typed 0 differ here: the first takes the item's ACQ, the
        // second is kept as a price of 0.
        if (!r.PzzoAcq) {
            zel::db::Statement st(tr_, "Select Coalesce(ACQ, 0) From AAA Where ID_AAA = :A");
            st.Set("A", r.ID);
            if (st.Next()) prezzo = st.GetCurrency(0);
        }
        tr_.Execute("Insert Into CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) Values (:K, :A, :Q, :P, :M, 'CM')",
                    {{"K", esito_.ID_CARICO}, {"A", r.ID}, {"Q", r.QtaCarico}, {"P", prezzo},
                     {"M", imp_.ID_M > 0 ? imp_.ID_M : 1}});
    }
    // What follows a written row once the run is committed: its picture.
    void Scritta(const TRigaImportArticolo& r) {
        if (!zel::Trim(r.PathImmagine).empty()) esito_.Immagini.emplace_back(zel::Trim(r.PathImmagine), r.ID);
    }
    // Changes only what the row supplies: an empty description, a zero price or a key of 0 leaves
    // the column as it is. The item's codes and its VAT key are not touched. Each column is its
    // own Update, so an item can take many statements.
    void Aggiorna(TRigaImportArticolo& r, const TValori& v) {
        Currency vecchio;
        {
            // The old purchase price has to be read before ACQ is overwritten below, because the
            // list prices are scaled by the ratio of new to old. An item that has disappeared
            // since the matching stops the import here.
            zel::db::Statement st(tr_, "Select Coalesce(ACQ, 0) From AAA Where ID_AAA = :A");
            st.Set("A", r.ID);
            if (!st.Next()) throw std::runtime_error("l'articolo " + std::to_string(r.ID) + " non esiste più");
            vecchio = st.GetCurrency(0);
        }
        auto set = [&](const char* colonna, zel::db::Value val) {
            tr_.Execute(std::string("Update AAA Set ") + colonna + " = :V Where ID_AAA = :A", {{"V", val}, {"A", r.ID}});
        };
        if (imp_.AggiornaDescrizione && !v.DES.empty()) {
            set("DES", Primi(v.DES, 80));
            set("UDES", zel::UpperCase(Primi(v.DES, 80)));
        }
        bool prezzo = false;
        if (v.acq > Currency{}) {
            set("ACQ", v.acq);
            prezzo = true;
            // Scales all the item's list prices with the purchase price: from 8.00 to 10.00 the
            // factor is 1.25, and a list price of 20.00 becomes 25.00. An old price of 0 is left
            // out because it would be a divisor. A ratio that rounds to 0 at four decimals, such
            // as 0.01 / 1000, is skipped too, as it would wipe the prices out.
            if (imp_.AggiornaListini && vecchio != Currency{}) {
                const Currency fattore = Arrotonda(v.acq / vecchio, 4);
                if (fattore != Currency{})
                    tr_.Execute("Update LISTINI_AAA Set LISTINO = LISTINO * :F Where ID_AAA = :A",
                                {{"F", fattore}, {"A", r.ID}});
            }
        }
        // Prices given in the file are written after the scaling, so they win over the scaled
        // ones. This is an Update: it changes a price row the item already has and does not add
        // one.
        for (std::size_t i = 0; i < 5; ++i)
            if (v.L[i] > Currency{}) {
                tr_.Execute("Update LISTINI_AAA Set LISTINO = :P Where ID_AAA = :A And ID_LISTINO = :L",
                            {{"P", v.L[i]}, {"A", r.ID}, {"L", static_cast<int>(i + 1)}});
                prezzo = true;
            }
        if (imp_.ID_FOR > 0) {
            set("FOR_PRE", imp_.ID_FOR);
            // A row without a purchase price must not zero the supplier's.
            if (prezzo && v.acq > Currency{})
                tr_.Execute("Update AAA_FOR Set ACQ = :Q, DATACQ = :D Where ID_AAA = :A And ID_FOR = :F",
                            {{"Q", v.acq}, {"D", zel::Date()}, {"A", r.ID}, {"F", imp_.ID_FOR}});
        }
        // Prepara has already put the run's default unit and category in place of empty cells, so
        // a positive default is written here as well; brand and season have no default and stay at
        // 0 when empty.
        for (auto [colonna, id] : {std::pair{"ID_CAT", v.ID_CAT}, {"ID_MARCA", v.ID_MARCA}, {"ID_STAGIONE", v.ID_STAGIONE},
                                   {"ID_UM", v.ID_UM}})
            if (id > 0) set(colonna, id);
        for (auto [colonna, testo] : {std::pair{"CHAR1", &r.CHAR1}, {"CHAR2", &r.CHAR2}, {"CHAR3", &r.CHAR3}})
            if (!zel::Trim(*testo).empty()) set(colonna, Primi(*testo, 20));
        // The optional fields tell an empty cell from a typed 0, while Imballo and Peso use 0 for
        // both. A 0 under Sconto1 therefore clears the discount, but a 0 under Peso changes
        // nothing.
        if (r.Numeric1) set("NUMERIC1", *r.Numeric1);
        if (r.Imballo != Currency{}) set("IMBAL", r.Imballo);
        if (r.Sconto1) set("SCONTO1", *r.Sconto1);
        if (r.Sconto2) set("SCONTO2", *r.Sconto2);
        if (r.Peso != Currency{}) set("PESO", r.Peso);
        if (!zel::Trim(r.DesEstesa).empty()) DesEstesa(r.ID, zel::Trim(r.DesEstesa));
    }

private:
    // The queue is flushed as soon as it reaches this size, so no block is larger. A full block
    // has 460 parameters.
    static constexpr std::size_t kBlocco = 10;
    // A new item waiting for its block, with all the lookups already resolved so that flushing it
    // needs no further searches.
    struct TInAttesa {
        TRigaImportArticolo* r;
        TValori v;
        int n;  // AAA.N, taken in the row's turn
        // padre is -1 for an ordinary item and the parent's key for a variant child; the other
        // three are 0 when the row has no such attribute.
        int padre, taglia, colore, altro;
    };
    // One of the three attributes is enough to make the row a variant child. Accoda, and so the
    // choice of a parent, depends on this test.
    static bool Variante(const TRigaImportArticolo& r) {
        return !zel::Trim(r.Taglia).empty() || !zel::Trim(r.Colore).empty() || !zel::Trim(r.AltraVariante).empty();
    }
    // A variant row's parent: the item of its description that has variants, or a
    // new one (inserted after the rows waiting, so that keys follow the file).
    int Padre(const TRigaImportArticolo& r, const TValori& v) {
        // The text is cut and upper-cased exactly as ParametriArticolo does when it fills UDES. If
        // the two differed, a parent created by one run would not be found by the next, and each
        // run would add another.
        const std::string udes = zel::UpperCase(Primi(v.DES, 80));
        auto it = padri_.find(udes);
        if (it == padri_.end()) {
            // "+ 0": by the description's index, never by the parent flag's, which
            // would read every parent for each variant row, nor along the key's
            // index in its order, which walks every item to find the first.
            zel::db::Statement p(tr_, "Select ID_AAA From AAA Where UDES = :U And ID_PADRE + 0 = 0 Order By ID_AAA + 0");
            p.Set("U", udes);
            int id = 0;
            if (p.Next()) {
                id = p.GetInt(0);
            } else {
                Svuota();
                id = Inserisci(r, v, 0, true);
            }
            it = padri_.emplace(udes, id).first;
        }
        return it->second;
    }
    // Values not yet in their tables are created by Trova, with the spelling of the file. Calling
    // this again for the same row is cheap and gives the same keys, because Trova remembers them;
    // the row-by-row fallback relies on that.
    void Attributi(const TRigaImportArticolo& r, int& taglia, int& colore, int& altro) {
        taglia = Trova(r.Taglia, "TAGLIE", "ID_TAGLIA", "TAGLIA", "ID_TAGLIE", false, 30);
        colore = Trova(r.Colore, "COLORI", "ID_COLORI", "COLORE", "ID_COLORI", false, 30);
        altro = Trova(r.AltraVariante, "ALTRO", "ID_ALTRO", "ALTRO", "ID_ALTRO", false, 30);
    }
    // Shared by the block and by Seguito, so that both ways of writing an item agree on when it
    // gets a supplier row.
    static bool HaFornitore(const TRigaImportArticolo& r, const TValori& v) {
        return !zel::Trim(r.CodFor).empty() || v.acq > Currency{};
    }
    // The price rows and the supplier row of a new item.
    void Seguito(const TRigaImportArticolo& r, const TValori& v) {
        // A list marked PREDEFINITO gets its row even at price 0, the others only with a price.
        // With list 1 so marked and only Lis3 filled in, the item gets rows for lists 1 and 3.
        for (std::size_t i = 0; i < 5; ++i)
            if (v.L[i] > Currency{} || predefinito_[i])
                tr_.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA) Values"
                            " ((Select ID From ID_LISTINI_AAA), :L, :P, :A)",
                            {{"L", static_cast<int>(i + 1)}, {"P", v.L[i]}, {"A", r.ID}});
        if (HaFornitore(r, v))
            tr_.Execute("Insert Into AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ, DATACQ) Values (:A, :F, :C, :Q, :D)",
                        {{"A", r.ID}, {"F", imp_.ID_FOR}, {"C", Primi(zel::Trim(r.CodFor), 20)}, {"Q", v.acq},
                         {"D", zel::Date()}});
    }
    // The columns a new item's row gets besides its key and D, in the order of the
    // values ParametriArticolo gives.
    static constexpr const char* kColonneArticolo[] = {
        "N",        "DES",  "UDES", "ID_IVA", "ID_UM",   "ID_CAT",  "ID_MARCA", "ID_STAGIONE", "FOR_PRE",
        "ID_VAL",   "ID_PADRE", "ID_M", "CODA", "CODN",  "IMBAL",   "ACQ",      "SCONTO1",     "SCONTO2",
        "CHAR1",    "CHAR2", "CHAR3", "NUMERIC1", "RICARICO", "PESO", "ID_TAGLIA", "ID_COLORI", "ID_ALTRO"};
    // The values of a new item's row, used by name in Inserisci and by position in Svuota. Their
    // order must stay that of kColonneArticolo, although several names differ from the columns
    // they fill.
    zel::db::Params ParametriArticolo(const TRigaImportArticolo& r, const TValori& v, int padre, bool comePadre, int n,
                                      int taglia, int colore, int altro) const {
        auto testo = [](const std::string& s) { return zel::db::Value(Primi(s, 20)); };
        const std::string des = Primi(comePadre ? zel::Trim(r.Articolo) : v.DES, 80);
        zel::db::Params p{{"N", n}, {"DES", des}, {"UDES", zel::UpperCase(des)}, {"IVA", Nullo(v.ID_IVA)},
                          {"UM", Nullo(v.ID_UM)}, {"CAT", Nullo(v.ID_CAT)}, {"MARCA", Nullo(v.ID_MARCA)},
                          {"STAG", Nullo(v.ID_STAGIONE)}, {"FOR", Nullo(imp_.ID_FOR)}, {"VAL", Nullo(imp_.ID_VAL)},
                          {"PADRE", padre}, {"M", Nullo(imp_.ID_M)}};
        // A parent carries only the first twelve values, those its shorter Insert names; codes,
        // prices and attributes belong to its children.
        if (comePadre) return p;
        // CodAlfa is stored in upper case because CercaArticolo upper-cases the text it looks for.
        // CodNum is stored and searched in the case it was typed in.
        p.emplace_back("CODA", zel::UpperCase(Primi(zel::Trim(r.CodAlfa), 20)));
        p.emplace_back("CODN", testo(zel::Trim(r.CodNum)));
        p.emplace_back("IMBAL", r.Imballo);
        p.emplace_back("ACQ", v.acq);
        p.emplace_back("S1", r.Sconto1 ? zel::db::Value(*r.Sconto1) : zel::db::Value());
        p.emplace_back("S2", r.Sconto2 ? zel::db::Value(*r.Sconto2) : zel::db::Value());
        p.emplace_back("C1", testo(r.CHAR1));
        p.emplace_back("C2", testo(r.CHAR2));
        p.emplace_back("C3", testo(r.CHAR3));
        p.emplace_back("N1", r.Numeric1 ? zel::db::Value(*r.Numeric1) : zel::db::Value());
        p.emplace_back("RIC", imp_.Ricarico);
        p.emplace_back("PESO", r.Peso);
        p.emplace_back("T", Nullo(taglia));
        p.emplace_back("C", Nullo(colore));
        p.emplace_back("L", Nullo(altro));
        return p;
    }
    // The block of `righe` new items: for each, its AAA row (key from the key
    // procedure), its five price rows, its supplier row and its load, each written
    // when its flag is 1; the items' keys come back as ID0, ID1 ...
    static std::string SqlBlocco(std::size_t righe) {
        std::string in, out, corpo;
        // Declares one input parameter of the block. Each "?" is matched by position with the
        // values Svuota sets, so the order of these calls is the contract between the two. Naming
        // a column as the type makes the parameter follow that column's definition.
        auto dichiara = [&](const std::string& nome, const std::string& tipo) {
            in += (in.empty() ? "" : ", ") + nome + " " + tipo + " = ?";
        };
        for (std::size_t k = 0; k < righe; ++k) {
            // The row number makes the names unique within the block: for the second row the
            // description is DES_1, the price of list 3 is LP3_1 with its flag LF3_1, and the key
            // is ID1.
            const std::string n = "_" + std::to_string(k), id = ":ID" + std::to_string(k);
            std::string colonne, valori;
            for (const char* c : kColonneArticolo) {
                dichiara(std::string(c) + n, std::string("TYPE OF COLUMN AAA.") + c);
                colonne += std::string(", ") + c;
                valori += std::string(", :") + c + n;
            }
            out += (k ? ", ID" : "ID") + std::to_string(k) + " INTEGER";
            // The new key is kept in the row's output variable, where the price, supplier and load
            // inserts that follow pick it up. The item's insert must therefore stay first in each
            // group.
            corpo += "INSERT INTO AAA (ID_AAA, D" + colonne + ") VALUES ((SELECT ID FROM ID_AAA), 0" + valori +
                     ") RETURNING ID_AAA INTO " + id + ";\n";
            for (int l = 1; l <= 5; ++l) {
                const std::string f = "LF" + std::to_string(l) + n, p = "LP" + std::to_string(l) + n;
                dichiara(f, "SMALLINT");
                dichiara(p, "TYPE OF COLUMN LISTINI_AAA.LISTINO");
                corpo += "IF (:" + f + " = 1) THEN INSERT INTO LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA) VALUES "
                         "((SELECT ID FROM ID_LISTINI_AAA), " + std::to_string(l) + ", :" + p + ", " + id + ");\n";
            }
            dichiara("FF" + n, "SMALLINT");
            dichiara("FI" + n, "TYPE OF COLUMN AAA_FOR.ID_FOR");
            dichiara("FC" + n, "TYPE OF COLUMN AAA_FOR.CODF");
            dichiara("FD" + n, "TYPE OF COLUMN AAA_FOR.DATACQ");
            // The supplier's price reuses the item's own ACQ parameter and is not declared again,
            // so Svuota sends only four supplier values.
            corpo += "IF (:FF" + n + " = 1) THEN INSERT INTO AAA_FOR (ID_AAA, ID_FOR, CODF, ACQ, DATACQ) VALUES (" + id +
                     ", :FI" + n + ", :FC" + n + ", :ACQ" + n + ", :FD" + n + ");\n";
            dichiara("CF" + n, "SMALLINT");
            dichiara("CK" + n, "TYPE OF COLUMN CARICO_DET.ID_CARICO");
            dichiara("CQ" + n, "TYPE OF COLUMN CARICO_DET.QUAN");
            dichiara("CP" + n, "TYPE OF COLUMN CARICO_DET.PREZZO");
            dichiara("CM" + n, "TYPE OF COLUMN CARICO_DET.ID_M");
            // Without a purchase price in the file the load is valued at the item's own.
            corpo += "IF (:CF" + n + " = 1) THEN INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) VALUES "
                     "(:CK" + n + ", " + id + ", :CQ" + n + ", COALESCE(:CP" + n + ", (SELECT COALESCE(ACQ, 0) FROM AAA "
                     "WHERE ID_AAA = " + id + ")), :CM" + n + ", 'CM');\n";
        }
        // The single SUSPEND after all the inserts returns one row holding every key.
        return "EXECUTE BLOCK (" + in + ") RETURNS (" + out + ") AS BEGIN\n" + corpo + "SUSPEND;\nEND";
    }
    // Without a rate in the file the item gets the default VAT key. A rate that no usable IVA row
    // has gives 0, stored as NULL: unlike units or brands, VAT rows are not created by the import.
    // Among several rows with the same rate the lowest key is taken.
    int TrovaIva(const TRigaImportArticolo& r) {
        if (!r.Iva) return imp_.ID_IVA;
        zel::db::Statement st(tr_, "Select ID_IVA From IVA Where ARTICOLI = 1 And Coalesce(D, 0) = 0 And ALIVA = :R"
                                   " Order By ID_IVA");
        st.Set("R", *r.Iva);
        return st.Next() ? st.GetInt(0) : 0;
    }
    // An insert whose key comes from its key procedure inside the statement
    // ("(Select ID From <procedure>)") and back through RETURNING: one round trip.
    int InserisciConChiave(const std::string& sql, const zel::db::Params& p) {
        zel::db::Statement st(tr_, sql);
        st.Bind(p);
        st.Execute();
        return st.GetInt(0);
    }
    // Writes one item and returns its key. A number passed in is used as it is, which keeps the
    // fallback in Svuota from taking a second one. The attributes are resolved only for a child,
    // that is with a positive padre.
    int Inserisci(const TRigaImportArticolo& r, const TValori& v, int padre, bool comePadre, std::optional<int> numero = {}) {
        const int n = numero ? *numero : ProssimoN();
        int taglia = 0, colore = 0, altro = 0;
        if (!comePadre && padre > 0) Attributi(r, taglia, colore, altro);
        const zel::db::Params p = ParametriArticolo(r, v, padre, comePadre, n, taglia, colore, altro);
        if (comePadre)
            return InserisciConChiave("Insert Into AAA (ID_AAA, N, DES, UDES, ID_IVA, ID_UM, ID_CAT, ID_MARCA, ID_STAGIONE,"
                                      " FOR_PRE, ID_VAL, ID_PADRE, ID_M, D) Values ((Select ID From ID_AAA), :N, :DES, :UDES,"
                                      " :IVA, :UM, :CAT, :MARCA, :STAG, :FOR, :VAL, :PADRE, :M, 0) Returning ID_AAA",
                                      p);
        return InserisciConChiave(
            "Insert Into AAA (ID_AAA, N, DES, UDES, ID_IVA, ID_UM, ID_CAT, ID_MARCA, ID_STAGIONE, FOR_PRE, ID_VAL,"
            " ID_PADRE, ID_M, D, CODA, CODN, IMBAL, ACQ, SCONTO1, SCONTO2, CHAR1, CHAR2, CHAR3, NUMERIC1, RICARICO,"
            " PESO, ID_TAGLIA, ID_COLORI, ID_ALTRO) Values ((Select ID From ID_AAA), :N, :DES, :UDES, :IVA, :UM, :CAT,"
            " :MARCA, :STAG, :FOR, :VAL, :PADRE, :M, 0, :CODA, :CODN, :IMBAL, :ACQ, :S1, :S2, :C1, :C2, :C3, :N1, :RIC,"
            " :PESO, :T, :C, :L) Returning ID_AAA",
            p);
    }
    // One description per item is kept for ID_LING 0: an existing row is overwritten and otherwise
    // one is added, so importing the same file again does not pile up rows.
    void DesEstesa(int ID_AAA, const std::string& testo) {
        zel::db::Statement st(tr_, "Select ID_AAA_DES From AAA_DES Where ID_AAA = :A And ID_LING = 0");
        st.Set("A", ID_AAA);
        if (st.Next()) {
            const int k = st.GetInt(0);
            tr_.Execute("Update AAA_DES Set ESTESA = :E Where ID_AAA_DES = :K", {{"E", testo}, {"K", k}});
        } else {
            tr_.Execute("Insert Into AAA_DES (ID_AAA, ID_LING, ESTESA) Values (:A, 0, :E)", {{"A", ID_AAA}, {"E", testo}});
        }
    }
public:
    // The item counter (AAA.N) taken for the whole run at its end: the counter's
    // row is held by this transaction from its first number on, so the numbers
    // are those the run would have taken one by one.
    void ChiudiNumeratore() {
        // Nothing to write when no number was taken. Otherwise the stored value is the next free
        // number: a run that starts at 100 and numbers three items uses 100, 101 and 102 and
        // writes 103. Clearing the pair makes a second call do nothing.
        if (!numeri_) return;
        tr_.Execute("UPDATE NUMERATORI SET NUMERO = :N WHERE TABELLA = 'AAA'", {{"N", numeri_->second}});
        numeri_.reset();
    }

private:
    int ProssimoN() {
        if (!numeri_) {
            // With a counter row the database is asked only for the first number, and the later
            // ones are counted in memory. That is why ChiudiNumeratore must run before the caller
            // commits.
            const int primo = ProssimoNumeratore(tr_, "AAA");
            // No counter row: every item gets 0, as one by one.
            if (primo == 0) return 0;
            numeri_.emplace(primo, primo);
        }
        return numeri_->second++;
    }
    // The lookups that create what is missing, each text looked up once a run (the
    // rows the run creates are its own until it commits); 0 for an empty text.
    int Trova(const std::string& testo, const char* tabella, const char* chiave, const char* colonna,
              const char* procedura, bool maiuscole, std::size_t lunghezza) {
        // Cut to the given length before searching as well as before inserting, so that a long
        // text finds the shortened row it created earlier.
        const std::string t = Primi(zel::Trim(testo), lunghezza);
        if (t.empty()) return 0;
        // With maiuscole the search ignores case, but a new row keeps the file's spelling: "Kg"
        // and then "KG" lead to one unit, stored as "Kg".
        const std::string cerca = maiuscole ? zel::UpperCase(t) : t;
        // The table's name is part of the key, because the same text can be a size in one table
        // and a colour in another. The 0 put in here is only a placeholder until the key is found
        // or created below.
        auto [it, nuovo] = trovati_.try_emplace(std::string(tabella) + '\n' + cerca, 0);
        if (!nuovo) return it->second;
        const std::string c = std::string(colonna);
        zel::db::Statement st(tr_, std::string("Select ") + chiave + " From " + tabella + " Where " +
                                       (maiuscole ? "Upper(" + c + ") = :T" : c + " = :T") + " Order By " + chiave);
        st.Set("T", cerca);
        if (st.Next()) return it->second = st.GetInt(0);
        const int id = Pk(tr_, procedura);
        tr_.Execute(std::string("Insert Into ") + tabella + " (" + chiave + ", " + colonna + ") Values (:ID, :T)",
                    {{"ID", id}, {"T", t}});
        return it->second = id;
    }
    // The parent is part of both the search and the cache key, so "Altro" under two categories
    // gives two different subcategories.
    int TrovaCategoria(const std::string& testo, int padre) {
        const std::string t = Primi(zel::Trim(testo), 20);
        auto [it, nuovo] = categorie_.try_emplace({t, padre}, 0);
        if (!nuovo) return it->second;
        zel::db::Statement st(tr_, "Select C.ID_CAT From CAT C Join CAT_DES D On D.ID_CAT = C.ID_CAT"
                                   " Where D.D_BREVE = :T And Coalesce(C.PADRE, -1) = :P Order By C.ID_CAT");
        st.Set("T", t);
        st.Set("P", padre);
        if (st.Next()) return it->second = st.GetInt(0);
        // The category comes first, placed after the last one in ORDINE, and then its name for
        // ID_LING 0, which refers to the new key. The search above goes through that name, so a
        // category without it would not be found again.
        const int id = Pk(tr_, "ID_CAT");
        tr_.Execute("Insert Into CAT (ID_CAT, PADRE, CAT1, CAT2, ORDINE) Values (:ID, :P, 1, 0,"
                    " (Select Coalesce(Max(ORDINE), 0) + 1 From CAT))",
                    {{"ID", id}, {"P", padre}});
        tr_.Execute("Insert Into CAT_DES (ID_CAT_DES, ID_CAT, ID_LING, D_BREVE) Values (:K, :ID, 0, :T)",
                    {{"K", Pk(tr_, "ID_CAT_DES")}, {"ID", id}, {"T", t}});
        return it->second = id;
    }

    zel::db::Transaction& tr_;
    const TImpostazioniImport& imp_;
    Currency ivaDefault_;
    // Which of the lists 1 to 5 are marked PREDEFINITO; index 0 is list 1.
    std::array<bool, 5> predefinito_{};
    std::optional<std::pair<int, int>> numeri_;  // the first number the run took, the next one
    std::map<std::string, int> trovati_;          // table + text looked up -> key
    std::map<std::pair<std::string, int>, int> categorie_;
    std::map<std::string, int> padri_;            // a variant parent's UDES -> key
    TEsitoImport& esito_;
    std::vector<TInAttesa> coda_;
    std::map<std::size_t, zel::db::Statement> blocchi_;  // by the number of rows
};

}  // namespace

// The column titles the import recognises. RigheImportArticoli asks for its cells with these same
// spellings, so a name changed here must be changed there too, or its column is silently read as
// empty.
const std::vector<std::string>& CampiImportArticoli() {
    static const std::vector<std::string> c{
        "Articolo", "CodAlfa", "CodNum",   "CodFor",   "Iva",   "PzzoAcq",   "Lis1",          "Lis2",
        "Lis3",     "Lis4",    "Lis5",     "Um",       "Imballo", "Cat",     "Sotto_Cat",     "Sconto1",
        "Sconto2",  "CHAR1",   "CHAR2",    "CHAR3",    "Numeric1", "Taglia", "Colore",        "AltraVariante",
        "DesEstesa", "MARCA",  "CodPadre", "PathImmagine", "QtaCarico", "Stagione", "Peso"};
    return c;
}

// The first row holds the titles, compared without regard to case or surrounding blanks and in any
// order. Unknown titles are ignored, and when a title is repeated the first column counts. A sheet
// with no recognised title is refused, while an empty sheet gives no rows.
std::vector<TRigaImportArticolo> RigheImportArticoli(const TFoglio& foglio) {
    if (foglio.empty()) return {};
    std::map<std::string, std::size_t> colonne;
    for (std::size_t c = 0; c < foglio[0].size(); ++c) {
        const std::string nome = zel::UpperCase(zel::Trim(foglio[0][c]));
        for (const std::string& campo : CampiImportArticoli())
            if (zel::UpperCase(campo) == nome && !colonne.count(campo)) colonne[campo] = c;
    }
    if (colonne.empty()) throw EFoglio("La prima riga non nomina nessun campo dell'importazione");
    std::vector<TRigaImportArticolo> righe;
    for (std::size_t r = 1; r < foglio.size(); ++r) {
        const std::vector<std::string>& riga = foglio[r];
        // An absent column and a row shorter than the titles both read as an empty text, so the
        // code below needs no bounds checks.
        auto cella = [&](const std::string& campo) -> std::string {
            auto it = colonne.find(campo);
            return it != colonne.end() && it->second < riga.size() ? zel::Trim(riga[it->second]) : std::string();
        };
        // A row is blank when its recognised columns are, whatever the others hold. It is skipped
        // but still counted, so Riga and the cell names in errors match the sheet: index 4 is row
        // 5.
        bool vuota = true;
        for (const auto& [campo, c] : colonne)
            if (!cella(campo).empty()) vuota = false;
        if (vuota) continue;
        // An empty cell gives no value, but a text that is not a number stops the whole reading
        // with the cell's name. A bad price is thus not taken for a missing one.
        auto numero = [&](const std::string& campo) -> std::optional<Currency> {
            const std::string t = cella(campo);
            if (t.empty()) return std::nullopt;
            if (auto v = zel::ParseTypedAmount(t)) return v;
            throw EFoglio("Valore non numerico nella cella " + NomeCella(colonne[campo], r + 1) + " (" + campo + "): " + t);
        };
        auto importo = [&](const std::string& campo) { return numero(campo).value_or(Currency{}); };
        TRigaImportArticolo x;
        x.Riga = static_cast<int>(r + 1);
        x.Articolo = cella("Articolo");
        x.CodAlfa = cella("CodAlfa");
        x.CodNum = cella("CodNum");
        x.CodFor = cella("CodFor");
        x.Iva = numero("Iva");
        x.PzzoAcq = numero("PzzoAcq");
        for (std::size_t i = 0; i < 5; ++i) x.Lis[i] = importo("Lis" + std::to_string(i + 1));
        x.Um = cella("Um");
        x.Imballo = importo("Imballo");
        x.Cat = cella("Cat");
        x.Sotto_Cat = cella("Sotto_Cat");
        x.Sconto1 = numero("Sconto1");
        x.Sconto2 = numero("Sconto2");
        x.CHAR1 = cella("CHAR1");
        x.CHAR2 = cella("CHAR2");
        x.CHAR3 = cella("CHAR3");
        if (auto n = numero("Numeric1")) {
            // Only whole numbers pass: 3 equals its floor, 3.5 does not and is refused with its
            // cell.
            if (*n != Currency::FromDouble(std::floor(n->ToDouble())))
                throw EFoglio("Numero intero atteso nella cella " + NomeCella(colonne["Numeric1"], r + 1) + ": " +
                              cella("Numeric1"));
            x.Numeric1 = static_cast<int>(n->ToDouble());
        }
        x.Taglia = cella("Taglia");
        x.Colore = cella("Colore");
        x.AltraVariante = cella("AltraVariante");
        x.DesEstesa = cella("DesEstesa");
        x.MARCA = cella("MARCA");
        x.CodPadre = cella("CodPadre");
        x.PathImmagine = cella("PathImmagine");
        x.QtaCarico = importo("QtaCarico");
        x.Stagione = cella("Stagione");
        x.Peso = importo("Peso");
        righe.push_back(std::move(x));
    }
    return righe;
}

// Sets r.ID to the matching item. r.D becomes true only when the item's own code matched; a match
// through the supplier's code sets the key alone.
void CercaArticolo(zel::db::Transaction& tr, TRigaImportArticolo& r, TChiaviImport chiavi) {
    const std::string coda = zel::UpperCase(zel::Trim(r.CodAlfa)), codn = zel::Trim(r.CodNum);
    // In this mode the code counts only together with the brand, and neither CodNum nor the
    // supplier's code is tried. When nothing matches, r.ID and r.D keep the values they came with.
    if (chiavi == TChiaviImport::CodAlfaMarca) {
        zel::db::Statement st(tr, "Select A.ID_AAA From AAA A Join MARCA M On M.ID_MARCA = A.ID_MARCA"
                                  " Where Coalesce(A.D, 0) = 0 And A.CODA = :C And Upper(M.MARCA) = :M Order By A.ID_AAA");
        st.Set("C", coda);
        st.Set("M", zel::UpperCase(zel::Trim(r.MARCA)));
        if (!coda.empty() && st.Next()) {
            r.ID = st.GetInt(0);
            r.D = true;
        }
        return;
    }
    r.ID = 0;
    r.D = false;
    // Either code is enough, and the lowest key wins when they point to different items.
    // CercaArticoli repeats this rule in memory, so a change here must be made there too.
    if (!coda.empty() || !codn.empty()) {
        // An empty code matches nothing: it is left out of the search.
        std::string dove;
        if (!coda.empty()) dove = "CODA = :C";
        if (!codn.empty()) dove += std::string(dove.empty() ? "" : " Or ") + "CODN = :N";
        // The first by key among the code's few items, sorted ("+ 0"): walking the
        // key's index in its order to find it would read every item.
        zel::db::Statement st(tr, "Select ID_AAA From AAA Where Coalesce(D, 0) = 0 And (" + dove +
                                      ") Order By ID_AAA + 0");
        if (!coda.empty()) st.Set("C", coda);
        if (!codn.empty()) st.Set("N", codn);
        if (st.Next()) {
            r.ID = st.GetInt(0);
            r.D = true;
            return;
        }
    }
    // The supplier's code is the last resort, tried only after the item's own codes have found
    // nothing. The first AAA_FOR row by key decides when several have the code.
    const std::string codf = zel::Trim(r.CodFor);
    if (codf.empty()) return;
    zel::db::Statement f(tr, "Select ID_AAA From AAA_FOR Where CODF = :F Order By ID_AAA_FOR + 0");
    f.Set("F", codf);
    if (f.Next()) r.ID = f.GetInt(0);
}

void CercaArticoli(zel::db::Transaction& tr, std::vector<TRigaImportArticolo>& righe, TChiaviImport chiavi) {
    tr.ReusePrepared();
    // A long list is matched against the codes read once: a look-up a row would
    // cost two round trips for each of its rows.
    constexpr std::size_t kListaLunga = 10000;
    // Only the default mode has the in-memory version. Shorter lists are cheaper row by row than
    // reading every code.
    if (chiavi != TChiaviImport::Default || righe.size() < kListaLunga) {
        for (TRigaImportArticolo& r : righe) CercaArticolo(tr, r, chiavi);
        return;
    }
    // Each code's first item by key, as the single look-up takes it; trailing blanks,
    // as in the database's comparison, do not count.
    std::unordered_map<std::string, int> coda, codn, codf;
    {
        // The order by key matters: try_emplace keeps the first item met for a code, so a repeated
        // code leads to its lowest key, as in the single look-up.
        zel::db::Statement st(tr, "Select ID_AAA, CODA, CODN From AAA Where Coalesce(D, 0) = 0 Order By ID_AAA");
        while (st.Next()) {
            if (!st.IsNull(1)) coda.try_emplace(zel::TrimRight(st.GetString(1)), st.GetInt(0));
            if (!st.IsNull(2)) codn.try_emplace(zel::TrimRight(st.GetString(2)), st.GetInt(0));
        }
    }
    {
        zel::db::Statement st(tr, "Select CODF, ID_AAA From AAA_FOR Where CODF Is Not Null Order By ID_AAA_FOR");
        while (st.Next()) codf.try_emplace(zel::TrimRight(st.GetString(0)), st.GetInt(1));
    }
    for (TRigaImportArticolo& r : righe) {
        const std::string a = zel::UpperCase(zel::Trim(r.CodAlfa)), n = zel::Trim(r.CodNum), f = zel::Trim(r.CodFor);
        r.ID = 0;
        r.D = false;
        int trovato = 0;
        // The lower of the two keys is taken, as the single look-up's ordering does: CodAlfa found
        // on item 40 and CodNum on item 12 give 12.
        for (auto [mappa, codice] : {std::pair{&coda, &a}, {&codn, &n}})
            if (!codice->empty())
                if (auto it = mappa->find(*codice); it != mappa->end() && (trovato == 0 || it->second < trovato))
                    trovato = it->second;
        if (trovato > 0) {
            r.ID = trovato;
            r.D = true;
        } else if (!f.empty()) {
            if (auto it = codf.find(f); it != codf.end()) r.ID = it->second;
        }
    }
}

// Carries over what a Metel row has and leaves the rest at its defaults: without a rate the run's
// default VAT applies, and only the first price list is filled. ID and D are copied, so a match
// made earlier still decides between insert and update.
TRigaImportArticolo RigaImportMetel(const TRigaMetel& m) {
    TRigaImportArticolo r;
    r.Riga = m.Linea + 1;  // the file's line, the header being the first
    r.MARCA = m.MARCA;
    r.CodFor = m.CodFor;
    r.CodNum = m.CodNum;
    r.Articolo = m.Articolo;
    r.Imballo = m.Imballo;
    r.PzzoAcq = m.PzzoAcq;
    r.Lis[0] = m.Lis1;
    r.Um = m.Um;
    r.CHAR1 = m.CHAR1;
    r.CHAR2 = m.CHAR2;
    r.CHAR3 = m.CHAR3;
    r.ID = m.ID;
    r.D = m.D;
    return r;
}

// Lists the folder once and serves every row from that index, so files added later are not seen.
// Names are kept in upper case to be found whatever their case, and subfolders are not entered. A
// folder that does not exist raises an error at once.
TFileEsterni::TFileEsterni(const TImpostazioniFileEsterni& imp) : imp_(imp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (zel::Trim(imp.Cartella).empty() || !fs::is_directory(imp.Cartella, ec))
        throw std::runtime_error("La cartella dei files esterni non esiste: " + imp.Cartella);
    for (fs::directory_iterator it(imp.Cartella, ec), fine; !ec && it != fine; it.increment(ec))
        if (it->is_regular_file(ec)) file_.emplace(zel::UpperCase(it->path().filename().string()), it->path().string());
}

std::string TFileEsterni::Trova(const std::string& nome) const {
    auto it = file_.find(zel::UpperCase(nome));
    return it == file_.end() ? std::string() : it->second;
}

// Completes a row with the files named after its code. A file that is found replaces the row's
// description or picture; otherwise the row's own value stays.
void TFileEsterni::Leggi(TRigaImportArticolo& r) const {
    const std::string chiave = zel::Trim(imp_.CodiceNumerico ? r.CodNum : r.CodAlfa);
    // The key comes from the file: it names a file of this folder and nothing else.
    if (chiave.empty() || chiave.find_first_of("/\\") != std::string::npos || chiave.find("..") != std::string::npos)
        return;
    if (const std::string txt = Trova(chiave + ".txt"); !txt.empty()) {
        std::ifstream in(txt, std::ios::binary);
        if (!in) throw std::runtime_error("Impossibile leggere il file " + txt);
        std::ostringstream s;
        s << in.rdbuf();
        // Text that is not valid UTF-8 is taken as Windows-1252 and converted, so the description
        // is held as UTF-8 in both cases.
        r.DesEstesa = zel::IsValidUtf8(s.str()) ? s.str() : zel::Cp1252ToUtf8(s.str());
    }
    // The extension has to bring its own dot, as none is added: prefix "F_", code "123" and
    // extension ".jpg" find "f_123.JPG".
    if (const std::string img = Trova(zel::Trim(imp_.Prefisso) + chiave + zel::Trim(imp_.Estensione)); !img.empty())
        r.PathImmagine = img;
}

void SistemaDecimali(std::vector<TRigaImportArticolo>& righe, int applicati, int nuovi) {
    if (nuovi == applicati) return;
    const Currency p = Potenza10(std::abs(nuovi - applicati));
    auto cambia = [&](Currency& x) {
        if (x == Currency{}) return;
        x = nuovi > applicati ? x / p : x * p;
    };
    for (TRigaImportArticolo& r : righe) {
        if (r.PzzoAcq) cambia(*r.PzzoAcq);
        for (Currency& l : r.Lis) cambia(l);
    }
}

// Writes all the rows in file order and reports what was done. It does not commit: an error leaves
// by exception with the row's number, and the transaction's end is the caller's. The missing
// default VAT is refused before anything is written.
TEsitoImport ImportaArchivi(zel::db::Transaction& tr, std::vector<TRigaImportArticolo>& righe,
                            const TImpostazioniImport& imp, const std::function<void(int)>& avanzamento) {
    TEsitoImport esito;
    if (righe.empty()) return esito;
    if (imp.ID_IVA <= 0) throw std::runtime_error("Inserire l'iva di default");
    TImport run(tr, imp, esito);
    int ultimo = -1;
    for (std::size_t k = 0; k < righe.size(); ++k) {
        TRigaImportArticolo& r = righe[k];
        try {
            const TValori v = run.Prepara(r);
            bool scritta = false;
            // A key of 0 means that the matching found nothing. Such a row is inserted only with a
            // description and unless the mode is update only; otherwise it is passed over without
            // an error.
            if (r.ID == 0) {
                if (!v.DES.empty() && imp.Modalita != TModalitaImport::Aggiorna) {
                    ++esito.Nuovi;
                    // The movement exists before a block that loads its rows is written.
                    if (r.QtaCarico > Currency{}) run.Testata();
                    if (!run.Accoda(r, v)) {
                        // Written in the row's turn: the rows before it go first.
                        run.Svuota();
                        run.Nuovo(r, v);
                        scritta = true;
                    }
                }
            } else if (imp.Modalita != TModalitaImport::InserisciNuovi) {
                // Rows waiting come earlier in the file, so they are written before this update
                // and the order of the writes stays that of the file.
                run.Svuota();
                run.Aggiorna(r, v);
                ++esito.Aggiornati;
                scritta = true;
            }
            // Only an item written by this row gets its picture and its load.
            if (scritta) {
                run.Carico(r);
                run.Scritta(r);
            }
        } catch (const ERigaImport&) {
            throw;
        } catch (const std::exception& e) {
            throw ERigaImport("Riga " + std::to_string(r.Riga) + ": " + e.what());
        }
        // The callback is called only when the whole percentage changes, so a long list does not
        // call it for each row. Three rows report 33, 66 and 100.
        const int perc = static_cast<int>((k + 1) * 100 / righe.size());
        if (perc != ultimo && avanzamento) avanzamento(perc);
        ultimo = perc;
    }
    // Fewer than ten rows may still be waiting after the loop. The counter is written last, when
    // all the numbers have been handed out.
    run.Svuota();
    run.ChiudiNumeratore();
    return esito;
}

// Meant for after the commit, since copied files do not roll back with the transaction. A failed
// copy does not stop the others: its source path goes into the returned list, which is empty when
// all went well.
std::vector<std::string> CopiaImmagini(const TEsitoImport& esito, const std::string& cartella) {
    namespace fs = std::filesystem;
    std::vector<std::string> errori;
    for (const auto& [sorgente, id] : esito.Immagini) {
        std::string nome = std::to_string(id);
        // The key is padded with zeros to six digits and the source's extension is kept: item 123
        // with "foto.jpg" becomes "A1000123.jpg". Longer keys are used whole.
        nome = "A1" + std::string(nome.size() < 6 ? 6 - nome.size() : 0, '0') + nome + fs::path(sorgente).extension().string();
        std::error_code ec;
        // Without a destination folder every picture is reported as failed. An existing file of
        // the same name is overwritten, and the error code keeps copy_file from throwing for a
        // source it cannot copy.
        if (cartella.empty() || !fs::copy_file(sorgente, fs::path(cartella) / nome, fs::copy_options::overwrite_existing, ec))
            errori.push_back(sorgente);
    }
    return errori;
}

}  // namespace zelvora
