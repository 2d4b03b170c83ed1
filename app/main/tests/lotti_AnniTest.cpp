// The program's own run on a company with two fiscal years: new keys of a batch
// typed on a document row and of a registry card come from the table's generator,
// first brought past the other year's, and a new card reaches the other year.
// The user service and the worker are fakes; everything else is the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main/windows/U_AvvioDati.h"
#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/main/tests/DueAnniDiProva.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "app/records/windows/U_SchedaBase.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/StdCtrls.h"
#include "testing/CompanyTemplate.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;

class AnniNelProgramma : public prova::DueAnni {
protected:
    static void Esegui(const fs::path& f, const std::string& sql) {
        zel::db::Connection c(prova::ParametriDb(f));
        zel::db::Transaction tr(c);
        tr.Execute(sql);
        tr.Commit();
    }
    static std::string Testo(const fs::path& f, const std::string& sql) {
        zel::db::Connection c(prova::ParametriDb(f));
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
    }
    // Unlike DueAnni::Programma, no answers scripted at the modal windows.
    bool Programma(const std::function<void(TAvvioDati&)>& lavoro) {
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<prova::ServizioFinto>();
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati& dati, TFormMain&) {
            lavoro(dati);
            fatto = true;
        };
        return prova::EseguiProgrammaDiProva(std::move(o)) == 0 && fatto;
    }
};

TEST_F(AnniNelProgramma, LaChiaveDelLottoSuperaQuellaDellAltroAnno) {
    Esegui(anno1, "set generator G_LOTTO to 5000");
    int chiave = 0;
    ASSERT_TRUE(Programma([&](TAvvioDati& dati) {
        const auto& nuovo = AmbienteDocumenti().Documento.NuovoLotto;
        ASSERT_TRUE(nuovo);
        zel::db::Transaction tr(dati.Dati.Connessione());
        chiave = nuovo(tr);
        tr.Commit();
    }));
    EXPECT_EQ(chiave, 5001);
    EXPECT_EQ(Testo(db, "select gen_id(G_LOTTO, 0) from RDB$DATABASE"), "5001");
    EXPECT_EQ(Testo(anno1, "select gen_id(G_LOTTO, 0) from RDB$DATABASE"), "5001");
    for (const auto& m : messaggi) ADD_FAILURE() << m;
}

TEST_F(AnniNelProgramma, UnaBancaNuovaArrivaNellAltroAnnoConLaStessaChiave) {
    Esegui(anno1, "set generator G_BAN to 6000");
    int chiave = 0;
    ASSERT_TRUE(Programma([&](TAvvioDati&) {
        auto* f = dynamic_cast<TSchedaBase*>(CreaFinestraUnaVolta("TFBanche"));
        ASSERT_NE(f, nullptr);
        f->NAV->new_->Click();
        dynamic_cast<zel::ui::TEdit*>(f->FindComponent("AGE"))->SetText("Banca dei due anni");
        f->NAV->Salva->Click();
        chiave = f->Chiave();
        delete f;
    }));
    EXPECT_EQ(chiave, 6001);
    EXPECT_EQ(Testo(anno1, "select AGE from BAN where ID_BAN = 6001"), "Banca dei due anni");
    for (const auto& m : messaggi) ADD_FAILURE() << m;
}

}  // namespace
