/*
 * Holds the lookup lists shared by the record forms. Apri finds a name in Definizioni, runs its
 * query and caches the result in dati_; for the tables listed in Modificabili it also attaches
 * handlers that write each posted row back to the database. The Carica... methods fill simpler
 * lists, and the in-memory CONTRATTI, on request. TestoCategoria builds a category's path, while
 * AggiungiUM and DomandaNuovo deal with a typed value that a list does not contain.
 */
#include "app/records/U_DatiComuni.h"

#include <set>
#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"

namespace zelvora {

TDatiComuni::TDatiComuni(const TAmbienteRecord& amb) : amb_(amb) {
    // The field order here must match the select in CaricaContratti, which loads its rows by
    // position. Creating the dataset does not touch the database, so it exists, empty, before the
    // first load.
    CONTRATTI = zel::db::Dataset::CreateInMemory({{"ID_CONTRATTI", zel::db::FieldType::Integer, 0, 0, true},
                                                  {"CONTRATTO", zel::db::FieldType::String, 80},
                                                  {"DATA", zel::db::FieldType::Date},
                                                  {"NUMERO", zel::db::FieldType::String, 30},
                                                  {"NOTE", zel::db::FieldType::String, 1000},
                                                  {"ID_CLI", zel::db::FieldType::Integer},
                                                  {"ID_FOR", zel::db::FieldType::Integer},
                                                  {"TERMINATO", zel::db::FieldType::SmallInt}});
}

const std::vector<TVoce>& TDatiComuni::TipoUM() {
    // Built once on the first call and shared afterwards, so the returned reference stays valid
    // for the life of the program.
    static const std::vector<TVoce> v{{"Peso", 1}, {"Metro quadro", 2}, {"Perimetro", 3},
                                      {"Metro quadro con minimo", 4}, {"Metro cubo", 5}};
    return v;
}

const std::vector<TLookupComune>& TDatiComuni::Definizioni() {
    // Each entry gives the name passed to Apri, its query, the key column and the column with the
    // text. Names must be unique, as Apri searches by them, and spelled exactly: the comparison is
    // case-sensitive. The key and text columns have to appear in the query's result.
    static const std::vector<TLookupComune> d{
        {"PAGAMENTI", "select ID_PAG, PAGAME,spese from PAGAMEN where coalesce(D,0)=0 order by upper(pagame)", "ID_PAG", "PAGAME"},
        {"IVA", "select * from IVA where D=0", "ID_IVA", "IV_A"},
        {"IvaArticoli", "select * from IVA where Articoli=1 AND D=0", "ID_IVA", "IV_A"},
        {"VALUTE", "select ID_VAL, DIVISA from VALUTE", "ID_VAL", "DIVISA"},
        {"CAUSALI", "select * from CAUS order by upper(DESCON)", "ID_CAUS", "DESCON"},
        {"MAGAZZINO", "select ID_M, MAGAZZINO, PREDEFINITO from MAGAZZINO where magazzino<>''", "ID_M", "MAGAZZINO"},
        {"NomeListini", "select * from NOME_LISTINI", "ID_LISTINO", "LISTINO"},
        {"ASPETTOM", "select ID_ASPM, ASPETTO from ASPETTOM order by Aspetto", "ID_ASPM", "ASPETTO"},
        {"UM", "SELECT * FROM UM", "ID_UM", "UM"},
        {"Dporto", "select * from QPORTO order by porto", "ID", "PORTO"},
        {"DTrasporto", "select * from qtrasporto order by trasporto", "ID", "TRASPORTO"},
        {"AD", "SELECT AD.ID_AD, AD.DES, AD.PER, AD.CCO, AD.CP, PDC_IT.DES as PDC_DES FROM PDC_IT RIGHT OUTER JOIN AD ON "
               "(PDC_IT.CCO = AD.CCO) order by AD.DES", "ID_AD", "DES"},
        {"CT", "select * from CT WHERE CAUSALE_TRASPORTO<>''", "ID_CT", "CAUSALE_TRASPORTO"},
        {"COLORI", "select * from COLORI", "ID_COLORI", "COLORE"},
        {"TAGLIE", "select * from TAGLIE", "ID_TAGLIA", "TAGLIA"},
        {"ALTRO", "select * from ALTRO", "ID_ALTRO", "ALTRO"},
        {"DOCUMENTI", "SELECT NOMEDOC.ID_NOMEDOC, NOMEDOC.COD_TD, NOMEDOC.NOMEDOC FROM NOMEDOC INNER JOIN NUMERAZIONE ON "
                      "(NOMEDOC.ID_NUM = NUMERAZIONE.ID_NUM) WHERE (NUMERAZIONE.NUM > 0) AND NOMEDOC.ID_TIPODOC "
                      "IN(0,1,2,3,4,5,6,7,9) order by NOMEDOC.NOMEDOC", "ID_NOMEDOC", "NOMEDOC"},
        {"CAT", "select ID_CAT, D_BREVE from CAT_DES where ID_LING=0", "ID_CAT", "D_BREVE"},
        {"TipoCausale", "select * from TIPO_CAUSALE", "ID_TC", "TIPOCAUSALE"},
        {"Numerazione", "select ID_NUM, NOME from NUMERAZIONE", "ID_NUM", "NOME"},
        {"MARCA", "select ID_MARCA, MARCA from MARCA", "ID_MARCA", "MARCA"},
        {"STAGIONE", "select * from STAGIONE", "ID_STAGIONE", "STAGIONE"},
        {"NSERIE", "Select ID_NSERIE, DES FROM NSERIE ORDER BY Upper(DES)", "ID_NSERIE", "DES"},
        {"GruppoAz0", "Select ID_STSETT_EC, DES From STSETT_EC Where GRUPPO2=0 Order by ID_STSETT_EC", "ID_STSETT_EC", "DES"},
        {"GruppoAz1", "Select ID_STSETT_EC, DES From STSETT_EC Where GRUPPO2=1 Order by ID_STSETT_EC", "ID_STSETT_EC", "DES"},
        {"RIVALSA_CASSA", "SELECT ID_RIVALSA_CASSA, RIVALSA_CASSA.DES FROM RIVALSA_CASSA", "ID_RIVALSA_CASSA", "DES"},
        {"FepaTDoc", "select ID_NUM,COD_TD,DESCRIZIONE from FEPA_TIPO_DOCUMENTO", "ID_NUM", "COD_TD"},
    };
    return d;
}

namespace {
// The lookups the forms edit in place: table, key, and the key procedure of a new row.
struct TModificabile {
    // The procedure is stored separately because its name does not always follow the key:
    // MAGAZZINO has the key ID_M but draws from ID_MAGAZZINO, and TAGLIE has ID_TAGLIA but draws
    // from ID_TAGLIE.
    const char *nome, *tabella, *chiave, *procedura;
};
const TModificabile Modificabili[] = {
    {"MAGAZZINO", "MAGAZZINO", "ID_M", "ID_MAGAZZINO"}, {"ASPETTOM", "ASPETTOM", "ID_ASPM", "ID_ASPM"},
    {"UM", "UM", "ID_UM", "ID_UM"},                     {"COLORI", "COLORI", "ID_COLORI", "ID_COLORI"},
    {"TAGLIE", "TAGLIE", "ID_TAGLIA", "ID_TAGLIE"},     {"MARCA", "MARCA", "ID_MARCA", "ID_MARCA"},
    {"STAGIONE", "STAGIONE", "ID_STAGIONE", "ID_STAGIONE"}};
}  // namespace

// Calling it again for an open lookup runs the query again and replaces the cached rows. An
// unknown name throws before the database is used. The pointer def stays valid because it points
// into the static list of Definizioni.
zel::db::Dataset& TDatiComuni::Apri(const std::string& nome) {
    const TLookupComune* def = nullptr;
    for (const TLookupComune& d : Definizioni())
        if (d.nome == nome) def = &d;
    if (!def) throw std::out_of_range("Lookup sconosciuto: " + nome);
    // Move-assigning keeps the dataset object and its listeners: bound lists follow.
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) { dati_[nome] = zel::db::OpenDataset(tr, def->sql); });
    zel::db::Dataset& ds = dati_[nome];
    // A lookup not in the table leaves this loop without handlers, so changes to its dataset are
    // not written from here. The handlers copy m but hold this, so the TDatiComuni object must
    // outlive the datasets it handed out and stay at the same address.
    for (const TModificabile& m : Modificabili) {
        if (nome != m.nome) continue;
        // A posted row is written at once (a new one with its key from the table's
        // procedure), so the cached list and the database never differ by more
        // than the row being edited.
        if (nome == "MAGAZZINO") ds.OnNewRecord = [](zel::db::Dataset& d) { d.FieldByName("PREDEFINITO").SetValue(0); };
        // Only an inserted row with a null key draws a number; an edited row, or one that already
        // has a key, passes unchanged. The key must be there before the post, because the update
        // that follows identifies the row by it.
        ds.BeforePost = [this, m](zel::db::Dataset& d) {
            if (d.State() != zel::db::DataSetState::Insert || !d.FieldByName(m.chiave).IsNull()) return;
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                d.FieldByName(m.chiave).SetValue(MyDB::Pk(tr, m.procedura));
            });
        };
        // Sends the pending changes in one transaction. If the environment supplies Riconcilia, it
        // is passed along with a fetcher on the same transaction; otherwise the changes are
        // applied without either.
        auto applica = [this, m](zel::db::Dataset& d) {
            UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
                if (amb_.Riconcilia)
                    d.ApplyUpdates(m.tabella, m.chiave, zel::db::MakeExecutor(tr), zel::db::MakeFetcher(tr), amb_.Riconcilia);
                else
                    d.ApplyUpdates(m.tabella, m.chiave, zel::db::MakeExecutor(tr));
            });
            // The notice for units of measure goes out after the unit of work has returned, so it
            // is not sent when the update raises an exception.
            if (std::string(m.nome) == "UM" && DopoUM) DopoUM();
        };
        ds.AfterPost = applica;
        // Deletions are written at once for these three lookups only; the other editable ones get
        // the handler on posting alone.
        if (nome == "UM" || nome == "MARCA" || nome == "STAGIONE") ds.AfterDelete = applica;
    }
    // IvaArticoli is a filtered view of the same table, so it is reloaded with IVA to keep the two
    // in step. The nested call does not recurse further, as its name is not IVA. The reference ds
    // is held across it, so dati_ must be a container whose elements stay in place on insertion.
    if (nome == "IVA") Apri("IvaArticoli");
    return ds;
}

