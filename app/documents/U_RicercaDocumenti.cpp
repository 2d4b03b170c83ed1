#include "app/documents/U_RicercaDocumenti.h"

#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {
zel::db::Value Chiave(int v) { return v > 0 ? zel::db::Value(v) : zel::db::Value(); }
zel::db::Value Testo(const std::string& v) { return zel::Trim(v).empty() ? zel::db::Value() : zel::db::Value(v); }
std::string Campo(zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }
}  // namespace

std::vector<TDocumentoTrovato> CercaDocumenti(const TAmbienteRecord& amb, const TFiltroDocumenti& f) {
    std::vector<TDocumentoTrovato> r;
    std::string comm = zel::UpperCase(zel::Trim(f.COMM));
    if (comm.size() > 50) comm.resize(50);
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement s(
            tr,
            "Select P.ID_DOC, P.ID_DES, P.NUMDOC, P.ALFADOC, P.DATDOC, P.TOTALEFATTURA, P.CLIENTE, P.AGENTE, P.NOMEDOC, "
            "P.TIPODOC, P.NUMORD, P.ALFAORD, P.DATORD, P.NOMEDOC_DIFF, P.NUMDOC_DIFF, P.ALFADOC_DIFF, P.DATDOC_DIFF, "
            "D.RAG, D.INDI, D.CAP, D.NAZIONE, D.PROV, D.LOCALITA From P_DOCMAST(:P_NUMDOC, :P_ALFADOC, :P_DATDOC, "
            ":P_ID_CLI, :P_ID_AGE, :P_ID_NOMEDOC, :P_ID_TIPODOC, :P_COMM, :P_ID_DES, :P_ID_LOTTO, :P_ID_AAA, :P_ID_NUM, "
            ":P_NUMORD, :P_ALFAORD, :P_DATORD) P Left Join DESTINAS D On D.ID_DES = P.ID_DES "
            "Order By P.DATDOC Desc, P.NUMDOC Desc");
        s.Set("P_NUMDOC", Chiave(f.NUMDOC));
        s.Set("P_ALFADOC", Testo(zel::UpperCase(f.ALFADOC)));
        s.Set("P_DATDOC", f.DATDOC ? zel::db::Value(*f.DATDOC) : zel::db::Value());
        s.Set("P_ID_CLI", Chiave(f.ID_CLI));
        s.Set("P_ID_AGE", Chiave(f.ID_AGE));
        s.Set("P_ID_NOMEDOC", Chiave(f.ID_NOMEDOC));
        s.Set("P_ID_TIPODOC", Chiave(f.ID_TIPODOC));
        s.Set("P_COMM", Testo(comm));
        s.Set("P_ID_DES", Chiave(f.ID_DES));
        s.Set("P_ID_LOTTO", Chiave(f.ID_LOTTO));
        s.Set("P_ID_AAA", Chiave(f.ID_AAA));
        s.Set("P_ID_NUM", Chiave(f.ID_NUM));
        s.Set("P_NUMORD", Chiave(f.NUMORD));
        s.Set("P_ALFAORD", Testo(f.ALFAORD));
        s.Set("P_DATORD", f.DATORD ? zel::db::Value(*f.DATORD) : zel::db::Value());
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

std::string TestoDestinazione(const TDestinazioneTrovata& d) {
    std::string terza;
    for (const std::string* t : {&d.CAP, &d.LOCALITA, &d.PROV, &d.NAZIONE})
        if (!t->empty()) terza += (terza.empty() ? "" : " ") + *t;
    return d.RAG + "\n" + d.INDI + "\n" + terza;
}

}  // namespace zelvora
