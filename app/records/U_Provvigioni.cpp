#include "app/records/U_Provvigioni.h"

#include <functional>
#include <stdexcept>

#include "platform/core/DateTime.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
constexpr int kNotaCredito = 4, kDifferita = 10;
constexpr const char* kTipiFattura = "(2, 3, 4, 5, 9, 10)";

zel::Currency Val(const zel::db::Statement& st, int i) { return st.IsNull(i) ? zel::Currency() : st.GetCurrency(i); }

std::string TestoDoc(const zel::db::Statement& st, int nome, int num, int data) {
    return (st.IsNull(nome) ? std::string() : zel::Trim(st.GetString(nome))) + " N° " +
           (st.IsNull(num) ? std::string() : std::to_string(st.GetInt(num))) + " del: " +
           (st.IsNull(data) ? std::string() : zel::DateToStr(st.GetDateTime(data)));
}
}  // namespace

zel::Currency ProvvigioneRiga(zel::Currency imponibile, zel::Currency percentuale) {
    const long double v = static_cast<long double>(imponibile.Raw()) * static_cast<long double>(percentuale.Raw()) /
                          zel::Currency::Scale / 100.0L / zel::Currency::Scale;
    return MyDB::Euro2(v);
}

void SistemaProvvigioni(TSQLConnection& Dati) {
    UnitaDiLavoro(Dati, [](zel::db::Transaction& tr) {
        struct Riga {
            int id, idAaa, listino;
            zel::Currency imp, perc;
        };
        std::vector<Riga> righe;
        {
            zel::db::Statement st(tr,
                                  "select R.ID_DOCDET, R.ID_AAA, coalesce(M.ID_LISTINO, 0), R.IMPONIBILE, R.PERC_PROV "
                                  "from DOCDET R join DOCMAST M on M.ID_DOC = R.ID_DOC where R.ID_AAA > 0");
            while (st.Next()) righe.push_back({st.GetInt(0), st.GetInt(1), st.GetInt(2), Val(st, 3), Val(st, 4)});
        }
        zel::db::Statement listino(tr, "select PROVV from LISTINI_AAA where ID_LISTINO = :L and ID_AAA = :A");
        zel::db::Statement articolo(tr, "select PROVVIG from AAA where ID_AAA = :A");
        zel::db::Statement scrivi(tr, "update DOCDET set PERC_PROV = :P, PROV = :V, FIX = :F where ID_DOCDET = :ID");
        for (Riga& r : righe) {
            if (r.perc == zel::Currency()) {
                listino.Set("L", r.listino).Set("A", r.idAaa);
                if (listino.Next() && !listino.IsNull(0)) r.perc = listino.GetCurrency(0);
                while (listino.Next()) {
                }
                if (r.perc == zel::Currency()) {
                    articolo.Set("A", r.idAaa);
                    if (articolo.Next() && !articolo.IsNull(0)) r.perc = articolo.GetCurrency(0);
                    while (articolo.Next()) {
                    }
                }
            }
            scrivi.Set("P", r.perc).Set("V", ProvvigioneRiga(r.imp, r.perc)).Set("F", r.listino).Set("ID", r.id);
            scrivi.Execute();
        }
        std::vector<std::pair<int, int>> documenti;
        {
            zel::db::Statement st(tr, std::string("select ID_DOC, ID_TIPODOC from DOCMAST where ID_TIPODOC in ") +
                                          kTipiFattura + " and coalesce(PAGATO, 0) = 0");
            while (st.Next()) documenti.emplace_back(st.GetInt(0), st.GetInt(1));
        }
        zel::db::Statement perFattura(tr, "select sum(coalesce(PROV, 0)) from DOCDET where ID_FATT = :ID");
        zel::db::Statement perDoc(tr, "select sum(coalesce(PROV, 0)) from DOCDET where ID_DOC = :ID");
        zel::db::Statement tot(tr, "update DOCMAST set TOTPROV = :T where ID_DOC = :ID");
        for (const auto& [id, tipo] : documenti) {
            zel::db::Statement& s = tipo == kDifferita ? perFattura : perDoc;
            s.Set("ID", id);
            zel::Currency somma;
            if (s.Next() && !s.IsNull(0)) somma = s.GetCurrency(0);
            while (s.Next()) {
            }
            if (tipo == kNotaCredito) somma = -somma;
            tot.Set("T", MyDB::Euro2(static_cast<long double>(somma.Raw()) / zel::Currency::Scale)).Set("ID", id);
            tot.Execute();
        }
    });
}

