/*
 * Moves e-shop orders through a local waiting area into the company's documents. An order comes in
 * as shop XML, becomes a TOrdineECom, is written to two SQLite files and is later read back and
 * inserted as a document with its lines. Session is the key that ties a waiting order to its lines
 * and tells a repeated order from a new one. The company database is written in a single
 * transaction, and the waiting rows are deleted after its commit, so a failed import can be run
 * again on the same orders.
 */
#include "app/einvoice/U_ImportaOrdiniECom.h"

#include <libxml/tree.h>

#include <filesystem>
#include <map>

#include "platform/db/Sqlite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace fs = std::filesystem;
using zel::Currency;

namespace {

std::string Cartella(const std::string& ecom) { return (fs::path(ecom) / "database").string(); }

// Opens one waiting file and makes sure its table exists, so callers need no setup step. SQLite
// creates a missing file but not a missing folder, hence create_directories comes first.
zel::db::SqliteDatabase Apri(const std::string& ecom, const char* nome, const char* ddl) {
    fs::create_directories(Cartella(ecom));
    zel::db::SqliteDatabase db((fs::path(Cartella(ecom)) / nome).string());
    db.Exec(ddl);
    return db;
}
// The UNIQUE constraint on Session is what lets INSERT OR REPLACE overwrite an order already
// waiting.
zel::db::SqliteDatabase Testate(const std::string& ecom) {
    return Apri(ecom, "OrdiniM.cds",
                "CREATE TABLE IF NOT EXISTS OrdiniM (Ordine INTEGER, DataOrd REAL, Articolo INTEGER, Quan TEXT, "
                "PrezzoIvaEsc TEXT, PrezzoIvaInc TEXT, Cliente INTEGER, Session TEXT(30) UNIQUE, Note TEXT, "
                "Logic1 INTEGER, Logic2 INTEGER, Trashx TEXT(100))");
}
// Session is not unique here, since an order has many lines; replacing an order therefore needs an
// explicit delete of its old ones.
zel::db::SqliteDatabase Righe(const std::string& ecom) {
    return Apri(ecom, "OrdiniD.cds",
                "CREATE TABLE IF NOT EXISTS OrdiniD (Session TEXT(30), Articolo INTEGER, Quan TEXT, PrezzoIvaEsc TEXT, "
                "PrezzoIvaInc TEXT)");
}
// Amounts are kept as text with four decimals and a point, so a quantity of 2 is stored as
// "2.0000" and no binary rounding creeps in.
std::string Testo(const Currency& c) { return c.ToFixed(4, '.'); }

// Gives the first child element of that name, or null. A null parent is accepted, which lets calls
// be nested without checks in between.
xmlNodePtr Figlio(xmlNodePtr n, const char* nome) {
    for (xmlNodePtr c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST nome)) return c;
    return nullptr;
}
// An absent element and an empty one both give an empty string. The text returned by libxml2 is a
// copy that must be freed here.
std::string Valore(xmlNodePtr n, const char* nome) {
    xmlNodePtr c = Figlio(n, nome);
    if (!c) return {};
    xmlChar* t = xmlNodeGetContent(c);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}
// Text that is empty or does not parse counts as zero instead of stopping the order.
Currency Importo(const std::string& s) { return Currency::TryParse(s, '.').value_or(Currency()); }

}  // namespace

void AccodaOrdineECom(const std::string& cartellaEcom, const TOrdineECom& o) {
    auto m = Testate(cartellaEcom);
    auto d = Righe(cartellaEcom);
    // Both files change together: the lines first, then the order that owns them.
    d.Exec("BEGIN");
    try {
        // Without this, an order of two lines queued twice would end up with four.
        d.Execute("DELETE FROM OrdiniD WHERE Session = :S", {{"S", o.Session}});
        for (const auto& r : o.Righe)
            d.Execute("INSERT INTO OrdiniD (Session, Articolo, Quan, PrezzoIvaEsc, PrezzoIvaInc) VALUES (:S, :A, :Q, :E, :I)",
                      {{"S", o.Session}, {"A", r.Articolo}, {"Q", Testo(r.Quan)}, {"E", Testo(r.PrezzoIvaEsc)},
                       {"I", Testo(r.PrezzoIvaInc)}});
        // Runs while the transaction on the lines is still open, so a failure here also rolls the
        // new lines back.
        m.Execute("INSERT OR REPLACE INTO OrdiniM (Ordine, DataOrd, Cliente, Session, Note, Logic1, Logic2) "
                  "VALUES (:O, :D, :C, :S, :N, 0, 0)",
                  {{"O", o.Ordine}, {"D", o.DataOrd}, {"C", o.Cliente}, {"S", o.Session}, {"N", o.Note}});
        d.Exec("COMMIT");
    } catch (...) {
        d.Exec("ROLLBACK");
        throw;
    }
}