bool TDatiComuni::Aperto(const std::string& nome) const {
    // Uses find because the index operator would add an empty dataset for a name that was merely
    // asked about.
    const auto it = dati_.find(nome);
    return it != dati_.end() && it->second.Active();
}

// Loads the PAG_AAA lists only; CaricaProRata and CaricaContratti need their own calls.
void TDatiComuni::CaricaDati() { CaricaPagAAA(); }

void TDatiComuni::CaricaPagAAA() {
    // Both lists are emptied first, so a second call replaces the entries instead of doubling
    // them. They are filled from the same rows and so keep the same order: position n is the same
    // ID in each, shown by PAG_AAA in one and by COD in the other.
    LkPAG_AAA.clear();
    LkPag_AAA_G.clear();
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_PAG_AAA, PAG_AAA, COD From PAG_AAA Order by ID_PAG_AAA");
        while (st.Next()) {
            LkPAG_AAA.push_back({st.GetString(1), st.GetInt(0)});
            LkPag_AAA_G.push_back({st.GetString(2), st.GetInt(0)});
        }
    });
}

void TDatiComuni::CaricaProRata() {
    // Cleared first for the same reason as in CaricaPagAAA.
    LkProRata.clear();
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_PRORATA, PRORATA From PRORATA Order by ID_PRORATA");
        while (st.Next()) LkProRata.push_back({st.GetString(1), st.GetInt(0)});
    });
}

