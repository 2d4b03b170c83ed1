/*
 * Reads the files of four kinds of handheld terminal into one common list of rows, finds their
 * items and batches in the database, and copies the rows into a goods movement or a sales
 * document. The functions that take a file open the transaction and report failures as text in
 * Errore; those that take a transaction interpret the rows. The custom layout needs a template
 * saying which column holds which field, and its transfers create missing items and batches as
 * they go. Transfers rely on ID_AAA as the reader left it: positive means an item was found. A bad
 * quantity ends the reading, but the rows before it stay in the result.
 */
#include "app/documents/U_ImportaTerminale.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "app/documents/U_Documento.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/records/recAAA.h"
#include "platform/ini/IniFile.h"
#include "app/stock/U_CaricoMerci.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

// An empty text counts as zero and a comma as the decimal point, so "2,5" is read as 2.5; no value
// means the text is not a number.
std::optional<Currency> QuantitaTerminale(std::string_view testo) {
    std::string t = zel::Trim(std::string(testo));
    if (t.empty()) return Currency();
    for (char& c : t)
        if (c == ',') c = '.';
    return Currency::TryParse(t);
}

namespace {

// A null column becomes an empty text, and blanks around a value are dropped so that padded
// columns compare and show cleanly.
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }

// The item whose CODN (or, with `ancheCoda`, CODA) is `codice`, deleted ones included.
bool TrovaArticolo(zel::db::Transaction& tr, const std::string& codice, bool ancheCoda, TRigaTerminale& r) {
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    zel::db::Statement st(tr, ancheCoda ? "Select First 1 ID_AAA, CODN, CODA, DES From AAA Where CODA = :C Or CODN = :C Order By ID_AAA + 0"
                                        : "Select First 1 ID_AAA, CODN, CODA, DES From AAA Where CODN = :C Order By ID_AAA + 0");
    st.Set("C", codice);
    // The row is filled only when an item is found, so on a miss the caller can still put its own
    // values in it.
    if (!st.Next()) return false;
    r.ID_AAA = st.GetInt(0);
    r.CODN = Testo(st, 1);
    r.CODA = Testo(st, 2);
    r.DES = Testo(st, 3);
    return true;
}

// A DENSO line or a FORMULA row: the code looked up in CODN. False when the
// quantity is no number (the reading stops there).
bool RigaCodice(zel::db::Transaction& tr, const std::string& codiceLetto, const std::string& quantita, std::size_t n,
                TLetturaTerminale& esito) {
    const std::string codice = zel::Trim(codiceLetto);
    const auto q = QuantitaTerminale(quantita);
    // Checked before the code: a row with a bad quantity stops the reading even when its code is
    // empty.
    if (!q) {
        esito.Errore = "Riga " + std::to_string(n) + ": quantità non valida: '" + zel::Trim(quantita) + "'";
        return false;
    }
    // A row without a code is skipped, and the reading goes on.
    if (codice.empty()) return true;
    TRigaTerminale r;
    if (!TrovaArticolo(tr, codice, false, r)) {
        // An unknown code still gives a row, with the code as read and a marker in place of the
        // key, so it stays visible in the list.
        r.ID_AAA = kCodiceNonTrovato;
        r.CODN = codice;
        r.DES = kArticoloNonPresente;
    }
    r.Q = *q;
    esito.Righe.push_back(std::move(r));
    return true;
}

}  // namespace

