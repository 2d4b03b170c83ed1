/*
 * Turns a filter into one parameterised query on DOCMAST and reads the hits into plain records; a
 * second search finds a customer's destinations by the start of one column. Conditions and
 * parameters grow side by side, then come the joins, the order and an optional page. Records are
 * filled by column position, so the select list and the reading code must change together. A
 * destination column has to match an entry of CampiDestinazione, since a column name cannot be
 * bound as a parameter.
 */
#include "app/documents/U_RicercaDocumenti.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
std::string Campo(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }
}  // namespace

// Tests the same criteria in the same way as CercaDocumenti, negative ids counting as not given. A
// criterion added to one of the two methods needs adding to the other.
bool FiltroVuoto(const TFiltroDocumenti& f) {
    return f.NUMDOC <= 0 && zel::Trim(f.ALFADOC).empty() && !f.DATDOC && f.ID_CLI <= 0 && f.ID_AGE <= 0 &&
           f.ID_NOMEDOC <= 0 && f.ID_TIPODOC <= 0 && zel::Trim(f.COMM).empty() && f.ID_DES <= 0 && f.ID_LOTTO <= 0 &&
           f.ID_AAA <= 0 && f.ID_NUM <= 0 && f.NUMORD <= 0 && zel::Trim(f.ALFAORD).empty() && !f.DATORD;
}

