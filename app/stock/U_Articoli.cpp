/*
 * Works on the item table AAA: builds and checks numeric codes, finds items and their images,
 * keeps descriptions per language, reads and changes the stored defaults, and drives the item
 * editor. The free functions work inside the caller's transaction, while TEditorArticolo opens its
 * own through the connection in amb_. The editor holds one item and its variants in memory: Nuovo
 * or Carica fills them, the Cambio methods and AggiungiVariante change them, and Salva writes both
 * together. Deleting only sets D to 1, which the code lookups and duplicate checks filter out.
 */
#include "app/stock/U_Articoli.h"

#include <algorithm>

#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/U_FunzioniDatabase.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionIva.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

std::string BaseCodiceAutomatico(std::string_view prefisso, int ID_AAA) {
    const std::string k = std::to_string(ID_AAA);
    // Zeros fill the gap up to 12 characters: prefix "20" and item 345 need 7, giving
    // 200000000345. The cast to int lets the result go negative when prefix and key are too long;
    // then no zeros are added and nothing is cut.
    const int zeri = 12 - static_cast<int>(k.size() + prefisso.size());
    return std::string(prefisso) + std::string(zeri > 0 ? zeri : 0, '0') + k;
}

std::string CodiceAutomatico(std::string_view prefisso, int ID_AAA) {
    return CalcolaEan13(BaseCodiceAutomatico(prefisso, ID_AAA), false);
}

namespace {
// The statement is prepared once and run again for each pair with new values.
void ScriviCODN(zel::db::Transaction& tr, const std::vector<std::pair<int, std::string>>& codici) {
    zel::db::Statement up(tr, "update AAA set CODN = :CODN where ID_AAA = :ID");
    for (const auto& [id, codn] : codici) {
        up.Set("CODN", codn);
        up.Set("ID", id);
        up.Execute();
    }
}
}  // namespace

// Rewrites CODN on every row of AAA, replacing codes already there and including rows with D = 1.
void CreaEan13Articoli(zel::db::Transaction& tr, std::string_view prefisso) {
    // The codes are collected first and the block closes the query, so the updates do not change
    // the table while it is being read.
    std::vector<std::pair<int, std::string>> codici;
    {
        zel::db::Statement st(tr, "select ID_AAA from AAA order by ID_AAA");
        while (st.Next()) codici.emplace_back(st.GetInt(0), CodiceAutomatico(prefisso, st.GetInt(0)));
    }
    ScriviCODN(tr, codici);
}

void CompletaEan13Articoli(zel::db::Transaction& tr) {
    std::vector<std::pair<int, std::string>> codici;
    {
        zel::db::Statement st(tr, "select ID_AAA, CODN from AAA where CODN is not null order by ID_AAA");
        while (st.Next()) {
            const std::string codn = zel::Trim(st.GetString(1));
            if (codn.size() != 12) continue;
            // A 12-character code with a non-digit stops the whole run before any row is written,
            // because ScriviCODN comes after the loop. Codes of another length were already
            // skipped, whatever they contain.
            if (!std::all_of(codn.begin(), codn.end(), [](char c) { return c >= '0' && c <= '9'; }))
                throw std::invalid_argument("L'articolo " + std::to_string(st.GetInt(0)) +
                                            " ha un codice non numerico: " + codn);
            codici.emplace_back(st.GetInt(0), CalcolaEan13(codn, false));
        }
    }
    ScriviCODN(tr, codici);
}

bool Ean13Valido(std::string_view c) {
    if (c.size() != 13) return false;
    int somma = 0;
    for (std::size_t i = 0; i < 13; ++i) {
        if (c[i] < '0' || c[i] > '9') return false;
        // Weights alternate 1 and 3 from the left. For 2000000003450 the sum is 2 + 3*3 + 4 + 5*3
        // = 30; the outer % 10 below then turns 10 - 0 into check digit 0 instead of 10.
        if (i < 12) somma += (c[i] - '0') * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - somma % 10) % 10 == c[12] - '0';
}