TLetturaTerminale LeggiDenso(zel::db::Transaction& tr, std::string_view testo) {
    TLetturaTerminale esito;
    std::size_t n = 0, inizio = 0;
    while (inizio < testo.size()) {
        std::size_t fine = testo.find('\n', inizio);
        // The last line may lack its line feed; the next start then falls past the end and closes
        // the loop.
        if (fine == std::string_view::npos) fine = testo.size();
        std::string riga(testo.substr(inizio, fine - inizio));
        inizio = fine + 1;
        // Blank lines are counted too, so the number in an error message is the line's place in
        // the file.
        ++n;
        if (!riga.empty() && riga.back() == '\r') riga.pop_back();
        if (zel::Trim(riga).empty()) continue;
        // Fixed widths: the first 13 characters are the code and the next 6 the quantity. A line
        // of 13 characters or fewer has no quantity, which reads as zero.
        const std::string codice = riga.substr(0, 13);
        const std::string quantita = riga.size() > 13 ? riga.substr(13, 6) : std::string();
        if (!RigaCodice(tr, codice, quantita, n, esito)) break;
    }
    return esito;
}

TLetturaTerminale LeggiFormula(zel::db::Transaction& tr, const TFoglio& righe) {
    TLetturaTerminale esito;
    for (std::size_t i = 0; i < righe.size(); ++i) {
        const auto& c = righe[i];
        // The code is the third field and the quantity the fourth. A shorter row yields empty
        // texts: without a third field it is skipped, without a fourth its quantity is zero.
        const std::string codice = c.size() > 2 ? c[2] : std::string();
        const std::string quantita = c.size() > 3 ? c[3] : std::string();
        if (!RigaCodice(tr, codice, quantita, i + 1, esito)) break;
    }
    return esito;
}

// Fields in order are code, quantity, batch and serial number. Unlike the other readers this one
// may write, since an unknown batch is inserted, so the caller must commit for the ID_LOTTO values
// in the rows to hold.
TLetturaTerminale LeggiCipherlab(zel::db::Transaction& tr, const TFoglio& righe,
                                 const std::function<int(zel::db::Transaction&)>& nuovoLotto) {
    TLetturaTerminale esito;
    // Batches made by this file: a code on several rows is one batch.
    std::map<std::tuple<int, bool, std::string>, int> nuovi;
    const auto lotto = [&](int ID_AAA, bool seriale, const std::string& valore) {
        // The flag is part of the key so that a batch and a serial number with the same text stay
        // two different batches of the item.
        const auto chiave = std::make_tuple(ID_AAA, seriale, valore);
        if (auto it = nuovi.find(chiave); it != nuovi.end()) return it->second;
        {
            // The inner block closes the lookup before the insert starts.
            zel::db::Statement st(tr, seriale ? "Select First 1 ID_LOTTO From LOTTI_USATI Where ID_AAA = :A And NSERIE = :V"
                                              : "Select First 1 ID_LOTTO From LOTTI_USATI Where ID_AAA = :A And LOTTO = :V");
            st.Set("A", ID_AAA);
            st.Set("V", valore);
            if (st.Next()) return st.GetInt(0);
        }
        // The caller may supply its own source of keys; without one the standard generator is
        // used.
        const int id = nuovoLotto ? nuovoLotto(tr) : newID_LOTTO(TGeneratori{}, tr);
        zel::db::Statement ins(tr, seriale ? "Insert Into LOTTO (ID_LOTTO, ID_AAA, NSERIE) Values (:L, :A, :V)"
                                           : "Insert Into LOTTO (ID_LOTTO, ID_AAA, LOTTO) Values (:L, :A, :V)");
        ins.Set("L", id);
        ins.Set("A", ID_AAA);
        ins.Set("V", valore);
        ins.Execute();
        nuovi[chiave] = id;
        return id;
    };
    for (std::size_t i = 0; i < righe.size(); ++i) {
        const auto& c = righe[i];
        const auto campo = [&](std::size_t k) { return c.size() > k ? zel::Trim(c[k]) : std::string(); };
        const std::string codice = campo(0), testoQ = campo(1);
        // An empty quantity is valid and becomes zero here, then one piece further down.
        std::optional<Currency> q = testoQ.empty() ? Currency() : zel::ParseTypedAmount(testoQ);
        if (!q) {
            esito.Errore = "Riga " + std::to_string(i + 1) + ": quantità non valida: '" + testoQ + "'";
            break;
        }
        TRigaTerminale r;
        r.LOTTO = campo(2);
        r.NSERIE = campo(3);
        // Batches are looked up only for an item that was found, because a batch is stored under
        // its item's key.
        if (codice.empty() || !TrovaArticolo(tr, codice, true, r)) {
            r.ID_AAA = 0;
            r.DES = kArticoloNonPresente;
        } else {
            if (!r.LOTTO.empty()) r.ID_LOTTO = lotto(r.ID_AAA, false, r.LOTTO);
            // Handled after the batch text, so when a row gives both, ID_LOTTO is the one found or
            // made for the serial number.
            if (!r.NSERIE.empty()) r.ID_LOTTO = lotto(r.ID_AAA, true, r.NSERIE);
        }
        // A missing or zero quantity stands for one piece in this layout: a code read alone counts
        // 1.
        r.Q = q->IsZero() ? Currency::FromInt(1) : *q;
        esito.Righe.push_back(std::move(r));
    }
    return esito;
}