std::vector<TRigaProvvErrata> RigheProvvErrate(TSQLConnection& Dati) {
    std::vector<TRigaProvvErrata> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(
            tr,
            "select R.ID_DOCDET, N.NOMEDOC, M.NUMDOC, M.DATDOC, case when R.ID_AAA < 1 then R.MEMO else A.DES end, "
            "R.IMPONIBILE, R.PERC_PROV, R.PROV, "
            "cast(coalesce(R.IMPONIBILE, 0) * coalesce(R.PERC_PROV, 0) / 100 as numeric(15, 2)) "
            "from DOCDET R join DOCMAST M on M.ID_DOC = R.ID_DOC left join NOMEDOC N on N.ID_NOMEDOC = M.ID_NOMEDOC "
            "left join AAA A on A.ID_AAA = R.ID_AAA "
            "where R.PROV <> cast(coalesce(R.IMPONIBILE, 0) * coalesce(R.PERC_PROV, 0) / 100 as numeric(15, 2)) "
            "order by M.ID_DOC, R.ID_DOCDET");
        while (st.Next())
            v.push_back({st.GetInt(0), TestoDoc(st, 1, 2, 3), st.IsNull(4) ? "" : st.GetString(4), Val(st, 5),
                         Val(st, 6), Val(st, 7), Val(st, 8)});
    });
    return v;
}

std::vector<TTotaleProvvErrato> TotaliProvvErrati(TSQLConnection& Dati) {
    std::vector<TTotaleProvvErrato> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(
            tr,
            "select M.ID_DOC, N.NOMEDOC, M.NUMDOC, M.DATDOC, M.TOTPROV, "
            "sum(case when M.ID_TIPODOC = 4 then -coalesce(R.PROV, 0) else coalesce(R.PROV, 0) end) "
            "from DOCMAST M join DOCDET R on R.ID_DOC = M.ID_DOC or R.ID_FATT = M.ID_DOC "
            "left join NOMEDOC N on N.ID_NOMEDOC = M.ID_NOMEDOC "
            "group by M.ID_DOC, N.NOMEDOC, M.NUMDOC, M.DATDOC, M.TOTPROV, M.ID_TIPODOC "
            "having coalesce(M.TOTPROV, 0) <> sum(case when M.ID_TIPODOC = 4 then -coalesce(R.PROV, 0) "
            "else coalesce(R.PROV, 0) end) "
            "order by M.ID_TIPODOC, N.NOMEDOC, M.NUMDOC");
        while (st.Next()) v.push_back({st.GetInt(0), TestoDoc(st, 1, 2, 3), Val(st, 4), Val(st, 5)});
    });
    return v;
}

void CorreggiRigheProvv(TSQLConnection& Dati, const std::vector<TRigaProvvErrata>& righe) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update DOCDET set PROV = :V where ID_DOCDET = :ID");
        for (const TRigaProvvErrata& r : righe) {
            st.Set("V", r.ProvCalc).Set("ID", r.ID_DOCDET);
            st.Execute();
        }
    });
}

void CorreggiTotaliProvv(TSQLConnection& Dati, const std::vector<TTotaleProvvErrato>& totali) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update DOCMAST set TOTPROV = :V where ID_DOC = :ID");
        for (const TTotaleProvvErrato& t : totali) {
            st.Set("V", t.CalcProv).Set("ID", t.ID_DOC);
            st.Execute();
        }
    });
}