// A text that is already a valid EAN-13 is kept as it is. An empty one starts from the automatic
// base, and anything else goes to CalcolaEan13 as typed, with chiedi passed along.
std::string CodiceDaPulsante(std::string_view testo, int TCOD, std::string_view prefisso, int ID_AAA,
                             const std::function<bool(const std::string&, const std::string&)>& chiedi) {
    std::string codice;
    if (Ean13Valido(testo))
        codice = std::string(testo);
    else
        codice = CalcolaEan13(testo.empty() ? BaseCodiceAutomatico(prefisso, ID_AAA) : std::string(testo), true,
                              chiedi);
    // The cut comes last, so it also shortens a valid EAN-13: with TCOD 1, 2000000003450 becomes
    // 2000000.
    if ((TCOD == 1 || TCOD == 2) && codice.size() > 7) codice.resize(7);
    return codice;
}

std::string NomeImmagineArticolo(int slot, int ID_AAA, std::string_view estensione) {
    // The slot becomes a single character, so it must be 0 to 9; 10 would give ':'.
    return ImmagineArticolo("", ID_AAA, static_cast<char>('0' + slot)) + std::string(estensione);
}

const std::vector<std::string>& EstensioniImmagine() {
    static const std::vector<std::string> e{".jpg", ".jpeg", ".gif", ".png", ".bmp", ".ico", ".emf", ".wmf"};
    return e;
}

std::string CercaImmagineArticolo(const std::string& cartella, int slot, int ID_AAA) {
    for (const std::string& e : EstensioniImmagine()) {
        const std::filesystem::path p = std::filesystem::path(cartella) / NomeImmagineArticolo(slot, ID_AAA, e);
        std::error_code ec;
        // With the error_code form, a path that cannot be examined counts as not found instead of
        // throwing.
        if (std::filesystem::exists(p, ec)) return p.string();
    }
    return {};
}

std::string CodiceMostrato(zel::db::Transaction& tr, int ID_AAA) {
    zel::db::Statement st(tr, "Select CODA, CODN, DES From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    if (!st.Next()) return "";
    std::string coda, codn, des;
    if (!st.IsNull(0)) coda = zel::Trim(st.GetString(0));
    if (!st.IsNull(1)) codn = zel::Trim(st.GetString(1));
    if (!st.IsNull(2)) des = zel::Trim(st.GetString(2));
    // The values are trimmed above, so a CODA of blanks only falls through to CODN, and then to
    // the description.
    return !coda.empty() ? coda : !codn.empty() ? codn : des;
}

int ArticoloCodiceDigitato(zel::db::Transaction& tr, const std::string& codice) {
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement st(tr, "Select First 1 ID_AAA From AAA Where D = 0 And (CODA = :C Or CODN = :C) Order By ID_AAA + 0");
    // Upper case matches the way CambioCODA stores the code. If several items share it, the lowest
    // ID_AAA wins; 0 means none.
    st.Set("C", zel::UpperCase(codice));
    return st.Next() ? st.GetInt(0) : 0;
}

std::optional<std::string> AvvisoDuplicatoCODA(zel::db::Transaction& tr, std::string_view CODA, int ID_AAA) {
    zel::db::Statement st(tr, "select N, ID_AAA from AAA where CODA=:CODA and ID_AAA<>:ID_AAA and D=0");
    st.Set("CODA", std::string(CODA)).Set("ID_AAA", ID_AAA);
    if (!st.Next()) return std::nullopt;
    return "Codice alfanumerico già inserito! nell' articolo: " + std::to_string(st.GetInt64(1));
}

std::optional<std::string> AvvisoDuplicatoCODN(zel::db::Transaction& tr, std::string_view CODN, int ID_AAA) {
    // Items without a numeric code must not be reported as duplicates of each other.
    if (CODN.empty()) return std::nullopt;
    zel::db::Statement st(tr, "select ID_AAA, N from AAA where CODN=:CODN and ID_AAA<>:ID_AAA and D=0");
    st.Set("CODN", std::string(CODN)).Set("ID_AAA", ID_AAA);
    if (!st.Next()) return std::nullopt;
    return "Codice numerico già inserito! nell' articolo: " + std::to_string(st.IsNull(1) ? 0 : st.GetInt64(1));
}

std::vector<TLingua> Lingue(zel::db::Transaction& tr) {
    std::vector<TLingua> v;
    zel::db::Statement st(tr, "Select ID_LING, LINGUA From LING Order By ID_LING");
    while (st.Next()) v.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1)});
    return v;
}

