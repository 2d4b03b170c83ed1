/*
 * Hands out primary keys and document numbers, and checks the numbers and dates that users enter.
 * A master-data key goes through NuovoIDMaster to newIDGeneratore, which works on separate
 * connections supplied by TGeneratori and commits each generator step by itself; if that yields
 * nothing usable, the table's key procedure runs on the caller's transaction instead. The other
 * database routines work directly on the caller's transaction and leave the commit to the caller.
 * TConnessioniCartelle owns the extra connections, so it must outlive any TGeneratori that calls
 * it.
 */
#include "app/core/U_ZelFunctionChiavi.h"

#include <algorithm>
#include <cstdint>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionPeriodi.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Procedure and generator names are written into the statement, so only plain
// identifiers pass.
std::string Identificatore(std::string_view nome) {
    // The name is trimmed and raised to upper case before the test, so " g_cli" passes as G_CLI,
    // the form an unquoted name has in the catalogue. The size test comes before n[0], which keeps
    // an empty name from being indexed.
    const std::string n = zel::UpperCase(zel::Trim(nome));
    bool valido = !n.empty() && n.size() <= 63 && n[0] >= 'A' && n[0] <= 'Z';
    for (char c : n)
        valido = valido && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    if (!valido)
        throw zel::SysUtils::EArgumentException("Nome di procedura o generatore non valido: '" + std::string(nome) + "'");
    return n;
}

// Reads the first column of the first row. A missing row and a NULL both give 0, so callers treat
// 0 as "nothing there": MAX or MIN over no rows arrives here as NULL.
std::int64_t LeggiUno(zel::db::Transaction& tr, const std::string& sql, const zel::db::Params& params = {}) {
    zel::db::Statement st(tr, sql);
    st.Bind(params);
    if (!st.Next())
        return 0;
    return st.IsNull(0) ? 0 : st.GetInt64(0);
}

// GEN_ID(G, passo) on a transaction of its own on the folder's database.
std::int64_t GenId(zel::db::Connection& conn, const std::string& g, std::int64_t passo) {
    // With passo 0 the generator is read without being moved. Generators stand outside transaction
    // control, so a step once taken is not given back by a rollback; a lost key leaves a gap, not
    // a duplicate.
    zel::db::Transaction tr(conn);
    const std::int64_t v = LeggiUno(tr, "SELECT GEN_ID(" + g + ", " + std::to_string(passo) + ") FROM RDB$DATABASE");
    tr.Commit();
    return v;
}

void AvvisaErrore(const CAvviso& avviso, TCartellaDati cartella, const std::string& cosa, const std::string& sql,
                  const std::exception& e) {
    // Two separate warnings: first the folder and the statement, then the text of the error.
    Avvisa(avviso, "in:" + CartellaAnnoToStr(cartella) + "  " + cosa + CRLF + sql);
    Avvisa(avviso, e.what());
}

// Moves generator G of the folder's database up to at least n; never down.
// Another workstation may advance it in between: then it only ends higher.
void PortaAvanti(const TGeneratori& gen, zel::db::Connection& conn, TCartellaDati cartella, const std::string& g,
                 std::int64_t n) {
    try {
        // GEN_ID takes a distance, not a target: with the generator at 40 and n at 45 it is moved
        // by 5. Errors are shown and swallowed, so the caller goes on even if the generator stayed
        // behind.
        const std::int64_t attuale = GenId(conn, g, 0);
        if (attuale < n)
            GenId(conn, g, n - attuale);
    } catch (const std::exception& e) {
        AvvisaErrore(gen.Avviso, cartella, "non riesco ad eseguire", "GEN_ID(" + g + ", " + std::to_string(n) + ")",
                     e);
    }
}

// Tries the generators first and the key procedure `chiave` second. The same name serves as
// procedure to run and as text of the warning.
int NuovoIDMaster(const TGeneratori& gen, zel::db::Transaction& dati, std::string_view g, std::string_view chiave,
                  bool erroreComeZero) {
    int id = 0;
    // newIDGeneratore already turns a failed read of the open database into 0. This switch
    // concerns exceptions that still get out of it, such as a rejected generator name.
    if (erroreComeZero) {
        try {
            id = newIDGeneratore(gen, g);
        } catch (const std::exception&) {
            id = 0;
        }
    } else {
        id = newIDGeneratore(gen, g);
    }
    if (id < 1) {
        // Runs on the caller's transaction, and an error here is not caught: without a key there
        // is nothing to return. The warning appears only once the procedure has delivered one.
        id = Pk(dati, chiave);
        Avvisa(gen.Avviso, "Errore chiave primaria " + std::string(chiave));
    }
    return id;
}

}  // namespace

