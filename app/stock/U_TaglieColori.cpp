/*
 * Keeps the variant tables (size families, sizes, colours, other variants), brands and seasons,
 * and creates the child items of a parent for chosen variant combinations. Most lists are read
 * through Valori, which maps rows to one common record. SalvaValoreVariante and
 * CancellaValoreVariante build their SQL from the table descriptions in Descrizione, which also
 * name the column checked for use before a delete. CombinazioniCella turns a grid cell into
 * combinations, and GeneraFigli turns combinations into AAA rows with their prices. It all runs on
 * the caller's transaction, without a commit.
 */
#include "app/stock/U_TaglieColori.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Key, name and, when the query has it, a third integer column (family or colour).
std::vector<TValoreVariante> Valori(zel::db::Statement& st) {
    std::vector<TValoreVariante> r;
    while (st.Next()) {
        TValoreVariante v;
        v.ID = st.GetInt(0);
        v.Nome = st.IsNull(1) ? std::string() : st.GetString(1);
        // The third column fills both Famiglia and COD_COLORE because its meaning depends on the
        // query; TaglieFamiglia and ColoriVarianti clear the field that does not apply. ConColore
        // tells a stored colour 0 from a null one.
        if (st.FieldCount() > 2 && !st.IsNull(2)) {
            v.Famiglia = st.GetInt(2);
            v.COD_COLORE = v.Famiglia;
            v.ConColore = true;
        }
        r.push_back(std::move(v));
    }
    return r;
}
std::vector<TValoreVariante> Valori(zel::db::Transaction& tr, const char* sql) {
    zel::db::Statement st(tr, sql);
    return Valori(st);
}

// The statement must use :ID and :N. The name passed to Pk need not match the key column, as with
// ID_TAGLIE for ID_TAGLIA.
int Nuovo(zel::db::Transaction& tr, const char* procedura, const std::string& sql, const std::string& nome) {
    const int id = Pk(tr, procedura);
    tr.Execute(sql, {{"ID", id}, {"N", nome}});
    return id;
}

// Columns a child takes from its parent when the generator makes it.
constexpr const char* Ereditati =
    "DES, FOR_PRE, ID_ASPM, ID_VAL, ID_CAT, ID_CAT1, ID_CAT2, SCONTO1, SCONTO2, DETTAGL, RICARICO, DATA1, DATA2,"
    " LOGIC1, LOGIC2, CHAR1, CHAR2, CHAR3, ACQ, QUA_1, QUA_2, NUMERIC1, IMBAL, PROVVIG, TIPO_PROV, ID_UM, ID_IVA";

}  // namespace

std::vector<TValoreVariante> FamiglieTaglie(zel::db::Transaction& tr) {
    return Valori(tr, "Select ID_TIPO_TAGLIA, TIPO_TAGLIA From TIPO_TAGLIA Order By ID_TIPO_TAGLIA");
}

// A family of 0 or less lists the sizes of every family, and then the query has no :F to set.
std::vector<TValoreVariante> TaglieFamiglia(zel::db::Transaction& tr, int ID_TIPO_TAGLIA) {
    zel::db::Statement st(tr, ID_TIPO_TAGLIA > 0
                                  ? "Select ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA From TAGLIE Where ID_TIPO_TAGLIA = :F"
                                    " Order By ORD, ID_TAGLIA"
                                  : "Select ID_TAGLIA, TAGLIA, ID_TIPO_TAGLIA From TAGLIE Order By ORD, ID_TAGLIA");
    if (ID_TIPO_TAGLIA > 0) st.Set("F", ID_TIPO_TAGLIA);
    std::vector<TValoreVariante> r = Valori(st);
    for (TValoreVariante& v : r) v.ConColore = false, v.COD_COLORE = 0;
    return r;
}

std::vector<TValoreVariante> ColoriVarianti(zel::db::Transaction& tr) {
    std::vector<TValoreVariante> r =
        Valori(tr, "Select ID_COLORI, COLORE, COD_COLORE From COLORI Order By ID_COLORI");
    for (TValoreVariante& v : r) v.Famiglia = 0;
    return r;
}

std::vector<TValoreVariante> AltreVarianti(zel::db::Transaction& tr) {
    return Valori(tr, "Select ID_ALTRO, ALTRO From ALTRO Order By ID_ALTRO");
}