TDescrizioneLingua LeggiDescrizione(zel::db::Transaction& tr, int ID_AAA, int ID_LING) {
    TDescrizioneLingua d;
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement st(tr,
                          "Select First 1 ID_AAA_DES, DES, ESTESA, ESTESA_HTML From AAA_DES "
                          "Where ID_AAA = :A And ID_LING = :L Order By ID_AAA_DES + 0");
    st.Set("A", ID_AAA).Set("L", ID_LING);
    if (!st.Next()) return d;
    d.ID_AAA_DES = st.GetInt(0);
    d.DES = st.IsNull(1) ? "" : st.GetString(1);
    d.ESTESA = st.IsNull(2) ? "" : st.GetString(2);
    d.ESTESA_HTML = st.IsNull(3) ? "" : st.GetString(3);
    return d;
}

void ScriviDescrizione(zel::db::Transaction& tr, int ID_AAA, int ID_LING, TDescrizioneLingua& d) {
    // The key is sought in three steps: the caller's, that of the row already stored for this item
    // and language, then a new one. Matching is by key alone, so without the second step a
    // repeated save could add a second row for the same language. The key stays in d for the next
    // save.
    if (d.ID_AAA_DES <= 0) d.ID_AAA_DES = LeggiDescrizione(tr, ID_AAA, ID_LING).ID_AAA_DES;
    if (d.ID_AAA_DES <= 0) d.ID_AAA_DES = Pk(tr, "ID_AAA_DES");
    tr.Execute(
        "Update Or Insert Into AAA_DES (ID_AAA_DES, ID_AAA, ID_LING, DES, ESTESA, ESTESA_HTML) "
        "Values (:K, :A, :L, :D, :E, :H) Matching (ID_AAA_DES)",
        {{"K", d.ID_AAA_DES}, {"A", ID_AAA}, {"L", ID_LING}, {"D", d.DES}, {"E", d.ESTESA}, {"H", d.ESTESA_HTML}});
}

void CancellaArticolo(zel::db::Transaction& tr, int ID_AAA) {
    tr.Execute("Update AAA set D=1 where ID_AAA=:ID_AAA", {{"ID_AAA", ID_AAA}});
}

// ---- Defaults ---------------------------------------------------------------------

TDefaultArticoli::TDefaultArticoli(zel::db::Transaction& tr) {
    zel::db::Statement st(tr,
                          "Select RIC_SCO, ID_IVA, ID_UM, ID_VAL, ID_M, CODICE_AUTOMATICO, PREFISSO_EAN, ID_CAT "
                          "From AAA_DEFAULT Where ID_AAA_DEFAULT = 1");
    // Without row 1 the members keep their initial values.
    if (!st.Next()) return;
    auto i = [&](int k) { return st.IsNull(k) ? 0 : st.GetInt(k); };
    ric_sco_ = i(0);
    id_iva_ = i(1);
    id_um_ = i(2);
    id_val_ = i(3);
    id_m_ = i(4);
    automatico_ = i(5);
    prefisso_ = st.IsNull(6) ? std::string() : st.GetString(6);
    id_cat_ = i(7);
}

// Returns true only when the value differs and the update has been run; an equal value costs no
// query.
bool TDefaultArticoli::Scrivi(zel::db::Transaction& tr, const char* colonna, int& campo, int v) {
    if (campo == v) return false;
    campo = v;
    // The column is one of the fixed names above, never text from outside.
    tr.Execute(std::string("Update AAA_DEFAULT Set ") + colonna + " = :VALORE Where ID_AAA_DEFAULT = 1",
               {{"VALORE", v}});
    return true;
}

bool TDefaultArticoli::SetPREFISSO_EAN(zel::db::Transaction& tr, const std::string& v) {
    if (prefisso_ == v) return false;
    prefisso_ = v;
    tr.Execute("Update AAA_DEFAULT Set PREFISSO_EAN = :VALORE Where ID_AAA_DEFAULT = 1", {{"VALORE", v}});
    return true;
}

// ---- Item editor model ------------------------------------------------------------

TEditorArticolo::TEditorArticolo(const TAmbienteRecord& amb, TGeneratori generatori)
    : amb_(amb), gen_(std::move(generatori)) {}

void TEditorArticolo::Nuovo() {
    art_ = rAAA{};
    art_.Carica(amb_, 0);
    art_.SetNOVITA(1);
    art_.SetCASSA(1);
    art_.SetECOM(1);
    art_.SetD(0);
    art_.SetTCOD(0);
    // -1 is the starting value that Salva changes to 0 once the item has variants.
    art_.SetID_PADRE(-1);
    // This number is provisional: Salva replaces it with the one from ProssimoNumeratore.
    int n = 0;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { n = LeggiNumeratore(tr, "AAA"); });
    art_.SetN(n);
    varianti_.clear();
    nuovo_ = true;
}

