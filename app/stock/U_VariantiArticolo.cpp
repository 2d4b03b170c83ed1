/*
 * Loads an item's children from AAA, arranges them for display, checks additions and writes
 * changes back, all inside the caller's transaction, which is not committed here. The list from
 * LeggiVarianti is the shared state: MatriceVarianti stores positions into it,
 * ControllaNuovaVariante compares against it, and SalvaVarianti acts on its flags and puts the new
 * keys into it. Removing or reordering its elements therefore makes an existing matrix stale. A
 * second group works on one child by key, where ListiniFiglio leaves the derived prices for
 * CalcolaListinoFiglio to fill.
 */
#include "app/stock/U_VariantiArticolo.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/core/U_FunzioniGlobali.h"
#include "app/stock/U_Prezzi.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

// The left joins keep children that lack a size, colour or third attribute, and Coalesce turns
// those null keys into 0, the value the matrix and the duplicate check compare.
std::vector<TVariante> LeggiVarianti(zel::db::Transaction& tr, int ID_PADRE) {
    std::vector<TVariante> r;
    zel::db::Statement st(tr,
                          "Select A.ID_AAA, Coalesce(A.ID_TAGLIA, 0), Coalesce(A.ID_COLORI, 0), Coalesce(A.ID_ALTRO, 0),"
                          " T.TAGLIA, C.COLORE, L.ALTRO, A.CODA, A.CODN, Coalesce(A.GIACENZA, 0), Coalesce(A.D, 0),"
                          " Coalesce(A.ACQ, 0), Coalesce(A.ID_M, 0)"
                          " From AAA A Left Join TAGLIE T On T.ID_TAGLIA = A.ID_TAGLIA"
                          " Left Join COLORI C On C.ID_COLORI = A.ID_COLORI"
                          " Left Join ALTRO L On L.ID_ALTRO = A.ID_ALTRO"
                          " Where A.ID_PADRE = :P Order By A.ID_TAGLIA, A.ID_COLORI, A.ID_ALTRO, A.ID_AAA");
    st.Set("P", ID_PADRE);
    while (st.Next()) {
        TVariante v;
        v.ID_AAA = st.GetInt(0);
        v.ID_TAGLIA = st.GetInt(1);
        v.ID_COLORI = st.GetInt(2);
        v.ID_ALTRO = st.GetInt(3);
        v.TAGLIA = st.GetString(4);
        v.COLORE = st.GetString(5);
        v.ALTRO = st.GetString(6);
        v.CODA = st.GetString(7);
        v.CODN = st.GetString(8);
        v.GIACENZA = st.GetCurrency(9);
        v.Cancellata = st.GetInt(10) == 1;
        v.ACQ = st.GetCurrency(11);
        v.ID_M = st.GetInt(12);
        r.push_back(std::move(v));
    }
    return r;
}