int NuovaFamigliaTaglie(zel::db::Transaction& tr, const std::string& nome) {
    return Nuovo(tr, "ID_TIPO_TAGLIA", "Insert Into TIPO_TAGLIA (ID_TIPO_TAGLIA, TIPO_TAGLIA) Values (:ID, :N)", nome);
}
int NuovaTaglia(zel::db::Transaction& tr, const std::string& nome) {
    return Nuovo(tr, "ID_TAGLIE", "Insert Into TAGLIE (ID_TAGLIA, TAGLIA) Values (:ID, :N)", nome);
}
int NuovoAltro(zel::db::Transaction& tr, const std::string& nome) {
    return Nuovo(tr, "ID_ALTRO", "Insert Into ALTRO (ID_ALTRO, ALTRO) Values (:ID, :N)", nome);
}

namespace {
// usato is written as table.column: CancellaValoreVariante takes the table name from the part
// before the dot.
struct TDescrizioneTabella {
    const char *tabella, *chiave, *procedura, *nome, *usato, *rifiuto, *motivo;
};
// Table, key, key procedure, name column, the column that uses the row, and the refusal.
const TDescrizioneTabella& Descrizione(TTabellaVariante t) {
    // Rows must stay in the order of TTabellaVariante, whose value is the index; a row out of
    // place would send writes to the wrong table.
    static const TDescrizioneTabella d[] = {
        {"TIPO_TAGLIA", "ID_TIPO_TAGLIA", "ID_TIPO_TAGLIA", "TIPO_TAGLIA", "TAGLIE.ID_TIPO_TAGLIA",
         "Impossibile cancellare il tipo taglia: ", " perchè associato a taglie !"},
        {"TAGLIE", "ID_TAGLIA", "ID_TAGLIE", "TAGLIA", "AAA.ID_TAGLIA", "Impossibile cancellare la taglia: ",
         " perchè usato negli articoli !"},
        {"COLORI", "ID_COLORI", "ID_COLORI", "COLORE", "AAA.ID_COLORI", "Impossibile cancellare il colore: ",
         " perchè usato negli articoli !"},
        {"ALTRO", "ID_ALTRO", "ID_ALTRO", "ALTRO", "AAA.ID_ALTRO", "Impossibile cancellare la variante: ",
         " perchè usato negli articoli !"}};
    return d[static_cast<int>(t)];
}
}  // namespace

// An update writes the extra column too: a size saved without a family, or a colour without
// COD_COLORE, gets null there, so pass the stored value to keep it. The other two tables ignore
// both arguments.
int SalvaValoreVariante(zel::db::Transaction& tr, TTabellaVariante t, int id, const std::string& nome,
                        int ID_TIPO_TAGLIA, std::optional<int> COD_COLORE) {
    const TDescrizioneTabella& d = Descrizione(t);
    zel::db::Params p{{"N", nome}};
    std::string extra, valori;
    if (t == TTabellaVariante::Taglia) {
        extra = ", ID_TIPO_TAGLIA";
        valori = ", :F";
        p.push_back({"F", ID_TIPO_TAGLIA > 0 ? zel::db::Value(ID_TIPO_TAGLIA) : zel::db::Value()});
    } else if (t == TTabellaVariante::Colore) {
        extra = ", COD_COLORE";
        valori = ", :C";
        p.push_back({"C", COD_COLORE ? zel::db::Value(*COD_COLORE) : zel::db::Value()});
    }
    if (id <= 0) {
        id = Pk(tr, d.procedura);
        p.push_back({"ID", id});
        tr.Execute(std::string("Insert Into ") + d.tabella + " (" + d.chiave + ", " + d.nome + extra +
                       ") Values (:ID, :N" + valori + ")",
                   p);
        return id;
    }
    p.push_back({"ID", id});
    std::string set = std::string(d.nome) + " = :N";
    // The leading comma and space suit the Insert lists and are cut off here: ", COD_COLORE" and
    // ", :C" become "COD_COLORE = :C".
    if (!extra.empty()) set += ", " + extra.substr(2) + " = " + valori.substr(2);
    tr.Execute(std::string("Update ") + d.tabella + " Set " + set + " Where " + d.chiave + " = :ID", p);
    return id;
}

