/*
 * Helpers around the item, VAT, document and lot tables: they look up rates and codes, choose
 * discounts, keep item rows in step with images and categories, fill pick lists and build or clean
 * text. Database routines work on the transaction they are handed and call neither commit nor
 * rollback, so the caller decides whether their writes last. The VAT row treatment is split in
 * two: setIVA reads the codes and rates, then IvaRigaDa decides from plain values without touching
 * the database. Some routines turn an exception into a message and a neutral result, while the
 * others let database errors reach the caller.
 */
#include "app/core/U_ZelFunctionIva.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Errors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Dataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// Pads with zeros on the left up to six characters and never shortens: 42 gives "000042", 1234567
// stays as it is.
std::string Padded6(int n) {
    std::string s = std::to_string(n);
    if (s.size() < 6)
        s.insert(0, 6 - s.size(), '0');
    return s;
}

// An empty folder stays empty on purpose: adding the slash would turn a relative name into one
// under the root.
std::string ConBarra(std::string_view cartella) {
    std::string c(cartella);
    if (!c.empty() && c.back() != '/')
        c += '/';
    return c;
}

}  // namespace

// ---- VAT and discounts -----------------------------------------------------------

zel::Currency ScorporoIVA(zel::Currency IMPORTO, zel::Currency ALIVA, const CAvviso& avviso) {
    try {
        // In floating point, as the rounding routines expect: only the final
        // amount is rounded (to cents, halves away from zero).
        const long double importo = static_cast<long double>(IMPORTO.Raw()) / zel::Currency::Scale;
        // The rate is a fraction, not a percentage: 122.00 at 0.22 gives 122 - 122 / 1.22 = 22.00,
        // the tax contained in the gross amount.
        const long double divisore = 1.0L + static_cast<long double>(ALIVA.Raw()) / zel::Currency::Scale;
        // Only a rate of -1 gets here. Floating-point division would yield infinity rather than an
        // exception, so the error is raised by hand and takes the same path as any other failure:
        // a message and a zero amount.
        if (divisore == 0.0L)
            throw zel::ZeroDivideError("Divisione per zero");
        return Arrotonda2(importo - importo / divisore);
    } catch (const std::exception& e) {
        Avvisa(avviso, std::string("Errore Scorporo Iva") + CRLF + e.what());
        return {};
    }
}

// An unknown code gives zero, which the caller cannot tell from a code whose rate really is zero.
zel::Currency getALIVA(zel::db::Transaction& dati, int ID_IVA) {
    zel::db::Statement st(dati, "SELECT ALIVA FROM IVA WHERE ID_IVA = :ID");
    st.Set("ID", ID_IVA);
    return st.Next() ? st.GetCurrency(0) : zel::Currency{};
}

// Picks the VAT code of a row from its own code c and the header's code h. Equal s1 and s2 mean
// the header has no substitution pair, so h replaces c unless the row's rate is zero. With a pair,
// only rows carrying s1 change: for s1 = 1 and s2 = 5, a row with 1 becomes 5 and a row with 3
// stays 3.
int IvaRigaDa(int c, int h, int s1, int s2, bool aliquotaZero) {
    // A header without a treatment leaves each row its own code (it would
    // otherwise take a code that does not exist, and its VAT would be lost).
    if (h == 7 || h < 1) return c;
    if (s1 == s2) return aliquotaZero ? c : h;
    return c == s1 ? s2 : c;
}

int setIVA(zel::db::Transaction& dati, int IVA_CCC, int IVA_AAA) {
    if (IVA_CCC == 7 || IVA_CCC < 1) return IVA_AAA;
    // Both start at -1 so that a missing header row or two NULL columns compare equal, which
    // IvaRigaDa reads as "no pair".
    int s1 = -1, s2 = -1;
    zel::db::Statement st(dati,
                          "SELECT CAST(SOSTITUZ1 AS INTEGER), CAST(SOSTITUZ2 AS INTEGER) FROM IVA WHERE ID_IVA = :ID");
    st.Set("ID", IVA_CCC);
    if (st.Next()) {
        if (!st.IsNull(0)) s1 = st.GetInt(0);
        if (!st.IsNull(1)) s2 = st.GetInt(1);
    }
    st.CloseCursor();
    // Zero counts as unset, like NULL. Without this, a 0 in one column and a NULL in the other
    // would differ and be taken for a real pair.
    if (s1 == 0)
        s1 = -1;
    if (s2 == 0)
        s2 = -1;
    // A code without a rate (exempt, excluded, none) is no taxable row to treat.
    zel::db::Statement a(dati, "SELECT COALESCE(ALIVA, 0) FROM IVA WHERE ID_IVA = :ID");
    a.Set("ID", IVA_AAA);
    // A row code missing from IVA is treated like a zero rate, so without a substitution pair it
    // keeps its own code.
    const bool zero = !a.Next() || a.GetCurrency(0).IsZero();
    return IvaRigaDa(IVA_AAA, IVA_CCC, s1, s2, zero);
}