std::vector<TDocumentoTrovato> CercaDocumenti(const TAmbienteRecord& amb, const TFiltroDocumenti& f, int salta,
                                              int quanti) {
    std::vector<TDocumentoTrovato> r;
    std::string comm = zel::UpperCase(zel::Trim(f.COMM));
    // At most 50 bytes are compared, so a longer search text finds the rows that contain its first
    // 50.
    if (comm.size() > 50) comm.resize(50);
    // Only the criteria given reach the statement: a condition that may be null for
    // every row would keep the engine from reading along the date index.
    std::string where;
    zel::db::Params p;
    // Adds a condition and its value in one step, so the text and the parameter list stay in
    // agreement. The first opens with Where, later ones with And: NUMDOC 5 and ID_CLI 7 give "
    // Where D.NUMDOC = :NUMDOC And D.ID_CLI = :ID_CLI".
    auto condizione = [&](const char* sql, const char* nome, zel::db::Value v) {
        where += where.empty() ? " Where " : " And ";
        where += sql;
        p.emplace_back(nome, std::move(v));
    };
    if (f.NUMDOC > 0) condizione("D.NUMDOC = :NUMDOC", "NUMDOC", f.NUMDOC);
    if (!zel::Trim(f.ALFADOC).empty()) condizione("D.ALFADOC = :ALFADOC", "ALFADOC", zel::UpperCase(f.ALFADOC));
    if (f.DATDOC) condizione("D.DATDOC = :DATDOC", "DATDOC", zel::DateOf(*f.DATDOC));
    if (f.DAL) condizione("D.DATDOC >= :DAL", "DAL", zel::DateOf(*f.DAL));
    if (f.AL) condizione("D.DATDOC <= :AL", "AL", zel::DateOf(*f.AL));
    if (f.ID_CLI > 0) condizione("D.ID_CLI = :ID_CLI", "ID_CLI", f.ID_CLI);
    if (f.ID_AGE > 0) condizione("D.ID_AGE = :ID_AGE", "ID_AGE", f.ID_AGE);
    if (f.ID_NOMEDOC > 0) condizione("D.ID_NOMEDOC = :ID_NOMEDOC", "ID_NOMEDOC", f.ID_NOMEDOC);
    if (f.ID_TIPODOC > 0) condizione("D.ID_TIPODOC = :ID_TIPODOC", "ID_TIPODOC", f.ID_TIPODOC);
    if (f.ID_DES > 0) condizione("D.ID_DES = :ID_DES", "ID_DES", f.ID_DES);
    // ID_NUM belongs to the joined NOMEDOC row, not to the document, so this condition also drops
    // documents without a matching NOMEDOC.
    if (f.ID_NUM > 0) condizione("N.ID_NUM = :ID_NUM", "ID_NUM", f.ID_NUM);
    if (f.NUMORD > 0) condizione("D.NUMORD = :NUMORD", "NUMORD", f.NUMORD);
    if (!zel::Trim(f.ALFAORD).empty()) condizione("D.ALFAORD = :ALFAORD", "ALFAORD", f.ALFAORD);
    if (f.DATORD) condizione("D.DATORD = :DATORD", "DATORD", zel::DateOf(*f.DATORD));
    // Row criteria: a document is listed once however many of its rows match.
    if (!comm.empty()) condizione("Exists (Select 1 From DOCDET R Where R.ID_DOC = D.ID_DOC And Upper(R.MEMO) Containing :COMM)",
                                  "COMM", comm);
    // Each Exists looks for its own row: with COMM, ID_LOTTO and ID_AAA given together, three
    // different rows of the document may satisfy them.
    if (f.ID_LOTTO > 0)
        condizione("Exists (Select 1 From DOCDET R Where R.ID_DOC = D.ID_DOC And R.ID_LOTTO = :ID_LOTTO)", "ID_LOTTO",
                   f.ID_LOTTO);
    if (f.ID_AAA > 0)
        condizione("Exists (Select 1 From DOCDET R Where R.ID_DOC = D.ID_DOC And R.ID_AAA = :ID_AAA)", "ID_AAA", f.ID_AAA);
    // Left joins keep a document whose customer, agent or destination row is absent. F is a second
    // DOCMAST row that feeds the _DIFF fields: for type 0 a positive FLAG holds its ID_DOC. The
    // type test matters because type 1 documents keep a summary number in FLAG. ID_DOC closes the
    // sort, so documents of equal date and number keep a fixed order from page to page.
    std::string sql =
        "Select D.ID_DOC, D.ID_DES, D.NUMDOC, D.ALFADOC, D.DATDOC, D.TOTALEFATTURA, C.RAG, AG.RAG, N.NOMEDOC, T.TIPODOC, "
        "D.NUMORD, D.ALFAORD, D.DATORD, NF.NOMEDOC, F.NUMDOC, F.ALFADOC, F.DATDOC, DS.RAG, DS.INDI, DS.CAP, DS.NAZIONE, "
        "DS.PROV, DS.LOCALITA From DOCMAST D Left Join CCC C On C.ID_CLI = D.ID_CLI "
        "Left Join AGENTI AG On AG.ID_AGE = D.ID_AGE Left Join NOMEDOC N On N.ID_NOMEDOC = D.ID_NOMEDOC "
        "Left Join TIPODOC T On T.ID_TIPODOC = D.ID_TIPODOC "
        "Left Join DOCMAST F On D.ID_TIPODOC = 0 And D.FLAG > 0 And F.ID_DOC = D.FLAG "
        "Left Join NOMEDOC NF On NF.ID_NOMEDOC = F.ID_NOMEDOC Left Join DESTINAS DS On DS.ID_DES = D.ID_DES" +
        where + " Order By D.DATDOC Desc, D.NUMDOC Desc, D.ID_DOC Desc";
    // Rows counts from 1 with both ends included: salta 20 and quanti 10 read rows 21 to 30. A
    // negative salta counts as 0.
    if (quanti > 0) {
        sql += " Rows :PRIMA To :ULTIMA";
        p.emplace_back("PRIMA", std::max(salta, 0) + 1);
        p.emplace_back("ULTIMA", std::max(salta, 0) + quanti);
    }
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        tr.ReusePrepared();  // a list opened again and again reads with the same few statements
        zel::db::Statement s(tr, sql);
        s.Bind(p);
        while (s.Next()) {
            TDocumentoTrovato d;
            auto intero = [&](int i) { return s.IsNull(i) ? 0 : static_cast<int>(s.GetInt64(i)); };
            auto data = [&](int i) { return s.IsNull(i) ? TDataNull() : TDataNull(s.GetDateTime(i)); };
            d.ID_DOC = intero(0);
            d.ID_DES = intero(1);
            d.NUMDOC = intero(2);
            d.ALFADOC = Campo(s, 3);
            d.DATDOC = data(4);
            d.TOTALEFATTURA = s.IsNull(5) ? zel::Currency() : s.GetCurrency(5);
            d.CLIENTE = Campo(s, 6);
            d.AGENTE = Campo(s, 7);
            d.NOMEDOC = Campo(s, 8);
            d.TIPODOC = Campo(s, 9);
            d.NUMORD = intero(10);
            d.ALFAORD = Campo(s, 11);
            d.DATORD = data(12);
            d.NOMEDOC_DIFF = Campo(s, 13);
            d.NUMDOC_DIFF = intero(14);
            d.ALFADOC_DIFF = Campo(s, 15);
            d.DATDOC_DIFF = data(16);
            d.DES_RAG = Campo(s, 17);
            d.DES_INDI = Campo(s, 18);
            d.DES_CAP = Campo(s, 19);
            d.DES_NAZIONE = Campo(s, 20);
            d.DES_PROV = Campo(s, 21);
            d.DES_LOCALITA = Campo(s, 22);
            r.push_back(std::move(d));
        }
    });
    return r;
}