void TDatiComuni::CaricaContratti() {
    CONTRATTI.EmptyDataSet();
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              " Select ID_CONTRATTI, CONTRATTO, DATA, NUMERO, NOTE, ID_CLI, ID_FOR, TERMINATO From Contratti ");
        while (st.Next()) {
            std::vector<zel::db::Value> riga;
            // The 8 is the number of columns in the select and of fields in CONTRATTI; adding a
            // column means changing all three places.
            for (int i = 0; i < 8; ++i) riga.push_back(st.Get(i));
            CONTRATTI.LoadRow(std::move(riga));
        }
    });
    // Puts the cursor back on the first contract once the rows are loaded.
    CONTRATTI.First();
}

// Climbs from the category to its root and puts each name in front of the path. If 7 is "Tavoli"
// under 3 "Casa", which has no parent, the text grows from "Tavoli->" to "Casa->Tavoli->", and the
// final cut of two characters gives "Casa->Tavoli". An id of -1, or one not found in that
// language, gives an empty text.
std::string TDatiComuni::TestoCategoria(int id, int lingua) {
    std::string percorso;
    std::set<int> visti;
    Lettura(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        // visti stops the climb when a category turns up a second time; a chain of parents that
        // closes on itself would otherwise loop forever.
        while (id != -1 && visti.insert(id).second) {
            zel::db::Statement st(tr, "SELECT ID_CAT, PADRE, D_BREVE FROM Qcategorie WHERE ID_CAT=:P and id_ling=:id_ling");
            st.Set("P", id);
            st.Set("id_ling", lingua);
            // Set before the row is read, so a missing category ends the loop; a parent that is
            // found replaces it.
            id = -1;
            if (st.Next()) {
                id = st.IsNull(1) ? -1 : st.GetInt(1);
                percorso = zel::Trim(st.GetString(2)) + "->" + percorso;
            }
        }
    });
    return percorso.size() >= 2 ? percorso.substr(0, percorso.size() - 2) : percorso;
}

