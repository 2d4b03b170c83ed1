#include "app/stock/U_Inventario.h"

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/stock/U_Magazzino.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

std::string SqlInventario(bool tutte) {
    return std::string(
               "select a.ID_AAA, a.ID_PADRE, a.CODA, a.CODN, a.DES, a.ACQ, a.LIFO, a.FIFO, a.CMEDIO, a.GIACENZA, a.D, "
               "c.D_BREVE, t.TAGLIA, k.COLORE, x.ALTRO, u.UM from AAA a "
               "left join TAGLIE t on t.ID_TAGLIA = a.ID_TAGLIA left join COLORI k on k.ID_COLORI = a.ID_COLORI "
               "left join ALTRO x on x.ID_ALTRO = a.ID_ALTRO "
               "left join CAT_DES c on c.ID_CAT = a.ID_CAT and c.ID_LING = 0 "
               "left join UM u on u.ID_UM = a.ID_UM where a.D = 0") +
           (tutte ? "" : " and a.GIACENZA > 0") + " order by a.DES, a.ID_AAA";
}

Currency TotaleInventario(Currency ACQ, Currency giacenza) { return Arrotonda(ACQ * giacenza, 2); }

void CalcolaValori(TSQLConnection& dati, TFunzioniMagazzino& fm, const TMetodiValore& metodi,
                   const CAvanzamento& avanzamento, const CAvviso& avviso) {
    if (metodi.Nessuno()) return;
    std::vector<int> articoli;
    {
        TTransazioneDati t(dati);
        for (const auto& [scelto, sql] : {std::pair{metodi.LIFO, "Update AAA Set LIFO=0"},
                                          std::pair{metodi.FIFO, "Update AAA Set FIFO=0"},
                                          std::pair{metodi.CostoMedio, "Update AAA Set CMEDIO=0"}})
            if (scelto) t.Tr().Execute(sql);
        zel::db::Statement st(t.Tr(), "select distinct a.ID_AAA from AAA a join CARICO_DET r on r.ID_AAA = a.ID_AAA "
                                      "where a.D = 0 order by a.ID_AAA");
        while (st.Next()) articoli.push_back(st.GetInt(0));
        t.Commit();
    }
    auto dillo = [&avviso](const std::string& t) {
        if (avviso) avviso(t);
    };
    const int totale = static_cast<int>(articoli.size());
    for (int n = 0; n < totale; ++n) {
        const int id = articoli[n];
        if (avanzamento) avanzamento(n + 1, totale);
        Currency g;
        try {
            Lettura(dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement st(tr, "select GIACENZA from AAA where ID_AAA = :A");
                st.Set("A", id);
                if (st.Next() && !st.IsNull(0)) g = st.GetCurrency(0);
            });
        } catch (const std::exception&) {
            dillo("Errore lettura giacenza Articolo: " + std::to_string(id));
            continue;
        }
        if (g <= Currency()) continue;
        auto esegui = [&](bool scelto, const char* nome, const std::function<void()>& f) {
            if (!scelto) return;
            try {
                f();
            } catch (const std::exception& e) {
                dillo(std::string(nome) + std::to_string(id) + "\n" + e.what());
            }
        };
        esegui(metodi.LIFO, "Errore calcolo LIFO Articolo: ", [&] { fm.LIFO(id); });
        esegui(metodi.FIFO, "Errore calcolo FIFO Articolo: ", [&] { fm.FIFO(id); });
        esegui(metodi.CostoMedio, "Errore calcoloCOSTO MEDIO Articolo: ", [&] { fm.CostoMedio(id); });
    }
}

TScomposizione Scomponi(zel::db::Transaction& tr, int ID_AAA, Currency giacenza, TMetodoScomposizione m) {
    TScomposizione s;
    const bool fifo = m == TMetodoScomposizione::FIFO;
    const std::vector<TCaricoDatato> carichi = CarichiValutazione(tr, ID_AAA, fifo ? kOrdineFIFO : kOrdineLIFO);
    if (m == TMetodoScomposizione::CostoMedio) {
        for (const TCaricoDatato& c : carichi) {
            s.Righe.push_back({c.DATDOC, c.S.PREZZO, c.S.QUAN, {}, c.S.PREZZO * c.S.QUAN});
            s.SommaQ += c.S.QUAN;
            s.SommaValore += s.Righe.back().Valore;
        }
        s.PrezzoMedio = s.SommaQ.IsZero() ? Currency() : s.SommaValore / s.SommaQ;
        s.CostoMedio = giacenza * s.PrezzoMedio;
        return s;
    }
    std::vector<TStrato> strati;
    for (const TCaricoDatato& c : carichi) strati.push_back(c.S);
    // The walk of the stored value: the rows beyond the stock keep 0.
    const std::vector<Currency> r = RimanenzeStrati(giacenza, strati);
    for (std::size_t i = 0; i < carichi.size(); ++i) {
        const Currency q = i < r.size() ? r[i] : Currency();
        s.Righe.push_back({carichi[i].DATDOC, carichi[i].S.PREZZO, carichi[i].S.QUAN, q, carichi[i].S.PREZZO * q});
        s.SommaValore += s.Righe.back().Valore;
    }
    return s;
}

}  // namespace zelvora
