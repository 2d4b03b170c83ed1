// The program's own start on a company whose deferred invoices may carry the
// customer discount twice: after connecting, the discount procedure runs and
// "Controllo Sconti" comes up with those invoices; one taken as correct stays out
// of it at the next start, and with none left the window never shows. The user
// service and the worker are fakes; everything else is the program's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/windows/U_Main.h"
#include "app/core/windows/U_Messaggi.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_ControlloSconti.h"
#include "app/main/tests/InstallazioneDiProva.h"
#include "app/main/windows/Programma.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "testing/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace zelvora;
using namespace zel::ui;

// Two deferred invoices whose rows already carry the customer's 5 % while the head
// discounts again, and one already taken as correct.
std::vector<std::string> FattureScontoDoppio() {
    return {
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (201, 10, 5, '2026-03-31', '5', 5, 0, 0, '5', 4.75, 0)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (202, 10, 6, '2026-03-31', '5', 5, 0, 0, '5', 9.50, null)",
        "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO, SCONTOC, "
        "SCONTO, TOTSCONTO, CP) VALUES (203, 10, 7, '2026-03-31', '5', 5, 0, 0, '5', 4.75, 99)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2011, 201, 201, -1, 'riga', 1, 100, 5)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2021, 202, 202, -1, 'riga', 1, 100, 5)",
        "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_FATT, ID_AAA, MEMO, QUANTITA, PREZZO, SCONTOCAL) VALUES (2031, 203, 203, -1, 'riga', 1, 100, 5)",
    };
}

// The user at the modal windows: a message box is answered with the button
// captioned `risposta` when it has one (else its first), its text kept.
class Utente : public IModalRunner {
public:
    std::vector<std::string> testi;
    std::string risposta = "OK";
    void RunModal(TForm& form) override {
        if (auto* d = dynamic_cast<TMsgDlg*>(&form)) {
            testi.push_back(d->Msg->Caption());
            if (d->No->Visible() && d->No->Caption() == risposta) d->No->Click();
            else d->Ok->Click();
            return;
        }
        if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
    }
    void EndModal(TForm&) override {}
};

class ControlloScontiNelProgramma : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        db = prova::InstallaProgramma(dir.Path(), condivisioni.Path());
    }
    void TearDown() override { ::unsetenv("ZELVORA_DIR"); }
    void Esegui(const std::vector<std::string>& sql) {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c);
        for (const std::string& s : sql) tr.Execute(s);
        tr.Commit();
    }
    std::string Testo(const std::string& sql) {
        zel::db::Connection c(prova::ParametriDb(db));
        zel::db::Transaction tr(c, zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement st(tr, sql);
        return st.Next() && !st.IsNull(0) ? st.GetString(0) : std::string("<null>");
    }
    // Starts the program unattended; `passo` at its main window, given the check window (or nullptr).
    bool Programma(const std::function<void(TFControlloSconti*)>& passo) {
        TOpzioniProgramma o;
        o.Servizio = std::make_shared<prova::ServizioFinto>();
        o.Worker = std::make_shared<prova::WorkerFinto>();
        o.Messaggi = std::make_shared<prova::Messaggi>(messaggi);
        o.Risposte = utente;
        bool fatto = false;
        o.AllaFine = [&](TAvvioDati&, TFormMain&) {
            passo(dynamic_cast<TFControlloSconti*>(IstanzaFinestra("TFControlloSconti")));
            fatto = true;
        };
        return prova::EseguiProgrammaDiProva(std::move(o)) == 0 && fatto;
    }
    static std::vector<int> Numeri(const TFControlloSconti& f) {
        std::vector<int> v;
        for (const TFatturaSconti& x : f.Fatture()) v.push_back(x.NUMDOC);
        return v;
    }
    std::string NonRegistrate() const {
        std::vector<std::string> tutti = utente->testi;
        tutti.insert(tutti.end(), messaggi.begin(), messaggi.end());
        for (const std::string& t : tutti)
            if (t.find("non registrata") != std::string::npos) return t;
        return "";
    }

    zel::testing::TempDir dir, condivisioni;
    fs::path db;
    std::shared_ptr<Utente> utente = std::make_shared<Utente>();
    std::vector<std::string> messaggi;
};

TEST_F(ControlloScontiNelProgramma, AfterConnectingTheInvoicesToCheckAreShownAndOneTakenAsCorrectLeaves) {
    std::vector<std::string> sql = FattureScontoDoppio();
    sql.emplace_back("UPDATE DOCMAST SET SCONTO_CLI_TIPO = NULL WHERE ID_DOC = 202");
    Esegui(sql);
    ASSERT_TRUE(Programma([&](TFControlloSconti* f) {
        ASSERT_NE(f, nullptr) << NonRegistrate();
        EXPECT_TRUE(f->Visible());
        ASSERT_EQ(Numeri(*f), (std::vector<int>{5, 6}));
        int corretto = -1;
        for (int c = 0; c < f->GrSconti->ColumnCount(); ++c)
            if (f->GrSconti->Columns(c).FieldName == "CORRETTO") corretto = c;
        f->GrSconti->UserCellClick(0, corretto);
        EXPECT_EQ(Numeri(*f), (std::vector<int>{6}));
    }));
    EXPECT_EQ(NonRegistrate(), "");
    ASSERT_FALSE(utente->testi.empty());
    EXPECT_EQ(utente->testi.back(), "cosiderare corretto il documento n°5 del:31/03/2026");
    EXPECT_EQ(Testo("select CP from DOCMAST where ID_DOC = 201"), "99");
    // The discount procedure ran: an old head reads as discount on the total.
    EXPECT_EQ(Testo("select SCONTO_CLI_TIPO from DOCMAST where ID_DOC = 202"), "0");

    std::vector<int> seconda;
    ASSERT_TRUE(Programma([&](TFControlloSconti* f) {
        ASSERT_NE(f, nullptr);
        seconda = Numeri(*f);
    }));
    EXPECT_EQ(seconda, (std::vector<int>{6}));
}

TEST_F(ControlloScontiNelProgramma, WithNothingToCheckTheWindowNeverShows) {
    std::vector<std::string> sql = FattureScontoDoppio();
    sql.emplace_back("UPDATE DOCMAST SET CP = 99 WHERE ID_DOC IN (201, 202)");
    Esegui(sql);
    bool assente = false;
    ASSERT_TRUE(Programma([&](TFControlloSconti* f) { assente = f == nullptr; }));
    EXPECT_TRUE(assente);
    EXPECT_EQ(NonRegistrate(), "");
}

}  // namespace