// Finds the columns first, then the rows, then fills the cells, because each row is sized by the
// final number of columns. Children not saved yet (key 0) are left out at each step.
TMatriceVarianti MatriceVarianti(const std::vector<TVariante>& figli, bool colonnaSenzaTaglia) {
    TMatriceVarianti m;
    std::map<int, std::size_t> colonna;
    std::map<std::pair<int, int>, std::size_t> riga;
    std::vector<std::pair<int, int>> chiaviRighe;
    std::map<int, bool> altri;
    for (const TVariante& v : figli) {
        // emplace succeeds only for a size not met before and stores the current length of Taglie,
        // the position the push_back then fills. Sizes 3, 5, 3 give columns 0 and 1, and the
        // repeat adds nothing.
        if (v.ID_AAA > 0 && (colonnaSenzaTaglia || v.ID_TAGLIA > 0) && colonna.emplace(v.ID_TAGLIA, m.Taglie.size()).second)
            m.Taglie.push_back({v.ID_TAGLIA, v.TAGLIA});
        if (v.ID_AAA > 0) altri[v.ID_ALTRO] = true;
    }
    // Rows in colour, attribute order; names from the first child that has them.
    std::map<std::pair<int, int>, std::pair<std::string, std::string>> nomi;
    for (const TVariante& v : figli)
        if (v.ID_AAA > 0) nomi.emplace(std::make_pair(v.ID_COLORI, v.ID_ALTRO), std::make_pair(v.COLORE, v.ALTRO));
    for (const auto& [k, n] : nomi) {
        riga[k] = m.Righe.size();
        TMatriceVarianti::Riga r;
        r.ID_COLORI = k.first;
        r.ID_ALTRO = k.second;
        r.COLORE = n.first;
        r.ALTRO = n.second;
        r.Celle.assign(m.Taglie.size(), -1);
        m.Righe.push_back(std::move(r));
    }
    for (std::size_t i = 0; i < figli.size(); ++i) {
        const TVariante& v = figli[i];
        const auto c = colonna.find(v.ID_TAGLIA);
        // With `colonnaSenzaTaglia` false a child without a size has no column and is skipped,
        // though its colour and attribute still have a row, which may stay all -1.
        if (v.ID_AAA <= 0 || c == colonna.end()) continue;
        // The row exists already, since nomi was filled under the same key condition. When two
        // children share size, colour and attribute, the later one in the list takes the cell.
        m.Righe[riga[{v.ID_COLORI, v.ID_ALTRO}]].Celle[c->second] = static_cast<int>(i);
    }
    // Having no attribute counts as a value: 0 and 4 together set the flag, 4 alone does not.
    m.MostraAltro = altri.size() > 1;
    return m;
}

bool HaVarianti(zel::db::Transaction& tr, int ID_AAA) {
    if (ID_AAA <= 0) return false;
    // There is no test on D, so a parent whose children are all deleted still answers true.
    zel::db::Statement st(tr, "Select First 1 1 From AAA Where ID_PADRE = :P");
    st.Set("P", ID_AAA);
    return st.Next();
}

std::vector<TFiglioTrovato> CercaVarianti(zel::db::Transaction& tr, int ID_PADRE, int ID_TAGLIA, int ID_COLORI,
                                          int ID_ALTRO) {
    std::string sql =
        "Select AAA.ID_AAA, AAA.CODN, AAA.CODA, ALTRO.ALTRO, COLORI.COLORE, TAGLIE.TAGLIA, COLORI.COD_COLORE From AAA"
        " Left Join ALTRO On ALTRO.ID_ALTRO = AAA.ID_ALTRO Left Join TAGLIE On TAGLIE.ID_TAGLIA = AAA.ID_TAGLIA"
        " Left Join COLORI On COLORI.ID_COLORI = AAA.ID_COLORI Where AAA.ID_PADRE = :P And AAA.D = 0";
    // These three tests must stay in step with the three around Set below, so that the parameters
    // given match those in the text: with size 3 and the others 0, just :P and :ID_TAGLIA.
    if (ID_TAGLIA > 0) sql += " AND AAA.ID_TAGLIA=:ID_TAGLIA";
    if (ID_COLORI > 0) sql += " AND AAA.ID_COLORI=:ID_COLORI";
    if (ID_ALTRO > 0) sql += " AND AAA.ID_ALTRO=:ID_ALTRO";
    sql += " Order By AAA.UDES, AAA.ID_AAA";
    zel::db::Statement st(tr, sql);
    st.Set("P", ID_PADRE);
    if (ID_TAGLIA > 0) st.Set("ID_TAGLIA", ID_TAGLIA);
    if (ID_COLORI > 0) st.Set("ID_COLORI", ID_COLORI);
    if (ID_ALTRO > 0) st.Set("ID_ALTRO", ID_ALTRO);
    std::vector<TFiglioTrovato> r;
    auto testo = [&](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    while (st.Next()) {
        TFiglioTrovato f;
        f.ID_AAA = st.GetInt(0);
        f.CODN = testo(1);
        f.CODA = testo(2);
        f.ALTRO = testo(3);
        f.COLORE = testo(4);
        f.TAGLIA = testo(5);
        // A null colour code leaves the field at -1, which keeps it apart from a code of 0.
        if (!st.IsNull(6)) f.COD_COLORE = st.GetInt(6);
        r.push_back(std::move(f));
    }
    return r;
}

std::vector<TNomeVariante> ValoriFigli(zel::db::Transaction& tr, int ID_PADRE, const char* colonna) {
    const std::string c(colonna);
    // The column is one of the three fixed names, never input.
    const std::string tabella = c == "ID_TAGLIA" ? "TAGLIE" : c == "ID_COLORI" ? "COLORI" : "ALTRO";
    const std::string nome = c == "ID_TAGLIA" ? "TAGLIA" : c == "ID_COLORI" ? "COLORE" : "ALTRO";
    // For ID_COLORI this reads V.ID_COLORI, V.COLORE, Upper(V.COLORE) From COLORI. The upper-case
    // name is selected just for Order By 3, as a Distinct query sorts on what it selects. Distinct
    // also merges a value that several children share.
    zel::db::Statement st(tr, "Select Distinct V." + c + ", V." + nome + ", Upper(V." + nome + ") From " + tabella +
                                  " V Join AAA A On A." + c + " = V." + c + " Where A.ID_PADRE = :P And A.D = 0"
                                  " Order By 3");
    st.Set("P", ID_PADRE);
    std::vector<TNomeVariante> r;
    while (st.Next()) r.push_back({st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1)});
    return r;
}