std::vector<TProvvArticolo> ProvvigioniArticoli(TSQLConnection& Dati, int idAge) {
    std::vector<TProvvArticolo> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select P.ID_AGENTI_PROVV, P.ID_AAA, A.CODA, A.CODN, A.DES, P.PROVV from AGENTI_PROVV P "
                              "join AAA A on A.ID_AAA = P.ID_AAA where P.ID_AGE = :ID_AGE order by A.DES");
        st.Set("ID_AGE", idAge);
        const auto t = [&](int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); };
        while (st.Next()) v.push_back({st.GetInt(0), st.GetInt(1), t(2), t(3), t(4), Val(st, 5)});
    });
    return v;
}

namespace {
int Aggiungi(TSQLConnection& Dati, int idAge, const std::string& sorgente) {
    int n = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        std::vector<int> articoli;
        {
            zel::db::Statement st(tr, sorgente);
            st.Set("ID_AGE", idAge);
            while (st.Next()) articoli.push_back(st.GetInt(0));
        }
        zel::db::Statement ins(tr,
                               "update or insert into AGENTI_PROVV (ID_AGE, ID_AAA) values (:ID_AGE, :ID_AAA) "
                               "matching (ID_AGE, ID_AAA) returning ID_AGENTI_PROVV");
        for (int a : articoli) {
            ins.Set("ID_AGE", idAge).Set("ID_AAA", a);
            ins.Execute();
            ++n;
        }
    });
    return n;
}
}  // namespace

int AggiungiTuttiArticoliAgente(TSQLConnection& Dati, int idAge) {
    return Aggiungi(Dati, idAge,
                    "select A.ID_AAA from AAA A where coalesce(A.D, 0) = 0 and not exists (select 1 from AGENTI_PROVV P "
                    "where P.ID_AGE = :ID_AGE and P.ID_AAA = A.ID_AAA) order by A.ID_AAA");
}

int AggiungiArticoliVendutiAgente(TSQLConnection& Dati, int idAge) {
    return Aggiungi(Dati, idAge,
                    "select distinct R.ID_AAA from DOCDET R join DOCMAST M on M.ID_DOC = R.ID_DOC where M.ID_AGE = :ID_AGE "
                    "and R.ID_AAA > 0 and not exists (select 1 from AGENTI_PROVV P where P.ID_AGE = :ID_AGE and "
                    "P.ID_AAA = R.ID_AAA)");
}

int SalvaProvvigioneArticolo(TSQLConnection& Dati, int idAge, TProvvArticolo r) {
    if (r.ID_AAA < 1) throw std::runtime_error("Scegliere l'articolo della riga");
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        {
            zel::db::Statement st(tr,
                                  "select count(*) from AGENTI_PROVV where ID_AGE = :A and ID_AAA = :I "
                                  "and ID_AGENTI_PROVV <> :ID");
            st.Set("A", idAge).Set("I", r.ID_AAA).Set("ID", r.ID_AGENTI_PROVV);
            if (st.Next() && st.GetInt(0) > 0)
                throw std::runtime_error("L'articolo " + r.DES + " ha già una provvigione per questo agente");
        }
        if (r.ID_AGENTI_PROVV < 1) r.ID_AGENTI_PROVV = MyDB::Pk(tr, "ID_AGENTI_PROVV");
        zel::db::Statement st(tr,
                              "update or insert into AGENTI_PROVV (ID_AGENTI_PROVV, ID_AGE, ID_AAA, PROVV) "
                              "values (:ID, :A, :I, :P) matching (ID_AGENTI_PROVV)");
        st.Set("ID", r.ID_AGENTI_PROVV).Set("A", idAge).Set("I", r.ID_AAA).Set("P", r.PROVV);
        st.Execute();
    });
    return r.ID_AGENTI_PROVV;
}

void CancellaProvvigioneArticolo(TSQLConnection& Dati, int id) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from AGENTI_PROVV where ID_AGENTI_PROVV = :ID");
        st.Set("ID", id);
        st.Execute();
    });
}

