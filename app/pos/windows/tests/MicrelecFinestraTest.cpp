// The Micrelec panel opened by class name, as the maintenance window's "Pannello
// di controllo" opens it, against our register on a pseudo-terminal pair: the
// port opened from the panel, the till list uploaded, the daily closure asked
// first, a wrong pass phrase refused.
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <deque>

#include <gtest/gtest.h>

#include "app/core/U_ObjComuni.h"
#include "app/core/windows/U_RegistroFinestre.h"
#include "app/documents/windows/U_DocumentiAccompagnatori.h"
#include "app/pos/windows/U_Micrelec.h"
#include "app/pos/windows/U_RegCassa.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "testing/MicrelecSimulato.h"

using namespace zel::ui;

namespace {

class Risposte : public IDialogPort {
public:
    std::vector<std::string> Testi;
    std::deque<TModalResult> Esiti;
    TModalResult MessageDlg(const DialogRequest& r) override {
        Testi.push_back(r.text);
        if (Esiti.empty()) return mrOk;
        const TModalResult m = Esiti.front();
        Esiti.pop_front();
        return m;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return true; }
};

class MicrelecFinestra : public ::testing::Test {
protected:
    void SetUp() override {
        dati.SetDatabase(azienda.Params(0).database);
        {
            zelvora::TTransazioneDati t(dati);
            // The template's VAT 7 at 22 %.
            t.Tr().Execute("INSERT INTO AAA (ID_AAA, CODN, DES, ID_IVA, D, CASSA) VALUES (701, '123', 'Pane/integrale', 7, 0, 1)");
            t.Tr().Execute("UPDATE OR INSERT INTO LISTINI_AAA (ID_LISTINO, ID_AAA, LISTINO) VALUES (1, 701, 2) "
                           "MATCHING (ID_LISTINO, ID_AAA)");
            t.Commit();
        }
        a.Documento.Rec.Dati = &dati;
        zelvora::ImpostaAmbienteDocumenti(a);
        zelvora::RegistraFinestreCassa();
        app.SetTimerService(tempo);
        app.SetDialogPort(risposte);
        ::setenv("ZELVORA_SERIALE_1", reg.Percorso().c_str(), 1);
        reg.Rispondi([](const std::string& r) -> std::string {
            if (r == "v/") return "00/0/2/1.05/2/120/1/20/10/8/5/6/7/30/";
            return "00/0/2/";
        });
    }
    void TearDown() override {
        if (TForm* f = zelvora::IstanzaFinestra("TFMicrelec")) delete f;
        ::unsetenv("ZELVORA_SERIALE_1");
    }
    // The panel's line timer ticks until `fatto` holds (false after 5 s).
    template <class F>
    bool Pompa(zelvora::TFMicrelec& f, F fatto) {
        const auto fine = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fatto()) {
            if (std::chrono::steady_clock::now() > fine) return false;
            pollfd p{f.Modello().Linea.Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) tempo->Advance(50);
        }
        return true;
    }
    zel::testing::CompanyCopy azienda{{0}};
    zel::testing::MicrelecSimulato reg;
    zelvora::TSQLConnection dati;
    zelvora::TAmbienteDocumenti a;
    TApplication app;
    std::shared_ptr<VirtualTimerService> tempo = std::make_shared<VirtualTimerService>();
    std::shared_ptr<Risposte> risposte = std::make_shared<Risposte>();
};

