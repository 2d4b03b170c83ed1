/*
 * Reads an XML price list into product records and writes them to the item tables.
 * LeggiListinoBrevi takes one record from each element under "articoli" without touching the
 * database, so a malformed list is refused before anything is written. ImportaListinoBrevi then
 * finds or creates the brand and the category of each coded product and inserts or updates the
 * item with the same CODA. Brands and categories go through the same transaction, so later
 * products find those created by earlier ones. Nothing here commits; that is left to the caller.
 */
#include "app/stock/U_ListinoBrevi.h"

#include <libxml/tree.h>

#include <fstream>
#include <sstream>

#include "app/core/U_FunzioniDatabase.h"
#include "app/records/U_Tipi_Per_Rec.h"
#include "app/stock/U_Categorie.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

namespace {

// libxml2 hands over an allocated copy of the text, descendants included, so it is copied into the
// string and then released. A null result reads as an empty string.
std::string Testo(xmlNode* n) {
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

std::string Nome(xmlNode* n) { return n->name ? reinterpret_cast<const char*>(n->name) : ""; }

// Net prices come with a point or a comma as decimal separator.
std::optional<zel::Currency> Prezzo(const std::string& testo) {
    // Blank text counts as a price of zero, while an empty optional means unreadable and makes the
    // reader refuse the file. A comma anywhere selects the typed-amount parser; without one the
    // point is the decimal separator, so "1.234" is a little over one, not a thousand.
    const std::string t = zel::Trim(testo);
    if (t.empty()) return zel::Currency{};
    if (t.find(',') != std::string::npos) return zel::ParseTypedAmount(t);
    return zel::Currency::TryParse(t, '.');
}

// Finds the brand by name in any case, or creates it. The name is cut to 30 characters before the
// search, so that it is compared in the form in which it is stored; searching with the full name
// would miss a shortened brand and add it again at each product.
int Marca(zel::db::Transaction& tr, const std::string& produttore) {
    const std::string m = Taglia(produttore, 30);
    {
        zel::db::Statement st(tr, "Select First 1 ID_MARCA From MARCA Where Upper(MARCA) = :M Order By ID_MARCA");
        st.Set("M", zel::UpperCase(m));
        if (st.Next() && !st.IsNull(0)) return st.GetInt(0);
    }
    const int id = Pk(tr, "ID_MARCA");
    tr.Execute("Insert Into MARCA (ID_MARCA, MARCA) Values (:ID, :M)", {{"ID", id}, {"M", m}});
    return id;
}

// Looks among the direct children of padre only, by the short description in language 0, in any
// case. Returns 0 when there is none, and the lowest key when several match.
int Figlia(zel::db::Transaction& tr, int padre, const std::string& breve) {
    zel::db::Statement st(tr,
                          "Select First 1 C.ID_CAT From CAT C Join CAT_DES D On D.ID_CAT = C.ID_CAT And D.ID_LING = 0 "
                          "Where C.PADRE = :P And Upper(D.D_BREVE) = :B Order By C.ID_CAT");
    st.Set("P", padre).Set("B", zel::UpperCase(breve));
    return st.Next() ? st.GetInt(0) : 0;
}

// The sub-category under the main one, both created when missing.
int Categoria(zel::db::Transaction& tr, const TProdottoBrevi& p) {
    // The 20-character forms serve for the search and as short descriptions, while a new category
    // also receives the full text. The second level is searched under the first one's key, so the
    // same name under two main categories stays two categories.
    const std::string d1 = Taglia(p.Primaria, 20), d2 = Taglia(p.Secondaria, 20);
    int primaria = Figlia(tr, -1, d1);
    if (primaria == 0) primaria = NuovaCategoria(tr, -1, d1, p.Primaria);
    const int sotto = Figlia(tr, primaria, d2);
    return sotto != 0 ? sotto : NuovaCategoria(tr, primaria, d2, p.Secondaria);
}

// The position is 1-based. While the file is being read the code appears only if its element came
// before the faulty one.
std::string NomeProdotto(int e, const TProdottoBrevi& p) {
    return "prodotto " + std::to_string(e) + (p.ConCodice ? " (codice " + p.Codice + ")" : std::string());
}

}  // namespace

bool FileListinoBrevi(const std::filesystem::path& file) {
    const std::string nome = file.filename().string();
    return zel::UpperCase(file.extension().string()) == ".XML" && nome.rfind("brvlist", 0) == 0;
}

zel::TDateTime DataListinoBrevi(const std::filesystem::path& file, zel::TDateTime oggi) {
    const std::string n = file.filename().string();
    // The last year digit is at index 15, so a shorter name would be read past its end.
    if (n.size() < 16) return oggi;
    // Reads a fixed run of digits: "07" becomes 0, then 0 * 10 + 7 = 7. Any other character gives
    // -1, which no run of digits can produce.
    auto numero = [&](std::size_t da, std::size_t quanti) {
        int v = 0;
        for (std::size_t i = da; i < da + quanti; ++i) {
            if (n[i] < '0' || n[i] > '9') return -1;
            v = v * 10 + (n[i] - '0');
        }
        return v;
    };
    const int g = numero(8, 2), m = numero(10, 2), a = numero(12, 4);
    zel::TDateTime d;
    // Digits alone are not enough: day 31 of month 2 passes the first three tests and is turned
    // down by the encoding, which also gives oggi.
    if (g < 0 || m < 0 || a < 0 || !zel::TryEncodeDate(a, m, g, d)) return oggi;
    return d;
}

std::vector<TProdottoBrevi> LeggiListinoBrevi(std::string_view xml, const std::string& nome) {
    zel::xml::XmlDocument doc;
    try {
        doc = zel::xml::ParseOutsideXml(xml, nome);
    } catch (const zel::xml::XmlError& e) {
        throw EListinoBrevi(e.what());
    }
    xmlNode* radice = xmlDocGetRootElement(doc.get());
    xmlNode* articoli = nullptr;
    // Only direct children of the root are examined, and the first match ends the search.
    for (xmlNode* c = radice ? radice->children : nullptr; c && !articoli; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Nome(c) == "articoli") articoli = c;
    if (!articoli) throw EListinoBrevi("Il file " + nome + " non è un listino Brevi: manca l'elemento \"articoli\"");
    std::vector<TProdottoBrevi> r;
    // Each child element becomes a product whatever its name, so the positions in messages count
    // them all; text and comments between them are skipped.
    for (xmlNode* a = articoli->children; a; a = a->next) {
        if (a->type != XML_ELEMENT_NODE) continue;
        TProdottoBrevi p;
        std::string link, prezzoListino;
        bool conPrezzoListino = false;
        for (xmlNode* c = a->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE) continue;
            const std::string n = Nome(c), t = Testo(c);
            if (n == "codice") {
                // The presence of the element sets the flag, not its text. If a field is repeated
                // within a product, the last one wins.
                p.ConCodice = true;
                p.Codice = Taglia(t, 20);
            } else if (n == "ean") p.Ean = Taglia(t, 20);
            else if (n == "produttore") p.Produttore = t;
            else if (n == "categoria_merceologica_primaria") p.Primaria = t;
            else if (n == "categoria_merceologica_secondaria") p.Secondaria = t;
            else if (n == "link") link = t;
            else if (n == "descrizione") p.Descrizione = Taglia(t, 80);
            else if (n == "prezzo_listino") {
                conPrezzoListino = true;
                prezzoListino = t;
            } else if (n == "sconto") p.Sconto = Taglia(t, 20);
            else if (n == "codiceproduttore") p.CodiceProduttore = Taglia(t, 20);
            else if (n == "prezzo_netto") {
                const auto v = Prezzo(t);
                // One unreadable price refuses the whole file. The product is not in r yet, hence
                // the + 1 for its position.
                if (!v)
                    throw EListinoBrevi("File " + nome + ", " + NomeProdotto(static_cast<int>(r.size()) + 1, p) +
                                        ": prezzo_netto non valido \"" + t + "\"");
                p.PrezzoNetto = *v;
            }
        }
        // Decided after the loop because the two elements may come in either order. The list price
        // wins when its element is present, even if empty, and is kept as raw text rather than as
        // an amount.
        p.Char1 = Taglia(conPrezzoListino ? prezzoListino : link, 20);
        r.push_back(std::move(p));
    }
    return r;
}