std::vector<TNodoRete> ReteAgenti(TSQLConnection& Dati) {
    std::vector<TNodoRete> tutti;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select R.ID_AGENTI_RETE, coalesce(R.PADRE, -1), coalesce(R.ID_AGE, 0), A.RAG, R.PROVV "
                              "from AGENTI_RETE R left join AGENTI A on A.ID_AGE = R.ID_AGE order by R.ID_AGENTI_RETE");
        while (st.Next())
            tutti.push_back({st.GetInt(0), st.GetInt(1), st.GetInt(2), 0, st.IsNull(3) ? "" : zel::Trim(st.GetString(3)),
                             Val(st, 4)});
    });
    // Depth-first from the roots; a node whose parent is missing counts as a root.
    std::vector<TNodoRete> v;
    std::vector<bool> fatto(tutti.size(), false);
    std::function<void(int, int)> figli = [&](int padre, int livello) {
        for (std::size_t i = 0; i < tutti.size(); ++i)
            if (!fatto[i] && tutti[i].PADRE == padre) {
                fatto[i] = true;
                tutti[i].Livello = livello;
                v.push_back(tutti[i]);
                figli(tutti[i].ID, livello + 1);
            }
    };
    figli(-1, 0);
    for (std::size_t i = 0; i < tutti.size(); ++i)
        if (!fatto[i]) {
            fatto[i] = true;
            v.push_back(tutti[i]);
            figli(tutti[i].ID, 1);
        }
    return v;
}

int SalvaNodoRete(TSQLConnection& Dati, TNodoRete n) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        if (n.ID < 1) n.ID = MyDB::Pk(tr, "ID_AGENTI_RETE");
        zel::db::Statement st(tr,
                              "update or insert into AGENTI_RETE (ID_AGENTI_RETE, PADRE, ID_AGE, PROVV) "
                              "values (:ID, :P, :A, :V) matching (ID_AGENTI_RETE)");
        st.Set("ID", n.ID).Set("P", n.PADRE).Set("A", n.ID_AGE).Set("V", n.PROVV);
        st.Execute();
    });
    return n.ID;
}

void CancellaNodoRete(TSQLConnection& Dati, int id) {
    const auto rete = ReteAgenti(Dati);
    std::vector<int> via{id};
    for (std::size_t k = 0; k < via.size(); ++k)
        for (const TNodoRete& n : rete)
            if (n.PADRE == via[k]) via.push_back(n.ID);
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from AGENTI_RETE where ID_AGENTI_RETE = :ID");
        for (int x : via) {
            st.Set("ID", x);
            st.Execute();
        }
    });
}

void CancellaTuttiArticoliAgente(TSQLConnection& Dati, int idAge) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "delete from AGENTI_PROVV where ID_AGE = :ID");
        st.Set("ID", idAge);
        st.Execute();
    });
}

}  // namespace zelvora

namespace zelvora {

namespace {
const char* const kDaDocumenti =
    " from DOCMAST M join AGENTI G on G.ID_AGE = M.ID_AGE join CCC C on C.ID_CLI = M.ID_CLI "
    "join NOMEDOC N on N.ID_NOMEDOC = M.ID_NOMEDOC "
    "where M.ID_TIPODOC in (2, 3, 4, 5, 9, 10) and M.DATDOC between :DA and :A";
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : zel::Trim(st.GetString(i)); }
zel::Currency Cifra(const zel::db::Statement& st, int i) { return st.IsNull(i) ? zel::Currency() : st.GetCurrency(i); }
}  // namespace