namespace {
// A template's column: "3" (from 1), "C" or "[Foglio1]C".
std::optional<std::size_t> ColonnaModello(std::string t) {
    t = zel::Trim(t);
    // Whatever stands up to the last bracket is dropped, so "[Foglio1]C" is treated as "C".
    if (const auto p = t.rfind(']'); p != std::string::npos) t = zel::Trim(t.substr(p + 1));
    if (t.empty()) return std::nullopt;
    if (std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); })) {
        // Five digits at most keep std::stoul well within range.
        if (t.size() > 5) return std::nullopt;
        const std::size_t n = std::stoul(t);
        // Templates count columns from 1 and the code from 0: "3" gives 2, while "0" names no
        // column.
        return n >= 1 ? std::optional<std::size_t>(n - 1) : std::nullopt;
    }
    std::size_t n = 0;
    if (t.size() > 3) return std::nullopt;
    for (char c : zel::UpperCase(t)) {
        if (c < 'A' || c > 'Z') return std::nullopt;
        // Letters count in base 26 with A as 1: "C" gives 3 and so index 2, "AA" gives 1 * 26 + 1
        // = 27 and so index 26.
        n = n * 26 + static_cast<std::size_t>(c - 'A' + 1);
    }
    // The text is not empty here, so n is at least 1 and the subtraction cannot wrap around.
    return n - 1;
}
}  // namespace

// The template reader asks for these keys only, so a new field must be added here as well as in
// LeggiCustom.
const std::vector<std::string>& CampiCustom() {
    static const std::vector<std::string> c{"CODN", "CODA", "DES", "Q", "LOTTO", "ALTRO", "NSERIE", "PREZZO", "SCONTO", "RICARICO"};
    return c;
}

// The configured file name, when there is one, decides the format instead of the file's own. The
// result is upper case with its dot, as in ".CSV", or empty when there is no extension; the
// functions below compare it in that form.
std::string FormatoCustom(const std::filesystem::path& file, const std::string& fileConfigurato) {
    return zel::UpperCase(
        std::filesystem::path(fileConfigurato.empty() ? file.filename().string() : fileConfigurato).extension().string());
}

TFoglio LeggiFoglioCustom(const std::filesystem::path& file, const std::string& formato, const TModelloCustom* m) {
    // Only a CSV file takes the delimiter and quote of the template; text files, and a CSV without
    // a template, use the parser's defaults.
    if (formato == ".CSV" && m) return LeggiTestoDelimitato(LeggiFileTesto(file), m->Delimiter, m->Quote);
    if (formato == ".CSV" || formato == ".TXT") return LeggiTestoDelimitato(LeggiFileTesto(file));
    if (formato == ".XLS" || formato == ".ODS") return LeggiFoglio(file);
    throw EFoglio("Formato " + (formato.empty() ? std::string("senza estensione") : formato) +
                  " non gestito per il terminale CUSTOM: usare .csv, .txt, .xls o .ods");
}