namespace {
std::vector<TNomeVariante> Voci(zel::db::Transaction& tr, const char* sql) {
    std::vector<TNomeVariante> r;
    zel::db::Statement st(tr, sql);
    while (st.Next()) r.push_back({st.GetInt(0), st.GetString(1)});
    return r;
}
}  // namespace

std::vector<TNomeVariante> Taglie(zel::db::Transaction& tr) {
    return Voci(tr, "Select ID_TAGLIA, TAGLIA From TAGLIE Order By ORD, TAGLIA");
}
std::vector<TNomeVariante> Colori(zel::db::Transaction& tr) {
    return Voci(tr, "Select ID_COLORI, COLORE From COLORI Order By COLORE");
}
std::vector<TNomeVariante> AltriAttributi(zel::db::Transaction& tr) {
    return Voci(tr, "Select ID_ALTRO, ALTRO From ALTRO Order By ALTRO");
}
std::vector<TNomeVariante> DefinizioniSeriali(zel::db::Transaction& tr) {
    return Voci(tr, "Select ID_NSERIE, DES From NSERIE Order By ID_NSERIE");
}

// Also refuses a variant with none of the three keys set. The comparison is exact, so 0 matches
// only 0: with size 3, colour 2 in the list, size 3 without a colour is accepted.
std::string ControllaNuovaVariante(const std::vector<TVariante>& figli, const TVariante& nuova) {
    if (nuova.ID_TAGLIA <= 0 && nuova.ID_COLORI <= 0 && nuova.ID_ALTRO <= 0)
        return "Scegliere la taglia, il colore o l'attributo della variante.";
    // Children deleted or marked for deletion do not block, so their combination can be added
    // again in the same edit.
    for (const TVariante& v : figli)
        if (!v.Cancellata && !v.DaCancellare && v.ID_TAGLIA == nuova.ID_TAGLIA && v.ID_COLORI == nuova.ID_COLORI &&
            v.ID_ALTRO == nuova.ID_ALTRO)
            return "La variante " + nuova.TAGLIA + " " + nuova.COLORE + " " + nuova.ALTRO + " esiste già.";
    return {};
}

