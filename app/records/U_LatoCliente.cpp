#include "app/records/U_LatoCliente.h"

#include "platform/core/Text.h"

namespace zelvora {

std::vector<TScadenzaSoggetto> ScadenzeSoggetto(TSQLConnection& Dati, int cf, int idChi, int filtro) {
    std::vector<TScadenzaSoggetto> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select ID_SCADFA, SCAD, NDOC, DATDOC, IMPOR, PAGATO, RIF from SCADFA "
                              "where CF = :CF and ID_CHI = :ID_CHI and (:F = 2 or coalesce(PAGATO, 0) = :F) "
                              "order by SCAD, ID_SCADFA");
        st.Set("CF", cf).Set("ID_CHI", idChi).Set("F", filtro);
        while (st.Next()) {
            TScadenzaSoggetto s;
            s.ID_SCADFA = st.GetInt(0);
            if (!st.IsNull(1)) s.SCAD = st.GetDateTime(1);
            s.NDOC = st.IsNull(2) ? "" : zel::Trim(st.GetString(2));
            if (!st.IsNull(3)) s.DATDOC = st.GetDateTime(3);
            s.IMPOR = st.IsNull(4) ? zel::Currency() : st.GetCurrency(4);
            s.PAGATO = st.IsNull(5) ? 0 : st.GetInt(5);
            s.RIF = st.IsNull(6) ? "" : st.GetString(6);
            v.push_back(s);
        }
    });
    return v;
}

std::vector<TArticoloAcquistato> ArticoliAcquistati(TSQLConnection& Dati, int idCli) {
    std::vector<TArticoloAcquistato> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select distinct R.ID_AAA, A.CODA, A.CODN, A.DES, T.TAGLIA, C.COLORE, X.ALTRO "
                              "from DOCDET R join DOCMAST M on M.ID_DOC = R.ID_DOC join AAA A on A.ID_AAA = R.ID_AAA "
                              "left join TAGLIE T on T.ID_TAGLIA = A.ID_TAGLIA left join COLORI C on C.ID_COLORI = A.ID_COLORI "
                              "left join ALTRO X on X.ID_ALTRO = A.ID_ALTRO where M.ID_CLI = :ID order by A.DES");
        st.Set("ID", idCli);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next()) v.push_back({st.GetInt(0), t(1), t(2), t(3) + " " + t(4) + " " + t(5) + " " + t(6)});
    });
    return v;
}

int AggiungiAlListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag, const std::vector<int>& articoli) {
    int lis = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        {
            zel::db::Statement st(tr, "select first 1 ID_LISTINO from NOME_LISTINI where CLIENTE = :C order by ID_LISTINO");
            st.Set("C", idCli);
            if (st.Next()) lis = st.GetInt(0);
        }
        if (lis < 1) {
            lis = MyDB::Pk(tr, "ID_NOME_LISTINI");
            zel::db::Statement n(tr, "insert into NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) values (:ID, :L, :C)");
            n.Set("ID", lis).Set("L", Taglia("Lis. " + rag, 20)).Set("C", idCli);
            n.Execute();
            zel::db::Statement c(tr, "update CCC set ID_LISTINO = :L where ID_CLI = :C");
            c.Set("L", lis).Set("C", idCli);
            c.Execute();
        }
        zel::db::Statement ins(tr,
                               "insert into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA) select :K, :L, :A from RDB$DATABASE "
                               "where not exists (select 1 from LISTINI_AAA where ID_LISTINO = :L and ID_AAA = :A)");
        for (int a : articoli) {
            ins.Set("K", MyDB::Pk(tr, "ID_LISTINI_AAA")).Set("L", lis).Set("A", a);
            ins.Execute();
        }
    });
    return lis;
}

}  // namespace zelvora

namespace zelvora {

std::vector<TRigaTabellaAnagrafica> TabellaAnagrafica(TSQLConnection& Dati, bool fornitori, const std::string& filtro) {
    std::vector<TRigaTabellaAnagrafica> v;
    const std::string sql = std::string("select ") + (fornitori ? "ID_FOR" : "ID_CLI") +
                            ", N, RAG, INDI, LOCALITA, PROV, PIVA, CFIS, CCON from " + (fornitori ? "FORN" : "CCC") +
                            " where coalesce(D, 0) = 0 and (cast(:F as varchar(80)) = '' or upper(RAG) containing "
                            "cast(:F as varchar(80)) or upper(LOCALITA) containing cast(:F as varchar(80)) or "
                            "upper(PIVA) containing cast(:F as varchar(80))) order by N";
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, sql);
        st.Set("F", Taglia(zel::UpperCase(zel::Trim(filtro)), 80));
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next())
            v.push_back({st.GetInt(0), st.IsNull(1) ? 0 : st.GetInt(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)});
    });
    return v;
}

}  // namespace zelvora