// Returns the refusal text, or an empty string once the delete has run. For sizes, colours and
// other variants any AAA row naming the value counts as use, even one with D = 1.
std::string CancellaValoreVariante(zel::db::Transaction& tr, TTabellaVariante t, int id) {
    const TDescrizioneTabella& d = Descrizione(t);
    const std::string usato(d.usato);
    const std::string tabellaUso = usato.substr(0, usato.find('.'));
    {
        zel::db::Statement st(tr, "Select First 1 1 From " + tabellaUso + " Where " + usato + " = :ID");
        st.Set("ID", id);
        if (st.Next()) {
            zel::db::Statement n(tr, std::string("Select ") + d.nome + " From " + d.tabella + " Where " + d.chiave +
                                         " = :ID");
            n.Set("ID", id);
            const std::string nome = n.Next() && !n.IsNull(0) ? n.GetString(0) : std::string();
            return d.rifiuto + nome + d.motivo;
        }
    }
    tr.Execute(std::string("Delete From ") + d.tabella + " Where " + d.chiave + " = :ID", {{"ID", id}});
    return {};
}

std::vector<TMarca> Marche(zel::db::Transaction& tr) {
    std::vector<TMarca> r;
    zel::db::Statement st(tr, "Select ID_MARCA, MARCA, CODA, CODN From MARCA Where ID_MARCA Is Not Null Order By ID_MARCA");
    const auto testo = [&st](int i) { return st.IsNull(i) ? std::string() : st.GetString(i); };
    while (st.Next()) r.push_back({st.GetInt(0), testo(1), testo(2), testo(3)});
    return r;
}

// m is not changed, so a new brand's key is known from the return value alone.
int SalvaMarca(zel::db::Transaction& tr, const TMarca& m) {
    const int id = m.ID_MARCA > 0 ? m.ID_MARCA : Pk(tr, "ID_MARCA");
    const zel::db::Params p{{"ID", id}, {"M", m.MARCA}, {"A", m.CODA}, {"N", m.CODN}};
    if (m.ID_MARCA > 0)
        tr.Execute("Update MARCA Set MARCA = :M, CODA = :A, CODN = :N Where ID_MARCA = :ID", p);
    else
        tr.Execute("Insert Into MARCA (ID_MARCA, MARCA, CODA, CODN) Values (:ID, :M, :A, :N)", p);
    return id;
}

std::vector<TValoreVariante> Stagioni(zel::db::Transaction& tr) {
    return Valori(tr, "Select ID_STAGIONE, STAGIONE From STAGIONE Where ID_STAGIONE Is Not Null Order By ID_STAGIONE");
}

int SalvaStagione(zel::db::Transaction& tr, int id, const std::string& nome) {
    if (id <= 0) return Nuovo(tr, "ID_STAGIONE", "Insert Into STAGIONE (ID_STAGIONE, STAGIONE) Values (:ID, :N)", nome);
    tr.Execute("Update STAGIONE Set STAGIONE = :N Where ID_STAGIONE = :ID", {{"ID", id}, {"N", nome}});
    return id;
}

void CancellaMarca(zel::db::Transaction& tr, int id) {
    tr.Execute("Delete From MARCA Where ID_MARCA = :ID", {{"ID", id}});
}

void CancellaStagione(zel::db::Transaction& tr, int id) {
    tr.Execute("Delete From STAGIONE Where ID_STAGIONE = :ID", {{"ID", id}});
}

// Each position of cella stands for the entry of caselle at the same index: "101" with 4, 5, 6
// gives combinations for 4 and 6. Positions beyond the shorter of the two are ignored.
std::vector<TCombinazione> CombinazioniCella(int ID_COLORI, int ID_TAGLIA, const std::string& cella,
                                             const std::vector<int>& caselle) {
    std::vector<TCombinazione> r;
    for (std::size_t i = 0; i < cella.size() && i < caselle.size(); ++i)
        if (cella[i] == '1') r.push_back({ID_TAGLIA, ID_COLORI, caselle[i]});
    return r;
}