TRegIva TipoRegIva(zel::db::Transaction& dati, int ID_REG) {
    zel::db::Statement st(dati, "SELECT TIPO FROM REGISTRI_IVA WHERE ID_REG = :ID");
    st.Set("ID", ID_REG);
    if (!st.Next())
        return riNone;
    const int tipo = st.GetInt(0);
    // The stored number is checked before the cast, since a value outside the enumeration would
    // match none of its names; it gives riNone, just as a missing register does.
    if (tipo < 0 || tipo > static_cast<int>(riSplitPayment))
        return riNone;
    return static_cast<TRegIva>(tipo);
}

std::string GetScontoCliente(zel::db::Transaction& dati, int ID_DOC, zel::Currency TotMerce) {
    std::string risultato;
    // A zero total earns no discount, but a negative one goes on to the threshold comparisons.
    if (ID_DOC <= 0 || TotMerce.IsZero())
        return risultato;
    {
        zel::db::Statement st(dati, "SELECT SCONTO_CLI, SCONTO_CLI_MAFAT FROM DOCMAST WHERE ID_DOC = :ID");
        st.Set("ID", ID_DOC);
        if (st.Next() && TotMerce > st.GetCurrency(1))
            risultato = zel::Trim(st.GetString(0));
    }
    {
        zel::db::Statement conta(dati, "SELECT COUNT(*) FROM DOCMAST_SCONTI WHERE ID_DOC = :ID");
        conta.Set("ID", ID_DOC);
        if (!conta.Next() || conta.GetInt64(0) == 0)
            return risultato;
    }
    // The header's own discount competes with the tiers, highest threshold first, and the first
    // threshold strictly below the total wins. With thresholds 100 and 500, a total of 300 takes
    // the 100 tier, and so does a total of exactly 500.
    zel::db::Statement scaglioni(dati,
                                 "SELECT SCONTO, SOGLIA FROM DOCMAST_SCONTI WHERE ID_DOC = :ID "
                                 "UNION SELECT SCONTO_CLI, SCONTO_CLI_MAFAT FROM DOCMAST WHERE ID_DOC = :ID "
                                 "ORDER BY 2 DESC");
    scaglioni.Set("ID", ID_DOC);
    while (scaglioni.Next())
        if (scaglioni.GetCurrency(1) < TotMerce)
            return zel::Trim(scaglioni.GetString(0));
    return risultato;
}

// The document's code wins except when the second one is "SD": then "S" becomes "SD" and "C"
// becomes "CD". Both are trimmed first, so blank-padded column values still match.
std::string setCS(std::string_view CS_DOC, std::string_view CS_AAA) {
    const std::string doc = zel::Trim(CS_DOC), aaa = zel::Trim(CS_AAA);
    if (doc == "S" && aaa == "SD")
        return "SD";
    if (doc == "C" && aaa == "SD")
        return "CD";
    return doc;
}

// ---- Items, lots and packages ---------------------------------------------------------

void AAA_Sync_ID_CAT(zel::db::Transaction& dati, int ID_PADRE, std::optional<int> ID_CAT) {
    dati.Execute("UPDATE AAA SET ID_CAT = :ID_CAT WHERE ID_PADRE = :ID_PADRE",
                 {{"ID_CAT", zel::db::Value(ID_CAT)}, {"ID_PADRE", ID_PADRE}});
}

// One child row is enough to answer, so the query stops at the first instead of counting them.
bool TestPadre(zel::db::Transaction& dati, int ID_AAA) {
    zel::db::Statement st(dati, "SELECT FIRST 1 1 FROM AAA WHERE ID_PADRE = :ID");
    st.Set("ID", ID_AAA);
    return st.Next();
}

// Gives the path without an extension: slot '1' and item 42 end in "A1000042".
// ImmaginiTabellaArticoli builds the same stem on its own, so a change to the pattern must be made
// in both.
std::string ImmagineArticolo(std::string_view bmpDir, int ID_AAA, char N) {
    return ConBarra(bmpDir) + "A" + N + Padded6(ID_AAA);
}