std::vector<TDocumentoProvv> DocumentiProvvigioni(TSQLConnection& Dati, zel::TDateTime da, zel::TDateTime a) {
    std::vector<TDocumentoProvv> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("select M.ID_DOC, M.ID_TIPODOC, coalesce(M.PAGATO, 0), G.RAG, C.RAG, N.NOMEDOC, "
                                              "M.NUMDOC, M.ALFADOC, M.DATDOC, coalesce(M.TOTMERCE, 0) - coalesce(M.TOTSCONTO, 0), "
                                              "M.PROVV, M.TOTPROV") +
                                      kDaDocumenti + " order by upper(G.RAG), M.DATDOC, M.NUMDOC");
        st.Set("DA", da);
        st.Set("A", a);
        while (st.Next()) {
            TDocumentoProvv d;
            d.ID_DOC = st.GetInt(0);
            d.ID_TIPODOC = st.GetInt(1);
            d.PAGATO = st.GetInt(2);
            d.Agente = Testo(st, 3);
            d.Cliente = Testo(st, 4);
            d.Documento = Testo(st, 5) + " " + (st.IsNull(6) ? std::string() : std::to_string(st.GetInt(6))) + Testo(st, 7) +
                          " " + (st.IsNull(8) ? std::string() : zel::DateToStr(st.GetDateTime(8)));
            d.Base = Cifra(st, 9);
            d.PROVV = Cifra(st, 10);
            d.TOTPROV = Cifra(st, 11);
            v.push_back(std::move(d));
        }
    });
    return v;
}

std::vector<TRigaDocumentoProvv> RigheDocumentoProvv(TSQLConnection& Dati, int idDoc, int tipoDoc) {
    std::vector<TRigaDocumentoProvv> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("select R.ID_DOCDET, coalesce(R.FIX, 0), R.ID_AAA, A.DES, R.MEMO, R.IMPONIBILE, "
                                              "R.PERC_PROV, R.PROV from DOCDET R left join AAA A on A.ID_AAA = R.ID_AAA where ") +
                                      (tipoDoc == 10 ? "R.ID_FATT" : "R.ID_DOC") + " = :ID order by R.ID_DOCDET");
        st.Set("ID", idDoc);
        while (st.Next()) {
            TRigaDocumentoProvv r;
            r.ID_DOCDET = st.GetInt(0);
            r.FIX = st.GetInt(1);
            r.Articolo = !st.IsNull(2) && st.GetInt(2) == -1 ? Testo(st, 4) : Testo(st, 3);
            r.Imponibile = Cifra(st, 5);
            r.Percentuale = Cifra(st, 6);
            r.Prov = Cifra(st, 7);
            v.push_back(std::move(r));
        }
    });
    return v;
}

zel::Currency ImpostaProvvigioneDocumento(TSQLConnection& Dati, int idDoc, zel::Currency provv, int pagato) {
    zel::Currency totale;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement base(tr, "select coalesce(TOTMERCE, 0) - coalesce(TOTSCONTO, 0) from DOCMAST where ID_DOC = :ID");
        base.Set("ID", idDoc);
        if (!base.Next()) throw std::runtime_error("Documento " + std::to_string(idDoc) + " non trovato");
        const zel::Currency b = base.GetCurrency(0);
        tr.Execute("update DOCMAST set PROVV = :P, PAGATO = :G, TOTPROV = :T where ID_DOC = :ID",
                   {{"P", provv}, {"G", pagato}, {"T", ProvvigioneRiga(b, provv)}, {"ID", idDoc}});
        zel::db::Statement letto(tr, "select TOTPROV from DOCMAST where ID_DOC = :ID");
        letto.Set("ID", idDoc);
        if (letto.Next()) totale = Cifra(letto, 0);
    });
    return totale;
}

std::vector<TTotaleAgente> TotaliAgenti(TSQLConnection& Dati, zel::TDateTime da, zel::TDateTime a) {
    std::vector<TTotaleAgente> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, std::string("select G.RAG, sum(coalesce(M.TOTPROV, 0))") + kDaDocumenti +
                                      " group by G.RAG, M.ID_AGE order by 1");
        st.Set("DA", da);
        st.Set("A", a);
        while (st.Next()) v.push_back({Testo(st, 0), Cifra(st, 1)});
    });
    return v;
}

}  // namespace zelvora