// Running it again with the same combinations adds nothing: an existing child is skipped, or
// brought back when its D is 1. A combination repeated in the list finds the child inserted at its
// first turn. Children that needed no change appear in neither result list, and prices are written
// for new children alone.
TEsitoGenerazione GeneraFigli(zel::db::Transaction& tr, const TGeneratori& gen, int ID_PADRE,
                              const std::vector<TCombinazione>& combinazioni) {
    TEsitoGenerazione esito;
    // The parent's price rows, each child gets one per row (a missing price as 0).
    std::vector<std::pair<int, zel::db::Value>> prezzi;
    {
        zel::db::Statement st(tr, "Select ID_LISTINO, Coalesce(LISTINO, 0) From LISTINI_AAA Where ID_AAA = :P"
                                  " Order By ID_LAAA");
        st.Set("P", ID_PADRE);
        while (st.Next()) prezzi.emplace_back(st.GetInt(0), st.Get(1));
    }
    for (const TCombinazione& c : combinazioni) {
        int trovato = 0, d = 0;
        {
            // Null and 0 are the same variant here. Ordering by D prefers a child with D = 0 over
            // one with D = 1, so a second copy is not brought back beside a live one.
            zel::db::Statement st(tr,
                                  "Select First 1 ID_AAA, Coalesce(D, 0) From AAA Where Coalesce(ID_PADRE, 0) = :P"
                                  " And Coalesce(ID_TAGLIA, 0) = :T And Coalesce(ID_COLORI, 0) = :C"
                                  " And Coalesce(ID_ALTRO, 0) = :A Order By Coalesce(D, 0), ID_AAA");
            st.Set("P", ID_PADRE);
            st.Set("T", c.ID_TAGLIA);
            st.Set("C", c.ID_COLORI);
            st.Set("A", c.ID_ALTRO);
            if (st.Next()) trovato = st.GetInt(0), d = st.GetInt(1);
        }
        if (trovato > 0) {
            if (d == 1) {
                tr.Execute("Update AAA Set D = 0 Where ID_AAA = :ID", {{"ID", trovato}});
                esito.Riattivati.push_back(trovato);
            }
            continue;
        }
        // The generator is tried when gen has a connection; a result below 1 falls back to Pk, as
        // does having no connection.
        int chiave = gen.Connessione ? newID_AAA(gen, tr) : 0;
        if (chiave < 1) chiave = Pk(tr, "ID_AAA");
        // The same Ereditati text names the target and the source columns, so the two lists cannot
        // drift apart. Stock and D start at 0 instead of being copied. The parent row must exist
        // for the Select to yield a child.
        tr.Execute(std::string("Insert Into AAA (ID_AAA, ID_PADRE, ID_TAGLIA, ID_COLORI, ID_ALTRO, GIACENZA, D, ") +
                       Ereditati + ") Select :ID, :P, :T, :C, :A, 0, 0, " + Ereditati +
                       " From AAA Where ID_AAA = :P",
                   {{"ID", chiave}, {"P", ID_PADRE}, {"T", c.ID_TAGLIA}, {"C", c.ID_COLORI}, {"A", c.ID_ALTRO}});
        for (const auto& [listino, prezzo] : prezzi)
            tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA, LISTINO) Values (:K, :L, :A, :V)",
                       {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", listino}, {"A", chiave}, {"V", prezzo}});
        esito.Aggiunti.push_back(chiave);
    }
    // Runs after the loop so that children just added count. The default of -1 makes a null
    // ID_PADRE differ from 0, so it is written too; a parent without children is left as it is.
    tr.Execute("Update AAA Set ID_PADRE = 0 Where ID_AAA = :P And Coalesce(ID_PADRE, -1) <> 0 And Exists"
               " (Select 1 From AAA F Where F.ID_PADRE = :P)",
               {{"P", ID_PADRE}});
    return esito;
}

// A missing colour and a null background both give an empty vector.
std::vector<std::uint8_t> SfondoColore(zel::db::Transaction& tr, int ID_COLORI) {
    zel::db::Statement st(tr, "Select SFONDO From COLORI Where ID_COLORI = :ID");
    st.Set("ID", ID_COLORI);
    return st.Next() && !st.IsNull(0) ? st.GetBytes(0) : std::vector<std::uint8_t>();
}

// Empty bytes are stored as null, which SfondoColore reads back as empty.
void SalvaSfondoColore(zel::db::Transaction& tr, int ID_COLORI, const std::vector<std::uint8_t>& sfondo) {
    tr.Execute("Update COLORI Set SFONDO = :S Where ID_COLORI = :ID",
               {{"S", sfondo.empty() ? zel::db::Value() : zel::db::Value(sfondo)}, {"ID", ID_COLORI}});
}

}  // namespace zelvora