TEST_F(MicrelecFinestra, OpenedByNameItTalksToTheRegisterAndUploadsTheTillList) {
    auto* f = dynamic_cast<zelvora::TFMicrelec*>(zelvora::CreaFinestraUnaVolta("TFMicrelec"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(zelvora::CreaFinestraUnaVolta("TFMicrelec"), f);  // one panel at a time
    f->cbPorta->UserSelect(0);
    f->BtnApriPorta->Click();
    ASSERT_TRUE(reg.AttendiRichieste(1));
    ASSERT_TRUE(Pompa(*f, [&] { return f->Modello().maxPLU == 1; }));
    EXPECT_EQ(f->MemoInfo->Lines()[3], "Total PLU’s number: 1");
    EXPECT_EQ(f->edArticoliInvio->Text(), "1");
    EXPECT_EQ(f->lblFiscale->Caption(), "Fiscal status (2)");
    EXPECT_TRUE(f->clFiscale->Checked(1));  // "Day is open"

    f->BtnInvia->Click();
    EXPECT_EQ(f->Pagine->ActivePage(), f->PagInvia);
    f->BtnAggiungiCampi->Click();
    ASSERT_EQ(f->ListaArticoli->Items().Count(), 1);
    f->BtnInviaPLU->Click();
    ASSERT_TRUE(Pompa(*f, [&] { return !risposte->Testi.empty(); }));
    EXPECT_EQ(risposte->Testi.back(), "fine invio -> maxAAA");
    EXPECT_EQ(reg.Richieste().back(), "P/1/123/Pane\\integrale/7//2.44/99999/0//");

    // The closure cannot be undone: cancelled, nothing goes out.
    const std::size_t prima = reg.Richieste().size();
    risposte->Esiti = {mrCancel};
    f->BtnChiusura->Click();
    EXPECT_EQ(reg.Richieste().size(), prima);
    risposte->Esiti = {mrOk};
    f->BtnChiusura->Click();
    ASSERT_TRUE(reg.AttendiRichieste(prima + 1));
    EXPECT_EQ(reg.Richieste().back(), "x/7/0/0");

    f->edFrase->SetText("indovina");
    f->BtnAttiva->Click();
    EXPECT_EQ(risposte->Testi.back(), "Password errata !");
    EXPECT_FALSE(f->BtnComando->Enabled());
}

// The counts typed on the panel go through the program's whole-number rule: what it
// cannot read, or a count below zero, is refused naming the field and nothing goes
// out; "1.000" is a thousand.
TEST_F(MicrelecFinestra, TypedCountsTheRuleCannotReadAreRefusedByTheirCommands) {
    auto* f = dynamic_cast<zelvora::TFMicrelec*>(zelvora::CreaFinestraUnaVolta("TFMicrelec"));
    ASSERT_NE(f, nullptr);
    struct Caso {
        TEdit* casella;
        TButton* comando;
        const char* testo;
        const char* avviso;
    };
    const Caso casi[] = {
        {f->edArticoliInvio, f->BtnAggiungiCampi, "8x", "Valore non valido per N° articoli: 8x"},
        {f->edArticoliInvio, f->BtnAggiungiCampi, "2,5", "Valore non valido per N° articoli: 2,5"},
        {f->edArticoliInvio, f->BtnAggiungiCampi, "-1", "Valore non valido per N° articoli: -1"},
        {f->edArticoliScarico, f->BtnScaricaReg, "10k", "Valore non valido per N° articoli: 10k"},
        {f->edAliquote, f->BtnScriviReparti, "5 aliquote", "Valore non valido per n° aliquote: 5 aliquote"},
    };
    const std::size_t richieste = reg.Richieste().size();
    for (const Caso& c : casi) {
        risposte->Testi.clear();
        c.casella->SetText(c.testo);
        c.comando->Click();
        EXPECT_EQ(risposte->Testi, (std::vector<std::string>{c.avviso})) << c.testo;
        EXPECT_EQ(f->ListaArticoli->Items().Count(), 0) << c.testo;
    }
    EXPECT_EQ(reg.Richieste().size(), richieste);
    // A count being typed keeps the last one the rule could read.
    f->edArticoliScarico->SetText("250");
    f->edArticoliScarico->SetText("250x");
    EXPECT_EQ(f->Modello().ArticoliScarico, 250);

    risposte->Testi.clear();
    f->edArticoliInvio->SetText("1.000");
    f->BtnAggiungiCampi->Click();
    EXPECT_TRUE(risposte->Testi.empty());
    EXPECT_EQ(f->ListaArticoli->Items().Count(), 1);
}

}  // namespace
