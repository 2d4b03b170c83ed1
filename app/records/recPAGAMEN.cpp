#include "app/records/recPAGAMEN.h"

#include "app/core/U_FunzioniDatabase.h"
#include "app/records/recPNCONT.h"
#include "platform/core/Text.h"

namespace zelvora {

void rPAGAMEN::Carica(const TAmbienteRecord& amb, int ID) {
    *this = rPAGAMEN{};
    if (ID < 1) {
        FRATE = 1;
        Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) { FN = LeggiNumeratore(tr, "PAGAMEN"); });
        return;
    }
    CaricaRecord(*this, amb, "PAGAMEN", "ID_PAG", ID);
}

TRegolaPagamento rPAGAMEN::Regola() const {
    TRegolaPagamento r;
    r.RATE = FRATE;
    r.PAGIVA = FPAGIVA;
    r.INIZ_GG = FINIZ_GG;
    r.INIZ_MM = FINIZ_MM;
    r.INIZ_FM = FINIZ_FM;
    r.INIZ_FM_GG = FINIZ_FM_GG;
    r.INT_GG = FINT_GG;
    r.INT_MM = FINT_MM;
    r.INT_FM = FINT_FM;
    r.INT_FM_GG = FINT_FM_GG;
    r.SC_AGO_GG = FSC_AGO_GG;
    r.SC_AGO_MM = FSC_AGO_MM;
    r.SC_NAT_GG = FSC_NAT_GG;
    r.SC_NAT_MM = FSC_NAT_MM;
    return r;
}

int rPAGAMEN::Salva(const TAmbienteRecord& amb, bool inserimento) {
    if (zel::Trim(FPAGAME).empty()) return 0;
    FINIZ_FM_GG = FINIZ_FM ? LimitaGiornoFineMese(FINIZ_FM_GG) : 0;
    FINT_FM_GG = FINT_FM ? LimitaGiornoFineMese(FINT_FM_GG) : 0;
    const rPAGAMEN prima = *this;
    return SalvaRecord(
        amb, "Pagamento",
        [&](zel::db::Transaction& tr) {
            if (FID_PAG < 1) FID_PAG = MyDB::Pk(tr, "ID_PAGAMEN");
            if (inserimento) FN = MyDB::newN(tr, "PAGAMEN");
            zel::db::Params p;
            Parametri(p);
            ScriviRiga(tr, "PAGAMEN", "ID_PAG", NomiCampi(), p, "Pagamento");
            return FID_PAG;
        },
        [&] { *this = prima; });
}

std::vector<TVoceApp> ModiIvaPagamento(TSQLConnection& Dati) {
    std::vector<TVoceApp> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select ID, PAGIVA from APP where PAGIVA<>'' order by ID");
        while (st.Next()) v.push_back({st.GetInt(0), zel::Trim(st.GetString(1))});
    });
    return v;
}

}  // namespace zelvora