// Each child takes at most one writing path, tested in this order: marked for deletion, without a
// key, changed. An empty list writes nothing and returns false.
bool SalvaVarianti(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE, std::vector<TVariante>& figli) {
    bool vivi = false;
    for (TVariante& v : figli) {
        if (v.DaCancellare) {
            if (v.ID_AAA > 0) tr.Execute("Update AAA Set D = 1 Where ID_AAA = :ID", {{"ID", v.ID_AAA}});
            v.Cancellata = true;
            v.DaCancellare = false;
            continue;
        }
        if (v.ID_AAA <= 0) {
            // Without a connection in `gen`, or when newID_AAA gives less than 1, the key comes
            // from Pk instead.
            int chiave = gen.Connessione ? newID_AAA(gen, tr) : 0;
            if (chiave < 1) chiave = Pk(tr, "ID_AAA");
            // 0 means none in memory but is stored as null; LeggiVarianti's Coalesce turns it back
            // into 0.
            auto nullo = [](int id) { return id > 0 ? zel::db::Value(id) : zel::db::Value(); };
            tr.Execute(
                "Insert Into AAA (ID_AAA, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, CODA, CODN, ACQ, ID_M, GIACENZA, D)"
                " Values (:ID, :P, :T, :C, :A, :CODA, :CODN, :ACQ, :M, 0, 0)",
                {{"ID", chiave}, {"P", ID_PADRE}, {"T", nullo(v.ID_TAGLIA)}, {"C", nullo(v.ID_COLORI)},
                 {"A", nullo(v.ID_ALTRO)}, {"CODA", v.CODA}, {"CODN", v.CODN}, {"ACQ", v.ACQ},
                 {"M", nullo(v.ID_M)}});
            // The default lists are read in full and the statement ends with its block, so this
            // query is no longer open while Pk and the inserts run on the same transaction.
            std::vector<int> liste;
            {
                zel::db::Statement st(tr, "Select ID_LISTINO From NOME_LISTINI Where PREDEFINITO = 1 Order By ID_LISTINO");
                while (st.Next()) liste.push_back(st.GetInt(0));
            }
            for (int l : liste)
                tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA) Values (:K, :L, 0, :A)",
                           {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", l}, {"A", chiave}});
            // With the key in place, a later save of the same list updates this child instead of
            // inserting it again.
            v.ID_AAA = chiave;
            v.Modificata = false;
        } else if (v.Modificata) {
            // Size, colour and attribute are not written for an existing child, so changing them
            // in the list has no effect here.
            tr.Execute("Update AAA Set CODA = :CODA, CODN = :CODN, ACQ = :ACQ, ID_M = :M Where ID_AAA = :ID",
                       {{"CODA", v.CODA},
                        {"CODN", v.CODN},
                        {"ACQ", v.ACQ},
                        {"M", v.ID_M > 0 ? zel::db::Value(v.ID_M) : zel::db::Value()},
                        {"ID", v.ID_AAA}});
            v.Modificata = false;
        }
        // Unchanged children get here too, so one untouched live child is enough for true; those
        // deleted above have already left through the continue.
        vivi = vivi || !v.Cancellata;
    }
    return vivi;
}

std::vector<TLottoArticolo> LottiArticolo(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TLottoArticolo> r;
    zel::db::Statement st(tr, "Select ID_LOTTO, LOTTO, DATA, NSERIE, ALTRO, Q From GEN_LOTTO(:ID)");
    st.Set("ID", ID_AAA);
    while (st.Next()) {
        TLottoArticolo l;
        l.ID_LOTTO = st.GetInt(0);
        l.LOTTO = st.GetString(1);
        if (!st.IsNull(2)) l.DATA = zel::DateToStr(st.GetDateTime(2));
        l.NSERIE = st.GetString(3);
        l.ALTRO = st.GetString(4);
        l.Q = st.GetCurrency(5);
        r.push_back(std::move(l));
    }
    return r;
}

TFiglio LeggiFiglio(zel::db::Transaction& tr, int ID_AAA) {
    TFiglio f;
    zel::db::Statement st(tr,
                          "Select ID_AAA, CODA, CODN, Coalesce(ACQ, 0), Coalesce(GIACENZA, 0), Coalesce(ORD_CLI, 0), "
                          "Coalesce(ORD_FOR, 0), Coalesce(ID_M, 0) From AAA Where ID_AAA = :A");
    st.Set("A", ID_AAA);
    // Without a row the default TFiglio is returned, and its ID_AAA of 0 tells the caller so.
    if (!st.Next()) return f;
    f.ID_AAA = st.GetInt(0);
    f.CODA = st.IsNull(1) ? std::string() : st.GetString(1);
    f.CODN = st.IsNull(2) ? std::string() : st.GetString(2);
    f.ACQ = st.GetCurrency(3);
    f.GIACENZA = st.GetCurrency(4);
    f.ORD_CLI = st.GetCurrency(5);
    f.ORD_FOR = st.GetCurrency(6);
    f.ID_M = st.GetInt(7);
    return f;
}