void ScriviModelloCustom(const std::filesystem::path& modello, const std::string& formato, const TModelloCustom& m) {
    zel::ini::TIniFile ini(modello.string());
    // Drops the dot, so ".CSV" gives "CSV_MAP". The test for an empty format is needed because
    // substr(1) on an empty string throws.
    const std::string sezione = formato.substr(formato.empty() ? 0 : 1) + "_MAP";
    // Erased first, otherwise a field that is no longer mapped would keep its old column.
    ini.EraseSection(sezione);
    // Written counting from 1, the form ColonnaModello reads back: index 2 is stored as 3.
    for (const auto& [campo, colonna] : m.Colonne) ini.WriteInteger(sezione, campo, static_cast<std::int64_t>(colonna) + 1);
    if (formato == ".CSV") {
        ini.WriteInteger("CSV_OPTIONS", "SkipLines", m.SkipLines);
        ini.WriteString("CSV_OPTIONS", "Delimiter", std::string(1, m.Delimiter));
        ini.WriteString("CSV_OPTIONS", "Quote", std::string(1, m.Quote));
    }
}

// No value comes back when the extension is not one of the four, the template file does not exist,
// or it has no section for that extension. One template file can hold a section for each format.
std::optional<TModelloCustom> LeggiModelloCustom(const std::filesystem::path& modello, const std::string& estensione) {
    const std::string ext = zel::UpperCase(estensione);
    if (ext != ".XLS" && ext != ".TXT" && ext != ".CSV" && ext != ".ODS") return std::nullopt;
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as missing instead of throwing.
    if (!std::filesystem::is_regular_file(modello, ec)) return std::nullopt;
    zel::ini::TIniFile ini(modello.string());
    const std::string sezione = ext.substr(1) + "_MAP";
    if (!ini.SectionExists(sezione)) return std::nullopt;
    TModelloCustom m;
    // A field whose column is absent or unreadable is left out of the map, and LeggiCustom then
    // reads it as empty.
    for (const std::string& campo : CampiCustom())
        if (const auto c = ColonnaModello(ini.ReadString(sezione, campo, ""))) m.Colonne[campo] = *c;
    if (ext == ".CSV") {
        // Never below zero, because LeggiCustom converts it to an unsigned row index.
        m.SkipLines = std::max(0, ini.ReadInteger("CSV_OPTIONS", "SkipLines", 0));
        const std::string d = ini.ReadString("CSV_OPTIONS", "Delimiter", ",");
        // Only the first character counts, and an empty setting falls back to the comma; the quote
        // below works the same way.
        m.Delimiter = d.empty() ? ',' : d[0];
        const std::string q = ini.ReadString("CSV_OPTIONS", "Quote", "\"");
        m.Quote = q.empty() ? '"' : q[0];
    }
    return m;
}

