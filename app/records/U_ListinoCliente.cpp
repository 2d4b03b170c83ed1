/*
 * Prices the rows of a customer's own list and manages the list in the database. The three Prezzo
 * functions work only on a TPrezziListino in memory: one figure is typed, the others are derived,
 * and LISTINO receives the net price to be stored. Storing is a separate step, SalvaPrezzoListino,
 * which writes LISTINO alone. RigheListinoCliente supplies the rows with their figures already
 * filled in. Creating, filling and deleting a list each run in one transaction.
 */
#include "app/records/U_ListinoCliente.h"

#include "app/core/U_FunzioniGlobali.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {
using zel::Currency;
long double D(Currency c) { return static_cast<long double>(c.Raw()) / Currency::Scale; }
Currency Arr(long double v, int dec) { return ArrotondaImporto(v, dec); }
// Net prices derived from another figure keep four decimals in LISTINO, so that the VAT-inclusive
// price can be rebuilt. At 22% a gross of 10.01 gives 8.2049, which leads back to 10.01; the
// two-decimal 8.20 would give 10.00.
Currency Dec4(long double v) { return ArrotondaImporto(v, 4); }
Currency Perc(long double v) { return ArrotondaImporto(v, 3); }
long double Iva(const TPrezziListino& r) { return 1.0L + D(r.ALIVA) / 100.0L; }

// RS from a price; nullopt when it cannot be computed.
std::optional<Currency> Ricarico(const TPrezziListino& r, long double p) {
    // The tests on ACQ and RIF prevent a division by zero. A purchase price of 80 sold at 100 is a
    // markup of 25; a reference price of 100 sold at 80 is a discount of 20.
    if (p == 0) return std::nullopt;
    if (r.RICARICO == 0 && r.ACQ != Currency()) return Perc((p - D(r.ACQ)) / D(r.ACQ) * 100.0L);
    if (r.RICARICO == 1 && r.RIF != Currency()) return Perc((D(r.RIF) - p) / D(r.RIF) * 100.0L);
    return std::nullopt;
}
}  // namespace

// The typed price is kept as given; only the VAT-inclusive one is rounded to `dec`. When no
// percentage can be computed RS becomes 0, whereas PrezzoDaIvato leaves the old RS.
void PrezzoDaPrezzo(TPrezziListino& r, Currency p, int dec) {
    r.RS = Ricarico(r, D(p)).value_or(Currency());
    r.PREZZO = p;
    r.PREZZO_IVATO = Arr(D(p) * Iva(r), dec);
    r.LISTINO = p;
}

void PrezzoDaIvato(TPrezziListino& r, Currency g, int dec) {
    const Currency p = Dec4(D(g) / Iva(r));
    if (auto s = Ricarico(r, D(p))) r.RS = *s;
    r.PREZZO = Arr(D(p), dec);
    r.PREZZO_IVATO = g;
    r.LISTINO = p;
}

// The reverse of Ricarico: 25 on a purchase price of 80 gives 100, and 20 off a reference price of
// 100 gives 80. The VAT-inclusive price starts from the four-decimal net price, not from the
// rounded PREZZO.
void PrezzoDaRicarico(TPrezziListino& r, Currency s, int dec) {
    r.RS = s;
    long double p = D(r.PREZZO);
    if (r.RICARICO == 0) p = D(r.ACQ) * (1.0L + D(s) / 100.0L);
    else if (r.RICARICO == 1) p = D(r.RIF) * (1.0L - D(s) / 100.0L);
    else {
        // With any other RICARICO there is no base to compute from: RS is taken, the two prices
        // are only rounded and LISTINO stays unchanged.
        r.PREZZO = Arr(p, dec);
        r.PREZZO_IVATO = Arr(D(r.PREZZO_IVATO), dec);
        return;
    }
    const Currency p4 = Dec4(p);
    r.PREZZO = Arr(p, dec);
    r.PREZZO_IVATO = Arr(D(p4) * Iva(r), dec);
    r.LISTINO = p4;
}

int ListinoDelCliente(TSQLConnection& Dati, int idCli) {
    int id = 0;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select first 1 ID_LISTINO from NOME_LISTINI where CLIENTE = :C order by ID_LISTINO");
        st.Set("C", idCli);
        if (st.Next()) id = st.GetInt(0);
    });
    return id;
}

bool ListinoDiCliente(TSQLConnection& Dati, int idListino) {
    bool si = false;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select coalesce(CLIENTE, 0) from NOME_LISTINI where ID_LISTINO = :L");
        st.Set("L", idListino);
        si = st.Next() && st.GetInt(0) > 0;
    });
    return si;
}