TOrdineECom OrdineDaXmlShop(const std::string& xml, int shopId, zel::db::Connection& db) {
    const zel::xml::XmlDocument doc = zel::xml::ParseOutsideXml(xml, "ordine.xml");
    xmlNodePtr ordine = xmlDocGetRootElement(doc.get());
    // The order may be the root itself or sit inside a "prestashop" root; a wrapper without an
    // order gives null and is refused by the next check.
    if (ordine && xmlStrEqual(ordine->name, BAD_CAST "prestashop")) ordine = Figlio(ordine, "order");
    if (!ordine || !xmlStrEqual(ordine->name, BAD_CAST "order")) throw std::runtime_error("L'XML ricevuto non è un ordine.");
    TOrdineECom o;
    o.Ordine = std::atoi(Valore(ordine, "id").c_str());
    const std::string rif = Valore(ordine, "reference");
    // The shop number keeps equal order numbers of two shops apart: order 57 of shop 2 becomes
    // "shop2:57". The same order sent again gets the same key and replaces the waiting one.
    o.Session = "shop" + std::to_string(shopId) + ":" + std::to_string(o.Ordine);
    o.Note = "Ordine e-shop " + rif;
    // The shop writes "yyyy-mm-dd hh:nn:ss"; an order without it is dated today.
    o.DataOrd = zel::Date();
    try {
        const std::string aggiunto = Valore(ordine, "date_add");
        // The time of day is dropped. A date that cannot be parsed throws, and the empty handler
        // leaves today's date in place.
        if (!aggiunto.empty()) o.DataOrd = zel::DateOf(zel::StrToDateTimeISO(aggiunto));
    } catch (const std::exception&) {
    }
    zel::db::Transaction tr(db, zel::db::TransactionAccess::ReadOnly);
    zel::db::Statement articolo(tr, "SELECT ID_LOCALE FROM PRESTA_ETITIES WHERE SHOP_ID = :S AND ENTITA = 'AAA' AND ID_SHOP = :P");
    // If any level is absent the chain yields null and the order simply has no lines.
    for (xmlNodePtr r = Figlio(Figlio(Figlio(ordine, "associations"), "order_rows"), "order_row"); r; r = r->next) {
        // Siblings also include the whitespace text between elements, which must be skipped.
        if (r->type != XML_ELEMENT_NODE || !xmlStrEqual(r->name, BAD_CAST "order_row")) continue;
        TOrdineECom::Riga riga;
        articolo.Set("S", shopId).Set("P", std::atoi(Valore(r, "product_id").c_str())).Execute();
        // A product without a mapping keeps Articolo at 0; its line is still taken, with quantity
        // and prices.
        if (articolo.Next()) riga.Articolo = articolo.GetInt(0);
        // The statement is reused for the next line, so its cursor is closed before new parameters
        // are set.
        articolo.CloseCursor();
        riga.Quan = Importo(Valore(r, "product_quantity"));
        riga.PrezzoIvaEsc = Importo(Valore(r, "unit_price_tax_excl"));
        riga.PrezzoIvaInc = Importo(Valore(r, "unit_price_tax_incl"));
        o.Righe.push_back(riga);
    }
    return o;
}

TMImportaOrdiniECom::TMImportaOrdiniECom(zel::db::Connection& db, std::string cartellaEcom,
                                         std::function<void(const std::string&)> avviso)
    : db_(db), cartella_(std::move(cartellaEcom)), avviso_(std::move(avviso)) {
    // Without the ini file, or without the key in it, prices count as VAT inclusive. The
    // comparison is case sensitive, so "true" gives false. The error_code overload keeps a failed
    // file check from throwing.
    const fs::path ini = fs::path(cartella_) / "VShop.ini";
    std::error_code ec;
    if (fs::exists(ini, ec)) ivaInc_ = zel::ini::TIniFile(ini.string()).ReadString("Negozio", "IvaInc", "True") == "True";
}