int ImmaginiTabellaArticoli(zel::db::Transaction& dati, std::string_view bmpDir, const CAvviso& debug) {
    static constexpr const char* Estensioni[] = {".jpg", ".jpeg", ".gif", ".png", ".bmp", ".ico", ".emf", ".wmf"};
    const std::string cartella = ConBarra(bmpDir);
    // The ids are collected first, so the reading statement is gone before the updates to the same
    // table begin.
    std::vector<int> articoli;
    {
        zel::db::Statement st(dati, "SELECT ID_AAA FROM AAA ORDER BY ID_AAA");
        while (st.Next())
            articoli.push_back(st.GetInt(0));
    }
    int falliti = 0;
    for (int id : articoli) {
        std::string img[3];
        for (int slot = 0; slot < 3; ++slot) {
            const std::string stem = std::string("A") + static_cast<char>('1' + slot) + Padded6(id);
            // The order of the list is the priority: with both a .jpg and a .png for a slot, the
            // .jpg is stored. The error_code overload keeps an unreadable path from throwing; it
            // simply counts as not found.
            for (const char* ext : Estensioni) {
                std::error_code ec;
                if (std::filesystem::exists(cartella + stem + ext, ec)) {
                    img[slot] = stem + ext;
                    break;
                }
            }
        }
        try {
            // All three columns are written even when no file was found, so the name of a deleted
            // image does not linger. A failed update is counted and reported, and the loop goes on
            // with the next item.
            dati.Execute("UPDATE AAA SET IMG1 = :I1, IMG2 = :I2, IMG3 = :I3 WHERE ID_AAA = :ID",
                         {{"I1", img[0]}, {"I2", img[1]}, {"I3", img[2]}, {"ID", id}});
        } catch (const std::exception& e) {
            ++falliti;
            Avvisa(debug, e.what());
        }
    }
    return falliti;
}

// Deletes the lot of the current row when no other line needs it, and tells whether it did. A row
// still being inserted is not yet in CARICO_DET, so the count must be 0. For a saved row the lot
// goes only if its code has a non-zero M and the count is at most 1, the row itself: a count of 2
// means another line uses the lot and it stays.
bool CancellaLotto(zel::db::Transaction& dati, const zel::db::Dataset& righe, std::string_view nomeDataset) {
    const bool inserimento = righe.State() == zel::db::DataSetState::Insert;
    const std::string cs = nomeDataset == "PRODUZIONE_CARICO" ? std::string("PR")
                                                               : zel::Trim(righe.FieldByName("CS").AsString());
    const auto lotto = righe.FieldByName("ID_LOTTO");
    const int L = lotto.IsNull() ? 0 : lotto.AsInteger();
    if (L <= 0)
        return false;
    std::int64_t usi = 0;
    {
        zel::db::Statement st(dati, "SELECT COUNT(*) FROM CARICO_DET WHERE ID_LOTTO = :L");
        st.Set("L", L);
        if (st.Next())
            usi = st.GetInt64(0);
    }
    // A code not found in CS leaves 0, and then only a row being inserted can remove its lot.
    int m = 0;
    {
        zel::db::Statement st(dati, "SELECT M FROM CS WHERE CS = :CS");
        st.Set("CS", cs);
        if (st.Next())
            m = st.GetInt(0);
    }
    // With a moving code the line being removed is one of the uses.
    const bool cancella = m != 0 ? (inserimento ? usi == 0 : usi <= 1) : (inserimento && usi < 1);
    if (cancella)
        dati.Execute("DELETE FROM LOTTO WHERE ID_LOTTO = :L", {{"L", L}});
    return cancella;
}

// Rounds up to whole packages. Both raw values share one scale, so their integer quotient is
// already a package count with no floating-point error: 25 in packages of 10 gives 2 with a
// remainder, hence 3. A package size of zero or less gives 0 and avoids the division.
int getColli(zel::Currency Imballo, zel::Currency Q) {
    if (Imballo <= zel::Currency{})
        return 0;
    const std::int64_t interi = Q.Raw() / Imballo.Raw();
    const std::int64_t resto = Q.Raw() % Imballo.Raw();
    return static_cast<int>(interi + (resto != 0 ? 1 : 0));
}

// ---- Pick lists ----------------------------------------------------------------------

std::vector<TVoce> CaricaReparti(zel::db::Transaction& dati, int newValue) {
    std::vector<TVoce> voci;
    zel::db::Statement st(dati, "SELECT REPARTO FROM IVA WHERE D = 0 ORDER BY REPARTO");
    while (st.Next()) {
        const int reparto = st.GetInt(0);
        voci.push_back({std::to_string(reparto), reparto});
    }
    // A non-zero newValue is added after the sorted entries, whether or not the query returned it.
    if (newValue != 0)
        voci.push_back({std::to_string(newValue), newValue});
    return voci;
}

