#include "app/documents/U_DocRicorsivi.h"

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
TDataNull Data(const zel::db::Statement& st, int i) {
    return st.IsNull(i) ? TDataNull() : TDataNull(st.GetDateTime(i));
}
zel::db::Value Valore(const TDataNull& d) { return d ? zel::db::Value(*d) : zel::db::Value(); }
}  // namespace

const std::vector<std::string>& Cadenze() {
    static const std::vector<std::string> c{"",           "Settimanale",    "Mensile",    "Trimestrale",
                                            "Semestrale", "Annuale",        "Bi-settimanale", "Bi-mestrale"};
    return c;
}

std::vector<TDocRicorsivo> DocumentiRicorsivi(TSQLConnection& Dati) {
    std::vector<TDocRicorsivo> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_RICO_DOC, RICO_DOC, ID_TMPL_DOC, PERIODO, GIORNO From RICO_DOC "
                                  "Order By ID_RICO_DOC");
        while (st.Next()) r.push_back({Intero(st, 0), Testo(st, 1), Intero(st, 2), Intero(st, 3), Intero(st, 4)});
    });
    return r;
}

int SalvaDocRicorsivo(TSQLConnection& Dati, TDocRicorsivo& d) {
    TTransazioneDati t(Dati);
    if (d.ID_RICO_DOC < 1) d.ID_RICO_DOC = Pk(t.Tr(), "ID_RICO_DOC");
    t.Tr().Execute("Update Or Insert Into RICO_DOC (ID_RICO_DOC, RICO_DOC, ID_TMPL_DOC, PERIODO, GIORNO) "
                   "Values (:K, :N, :T, :P, :G) Matching (ID_RICO_DOC)",
                   {{"K", d.ID_RICO_DOC},
                    {"N", d.RICO_DOC},
                    {"T", d.ID_TMPL_DOC > 0 ? zel::db::Value(d.ID_TMPL_DOC) : zel::db::Value()},
                    {"P", d.PERIODO > 0 ? zel::db::Value(d.PERIODO) : zel::db::Value()},
                    {"G", d.GIORNO}});
    t.Commit();
    return d.ID_RICO_DOC;
}

void CancellaDocRicorsivo(TSQLConnection& Dati, int ID_RICO_DOC) {
    TTransazioneDati t(Dati);
    t.Tr().Execute("Delete From RICO_CCC Where ID_RICO_DOC = :K", {{"K", ID_RICO_DOC}});
    t.Tr().Execute("Delete From RICO_DOC Where ID_RICO_DOC = :K", {{"K", ID_RICO_DOC}});
    t.Commit();
}

std::vector<TClienteRicorsivo> ClientiRicorsivi(TSQLConnection& Dati, int ID_RICO_DOC) {
    std::vector<TClienteRicorsivo> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select R.ID_RICO_CCC, R.ID_RICO_DOC, R.ID_CLI, R.DAL, R.AL, R.REVOCA, R.DATA_REVOCA, C.RAG, "
                              "C.DATA1, C.DATA2, C.NUMERIC1, C.CHAR1, C.CHAR2, C.CHAR3 From RICO_CCC R "
                              "Left Join CCC C On C.ID_CLI = R.ID_CLI Where R.ID_RICO_DOC = :K Order By R.ID_RICO_CCC");
        st.Set("K", ID_RICO_DOC);
        while (st.Next()) {
            TClienteRicorsivo c;
            c.ID_RICO_CCC = Intero(st, 0);
            c.ID_RICO_DOC = Intero(st, 1);
            c.ID_CLI = Intero(st, 2);
            c.DAL = Data(st, 3);
            c.AL = Data(st, 4);
            c.REVOCA = Intero(st, 5);
            c.DATA_REVOCA = Data(st, 6);
            c.RAG = Testo(st, 7);
            c.DATA1 = Data(st, 8);
            c.DATA2 = Data(st, 9);
            c.NUMERIC1 = st.IsNull(10) ? zel::Currency() : st.GetCurrency(10);
            c.CHAR1 = Testo(st, 11);
            c.CHAR2 = Testo(st, 12);
            c.CHAR3 = Testo(st, 13);
            r.push_back(std::move(c));
        }
    });
    return r;
}

int SalvaClienteRicorsivo(TSQLConnection& Dati, TClienteRicorsivo& c) {
    TTransazioneDati t(Dati);
    if (c.ID_RICO_CCC < 1) c.ID_RICO_CCC = Pk(t.Tr(), "ID_RICO_CCC");
    t.Tr().Execute("Update Or Insert Into RICO_CCC (ID_RICO_CCC, ID_RICO_DOC, ID_CLI, DAL, AL, REVOCA, DATA_REVOCA) "
                   "Values (:K, :D, :C, :DAL, :AL, :R, :DR) Matching (ID_RICO_CCC)",
                   {{"K", c.ID_RICO_CCC},
                    {"D", c.ID_RICO_DOC},
                    {"C", c.ID_CLI > 0 ? zel::db::Value(c.ID_CLI) : zel::db::Value()},
                    {"DAL", Valore(c.DAL)},
                    {"AL", Valore(c.AL)},
                    {"R", c.REVOCA},
                    {"DR", Valore(c.DATA_REVOCA)}});
    t.Commit();
    return c.ID_RICO_CCC;
}

void CancellaClienteRicorsivo(TSQLConnection& Dati, int ID_RICO_CCC) {
    TTransazioneDati t(Dati);
    t.Tr().Execute("Delete From RICO_CCC Where ID_RICO_CCC = :K", {{"K", ID_RICO_CCC}});
    t.Commit();
}

}  // namespace zelvora