// An existing list raises the error before anything is written. The new list and the customer's
// reference to it are then saved together.
int CreaListinoCliente(TSQLConnection& Dati, int idCli, const std::string& rag) {
    if (ListinoDelCliente(Dati, idCli) > 0)
        throw ERecord("Listino", "Listino per il cliente è già stato creato,\nse non si vedono gli articoli sotto "
                                 "selezionarlo nella scheda principale!");
    int id = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        id = MyDB::Pk(tr, "ID_NOME_LISTINI");
        zel::db::Statement st(tr, "insert into NOME_LISTINI (ID_LISTINO, LISTINO, CLIENTE) values (:ID, :L, :C)");
        st.Set("ID", id).Set("L", Taglia("Lis. " + rag, 20)).Set("C", idCli);
        st.Execute();
        zel::db::Statement c(tr, "update CCC set ID_LISTINO = :ID where ID_CLI = :C");
        c.Set("ID", id).Set("C", idCli);
        c.Execute();
    });
    return id;
}

int ListinoPredefinito(TSQLConnection& Dati) {
    int v = 1;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // ListinoDefault among the APP settings.
        zel::db::Statement st(tr, "select VARIE from APP where ID = 2");
        // A missing row, a null or a text that is not a number all leave 1.
        if (st.Next() && !st.IsNull(0)) v = zel::StrToIntDef(zel::Trim(st.GetString(0)), 1);
    });
    return v;
}

// Without a list nothing happens. The order of the two updates on CCC matters: ID_LISTINO2 is
// first moved off the deleted list, then copied to ID_LISTINO. Deleting list 12 with default 1
// turns an alternative of 12 into 1 for both keys; an alternative of 3 stays, and both become 3. A
// null alternative stays null and is copied as such.
void CancellaListinoCliente(TSQLConnection& Dati, int idCli, int listinoDefault) {
    const int lis = ListinoDelCliente(Dati, idCli);
    if (lis < 1) return;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement r(tr, "delete from LISTINI_AAA where ID_LISTINO = :L");
        r.Set("L", lis);
        r.Execute();
        zel::db::Statement n(tr, "delete from NOME_LISTINI where CLIENTE = :C");
        n.Set("C", idCli);
        n.Execute();
        zel::db::Statement c(tr,
                             "update CCC set ID_LISTINO2 = case when ID_LISTINO2 = :L then :D else ID_LISTINO2 end "
                             "where ID_CLI = :C");
        c.Set("L", lis).Set("D", listinoDefault).Set("C", idCli);
        c.Execute();
        zel::db::Statement c2(tr, "update CCC set ID_LISTINO = ID_LISTINO2 where ID_CLI = :C");
        c2.Set("C", idCli);
        c2.Execute();
    });
}

int AggiungiTuttiArticoli(TSQLConnection& Dati, int idListino) {
    if (idListino <= 5) return 0;
    int n = 0;
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        // The missing items are collected before the first insert, since the query looks at the
        // same table the inserts fill.
        std::vector<int> articoli;
        {
            zel::db::Statement st(tr,
                                  "select A.ID_AAA from AAA A where coalesce(A.D, 0) = 0 and coalesce(A.ID_PADRE, 0) <> 0 "
                                  "and not exists (select 1 from LISTINI_AAA L where L.ID_LISTINO = :L and "
                                  "L.ID_AAA = A.ID_AAA) order by A.ID_AAA");
            st.Set("L", idListino);
            while (st.Next()) articoli.push_back(st.GetInt(0));
        }
        zel::db::Statement ins(tr, "insert into LISTINI_AAA (ID_LAAA, ID_LISTINO, ID_AAA) values (:K, :L, :A)");
        for (int a : articoli) {
            ins.Set("K", MyDB::Pk(tr, "ID_LISTINI_AAA")).Set("L", idListino).Set("A", a);
            ins.Execute();
            ++n;
        }
    });
    return n;
}

std::vector<TRigaListinoCliente> RigheListinoCliente(TSQLConnection& Dati, int idListino) {
    std::vector<TRigaListinoCliente> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "select ID_LAAA, ID_AAA, CODA, DES, RICARICO, ACQ, LISTINO_RIFERIMENTO, ALIVA, RS, PREZZO, "
                              "PREZZO_IVATO, LISTINO from P_LISTINO_CLIENTE(:L)");
        st.Set("L", idListino);
        const auto c = [&](int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); };
        while (st.Next()) {
            TRigaListinoCliente r;
            r.ID_LAAA = st.IsNull(0) ? 0 : st.GetInt(0);
            r.ID_AAA = st.IsNull(1) ? 0 : st.GetInt(1);
            r.CODA = st.IsNull(2) ? "" : st.GetString(2);
            r.DES = st.IsNull(3) ? "" : st.GetString(3);
            // The values are matched by position, so the order must follow the members of
            // TPrezziListino. A null RICARICO becomes 0 and is treated as a markup.
            r.Prezzi = {st.IsNull(4) ? 0 : st.GetInt(4), c(5), c(6), c(7), c(8), c(9), c(10), c(11)};
            v.push_back(r);
        }
    });
    return v;
}

// An `idLaaa` that matches no row updates nothing.
void SalvaPrezzoListino(TSQLConnection& Dati, int idLaaa, Currency listino) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update LISTINI_AAA set LISTINO = :P where ID_LAAA = :ID");
        st.Set("P", listino).Set("ID", idLaaa);
        st.Execute();
    });
}

}  // namespace zelvora
