/*
 * Reads the instalments and the other income components, and writes the changes made to them. Both
 * instalment lists come from one query on the procedure P_SCADENZIARIO and differ in the paid flag
 * and in a condition on the year. RateAnniPrecedenti works on a list already read, without the
 * database, and returns ids in the form EscludiRate takes. Reads run inside Lettura and writes
 * inside UnitaDiLavoro; nothing is kept between calls.
 */
#include "app/records/U_RegistroIncassiPagamenti.h"

#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
// The push_back below fills TRataRegistro by position, so the select list, the column indexes and
// the struct's fields must keep the same order. `anni` is joined to the SQL text, not bound, so it
// must stay a constant of the program. Null texts become empty, null numbers 0 and null dates an
// empty TDataNull.
std::vector<TRataRegistro> Rate(TSQLConnection& Dati, int cf, int pagato, const char* anni) {
    std::vector<TRataRegistro> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("select ID_SCADFA, NDOC, SOGGETTO, DERIVATA, DATDOC, SCAD, PN_DATAREG, IMPOR, "
                                              "NPROT, PN_NREG, PAGATO, ESCLUDI_SEMP from P_SCADENZIARIO(Null, Null, Null, "
                                              "Null, :CF, :PAGATO, null)") + anni);
        st.Set("CF", cf).Set("PAGATO", pagato);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        const auto d = [&](int i) { return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i)); };
        const auto n = [&](int i) { return st.IsNull(i) ? 0 : st.GetInt(i); };
        while (st.Next())
            v.push_back({n(0), t(1), t(2), t(3), d(4), d(5), d(6), st.IsNull(7) ? zel::Currency() : st.GetCurrency(7),
                         n(8), n(9), n(10), n(11)});
    });
    return v;
}
}  // namespace

std::vector<TRataRegistro> RateRegistro(TSQLConnection& Dati, int cf) { return Rate(Dati, cf, 1, ""); }

std::vector<TRataRegistro> RateScadenziario(TSQLConnection& Dati, int cf, int pagato, bool anniPrecedenti) {
    // A null DERIVA_ANNO counts as 0, hence as this year; without Coalesce a comparison with null
    // would drop those instalments from both lists.
    return Rate(Dati, cf, pagato, anniPrecedenti ? " where DERIVA_ANNO > 0" : " where Coalesce(DERIVA_ANNO, 0) = 0");
}

void EscludiRate(TSQLConnection& Dati, const std::vector<int>& ids, bool escludi) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // One statement serves the whole list, run again with new values for each id; an empty
        // list updates nothing.
        zel::db::Statement st(tr, "update SCADFA set ESCLUDI_SEMP = :E where ID_SCADFA = :ID");
        for (int id : ids) {
            st.Set("E", escludi ? 1 : 0).Set("ID", id);
            st.Execute();
        }
    });
}

// An instalment without a document date is left out, and so is one dated exactly `inizio`.
std::vector<int> RateAnniPrecedenti(const std::vector<TRataRegistro>& rate, zel::TDateTime inizio) {
    std::vector<int> ids;
    for (const TRataRegistro& r : rate)
        if (r.DATDOC && *r.DATDOC < inizio) ids.push_back(r.ID_SCADFA);
    return ids;
}

std::vector<TAltroComponente> AltriComponenti(TSQLConnection& Dati, const std::string& modalita) {
    std::vector<TAltroComponente> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // ID_ACR settles the order of rows that share a date.
        zel::db::Statement st(tr, "select ID_ACR, MODALITA, DATA, DESCRIZIONE, CIFRA from ALTRI_COMPONENTI_REDDITO "
                                  "where MODALITA = :P order by DATA, ID_ACR");
        st.Set("P", modalita);
        while (st.Next()) {
            TAltroComponente r;
            r.ID_ACR = st.GetInt(0);
            r.MODALITA = zel::Trim(st.GetString(1));
            if (!st.IsNull(2)) r.DATA = st.GetDateTime(2);
            if (!st.IsNull(3)) r.DESCRIZIONE = st.GetString(3);
            if (!st.IsNull(4)) r.CIFRA = st.GetCurrency(4);
            v.push_back(std::move(r));
        }
    });
    return v;
}

void SalvaAltroComponente(TSQLConnection& Dati, TAltroComponente& r) {
    int id = r.ID_ACR;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        id = r.ID_ACR ? r.ID_ACR : Pk(tr, "ID_ACR");
        zel::db::Statement st(tr, r.ID_ACR ? "update ALTRI_COMPONENTI_REDDITO set MODALITA = :M, DATA = :D, "
                                             "DESCRIZIONE = :DES, CIFRA = :C where ID_ACR = :ID"
                                           : "insert into ALTRI_COMPONENTI_REDDITO (ID_ACR, MODALITA, DATA, DESCRIZIONE, "
                                             "CIFRA) values (:ID, :M, :D, :DES, :C)");
        // Insert and update use the same parameter names, so this one chain of Set serves both.
        st.Set("ID", id).Set("M", r.MODALITA).Set("D", r.DATA).Set("DES", r.DESCRIZIONE).Set("C", r.CIFRA);
        st.Execute();
    });
    r.ID_ACR = id;
}

void EliminaAltroComponente(TSQLConnection& Dati, int ID_ACR) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from ALTRI_COMPONENTI_REDDITO where ID_ACR = :ID");
        st.Set("ID", ID_ACR);
        st.Execute();
    });
}

}  // namespace zelvora