int Pk(zel::db::Transaction& dati, std::string_view Procedura) {
    // The name becomes part of the SQL text because a procedure name cannot be a parameter;
    // Identificatore is what limits it to letters, digits, _ and $.
    zel::db::Statement st(dati, "EXECUTE PROCEDURE " + Identificatore(Procedura));
    if (!st.Next() || st.FieldCount() < 1)
        throw zel::SysUtils::EInvalidOperation("La procedura " + std::string(Procedura) + " non ha restituito una chiave");
    return static_cast<int>(st.GetInt64(0));
}

// Builds one SELECT with a scalar subquery per key. A request for 2 keys of ID_A and 1 of ID_B
// gives three columns, and the result holds the ID_A keys at positions 0 and 1 and the ID_B key at
// 2. Callers must pick the keys apart by that order.
std::vector<int> Pks(zel::db::Transaction& dati, const std::vector<std::pair<std::string_view, int>>& richieste) {
    // Each subquery runs its procedure once: every column is a key of its own.
    std::string sql;
    std::size_t quante = 0;
    for (const auto& [procedura, n] : richieste) {
        const std::string p = Identificatore(procedura);
        for (int i = 0; i < n; ++i, ++quante) sql += (sql.empty() ? "Select (Select * From " : ", (Select * From ") + p + ")";
    }
    std::vector<int> chiavi;
    // With no key asked for, no statement is prepared; the text would have no column list. Names
    // were still checked by then, even those with a count of 0.
    if (quante == 0) return chiavi;
    zel::db::Statement st(dati, sql + " From RDB$DATABASE");
    if (!st.Next() || static_cast<std::size_t>(st.FieldCount()) != quante)
        throw zel::SysUtils::EInvalidOperation("Le procedure delle chiavi non hanno restituito le chiavi");
    for (std::size_t i = 0; i < quante; ++i) {
        // A scalar subquery whose procedure returns no row gives NULL. The whole request is
        // refused then, so a caller never receives a list with a hole in it.
        if (st.IsNull(static_cast<int>(i)))
            throw zel::SysUtils::EInvalidOperation("Le procedure delle chiavi non hanno restituito le chiavi");
        chiavi.push_back(static_cast<int>(st.GetInt64(static_cast<int>(i))));
    }
    return chiavi;
}

void Contatore(zel::db::Transaction& dati, zel::db::Dataset& ds, std::string_view Campo, std::string_view Procedura,
               const CAvviso& avviso) {
    if (ds.State() != zel::db::DataSetState::Insert)
        return;
    try {
        // Many callers can leave Procedura empty because the field may bear the name of its key
        // procedure. The key is drawn before the field is touched, so a failing procedure leaves
        // the field unchanged.
        const int id = Pk(dati, Procedura.empty() ? Campo : Procedura);
        ds.FieldByName(Campo).SetValue(id);
    } catch (const std::exception& e) {
        Avvisa(avviso, e.what());
    }
}

void Chiave(zel::db::Transaction& dati, zel::db::Dataset& D, std::string_view Campo, std::string_view ST) {
    if (D.State() != zel::db::DataSetState::Insert)
        return;
    // Unlike Contatore, nothing is caught here, so the caller learns that the record has no key.
    D.FieldByName(Campo).SetValue(Pk(dati, ST));
}

// Nothing is opened here; the parameters and the path function are kept for the first request of
// each folder.
TConnessioniCartelle::TConnessioniCartelle(zel::db::ConnectionParams principale,
                                           std::function<std::string(TCartellaDati)> percorso)
    : principale_(std::move(principale)), percorso_(std::move(percorso)) {}

TConnessioniCartelle::~TConnessioniCartelle() = default;

zel::db::Connection* TConnessioniCartelle::operator()(TCartellaDati cartella) {
    // The first request for a folder creates an empty entry that the code below fills. The map
    // keeps ownership: the returned pointer is good until this object ends or a later call finds
    // that connection closed and replaces it.
    auto& c = aperte_[cartella];
    if (c && c->IsOpen())
        return c.get();
    try {
        zel::db::ConnectionParams p = principale_;
        // Only the database path differs from the main connection; the login and the other
        // settings are taken over.
        p.database = percorso_ ? percorso_(cartella) : std::string{};
        c = std::make_unique<zel::db::Connection>(p);
        return c.get();
    } catch (const std::exception&) {
        // The entry is left empty, so the next call for this folder tries to open it again.
        c.reset();
        return nullptr;
    }
}