std::vector<TVoce> PopolaMyEmail(zel::db::Transaction& dati, int ID_MiaMail, int& selezionato) {
    std::vector<TVoce> voci{{"(Nessuna mail predefinita)", -1}};
    // Receives the id of the chosen entry, not its position in the list. It stays -1, the id of
    // the first entry, when ID_MiaMail is absent or its address is blank.
    selezionato = -1;
    zel::db::Statement st(dati,
                          "SELECT ID_MY_MAIL, FROM_NAME, FROM_MAIL FROM MY_MAIL "
                          "WHERE FROM_MAIL IS NOT NULL AND TRIM(FROM_MAIL) <> '' ORDER BY ID_MY_MAIL");
    while (st.Next()) {
        const int id = st.GetInt(0);
        const std::string nome = zel::Trim(st.GetString(1));
        const std::string mail = st.GetString(2);
        voci.push_back({nome.empty() ? mail : st.GetString(1) + "  [" + mail + "]", id});
        if (id == ID_MiaMail)
            selezionato = id;
    }
    return voci;
}

// ---- Maintenance statements ---------------------------------------------------------

bool ComandoSql(zel::db::Transaction& dati, std::string_view txt, const zel::db::Params& params,
                const CAvviso& avviso) {
    // The failed statement is appended to the error text, so the message shows which command was
    // refused. Callers must check the result, as no exception leaves here.
    try {
        dati.Execute(txt, params);
        return true;
    } catch (const std::exception& e) {
        Avvisa(avviso, std::string(e.what()) + CRLF + "Errore SQL -> " + std::string(txt));
        return false;
    }
}

bool CancellaDocumentiDiProva(zel::db::Transaction& dati, const CAvviso& avviso) {
    try {
        // Both conditions must hold, and finding no such row is still a success.
        dati.Execute("DELETE FROM DOCMAST WHERE PROVA = 1 AND ID_TIPODOC = 10");
        return true;
    } catch (const std::exception& e) {
        Avvisa(avviso, std::string("Errore nel cancellare i documenti di prova !") + CRLF + e.what());
        return false;
    }
}

// ---- SQLite and text ----------------------------------------------------------------

std::string CreaTabellaSQLITE(const zel::db::Dataset& ds, std::string_view nome, const CAvviso& avviso) {
    const std::string n(nome);
    // A table name cannot be bound as a parameter and is pasted into the SQL, so only ASCII
    // letters, digits and underscores pass; an empty name is refused too.
    bool valido = !n.empty();
    for (char c : n)
        valido = valido && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (!valido)
        throw zel::SysUtils::EArgumentException("Nome di tabella non valido: '" + n + "'");
    // This only builds the script and runs nothing. The DROP comes first so the table takes the
    // dataset's present columns; any rows it held are lost when the script is run.
    std::string out = " DROP TABLE IF EXISTS " + n + ";" + CRLF + " CREATE TABLE IF NOT EXISTS " + n + CRLF + "(" + CRLF;
    const auto& campi = ds.GetFieldDefs();
    for (std::size_t i = 0; i < campi.size(); ++i) {
        using zel::db::FieldType;
        std::string tipo;
        switch (campi[i].type) {
            case FieldType::Unknown:
            case FieldType::String:
            case FieldType::Text: tipo = "TEXT"; break;
            case FieldType::Boolean:
            case FieldType::SmallInt:
            case FieldType::Integer:
            case FieldType::BigInt: tipo = "INTEGER"; break;
            case FieldType::Numeric:
            case FieldType::Double:
            case FieldType::Date:
            case FieldType::Time:
            case FieldType::Timestamp: tipo = "REAL"; break;
            case FieldType::Blob: tipo = "BLOB"; break;
        }
        // Reached only by a field type the switch does not list. The column is still written,
        // without a type, which SQLite accepts.
        if (tipo.empty())
            Avvisa(avviso, campi[i].name + " tipo sconosciuto");
        out += campi[i].name + " " + tipo;
        if (i + 1 < campi.size())
            out += ",";
        out += CRLF;
    }
    return out + ");";
}

// Replaces each listed character with a blank instead of removing it, so length and positions
// hold: "A/B_1" becomes "A B 1". Bytes from 128 up are untouched, which keeps UTF-8 accented
// letters whole.
std::string RemoveSpecialChars(std::string_view str) {
    std::string out(str);
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 34 && u <= 42) || u == 47 || u == 64 || u == 91 || u == 93 || u == 94 || u == 95 || u == 124 ||
            u == 126)
            c = ' ';
    }
    return out;
}

// The guard matters because a negative count cast to size_t would become a huge length and make
// the string constructor throw.
std::string Spazi(int N) { return N <= 0 ? std::string{} : std::string(static_cast<std::size_t>(N), ' '); }

// 5 gives "05-" and 12 gives "12-"; a number of three or more characters gives an empty string,
// with no dash.
std::string str2(int i) {
    const std::string s = std::to_string(i);
    if (s.size() == 1)
        return "0" + s + "-";
    if (s.size() == 2)
        return s + "-";
    return {};
}

// An empty string counts as numeric, while a sign, blank or decimal separator does not. Length is
// not limited, so a caller that converts the text must still handle empty and overflowing input.
bool stringaNumerica(std::string_view str) {
    for (char c : str)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace zelvora