std::optional<int> TDatiComuni::AggiungiUM(const std::string& testo, const CDomandaComune& chiedi) {
    if (testo.empty()) return std::nullopt;
    // Without a callback to ask, the answer counts as no, so nothing is inserted unless the user
    // has agreed.
    if (!chiedi || !chiedi("unità di misura " + testo + " non in archivio, aggiungerlo?")) return std::nullopt;
    int id = 0;
    UnitaDiLavoro(amb_.Connessione(), [&](zel::db::Transaction& tr) {
        id = MyDB::Pk(tr, "ID_UM");
        // The unit is cut to 10 characters, so the stored text can be shorter than what was typed;
        // callers should rely on the returned key.
        tr.Execute("Insert Into UM (ID_UM, UM) Values (:ID, :UM)", {{"ID", id}, {"UM", Taglia(testo, 10)}});
    });
    // The row was inserted directly, not through the dataset, so an open list has to be reloaded
    // to show it. This comes before DopoUM so that whoever is notified finds the new unit in the
    // list. A list not yet opened is left closed.
    if (Aperto("UM")) Apri("UM");
    if (DopoUM) DopoUM();
    return id;
}

// Only builds the question; asking it and adding the value are up to the caller. The names are
// those of the Lk... lookups, not the ones Apri takes, and a name not handled here gives an empty
// text. The sentence for LkUM matches the one in AggiungiUM, so change them together.
std::string TDatiComuni::DomandaNuovo(const std::string& lookup, const std::string& testo) {
    if (lookup == "LkPagamenti") return "pagamento " + testo + " non in archivio, aggiungerlo?";
    if (lookup == "LkIva" || lookup == "LKIvaGriglia" || lookup == "LkIvaArticoli")
        return "Aliquota Iva " + testo + " non in archivio, aggiungerlo?";
    if (lookup == "LkCausali") return "Causale contabile " + testo + " non in archivio, aggiungerla?";
    if (lookup == "LkValute") return testo + " non presente nell'archivio valute, aggiungerlo?";
    if (lookup == "LkUM") return "unità di misura " + testo + " non in archivio, aggiungerlo?";
    return {};
}

}  // namespace zelvora
