/*
 * Reads and writes the VAT register counters, lists the regimes and repairs journal data with
 * set-based SQL. Reads go through Lettura and changes through UnitaDiLavoro, so the statements of
 * one repair belong to one unit. The protocol repair returns the registration numbers it skipped,
 * which AvvisoScrittureSaltate turns into a message.
 */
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
        // The table name is joined into the text because SQL cannot bind one as a parameter. The
        // outer Exists restricts the update to accounts with a differing subject name; without it,
        // accounts with no subject would get a null DES.
        for (const char* soggetti : {"CCC", "FORN"})
            zel::db::Statement(tr, std::string("Update PDC_IT P Set DES = (Select First 1 Coalesce(S.RAG, '') From ") +
                                       soggetti + " S Where S.CCON = P.CCO) Where Exists (Select 1 From " + soggetti +
                                       " S Where S.CCON = P.CCO And Coalesce(S.RAG, '') <> Coalesce(P.DES, ''))")
                .Execute();
        // A null RIVA does not equal 0, so the VAT lines of such an entry stay.
        zel::db::Statement(tr,
                           "Delete From REIV R Where Exists (Select 1 From PN P Where P.ID_PN = R.ID_PN And "
                           "P.NSOGG Is Null And P.RIVA = 0)")
            .Execute();
    });
}

std::vector<int> EliminaProtocolliNonRichiesti(const TAmbienteRecord& amb) {
    std::vector<int> saltate;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Emptied inside the body, so running the body again would not list numbers twice.
        saltate.clear();
        // Shared by both statements, which append the comparison: an entry with STAMPATO 1 and the
        // other two null sums to 1, so it is listed and keeps its number.
        const std::string daTogliere =
            " PN P Where P.NPROT Is Not Null And Exists (Select 1 From CAUS C Where C.ID_CAUS = P.ID_CAUS And "
            "Coalesce(C.TNUMPRO, 0) = 0) And Coalesce(P.STAMPATO, 0) + Coalesce(P.STAMIVA, 0) + Coalesce(P.BLOCCO, 0)";
        zel::db::Statement st(tr, "Select P.NREG From" + daTogliere + " <> 0 Order By P.NREG");
        while (st.Next()) saltate.push_back(st.IsNull(0) ? 0 : st.GetInt(0));
        // The first five characters are " PN P", and the Set clause has to go between them and the
        // Where. A change to the start of the shared text must change both fives.
        zel::db::Statement(tr, "Update" + daTogliere.substr(0, 5) + " Set NPROT = Null" + daTogliere.substr(5) + " = 0")
            .Execute();
    });
    return saltate;
}

// For 12 and 15 the text ends in "reg.: 12 15".
std::string AvvisoScrittureSaltate(const std::vector<int>& nreg) {
    if (nreg.empty()) return {};
    std::string t = "Scritture stampate o bloccate lasciate come sono, N° reg.:";
    for (int n : nreg) t += " " + std::to_string(n);
    return t;
}

}  // namespace zelvora