// Example with the master database open at 100 and the first year database at 120: the open one is
// raised to 120, the step gives 121, and the other is raised to 121. Both then stand at 121, and a
// later key taken in either of them starts beyond it.
int newIDGeneratore(const TGeneratori& gen, std::string_view G) {
    const std::string g = Identificatore(G);
    const TCartellaDati aperta = gen.Cartella;
    const std::string sql = "SELECT GEN_ID(" + g + ", 1) FROM RDB$DATABASE";
    auto connessione = [&](TCartellaDati c) -> zel::db::Connection* {
        return gen.Connessione ? gen.Connessione(c) : nullptr;
    };

    // The generator of the other database of the pair is read first, and the open
    // one brought up to it, so that the key taken below (one atomic GEN_ID in the
    // open database) lies beyond every key of both.
    zel::db::Connection* altra = nullptr;
    TCartellaDati cartellaAltra = cdDati;
    // Only the master database and the first year database form a pair. With an older year open,
    // or with NoSync set, altra stays null and the open generator moves alone.
    if (!gen.NoSync && (aperta == cdDati || aperta == cdAnno1)) {
        cartellaAltra = aperta == cdDati ? cdAnno1 : cdDati;
        altra = connessione(cartellaAltra);
    }
    std::int64_t valoreAltra = 0;
    if (altra) {
        try {
            valoreAltra = GenId(*altra, g, 0);
        } catch (const std::exception& e) {
            AvvisaErrore(gen.Avviso, cartellaAltra, "non riesco ad aprire", sql, e);
            // Cleared so that the last step does not try to write to a database that has just
            // failed to read.
            altra = nullptr;
        }
    }

    std::int64_t id = 0;
    try {
        zel::db::Connection* mia = connessione(aperta);
        if (!mia)
            throw zel::SysUtils::EInvalidOperation("database non raggiungibile");
        // Must come before the step below: raising the generator afterwards would let a key
        // already used in the other database be handed out here.
        if (valoreAltra > 0)
            PortaAvanti(gen, *mia, aperta, g, valoreAltra);
        id = GenId(*mia, g, 1);
    } catch (const std::exception& e) {
        AvvisaErrore(gen.Avviso, aperta, "non riesco ad aprire", sql, e);
        // 0 is no valid key; NuovoIDMaster takes it as the signal to use the key procedure.
        return 0;
    }
    // The key is already taken at this point. If the other database cannot be raised, warnings
    // appear and the key is still returned; the next call compares the two again.
    if (altra)
        PortaAvanti(gen, *altra, cartellaAltra, g, id);
    return static_cast<int>(id);
}