TLetturaTerminale LeggiCustom(zel::db::Transaction& tr, const TFoglio& foglio, const TModelloCustom& m) {
    TLetturaTerminale esito;
    // A column name cannot be a bound parameter, so it is joined to the statement; the calls below
    // pass only the literals CODN and CODA. Unlike TrovaArticolo, this search takes only items
    // with D = 0.
    const auto idDi = [&](const char* colonna, const std::string& codice) {
        zel::db::Statement st(tr, std::string("Select First 1 ID_AAA From AAA Where D = 0 And ") + colonna +
                                      " = :C Order By ID_AAA");
        st.Set("C", codice);
        return st.Next() ? st.GetInt(0) : 0;
    };
    for (std::size_t i = static_cast<std::size_t>(m.SkipLines); i < foglio.size(); ++i) {
        const auto& riga = foglio[i];
        const auto campo = [&](const char* nome) {
            const auto it = m.Colonne.find(nome);
            // A field that is not mapped, or whose column lies past the end of a short row, reads
            // as empty.
            return it != m.Colonne.end() && it->second < riga.size() ? zel::Trim(riga[it->second]) : std::string();
        };
        TRigaTerminale r;
        r.Custom = true;
        // Cut before the lookup, so a longer code is searched by its first 20 characters.
        r.CODN = campo("CODN").substr(0, 20);
        r.CODA = campo("CODA").substr(0, 20);
        r.DES = campo("DES").substr(0, 120);
        // Tested before the numbers, so a row without codes and description is skipped and cannot
        // stop the reading with a bad quantity.
        if (r.CODN.empty() && r.CODA.empty() && r.DES.empty()) continue;
        const auto numero = [&](const char* nome, zel::Currency& v) {
            const std::string t = campo(nome);
            // An empty number is accepted and leaves the row's default in place.
            if (t.empty()) return true;
            const auto n = zel::ParseTypedAmount(t);
            if (!n) {
                esito.Errore = "Riga " + std::to_string(i + 1) + ": " + nome + " non valido: '" + t + "'";
                return false;
            }
            v = *n;
            return true;
        };
        // The price is not examined once the quantity has failed, so Errore names the first bad
        // field of the row.
        if (!numero("Q", r.Q) || !numero("PREZZO", r.PREZZO)) break;
        r.LOTTO = campo("LOTTO").substr(0, 30);
        r.ALTRO = campo("ALTRO").substr(0, 30);
        r.NSERIE = campo("NSERIE").substr(0, 30);
        r.SCONTO = campo("SCONTO").substr(0, 8);
        r.RICARICO = campo("RICARICO").substr(0, 8);
        // A code that is not found gives 0, the value CreaArticoloCustom requires before it makes
        // a new item.
        if (!r.CODN.empty()) r.ID_AAA = idDi("CODN", r.CODN);
        if (!r.CODA.empty()) r.ID_AAA = idDi("CODA", r.CODA);
        esito.Righe.push_back(std::move(r));
    }
    return esito;
}

TLetturaTerminale LeggiFileCustom(TSQLConnection& dati, const std::filesystem::path& file,
                                  const std::filesystem::path& modello, const std::string& fileConfigurato) {
    TLetturaTerminale esito;
    const std::string ext = FormatoCustom(file, fileConfigurato);
    // Without a template for this extension the file is not even opened; the reason goes back in
    // Errore.
    const auto m = LeggiModelloCustom(modello, ext);
    if (!m) {
        esito.Errore = "Nessun modello di importazione per i file " + (ext.empty() ? std::string("senza estensione") : ext) +
                       " in " + modello.string() + ": il file " + file.filename().string() + " resta nella sua cartella";
        return esito;
    }
    return LeggiFileCustom(dati, file, ext, *m);
}

TLetturaTerminale LeggiFileCustom(TSQLConnection& dati, const std::filesystem::path& file, const std::string& formato,
                                  const TModelloCustom& m) {
    TLetturaTerminale esito;
    try {
        // The sheet is read before the database is used, and a failure of either ends up in Errore
        // rather than reaching the caller.
        const TFoglio foglio = LeggiFoglioCustom(file, formato, &m);
        Lettura(dati, [&](zel::db::Transaction& tr) { esito = LeggiCustom(tr, foglio, m); });
    } catch (const std::exception& e) {
        esito.Errore = e.what();
    }
    return esito;
}