// The code is stored in upper case while the caller's `f` keeps what was typed. The stock and
// order quantities in TFiglio are not written.
void SalvaFiglio(zel::db::Transaction& tr, const TFiglio& f) {
    tr.Execute("Update AAA Set CODA = :CA, CODN = :CN, ACQ = :Q, ID_M = :M Where ID_AAA = :A",
               {{"CA", zel::UpperCase(f.CODA)}, {"CN", f.CODN}, {"Q", f.ACQ},
                {"M", f.ID_M > 0 ? zel::db::Value(f.ID_M) : zel::db::Value()}, {"A", f.ID_AAA}});
}

// LISTINO must be set first, as both results derive from it; call this again after a change of
// price, VAT rate or purchase price.
void CalcolaListinoFiglio(TListinoFiglio& r, zel::Currency aliquota, zel::Currency acq, int decimali) {
    r.ListinoIvato = PrezzoIvato(r.LISTINO, aliquota, decimali);
    r.RS = ArrotondaImporto(static_cast<long double>(PercentualeRS(TModoPrezzi::Ricarico, false, r.LISTINO, acq, {}).ToDouble()),
                            decimali);
}

std::vector<TListinoFiglio> ListiniFiglio(zel::db::Transaction& tr, int ID_AAA) {
    std::vector<TListinoFiglio> v;
    zel::db::Statement st(tr, "Select L.ID_LAAA, L.ID_LISTINO, N.LISTINO, Coalesce(L.LISTINO, 0) From LISTINI_AAA L "
                              "Left Join NOME_LISTINI N On N.ID_LISTINO = L.ID_LISTINO Where L.ID_AAA = :A "
                              "Order By L.ID_LISTINO, L.ID_LAAA");
    st.Set("A", ID_AAA);
    while (st.Next()) {
        TListinoFiglio r;
        r.ID_LAAA = st.GetInt(0);
        r.ID_LISTINO = st.IsNull(1) ? 0 : st.GetInt(1);
        // The left join keeps a price row that has no matching list; its name is then the list's
        // number, "7" for list 7.
        r.NOME = st.IsNull(2) ? std::to_string(r.ID_LISTINO) : st.GetString(2);
        r.LISTINO = st.GetCurrency(3);
        v.push_back(std::move(r));
    }
    return v;
}

void SalvaListinoFiglio(zel::db::Transaction& tr, const TListinoFiglio& r) {
    tr.Execute("Update LISTINI_AAA Set LISTINO = :L Where ID_LAAA = :K", {{"L", r.LISTINO}, {"K", r.ID_LAAA}});
}

TListinoFiglio PrimoListinoFiglio(zel::db::Transaction& tr) {
    TListinoFiglio r;
    // The Case puts default lists first, then the key decides: of lists 1, 3 and 4, with 3 and 4
    // default, 3 is taken. Without a list ID_LISTINO stays 0, which InserisciListinoFiglio
    // rejects.
    zel::db::Statement st(tr, "Select First 1 ID_LISTINO, LISTINO From NOME_LISTINI "
                              "Order By Case When PREDEFINITO = 1 Then 0 Else 1 End, ID_LISTINO");
    if (st.Next()) {
        r.ID_LISTINO = st.GetInt(0);
        r.NOME = st.IsNull(1) ? std::to_string(r.ID_LISTINO) : st.GetString(1);
    }
    return r;
}

void InserisciListinoFiglio(zel::db::Transaction& tr, int ID_AAA, TListinoFiglio& r) {
    // Tested before Pk is called, so a refused row uses up no key.
    if (ID_AAA <= 0 || r.ID_LISTINO <= 0) throw std::runtime_error("Nessun listino per la variante");
    const int chiave = Pk(tr, "ID_LISTINI_AAA");
    tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, LISTINO, ID_AAA) Values (:K, :L, :P, :A)",
               {{"K", chiave}, {"L", r.ID_LISTINO}, {"P", r.LISTINO}, {"A", ID_AAA}});
    r.ID_LAAA = chiave;
}

}  // namespace zelvora