// Colonna is pasted into the SQL of CercaDestinazioni, so each entry must name a real DESTINAS
// column. The vector is static, which keeps pointers into it valid after the call.
const std::vector<TCampoDestinazione>& CampiDestinazione() {
    static const std::vector<TCampoDestinazione> c = {
        {"Rag.Soc.", "RAG"},         {"Indirizzo", "INDI"},       {"CAP", "CAP"},
        {"Nazione", "NAZIONE"},      {"Prov.", "PROV"},           {"Località", "LOCALITA"},
        {"Cod. cliente", "COD_CLIENTE"}, {"Cod. coop", "COD_COOP"}, {"Cod. socio", "COD_SOCIO"},
        {"C.U.P.", "CUP"},           {"C.I.G.", "CIG"},
    };
    return c;
}

std::vector<TDestinazioneTrovata> CercaDestinazioni(const TAmbienteRecord& amb, int ID_CLI, const std::string& colonna,
                                                    const std::string& testo) {
    // The column comes from the chooser: only the listed ones reach the statement.
    const TCampoDestinazione* campo = nullptr;
    for (const TCampoDestinazione& c : CampiDestinazione())
        if (colonna == c.Colonna) campo = &c;
    if (!campo) throw std::invalid_argument("colonna di ricerca non valida: " + colonna);
    // Builds the Like pattern: "via*roma" becomes "VIA%ROMA%", and an empty text becomes "%",
    // which matches every row whose column is not null. The upper case goes with Upper() on the
    // column in the query.
    std::string p = zel::UpperCase(testo);
    for (char& ch : p)
        if (ch == '*') ch = '%';
    p += "%";
    std::vector<TDestinazioneTrovata> r;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, std::string("SELECT ID_DES, RAG, LOCALITA, INDI, CAP, NAZIONE, PROV FROM DESTINAS WHERE "
                                             "ID_CLI=:ID_CLI And Upper(") +
                                     campo->Colonna + ") Like :P Order By RAG, ID_DES");
        s.Set("ID_CLI", ID_CLI);
        s.Set("P", p);
        while (s.Next())
            r.push_back({static_cast<int>(s.GetInt64(0)), Campo(s, 1), Campo(s, 2), Campo(s, 3), Campo(s, 4), Campo(s, 5),
                         Campo(s, 6)});
    });
    return r;
}

// Gives three lines even when RAG or INDI is empty. The third joins the non-empty parts with
// single blanks: CAP "20100", LOCALITA "Milano", no PROV and NAZIONE "IT" give "20100 Milano IT".
std::string TestoDestinazione(const TDestinazioneTrovata& d) {
    std::string terza;
    for (const std::string* t : {&d.CAP, &d.LOCALITA, &d.PROV, &d.NAZIONE})
        if (!t->empty()) terza += (terza.empty() ? "" : " ") + *t;
    return d.RAG + "\n" + d.INDI + "\n" + terza;
}

}  // namespace zelvora