void TEditorArticolo::Carica(int ID_AAA) {
    art_ = rAAA{};
    art_.Carica(amb_, ID_AAA);
    varianti_.clear();
    if (ID_AAA > 0)
        Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { varianti_ = LeggiVarianti(tr, ID_AAA); });
    nuovo_ = false;
}

// Returns the error text and leaves the list untouched, or an empty string once the variant is
// added. It reaches the database only with Salva.
std::string TEditorArticolo::AggiungiVariante(TVariante v) {
    std::string errore = ControllaNuovaVariante(varianti_, v);
    if (!errore.empty()) return errore;
    v.ID_AAA = 0;
    v.Cancellata = v.DaCancellare = false;
    varianti_.push_back(std::move(v));
    return {};
}

std::optional<std::string> TEditorArticolo::CambioCODA(const std::string& CODA) {
    // The code is stored before the check, so a returned warning does not undo it; the caller
    // decides what to do.
    art_.SetCODA(zel::UpperCase(CODA));
    std::optional<std::string> r;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { r = AvvisoDuplicatoCODA(tr, art_.CODA(), art_.ID_AAA()); });
    return r;
}

std::optional<std::string> TEditorArticolo::CambioCODN(const std::string& CODN) {
    // Everything but digits is dropped, so "80-12 A5" is stored and checked as 80125.
    std::string cifre;
    for (char c : CODN)
        if (c >= '0' && c <= '9') cifre += c;
    art_.SetCODN(cifre);
    std::optional<std::string> r;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { r = AvvisoDuplicatoCODN(tr, art_.CODN(), art_.ID_AAA()); });
    return r;
}

// Saves the item, its variants and the caller's extra work in one transaction. The first callback
// changes art_ in memory (key, number, code, parent), which a database rollback cannot undo, so
// the second one puts back the copies taken here.
int TEditorArticolo::Salva(const std::function<void(zel::db::Transaction&, int)>& altro) {
    const rAAA prima = art_;
    const std::vector<TVariante> figliPrima = varianti_;
    const bool nuovo = nuovo_;
    const int id = SalvaRecord(
        amb_, "Articolo",
        [&](zel::db::Transaction& tr) {
            if (nuovo) {
                // The key comes from gen_ when it has a connection; if that is not so, or it gives
                // less than 1, Pk supplies it.
                int chiave = gen_.Connessione ? newID_AAA(gen_, tr) : 0;
                if (chiave < 1) chiave = Pk(tr, "ID_AAA");
                art_.SetID_AAA(chiave);
                art_.SetN(ProssimoNumeratore(tr, "AAA"));
                TDefaultArticoli def(tr);
                // This needs the key, so it follows SetID_AAA. With the setting at 1 it replaces
                // any CODN already entered.
                if (def.CODICE_AUTOMATICO() == 1) art_.SetCODN(CodiceAutomatico(def.PREFISSO_EAN(), chiave));
            }
            const bool conFigli = std::any_of(varianti_.begin(), varianti_.end(),
                                              [](const TVariante& v) { return !v.Cancellata && !v.DaCancellare; });
            // Only a negative parent is changed, so an item that already has a parent keeps it.
            // Variants cancelled or due for deletion do not count.
            if (conFigli && art_.ID_PADRE() < 0) art_.SetID_PADRE(0);
            const int id = art_.SalvaIn(tr);
            // The item is saved first because its id is passed to the variants and then to altro.
            SalvaVarianti(tr, gen_, id, varianti_);
            if (altro) altro(tr, id);
            return id;
        },
        [&] {
            art_ = prima;
            varianti_ = figliPrima;
        });
    // Without a valid id the item stays new, so the next attempt assigns a key and number again.
    if (id > 0) nuovo_ = false;
    return id;
}

void TEditorArticolo::Cancella() {
    if (art_.ID_AAA() < 1) return;
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) { CancellaArticolo(tr, art_.ID_AAA()); });
    // Set only after the transaction has gone through, so an exception leaves the item in memory
    // unmarked.
    art_.SetD(1);
}

}  // namespace zelvora