int newID_AAA(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_AAA", "ID_AAA", true); }
// Generator and key names do not follow one pattern (G_CCC goes with ID_CLI, G_PAG with
// ID_PAGAMEN), so one cannot be derived from the other.
int newID_CLI(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_CCC", "ID_CLI", false); }
int newID_FOR(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_FOR", "ID_FOR", false); }
int newID_BAN(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_BAN", "ID_BAN", false); }
int newID_AGE(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_AGE", "ID_AGE", false); }
int newID_CAUS(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_CAUS", "ID_CAUS", false); }
int newID_PAGAMEN(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_PAG", "ID_PAGAMEN", false); }
int newID_IVA(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_IVA", "ID_IVA", false); }
int newID_LOTTO(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_LOTTO", "ID_LOTTO", false); }
int newID_SPE(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_SPE", "ID_SPE", false); }
int newID_ASPM(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_ASPM", "ID_ASPM", false); }
int newID_VAL(const TGeneratori& gen, zel::db::Transaction& dati) { return NuovoIDMaster(gen, dati, "G_VAL", "ID_VAL", false); }

int NuovoIDCartelle(TNuovoID nuovoID, zel::db::Transaction& dati, const zel::db::ConnectionParams& principale,
                    std::function<std::string(TCartellaDati)> percorso, TCartellaDati aperta, bool noSync,
                    const CAvviso& avviso) {
    // Declared before gen, whose lambda refers to it, and alive until nuovoID has returned. The
    // folder connections close at the end of the call, so for many keys in a row it is cheaper to
    // keep one TConnessioniCartelle.
    TConnessioniCartelle cartelle(principale, std::move(percorso));
    TGeneratori gen;
    gen.Connessione = [&cartelle](TCartellaDati c) { return cartelle(c); };
    gen.Cartella = aperta;
    gen.NoSync = noSync;
    gen.Avviso = avviso;
    return nuovoID(gen, dati);
}

std::string NSerie(int N, std::string_view Fisso, int Lunghezza, std::string_view riempitivo) {
    const std::string numero = std::to_string(N);
    std::string out(Fisso);
    if (Lunghezza >= 1) {
        // Signed arithmetic, since the difference may be negative; then no filler is added and
        // nothing is cut. N 42, Fisso "A", Lunghezza 8 and filler "0" give 8 - 1 - 2 = 5 repeats:
        // "A0000042". A filler of two characters makes the result longer than Lunghezza.
        const long volte = static_cast<long>(Lunghezza) - static_cast<long>(Fisso.size()) -
                           static_cast<long>(numero.size());
        for (long i = 0; i < volte; ++i)
            out += riempitivo;
    }
    return out + numero;
}

bool IncrementaNSerie(zel::db::Transaction& dati, int ID_NSERIE, int Num) {
    // The test and the change are one UPDATE, so no other workstation can slip in between. With N
    // at 10, Num 12 sets it to 13 and Num 9 changes nothing and gives false. A NULL N counts as 0.
    return dati.Execute("UPDATE NSERIE SET N = :NUM + 1 WHERE ID_NSERIE = :ID AND COALESCE(N, 0) <= :NUM",
                        {{"NUM", Num}, {"ID", ID_NSERIE}}) > 0;
}

int NUM_DOC(zel::db::Transaction& dati, int ID_NOMEDOC) {
    // Gives 0 when the procedure returns no row or a NULL.
    return static_cast<int>(LeggiUno(dati, "SELECT N FROM NUM_DOC(:ID)", {{"ID", ID_NOMEDOC}}));
}

std::string NumDoc(std::string_view txt) {
    if (txt.size() >= 20)
        return std::string(txt);
    // The width is counted in bytes, so an accented letter in UTF-8 takes two of the 20 places.
    return std::string(20 - txt.size(), ' ') + std::string(txt);
}

bool ControlloProtocollo(zel::db::Transaction& dati, int NPROT, zel::TDateTime DATA, int RIVA,
                         const CAvviso& avviso) {
    const zel::TDateTime giorno = zel::DateOf(DATA);
    const zel::TDateTime inizioAnno = InizioAnnoSolare(giorno);
    // The highest number registered on an earlier day of the same calendar year, leaving out
    // documents dated before that year. Entries of the same day are not compared.
    const std::int64_t m1 = LeggiUno(dati,
                                     "SELECT MAX(NPROT) FROM PN WHERE RIVA = :RIVA AND DATREG < :DATA "
                                     "AND DATREG >= :INIZIO AND DATDOC >= :INIZIO",
                                     {{"RIVA", RIVA}, {"DATA", giorno}, {"INIZIO", inizioAnno}});
    // An equal number on an earlier day is refused too. With no earlier entry m1 is 0 and each
    // number from 1 up passes.
    if (m1 >= NPROT) {
        Avvisa(avviso, "Esiste una registrazione con data precedente a questa con un n° di protocollo maggiore !");
        return false;
    }
    const std::int64_t m2 = LeggiUno(dati, "SELECT MIN(NPROT) FROM PN WHERE RIVA = :RIVA AND DATREG > :DATA",
                                     {{"RIVA", RIVA}, {"DATA", giorno}});
    // 0 means that no later entry exists, so it must not be compared as if it were a number.
    if (m2 != 0 && m2 < NPROT) {
        Avvisa(avviso, "Esiste una registrazione con data successiva a questa con un n° di protocollo minore di questo !");
        return false;
    }
    return true;
}

void controlloDataDoc(zel::TDateTime DataDoc, zel::TDateTime inizio, zel::TDateTime fine, const CAvviso& avviso) {
    // Times of day are dropped on all three dates, so a document of the last day still counts as
    // inside. The routine only warns; it gives the caller no result to stop on.
    const zel::TDateTime giorno = zel::DateOf(DataDoc);
    if (giorno >= zel::DateOf(inizio) && giorno <= zel::DateOf(fine))
        return;
    Avvisa(avviso, " la data del documento: " + zel::DateToStr(DataDoc) + CRLF +
                       "Non è compresa nell'intervallo di esercizio." + CRLF + "Inizio: " + zel::DateToStr(inizio) +
                       " Fine: " + zel::DateToStr(fine));
}

std::string CodiceCliFor(std::string_view ID, std::string_view cod) {
    const std::string prefisso(cod.substr(0, std::min<std::size_t>(4, cod.size())));
    // "CLIENTE" with ID "57" gives 10 - 4 - 2 = 4 zeros: "CLIE000057". A shorter cod gets more
    // zeros: "AB" gives "AB00000057". An ID that leaves no room is added whole, and the code then
    // exceeds ten characters.
    const long zeri = 10 - static_cast<long>(prefisso.size()) - static_cast<long>(ID.size());
    return prefisso + std::string(zeri > 0 ? static_cast<std::size_t>(zeri) : 0, '0') + std::string(ID);
}

}  // namespace zelvora