TLetturaTerminale LeggiFileTerminale(TSQLConnection& dati, TTerminale tipo, const std::filesystem::path& file) {
    TLetturaTerminale esito;
    // The custom layout needs a template, which this function has no parameter for; it is read
    // through LeggiFileCustom.
    if (tipo == TTerminale::Custom) {
        esito.Errore = "L'importazione dei file del terminale CUSTOM non è disponibile: il file " +
                       file.filename().string() + " resta nella sua cartella";
        return esito;
    }
    try {
        const std::string testo = LeggiFileTesto(file);
        // A writing transaction serves all the layouts, because LeggiCipherlab may insert batches.
        TTransazioneDati t(dati);
        switch (tipo) {
            case TTerminale::Denso: esito = LeggiDenso(t.Tr(), testo); break;
            case TTerminale::Formula: esito = LeggiFormula(t.Tr(), LeggiTestoDelimitato(testo, '|')); break;
            case TTerminale::Cipherlab: esito = LeggiCipherlab(t.Tr(), LeggiTestoDelimitato(testo, ',')); break;
            case TTerminale::Custom: break;
        }
        // Also reached when a bad quantity stopped the reading: the rows kept may refer to batches
        // just inserted, which must therefore be committed.
        t.Commit();
    } catch (const std::exception& e) {
        esito.Errore = e.what();
    }
    return esito;
}

std::vector<std::pair<std::string, std::string>> TipiMovimentoTerminale(zel::db::Transaction& tr) {
    std::vector<std::pair<std::string, std::string>> tipi;
    // The codes are trimmed in the condition, so padded values still match the list.
    zel::db::Statement st(tr, "Select CS, DESCRIZIONE From CS Where Trim(CS) In ('C', 'S', 'RM', 'CM', 'SM') Order By DESCRIZIONE");
    while (st.Next()) tipi.emplace_back(Testo(st, 0), Testo(st, 1));
    return tipi;
}

std::vector<TNomeDocTerminale> NomiDocTerminale(zel::db::Transaction& tr) {
    std::vector<TNomeDocTerminale> nomi;
    // The joins leave out names without a type or a series, and U.NUM > 0 leaves out null counters
    // as well as zero ones.
    zel::db::Statement st(tr,
                          "Select N.ID_NOMEDOC, N.NOMEDOC, U.NUM From NOMEDOC N "
                          "Join TIPODOC T On T.ID_TIPODOC = N.ID_TIPODOC "
                          "Join NUMERAZIONE U On U.ID_NUM = N.ID_NUM "
                          "Where N.ID_TIPODOC Not In (8, 10, 11, 12) And U.NUM > 0 Order By N.NOMEDOC");
    while (st.Next()) nomi.push_back({st.GetInt(0), Testo(st, 1), st.IsNull(2) ? 0 : st.GetInt(2)});
    return nomi;
}

void TrasferisciInCarico(TCaricoMerci& carico, const std::vector<TRigaTerminale>& righe, int ID_FOR,
                         const std::string& CS, zel::TDateTime oggi) {
    carico.Nuovo(oggi);
    carico.Testata().ID_FOR = ID_FOR;
    if (!CS.empty()) carico.CambiaTipo(CS);
    for (const TRigaTerminale& r : righe) {
        // Rows whose item was not found are not transferred.
        if (r.ID_AAA <= 0) continue;
        carico.NuovaRiga(r.Q);
        const std::size_t i = carico.Righe().size() - 1;
        carico.ScegliArticolo(i, r.ID_AAA);
        // Set after the item is chosen, so that the quantity and price of the terminal are the
        // ones that stand.
        carico.Righe()[i].QUAN = r.Q;
        carico.Righe()[i].PREZZO = r.PREZZO;
        // The batch belongs to the item, so the item has to be on the row first.
        if (r.ID_LOTTO > 0) carico.ScegliLotto(i, r.ID_LOTTO);
    }
}

std::string ControllaVenditaTerminale(int ID_CLI, int ID_NOMEDOC) {
    // An empty text means the sale can go ahead; otherwise it is the message to show.
    return ID_CLI >= 1 && ID_NOMEDOC > 0 ? std::string() : "Scegliere il cliente e il tipo di documento";
}

