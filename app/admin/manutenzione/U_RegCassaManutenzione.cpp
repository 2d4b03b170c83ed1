/*
 * Decides what a cash register page shows for each model and exchanges text files with one of
 * them, the NCR 2190. The page side keeps no state: a model's position in the list selects boxes,
 * captions and actions through a switch. Going out, items are queried with their VAT-inclusive
 * price and written as colon-separated lines. Coming back, all report files are read first, then
 * the lines with a known item become stock rows in one transaction, and the files are renamed only
 * after its commit.
 */
#include "app/admin/manutenzione/U_RegCassaManutenzione.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Encoding.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace fs = std::filesystem;

namespace zelvora {

using zel::Currency;

// The position is the contract: the case numbers in PaginaModello are indices into this list, so 3
// there is the NCR 2190. Inserting or reordering a name moves the later models onto another
// model's page.
const std::vector<std::string>& ModelliRegCassa() {
    static const std::vector<std::string> m = {"Nessun registratore di cassa collegato",
                                               "Sarema Language unidirezionale",
                                               "Micrelec Edipos",
                                               "NCR 2190",
                                               "Ditron con WinEcrCom",
                                               "Xon/Xoff Custom",
                                               "Micrelec con driver M310",
                                               "Olivetti Ela Execute",
                                               "Xon/Xoff"};
    return m;
}

const std::vector<std::string>& PorteRegCassa() {
    static const std::vector<std::string> p = {"Com 1", "Com 2", "Com 3", "Com 4"};
    return p;
}

const std::vector<std::string>& VelocitaRegCassa() {
    static const std::vector<std::string> v = {"1200", "2400", "4800", "9600", "19200", "28800", "57600", "115200"};
    return v;
}

const std::array<std::string, 5>& CaptionTest() {
    static const std::array<std::string, 5> c = {"Apertura porta", "Invio messaggio su display", "Stampa scontrino",
                                                 "Chiusura scontrino", "Chiusura porta"};
    return c;
}

// Starts from the struct's defaults and overrides only what the model changes. An index without a
// case, such as 0, 6 or one out of range, gets a visible group with no boxes in it and no model
// button.
TPaginaModello PaginaModello(int indice) {
    TPaginaModello p;
    switch (indice) {
        case 1:
            p.Porta = true;
            p.Visibili = {true, true, true, true, true};
            p.Abilitati = {true, false, false, false, false};
            p.CaptionTest2 = "Invio messaggio su display";
            p.Test2 = TAzioneTest2::Display;
            break;
        case 2:
        case 3:
            p.CaptionGruppo = "Operazioni su registratore di cassa";
            p.Porta = p.Velocita = indice == 2;
            p.Visibili = {false, true, false, true, false};
            p.Abilitati = {false, true, false, false, false};
            p.CaptionTest2 = "Prelievo scarichi effettuati";
            p.CaptionTest4 = "Invio articoli modificati";
            if (indice == 2) {
                p.GruppoVisibile = false;
                p.Bottone = "Pannello di controllo";
                p.Test2 = TAzioneTest2::PrelievoMicrelec;
                p.Test4 = TAzioneTest4::InvioMicrelec;
            } else {
                p.Test2 = TAzioneTest2::ImportaScarichiNcr;
                p.Test4 = TAzioneTest4::EsportaArticoliNcr;
            }
            break;
        case 4:
        case 7:
            p.Visibili = {false, false, true, false, false};
            p.Abilitati = {false, false, true, false, false};
            if (indice == 7) {
                p.GruppoVisibile = false;
                p.Bottone = "Directory per file comandi";
            }
            break;
        case 5:
        case 8:
            p.Porta = true;
            p.Visibili = {true, false, true, false, true};
            p.Abilitati = {true, false, false, false, false};
            break;
        default: break;
    }
    return p;
}

// `tipo` is the list index less one, so indices 1 to 3 (types 0 to 2) get the first command and
// later models the second. Type -1, no register, also falls in the first.
std::string ComandoScontrinoProva(int tipo) {
    return tipo < 3 ? "PLUD,CODE 80050674,:POCKET COFFEE,NUMBER 1,PRICE 123;" : "DISP,:Vino rosso;SALE,N1,P123;";
}

const std::vector<std::string>& ScontrinoProvaDitron() {
    static const std::vector<std::string> r = {"CLEAR        ;",
                                               "CHIAVE REG   ;",
                                               "VEND REP=1,QTY=2,PRE=12,DES='PROVA 1';",
                                               "PERCA ALIQ=10 ;",
                                               "VEND REP=1,QTY=1,PRE=6,DES='PROVA 2';",
                                               "PERCA ALIQ=20 ;",
                                               "CHIUS T=1    ;"};
    return r;
}

const std::vector<std::string>& ScontrinoProvaOlivetti() {
    static const std::vector<std::string> r = {"// INIZIO SCONTRINO", "1020;1", "1021;1;1;2;;;PROVA 10;0,10;1",
                                               "// PAGAMENTO", "1030;1;1;"};
    return r;
}

void ScriviFileRegistratore(const std::string& file, const std::vector<std::string>& righe) {
    std::string testo;
    for (const std::string& r : righe) testo += r + "\r\n";
    // Binary mode keeps the CRLF as built above. Existing content is replaced, and an empty
    // `righe` leaves an empty file.
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    if (f) f << zel::Utf8ToCp1252(testo);
    // Closing flushes the buffer, so a write that fails only at the end, as on a full disk, shows
    // up in the check below together with a failed open.
    if (f) f.close();
    if (!f) throw std::runtime_error("Impossibile scrivere il file " + file);
}

// ---- NCR 2190

std::string CodiceNcr(const std::string& codn) {
    // The EAN-8 code 80050674 becomes 8005067 and then 000008005067; an EAN-13 just loses its last
    // digit. Nothing is cut beyond that, so a code of fourteen characters leaves here with
    // thirteen.
    std::string c = codn;
    if (c.size() > 7) c.pop_back();
    if (c.size() < 12) c.insert(0, 12 - c.size(), '0');
    return c;
}

std::optional<std::string> CodiceDaNcr(const std::string& codice) {
    std::string c = zel::Trim(codice);
    if (c.empty() || c.size() > 12 ||
        !std::all_of(c.begin(), c.end(), [](unsigned char ch) { return std::isdigit(ch) != 0; }))
        return std::nullopt;
    // The register keys items by the twelve digits the item file gave it, zeros in
    // front: the check digit is computed on those as they are (a thirteenth place
    // makes CalcolaEan13 keep them, where it would turn a leading 0 into 8).
    c.insert(0, 12 - c.size(), '0');
    // The reverse of CodiceNcr: 8005067, padded to 000008005067, gets the check digit 4 and
    // becomes 0000080050674. Dropping the five leading zeros gives back 80050674.
    std::string ean = CalcolaEan13(c + "0", false);
    if (ean.rfind("00000", 0) == 0) ean = ean.substr(5);
    return ean;
}

std::string RigaFilePlu(const TArticoloNcr& a) {
    const std::int64_t centesimi = Arrotonda(a.PrezzoIvato, 2).Raw() / 100;
    // Twelve characters as the register counts them; a separator or line break in
    // a description would shift the register's fields.
    std::string des = zel::Utf8ToCp1252(a.DES).substr(0, 12);
    for (char& c : des)
        if (c == ':' || c == '\r' || c == '\n') c = ' ';
    // The description returns to UTF-8 because ScriviFileRegistratore converts the whole line;
    // left in Windows-1252 it would be converted twice. POCKET COFFEE, code 80050674, at 1.50 with
    // ID_IVA 2 gives `000008005067:150:2:POCKET COFFE:0:0:0`.
    return CodiceNcr(a.CODN) + ":" + std::to_string(centesimi) + ":" + std::to_string(a.ID_IVA) + ":" +
           zel::Cp1252ToUtf8(des) + ":0:0:0";
}

namespace {
// An empty or non-numeric setting makes std::stoi throw and counts as 2 decimals, as does a value
// outside 0 to 10, so a bad setting does not stop the export.
int DecimaliImporti(zel::db::Transaction& tr) {
    try {
        const int d = std::stoi(zel::Trim(LeggiRigaApp(tr, 5)));
        return d < 0 || d > 10 ? 2 : d;
    } catch (const std::exception&) {
        return 2;
    }
}
}  // namespace

std::vector<TArticoloNcr> ArticoliNcr(zel::db::Connection& dati) {
    zel::db::Transaction tr(dati, zel::db::TransactionAccess::ReadOnly);
    const int decimali = DecimaliImporti(tr);
    // The inner joins keep only items priced in a list flagged for the till. The VAT table is
    // left-joined so that an item without a rate still comes out, at its bare list price.
    zel::db::Statement s(tr,
                         "SELECT AAA.CODN, AAA.DES, AAA.ID_IVA, LISTINI_AAA.LISTINO, IVA.ALIVA "
                         "FROM NOME_LISTINI "
                         "JOIN LISTINI_AAA ON LISTINI_AAA.ID_LISTINO = NOME_LISTINI.ID_LISTINO "
                         "JOIN AAA ON AAA.ID_AAA = LISTINI_AAA.ID_AAA "
                         "LEFT JOIN IVA ON IVA.ID_IVA = AAA.ID_IVA "
                         "WHERE NOME_LISTINI.CASSA = 1 AND AAA.D = 0 AND AAA.CODN IS NOT NULL AND AAA.CODN <> '' "
                         "ORDER BY AAA.CODN");
    std::vector<TArticoloNcr> out;
    while (s.Next()) {
        TArticoloNcr a;
        a.CODN = zel::Trim(s.GetString(0));
        a.DES = s.IsNull(1) ? std::string() : s.GetString(1);
        a.ID_IVA = s.IsNull(2) ? 0 : s.GetInt(2);
        const long double listino = s.IsNull(3) ? 0 : s.GetCurrency(3).ToDouble();
        const long double aliquota = s.IsNull(4) ? 0 : s.GetCurrency(4).ToDouble();
        // A list price of 10 at rate 22 gives 10 * 1.22 = 12.20. RigaFilePlu rounds once more, to
        // two decimals, because the file holds cents.
        a.PrezzoIvato = ArrotondaImporto(listino * (1 + aliquota / 100), decimali);
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<std::string> EsportaArticoliNcr(zel::db::Connection& dati, const std::string& cartella) {
    std::vector<std::string> righe;
    for (const TArticoloNcr& a : ArticoliNcr(dati)) righe.push_back(RigaFilePlu(a));
    // `cartella` must already end with its separator. The lines are complete by now, so a failed
    // query leaves the previous file untouched.
    ScriviFileRegistratore(cartella + "fileplu.dat", righe);
    return righe;
}

TRigaScaricoNcr LeggiRigaScaricoNcr(const std::string& riga) {
    // Each step keeps what follows the next ":", as the register's fields go.
    std::string resto = riga;
    auto avanti = [&resto] {
        const std::size_t i = resto.find(':');
        resto = i == std::string::npos ? std::string() : zel::Trim(resto.substr(i + 1, 80));
    };
    auto campo = [&resto] { return zel::Trim(resto.substr(0, resto.find(':'))); };
    // For `1:2:3:8005067:2:150` three steps reach the fourth field, giving code 8005067, quantity
    // 2 and price 150. A line with too few fields yields empty strings, which the import then
    // skips with a notice.
    for (int i = 0; i < 3; ++i) avanti();
    TRigaScaricoNcr r;
    r.Codice = campo();
    avanti();
    r.Quantita = campo();
    avanti();
    r.Prezzo = campo();
    return r;
}

namespace {
std::optional<Currency> Numero(const std::string& t) {
    if (auto v = Currency::TryParse(t)) return v;
    return Currency::TryParse(t, ',');
}

// A folder that cannot be opened gives an empty list, since the iterator reports through `ec`. The
// match is case-sensitive, and ten characters is the length of `rappoecr.g`, the shortest name
// accepted.
std::vector<fs::path> FileScarichi(const std::string& cartella) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cartella, ec)) {
        const std::string n = e.path().filename().string();
        if (e.is_regular_file() && n.size() >= 10 && n.rfind("rappoecr", 0) == 0 &&
            n.compare(n.size() - 2, 2, ".g") == 0)
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

// An unreadable file throws while the files are still being read, before the database is touched.
// Either callback may be empty.
TEsitoScarichiNcr ImportaScarichiNcr(zel::db::Connection& dati, const std::string& cartella, int idDocCassa,
                                     zel::TDateTime oggi, const std::function<void(const std::string&)>& lettura,
                                     const std::function<void(const std::string&)>& avviso) {
    TEsitoScarichiNcr esito;
    std::vector<fs::path> letti;
    for (const fs::path& f : FileScarichi(cartella)) {
        if (lettura) lettura(f.string());
        std::ifstream in(f, std::ios::binary);
        if (!in) throw std::runtime_error("Impossibile leggere il file " + f.string());
        std::string riga;
        while (std::getline(in, riga)) {
            if (!riga.empty() && riga.back() == '\r') riga.pop_back();
            esito.Righe.push_back(zel::Cp1252ToUtf8(riga));
        }
        letti.push_back(f);
    }
    // Files without a single line write no movement, so Movimento stays 0, but they are still
    // renamed below.
    if (!esito.Righe.empty()) {
        zel::db::Transaction tr(dati);
        // Remains 0 when the document type is not found or has no warehouse, and the rows then
        // carry 0.
        int magazzino = 0;
        {
            zel::db::Statement s(tr, "SELECT ID_M FROM NOMEDOC WHERE ID_NOMEDOC = :ID AND ID_TIPODOC = 11");
            s.Set("ID", idDocCassa);
            if (s.Next() && !s.IsNull(0)) magazzino = s.GetInt(0);
        }
        // The header goes in first because the detail rows carry its key. It is written before any
        // line is checked, so it stays even when all of them are skipped.
        esito.Movimento = Pk(tr, "ID_CARICO");
        tr.Execute("INSERT INTO CARICO (ID_CARICO, ID_CLI, NDOC, CS, DATDOC) VALUES (:ID, -2, 0, 'S', :DATDOC)",
                   {{"ID", esito.Movimento}, {"DATDOC", zel::DateOf(oggi)}});
        for (const std::string& riga : esito.Righe) {
            const TRigaScaricoNcr r = LeggiRigaScaricoNcr(riga);
            const std::optional<std::string> codice = CodiceDaNcr(r.Codice);
            std::optional<int> idAaa;
            if (codice) {
                zel::db::Statement s(tr, "SELECT FIRST 1 ID_AAA FROM AAA WHERE CODN = :CODN");
                s.Set("CODN", *codice);
                if (s.Next()) idAaa = s.GetInt(0);
            }
            // Two cases meet here: a code CodiceDaNcr refuses is reported as the register sent it,
            // one not in the archive in its converted form. Either way the import goes on with the
            // next line.
            if (!idAaa) {
                if (avviso)
                    avviso("L'articolo con codice " + (codice ? *codice : r.Codice) + " non è presente in archivio!");
                continue;
            }
            // Quantity 3 and price 150 are stored as -3 and 1.50: the report's price is in cents,
            // like the one exported.
            const std::optional<Currency> quantita = Numero(r.Quantita), prezzo = Numero(r.Prezzo);
            if (!quantita || !prezzo) {
                if (avviso) avviso("Riga dello scarico non valida: " + riga);
                continue;
            }
            // A sale takes the goods out of stock: unloads are stored negative.
            tr.Execute("INSERT INTO CARICO_DET (ID_CARICO, ID_AAA, QUAN, PREZZO, ID_M, CS) "
                       "VALUES (:ID_CARICO, :ID_AAA, :QUAN, :PREZZO, :ID_M, 'S')",
                       {{"ID_CARICO", esito.Movimento},
                        {"ID_AAA", *idAaa},
                        {"QUAN", Currency{} - *quantita},
                        {"PREZZO", *prezzo / 100},
                        {"ID_M", magazzino}});
            ++esito.RigheScritte;
        }
        tr.Commit();
    }
    // Only what is in the database is set aside: a failed import leaves the files to try again.
    for (const fs::path& f : letti) {
        // `rappoecr01.g` becomes `rappoecr01.old`. An earlier file of that name is removed first,
        // so only the latest is kept; the rename then overwrites `ec`, so its outcome alone
        // decides the notice.
        fs::path old = f;
        old.replace_extension(".old");
        std::error_code ec;
        fs::remove(old, ec);
        fs::rename(f, old, ec);
        if (ec) {
            // Imported already: said, so that nobody imports it a second time.
            if (avviso) avviso("Il file " + f.string() + " è stato importato ma non è stato possibile rinominarlo: " + ec.message());
            continue;
        }
        esito.File.push_back(old.string());
    }
    return esito;
}

}  // namespace zelvora