std::vector<TProdottoBrevi> LeggiListinoBrevi(const std::filesystem::path& file) {
    std::error_code ec;
    // The error_code form keeps a missing file from raising a filesystem exception, so callers get
    // EListinoBrevi here too.
    const std::uintmax_t dim = std::filesystem::file_size(file, ec);
    if (ec) throw EListinoBrevi("Impossibile leggere il file " + file.string() + ": " + ec.message());
    if (dim > kMaxListinoBrevi)
        throw EListinoBrevi("Il file " + file.string() + " è troppo grande (oltre 256 MB)");
    // Binary mode passes the bytes on unchanged, leaving the encoding to the XML parser.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw EListinoBrevi("Impossibile aprire il file " + file.string());
    std::ostringstream s;
    s << in.rdbuf();
    return LeggiListinoBrevi(s.str(), file.filename().string());
}

TEsitoBrevi ImportaListinoBrevi(zel::db::Transaction& tr, const TGeneratori& gen,
                                const std::vector<TProdottoBrevi>& prodotti, const TImpostazioniBrevi& imp,
                                zel::TDateTime dataListino,
                                const std::function<void(int, int, const TEsitoBrevi&)>& avanzamento) {
    TEsitoBrevi esito;
    // Read once before the loop: the same default lists serve all the new items of the run.
    std::vector<int> predefiniti;
    {
        zel::db::Statement st(tr, "Select ID_LISTINO From NOME_LISTINI Where PREDEFINITO = 1 Order By ID_LISTINO");
        while (st.Next()) predefiniti.push_back(st.GetInt(0));
    }
    const int n = static_cast<int>(prodotti.size());
    for (int e = 1; e <= n; ++e) {
        const TProdottoBrevi& p = prodotti[static_cast<std::size_t>(e - 1)];
        try {
            // A product without a code touches no table and no counter, but still advances the
            // progress.
            if (p.ConCodice) {
                const int marca = Marca(tr, p.Produttore);
                const int cat = Categoria(tr, p);
                int id = 0;
                {
                    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
                    zel::db::Statement st(tr, "Select First 1 ID_AAA From AAA Where CODA = :CODA Order By ID_AAA + 0");
                    st.Set("CODA", p.Codice);
                    if (st.Next()) id = st.GetInt(0);
                }
                // Values shared by the insert and the update; each branch adds its own key, and
                // the insert also the item number. UDES is the description in upper case and has
                // to change together with DES.
                zel::db::Params v{{"FOR_PRE", imp.ID_FOR}, {"ID_VAL", imp.ID_VAL}, {"ID_M", imp.ID_M},
                                  {"ID_CAT", cat},         {"ID_IVA", imp.ID_IVA}, {"CODA", p.Codice},
                                  {"DES", p.Descrizione},  {"UDES", zel::UpperCase(p.Descrizione)},
                                  {"ACQ", p.PrezzoNetto},  {"DATA1", dataListino}, {"CHAR1", p.Char1},
                                  {"CHAR2", p.Sconto},     {"CHAR3", p.CodiceProduttore}, {"ID_UM", imp.ID_UM},
                                  {"ID_MARCA", marca},     {"CODN", p.Ean}};
                if (id == 0) {
                    id = newID_AAA(gen, tr);
                    // A key below 1 from the item generators means none was obtained, so the
                    // general key source supplies it. The key must be settled before the insert
                    // because the price rows below refer to it.
                    if (id < 1) id = Pk(tr, "ID_AAA");
                    v.emplace_back("ID", id);
                    v.emplace_back("N", ProssimoNumeratore(tr, "AAA"));
                    tr.Execute(
                        "Insert Into AAA (ID_AAA, N, FOR_PRE, ID_VAL, ID_M, ID_CAT, ID_IVA, CODA, DES, UDES, ACQ, RICARICO, "
                        "DATA1, DATA2, CHAR1, CHAR2, CHAR3, NUMERIC1, ID_UM, ID_MARCA, CODN, ID_PADRE, D) Values (:ID, :N, "
                        ":FOR_PRE, :ID_VAL, :ID_M, :ID_CAT, :ID_IVA, :CODA, :DES, :UDES, :ACQ, 0, :DATA1, Null, :CHAR1, "
                        ":CHAR2, :CHAR3, 0, :ID_UM, :ID_MARCA, :CODN, -1, 0)",
                        v);
                    // Rows are added for new items only and carry just their keys, no price; an
                    // update leaves the item's existing rows alone.
                    for (int l : predefiniti)
                        tr.Execute("Insert Into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA) Values (:K, :L, :A)",
                                   {{"K", Pk(tr, "ID_LISTINI_AAA")}, {"L", l}, {"A", id}});
                    ++esito.Importati;
                } else {
                    v.emplace_back("ID", id);
                    // N, ID_PADRE and D are not touched, so a deleted item gets the new data but
                    // stays deleted. A code that occurs twice in the list is inserted the first
                    // time and updated the second, and counts once in each total.
                    tr.Execute(
                        "Update AAA Set FOR_PRE = :FOR_PRE, ID_VAL = :ID_VAL, ID_M = :ID_M, ID_CAT = :ID_CAT, "
                        "ID_IVA = :ID_IVA, CODA = :CODA, DES = :DES, UDES = :UDES, ACQ = :ACQ, RICARICO = 0, DATA1 = :DATA1, "
                        "DATA2 = Null, CHAR1 = :CHAR1, CHAR2 = :CHAR2, CHAR3 = :CHAR3, NUMERIC1 = 0, ID_UM = :ID_UM, "
                        "ID_MARCA = :ID_MARCA, CODN = :CODN Where ID_AAA = :ID",
                        v);
                    ++esito.Aggiornati;
                }
            }
        } catch (const EListinoBrevi&) {
            // Already in its final form; passing through the next handler would prefix the message
            // again.
            throw;
        } catch (const std::exception& ex) {
            throw EListinoBrevi("Listino Brevi, " + NomeProdotto(e, p) + ": " + ex.what());
        }
        // Called once the product is done, with the totals so far: for one new, one known and one
        // uncoded product the last call has e = 3, Importati 1 and Aggiornati 1.
        if (avanzamento) avanzamento(e, n, esito);
    }
    return esito;
}

}  // namespace zelvora