void TrasferisciInVendita(TDocumento& doc, const std::vector<TRigaTerminale>& righe, int ID_CLI, int ID_NOMEDOC,
                          zel::TDateTime oggi) {
    doc.Nuovo(ID_NOMEDOC, oggi);
    doc.ImpostaCliente(ID_CLI);
    for (const TRigaTerminale& r : righe) {
        if (r.ID_AAA >= 1) {
            // The position the next row will take. Comparing it with the size afterwards tells
            // whether AggiungiArticolo added a row, so a batch is not set on a row that does not
            // exist.
            const std::size_t prima = doc.Righe().size();
            doc.AggiungiArticolo(r.ID_AAA, r.Q);
            if (r.ID_LOTTO > 0 && doc.Righe().size() > prima) doc.ScegliLotto(prima, r.ID_LOTTO);
        } else if (r.Q.IsZero()) {
            doc.AggiungiRigaLibera(r.CODA, Currency(), std::nullopt, 0);
        }
    }
}

}  // namespace zelvora

namespace zelvora {

Currency PrezzoRicaricato(Currency prezzo, const std::string& ricarico, int decimali) {
    // An empty markup leaves the price as it is, apart from rounding. When ScontoComposto gives
    // 20, r is 0.20 and a price of 10.00 becomes 12.00.
    const double r = zel::Trim(ricarico).empty() ? 0.0 : ScontoComposto(ricarico) / 100.0;
    return ArrotondaImporto(static_cast<long double>(prezzo.ToDouble()) * (1.0L + r), decimali);
}

int TrovaOCreaLotto(const TAmbienteRecord& amb, int ID_AAA, const std::string& lottoLetto, const std::string& nserieLetto,
                    const std::string& altroLetto) {
    const std::string lotto = zel::Trim(lottoLetto), nserie = zel::Trim(nserieLetto), altro = zel::Trim(altroLetto);
    // With none of the three texts the row has no batch: 0 is returned before a transaction is
    // opened.
    if (lotto.empty() && nserie.empty() && altro.empty()) return 0;
    try {
        TTransazioneDati t(amb.Connessione());
        // Only the texts the row gives are compared: an empty one matches nothing.
        std::string sql = "Select First 1 ID_LOTTO From LOTTI_USATI Where ID_AAA = :A And (1 = 0";
        // The condition starts from a false term, so each text present can add its own "Or"; one
        // equal text is enough to take an existing batch.
        if (!lotto.empty()) sql += " Or LOTTO = :L";
        if (!nserie.empty()) sql += " Or NSERIE = :N";
        if (!altro.empty()) sql += " Or ALTRO = :O";
        zel::db::Statement st(t.Tr(), sql + ")");
        st.Set("A", ID_AAA);
        // These tests must mirror the ones that built the statement, so that only parameters it
        // contains are set.
        if (!lotto.empty()) st.Set("L", lotto);
        if (!nserie.empty()) st.Set("N", nserie);
        if (!altro.empty()) st.Set("O", altro);
        // Returns without a commit, as nothing has been written yet.
        if (st.Next()) return st.GetInt(0);
        const int id = newID_LOTTO(TGeneratori{}, t.Tr());
        t.Tr().Execute("Insert Into LOTTO (ID_LOTTO, ID_AAA, LOTTO, NSERIE, ALTRO) Values (:K, :A, :L, :N, :O)",
                       {{"K", id}, {"A", ID_AAA}, {"L", lotto}, {"N", nserie}, {"O", altro}});
        t.Commit();
        return id;
    } catch (const std::exception& e) {
        // A failure is reported, when a handler is set, and 0 is returned, so the callers carry on
        // with the row without a batch.
        if (amb.Avviso) amb.Avviso(std::string("ERRORE INSERIMENTO LOTTO\n") + e.what());
        return 0;
    }
}

void CreaArticoloCustom(const TAmbienteRecord& amb, TRigaTerminale& r, Currency prezzo) {
    // Only custom rows still lacking an item are handled, so the transfers can call this for every
    // row.
    if (!r.Custom || r.ID_AAA != 0) return;
    rAAA a;
    a.Carica(amb, 0);
    a.SetCODA(r.CODA);
    a.SetCODN(r.CODN);
    a.SetDES(r.DES);
    // The price received already includes the markup and goes into the item's first price list, if
    // it has one.
    if (!a.FLISTINI.empty()) a.FLISTINI[0].SetLISTINO(prezzo.ToDouble());
    const int id = a.Salva(amb);
    // A failed save leaves 0, which the transfers test in order to skip the row.
    r.ID_AAA = id > 0 ? id : 0;
}

void TrasferisciInCaricoCustom(const TAmbienteRecord& amb, TCaricoMerci& carico, std::vector<TRigaTerminale> righe,
                               int ID_FOR, const std::string& CS, zel::TDateTime oggi, int decimali) {
    carico.Nuovo(oggi);
    carico.Testata().ID_FOR = ID_FOR;
    if (!CS.empty()) carico.CambiaTipo(CS);
    // The rows were taken by value: keys of items created here go into this copy, and the caller's
    // list does not change.
    for (TRigaTerminale& r : righe) {
        // Worked out before the item is created, because a new item takes the same price in its
        // price list.
        const Currency prezzo = PrezzoRicaricato(r.PREZZO, r.RICARICO, decimali);
        CreaArticoloCustom(amb, r, prezzo);
        if (r.ID_AAA <= 0) continue;
        carico.NuovaRiga(r.Q);
        const std::size_t i = carico.Righe().size() - 1;
        carico.ScegliArticolo(i, r.ID_AAA);
        carico.Righe()[i].QUAN = r.Q;
        carico.Righe()[i].PREZZO = prezzo;
        // Comes after the item exists, since a new batch is stored under the item's key.
        if (const int l = TrovaOCreaLotto(amb, r.ID_AAA, r.LOTTO, r.NSERIE, r.ALTRO); l > 0) carico.ScegliLotto(i, l);
    }
}

bool TrasferisciInVenditaCustom(const TAmbienteRecord& amb, TDocumento& doc, std::vector<TRigaTerminale> righe,
                                int ID_CLI, int ID_NOMEDOC, bool ivaInclusa, zel::TDateTime oggi, int decimali,
                                const std::function<void(int fatti, int totale)>& avanzamento) {
    doc.Nuovo(ID_NOMEDOC, oggi);
    doc.ImpostaCliente(ID_CLI);
    // Set before the rows are added, to agree with the choice below between prices with and
    // without VAT.
    doc.Testa().SetIVAINC(ivaInclusa ? 1 : 0);
    // One row's work sits in a lambda so that its early returns skip only that row and the
    // progress call still runs.
    const auto aggiungi = [&](TRigaTerminale& r) {
        const Currency prezzo = PrezzoRicaricato(r.PREZZO, r.RICARICO, decimali);
        CreaArticoloCustom(amb, r, prezzo);
        if (r.ID_AAA <= 0) return;
        const std::size_t prima = doc.Righe().size();
        doc.AggiungiArticolo(r.ID_AAA, r.Q);
        // When no row was added, position prima is not valid and there is nothing to price.
        if (doc.Righe().size() <= prima) return;
        if (ivaInclusa) doc.CambiaPrezzoIvato(prima, prezzo);
        else doc.CambiaPrezzo(prima, prezzo);
        doc.CambiaSconto(prima, r.SCONTO);
        if (const int l = TrovaOCreaLotto(amb, r.ID_AAA, r.LOTTO, r.NSERIE, r.ALTRO); l > 0) doc.ScegliLotto(prima, l);
    };
    for (std::size_t i = 0; i < righe.size(); ++i) {
        aggiungi(righe[i]);
        // Skipped rows count too, so the progress ends at the full number of rows.
        if (avanzamento) avanzamento(static_cast<int>(i + 1), static_cast<int>(righe.size()));
    }
    // This transfer also saves and returns the outcome, whereas TrasferisciInVendita leaves saving
    // to its caller.
    return doc.Salvataggio();
}

}  // namespace zelvora