// Reads all waiting headers, writes one DOCMAST row per header and one DOCDET row per line,
// commits, then empties the waiting tables. The result tells a failure while writing documents
// from one at commit; the text of either is kept in errore_.
TMImportaOrdiniECom::TEsito TMImportaOrdiniECom::Importa() {
    auto m = Testate(cartella_);
    auto d = Righe(cartella_);
    struct TTestata {
        int ordine;
        double data;
        int cliente;
        std::string session, note;
    };
    std::vector<TTestata> testate;
    {
        // Session sorts as text, so "shop1:10" is imported before "shop1:9".
        auto s = m.Prepare("SELECT Ordine, DataOrd, Cliente, Session, Note FROM OrdiniM ORDER BY Session");
        while (s.Step())
            testate.push_back({s.GetInt(0), s.GetDateTime(1).Val, s.IsNull(2) ? 0 : s.GetInt(2), s.GetString(3),
                               s.IsNull(4) ? std::string() : s.GetString(4)});
    }
    if (testate.empty()) {
        if (avviso_) avviso_("Non ci sono ordini da importare");
        return NessunOrdine;
    }
    zel::db::Transaction tr(db_);
    try {
        // Fetches a new key by selecting from the named source. No row raises an exception, which
        // ends the import as ErroreDocumenti. The name is joined into the SQL, so pass literals
        // only.
        auto nuovoId = [&](const char* procedura) {
            zel::db::Statement s(tr, std::string("SELECT ID FROM ") + procedura);
            s.Execute();
            if (!s.Next()) throw std::runtime_error(std::string("nessun valore da ") + procedura);
            return s.GetInt(0);
        };
        for (const TTestata& t : testate) {
            const int idDoc = nuovoId("ID_DOCMAST");
            // The customer's defaults stay unset when the order has no customer or the customer is
            // not found; the document is inserted all the same.
            zel::db::Value iva, ban, pag, des, listino;
            if (t.cliente > 0) {
                zel::db::Statement c(tr, "SELECT ID_IVA, ID_BAN, ID_PAG, ID_DES, ID_LISTINO FROM CCC WHERE ID_CLI = :C");
                c.Set("C", t.cliente).Execute();
                if (c.Next()) {
                    iva = c.Get(0), ban = c.Get(1), pag = c.Get(2), des = c.Get(3), listino = c.Get(4);
                }
            }
            tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, IVAINC, CS, NUMDOC, DATDOC, ID_CLI, NOTE, "
                       "ID_IVA, ID_BAN, ID_PAG, ID_DES, ID_LISTINO) VALUES (:ID, 6, 38, :IVAINC, 'OC', :NUM, :DAT, :CLI, "
                       ":NOTE, :IVA, :BAN, :PAG, :DES, :LIS)",
                       {{"ID", idDoc},
                        {"IVAINC", ivaInc_ ? 1 : 0},
                        {"NUM", t.ordine},
                        {"DAT", zel::TDateTime(t.data)},
                        {"CLI", t.cliente > 0 ? zel::db::Value(t.cliente) : zel::db::Value()},
                        {"NOTE", t.note},
                        {"IVA", iva},
                        {"BAN", ban},
                        {"PAG", pag},
                        {"DES", des},
                        {"LIS", listino}});
            // rowid order gives the lines back as they were queued.
            auto r = d.Prepare("SELECT Articolo, Quan, PrezzoIvaEsc, PrezzoIvaInc FROM OrdiniD WHERE Session = :S ORDER BY rowid");
            // The parameter name carries its colon here, unlike the Set calls on the company
            // database.
            r.Bind(":S", t.session);
            while (r.Step()) {
                const int aaa = r.IsNull(0) ? 0 : r.GetInt(0);
                const Currency q = r.GetCurrency(1), e = r.GetCurrency(2), i = r.GetCurrency(3);
                zel::db::Value ivaA, m2, um;
                if (aaa > 0) {
                    zel::db::Statement a(tr, "SELECT ID_IVA, ID_M, ID_UM FROM AAA WHERE ID_AAA = :A");
                    a.Set("A", aaa).Execute();
                    if (a.Next()) ivaA = a.Get(0), m2 = a.Get(1), um = a.Get(2);
                }
                // Both totals are worked out here from the quantity: 3 pieces at 10.00 and 12.20
                // give IMPONIBILE 30.00 and IMPORTO 36.60. An unknown item leaves ID_AAA, VAT,
                // ID_M and ID_UM unset.
                tr.Execute("INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, QUANTITA, PREZZO, PREZZOIVATO, IMPONIBILE, "
                           "IMPORTO, CS, ID_IVA, ID_M, ID_UM) VALUES (:ID, :DOC, :AAA, :Q, :P, :PI, :IMP, :TOT, 'OC', "
                           ":IVA, :M, :UM)",
                           {{"ID", nuovoId("ID_DOCDET")},
                            {"DOC", idDoc},
                            {"AAA", aaa > 0 ? zel::db::Value(aaa) : zel::db::Value()},
                            {"Q", q},
                            {"P", e},
                            {"PI", i},
                            {"IMP", q * e},
                            {"TOT", q * i},
                            {"IVA", ivaA},
                            {"M", m2},
                            {"UM", um}});
            }
        }
    } catch (const std::exception& ex) {
        // Returning here skips both the commit and the deletes, so the orders go on waiting.
        errore_ = ex.what();
        return ErroreDocumenti;
    }
    // Kept apart from the block above so that a failed commit is reported as ErroreSalvataggio.
    try {
        tr.Commit();
    } catch (const std::exception& ex) {
        errore_ = ex.what();
        return ErroreSalvataggio;
    }
    // Must stay after the commit: emptying the tables earlier would lose the orders if the commit
    // failed.
    d.Execute("DELETE FROM OrdiniD");
    m.Execute("DELETE FROM OrdiniM");
    return Importati;
}

}  // namespace zelvora
