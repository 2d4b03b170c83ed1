#include "app/journal/U_CassettoPN.h"

#include "platform/db/Statement.h"

namespace zelvora {

std::vector<TContatoreRegistro> ContatoriRegistriAcquisto(const TAmbienteRecord& amb) {
    std::vector<TContatoreRegistro> v;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_REG, REGISTRO, NPROT From REGISTRI_IVA Where TIPO = 1 Order By ID_REG");
        while (st.Next())
            v.push_back({st.GetInt(0), st.IsNull(1) ? "" : st.GetString(1), st.IsNull(2) ? 0 : st.GetInt(2)});
    });
    return v;
}

void ScriviContatoreRegistro(const TAmbienteRecord& amb, int idReg, int nprot) {
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement(tr, "Update REGISTRI_IVA Set NPROT = :N Where ID_REG = :ID").Bind({{"N", nprot}, {"ID", idReg}}).Execute();
    });
}

std::vector<TVoceLista> RegimiContabilitaSemplificata(const TAmbienteRecord& amb) {
    std::vector<TVoceLista> v;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_CS, REGIME From CONTABILITA_SEMPLIFICATA Order By ID_CS");
        while (st.Next()) v.emplace_back(st.GetInt(0), st.IsNull(1) ? "" : st.GetString(1));
    });
    return v;
}

void ManutenzionePrimaNota(const TAmbienteRecord& amb) {
    UnitaDiLavoro(amb.Connessione(), [](zel::db::Transaction& tr) {
        for (const char* soggetti : {"CCC", "FORN"})
            zel::db::Statement(tr, std::string("Update PDC_IT P Set DES = (Select First 1 Coalesce(S.RAG, '') From ") +
                                       soggetti + " S Where S.CCON = P.CCO) Where Exists (Select 1 From " + soggetti +
                                       " S Where S.CCON = P.CCO And Coalesce(S.RAG, '') <> Coalesce(P.DES, ''))")
                .Execute();
        zel::db::Statement(tr,
                           "Delete From REIV R Where Exists (Select 1 From PN P Where P.ID_PN = R.ID_PN And "
                           "P.NSOGG Is Null And P.RIVA = 0)")
            .Execute();
    });
}

void EliminaProtocolliNonRichiesti(const TAmbienteRecord& amb) {
    UnitaDiLavoro(amb.Connessione(), [](zel::db::Transaction& tr) {
        zel::db::Statement(tr,
                           "Update PN P Set NPROT = Null Where P.NPROT Is Not Null And Exists (Select 1 From CAUS C "
                           "Where C.ID_CAUS = P.ID_CAUS And Coalesce(C.TNUMPRO, 0) = 0)")
            .Execute();
    });
}

}  // namespace zelvora
