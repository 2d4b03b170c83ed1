// The mail and batch windows, headless, opened the way the main menu opens them
// (by class name from the window registry) on a company copied from the template.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/ui/FileDialogs.h"

#include <filesystem>
#include <fstream>

#include "app/core/windows/U_RegistroFinestre.h"
#include "app/reports/U_ImpostazioniMail.h"
#include "app/reports/U_ModuloReport.h"
#include "app/reports/windows/U_Anteprima.h"
#include "app/reports/windows/U_FinestreReport.h"
#include "app/reports/windows/U_ImpostazioniMail.h"
#include "app/reports/windows/U_ImportaReport.h"
#include "app/reports/windows/U_IndyMail.h"
#include "app/reports/windows/U_MailSpedite.h"
#include "app/reports/windows/U_StampaDocumentoDaA.h"
#include "app/reports/windows/U_TuttiReport.h"
#include "platform/os/Process.h"
#include "platform/ui/Headless.h"
#include "testing/CompanyTemplate.h"
#include "CartellaProgramma.h"

using namespace zel::ui;
namespace fs = std::filesystem;

namespace {

template <class T>
T* Trova(TComponent& owner) {
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (auto* t = dynamic_cast<T*>(owner.Components(i))) return t;
    return nullptr;
}

TEST(FinestreMail, SettingsWindowStoresAnAccountAndOpensTestAndLog) {
    zel::testing::CompanyCopy azienda({0});
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    std::vector<std::string> messaggi;
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    modulo.Amb.Avviso = [&](const std::string& t) { messaggi.push_back(t); };
    modulo.Mail.Frase = "frase";
    modulo.Mail.Messaggio = modulo.Amb.Avviso;
    zelvora::TDatiReport dr;
    dr.ReportDir = (azienda.DataRoot() / "Report").string() + "/";
    std::filesystem::create_directories(azienda.DataRoot() / "Report" / "01-Vendite");
    zelvora::TRepView::Porte porte;
    std::vector<std::string> anteprime;  // the previews opened, by title
    porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const zelvora::TOpzioniAnteprima& o) {
        anteprime.push_back(o.Titolo);
        zelvora::ApriAnteprima(std::move(p), o);
    };
    modulo.RepView = std::make_unique<zelvora::TRepView>(modulo.Amb, [dr] { return dr; }, porte);
    zelvora::ImpostaModuloReport(&modulo);
    zelvora::RegistraFinestreReport();
    {
        auto* f = dynamic_cast<zelvora::TFImpostazioniMail*>(zelvora::CreaFinestraUnaVolta("TFImpostazioniMail"));
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->BtnTest->Enabled());  // no account yet
        f->BtnNuovo->Click();
        EXPECT_EQ(f->cxSMTP_PORT->Text(), "25");
        f->cxFROM_NAME->SetText("Ufficio");
        f->cxFROM_MAIL->SetText("ufficio@figli.it");
        f->cxSMTP_HOST->SetText("");
        f->cxAUTENTICAZIONE->SetItemIndex(1);
        f->cxLOGIN->SetText("ufficio");
        f->cxPSWRD->SetText("segreta");
        f->cxSSL_TLS->SetChecked(true);
        f->SslTlsClick();
        EXPECT_EQ(f->cxUSE_TLS->ItemIndex(), 1);
        // A port that does not read is refused, not saved as 25 or 0.
        f->cxSMTP_PORT->SetText("25x");
        risposte->testi.clear();
        f->BtnSalva->Click();
        ASSERT_EQ(risposte->testi.size(), 1u);
        EXPECT_EQ(risposte->testi[0], "La porta SMTP \"25x\" non è valida: scrivere un numero da 1 a 65535");
        EXPECT_TRUE(zelvora::TImpostazioniMail(dati, "frase").Chiavi().empty());
        f->cxSMTP_PORT->SetText("25");
        f->BtnSalva->Click();
        zelvora::TImpostazioniMail r(dati, "frase");
        ASSERT_EQ(r.Chiavi().size(), 1u);
        EXPECT_EQ(r.Leggi(r.Chiavi().front()).Password, "segreta");
        EXPECT_EQ(r.Leggi(r.Chiavi().front()).SMTP_PORT, 25);

        f->BtnTabella->Click();
        auto* log = Trova<zelvora::TFEMAIL_SPEDITE>(app);
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->Spedite().RecordCount(), 0);

        f->BtnTest->Click();
        auto* mail = Trova<zelvora::TFIndyMail>(app);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->cxOggetto->Text(), "Invio di prova");
        EXPECT_EQ(mail->cxDa->Items()[mail->cxDa->ItemIndex()], "Ufficio  [ufficio@figli.it]");
        // "+" attaches the file chosen in the file dialog; a cancelled dialog attaches nothing.
        auto fileScelti = std::make_shared<zel::ui::ScriptedFileDialogs>();
        zel::ui::SetFileDialogPort(fileScelti);
        const std::string allegato = (azienda.DataRoot() / "listino.txt").string();
        std::ofstream(allegato) << "listino";
        fileScelti->Answers = {allegato, std::nullopt};
        mail->cxAllega->Click();
        mail->cxAllega->Click();
        ASSERT_EQ(mail->cxAllegati->Items().Count(), 1);
        EXPECT_EQ(mail->cxAllegati->Items()[0], allegato);
        ASSERT_EQ(fileScelti->Asked.size(), 2u);
        EXPECT_FALSE(fileScelti->Asked[0].Save);
        // A server that is not there: the failure is reported and the window closes.
        // The address typed after "+" is committed by the send itself.
        mail->cxAButton->Click();
        mail->cxAEdit->SetText("cliente@esempio.it");
        mail->cxBOK->Click();
        ASSERT_FALSE(messaggi.empty());
        EXPECT_EQ(messaggi.back().rfind("TMyMail.MandaMail\r\n", 0), 0u);
        app.ProcessPosted();
        EXPECT_EQ(Trova<zelvora::TFIndyMail>(app), nullptr);
        log->Close();
        f->Close();
        app.ProcessPosted();
    }
    {
        // The batch window lists the document types present and the documents of the chosen one.
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute("INSERT INTO CCC (ID_CLI, RAG) VALUES (9001, 'Rossi')");
        // The template's "Fattura".
        t.Tr().Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC, ID_TIPODOC, ID_CLI, NUMDOC, DATDOC) VALUES (9001, 10, 2, 9001, 12, '2026-03-15')");
        t.Commit();
    }
    {
        auto* b = dynamic_cast<zelvora::TFStampaDocumentoDaA*>(zelvora::CreaFinestraUnaVolta("TFStampaDocumentoDaA"));
        ASSERT_NE(b, nullptr);
        int indice = -1;
        for (int i = 0; i < b->cxTipoDoc->Items().Count(); ++i)
            if (b->cxTipoDoc->Items()[i] == "Fattura") indice = i;
        ASSERT_GE(indice, 0);
        b->cxTipoDoc->SetItemIndex(indice);
        b->FiltroCambiato();
        EXPECT_EQ(b->Regole().DocStampa().RecordCount(), 1);
        // A bound that cannot be read lists, prints and sends nothing (was taken as 12, or as no bound).
        for (const char* testo : {"12x", "dodici"}) {
            b->cxDa->SetText(testo);
            b->FiltroCambiato();
            EXPECT_EQ(b->DsDoc->DataSet(), nullptr) << testo;
            risposte->testi.clear();
            b->Stampa->Click();
            ASSERT_EQ(risposte->testi.size(), 1u) << testo;
            EXPECT_EQ(risposte->testi[0], std::string("Valore non valido per Da numero: ") + testo);
        }
        b->cxDa->SetText("");
        b->FiltroCambiato();
        ASSERT_NE(b->DsDoc->DataSet(), nullptr);
        EXPECT_EQ(b->Regole().DocStampa().RecordCount(), 1);
        b->bSpunta->Click();  // untick every row, then tick them again
        EXPECT_EQ(b->Regole().DocStampa().FieldByName("STAMPA").AsInteger(), 0);
        b->bSpunta->Click();
        EXPECT_EQ(b->Regole().DocStampa().FieldByName("STAMPA").AsInteger(), 1);
        b->cxFiltroDate->SetChecked(false);
        b->FiltroDateClick();
        EXPECT_EQ(b->cxFiltroDate->Caption(), "Filtro date NON attivo");
        b->Close();
        app.ProcessPosted();
    }
    {
        // The main menu's "Configurazione report" lists every area's templates in the print window.
        auto* c = dynamic_cast<zelvora::TFTuttiReport*>(zelvora::CreaFinestraUnaVolta("TFTuttiReport"));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Caption(), "Configurazione report");
        c->cxPrivacy->SetText("Informativa d'esempio");
        // Templates dropped on the window go to the import window (the last one
        // stays there); other files are ignored.
        const auto nuovo = azienda.DataRoot() / "Scaricato.zrp";
        std::ofstream(nuovo) << "<report name='n' description='01-Vendite'><page/></report>";
        const auto altro = azienda.DataRoot() / "Altro.ZRP";
        std::ofstream(altro) << "<report name='a'><page/></report>";
        std::ofstream(azienda.DataRoot() / "fattura.pdf") << "%PDF";
        fs::create_directories(azienda.DataRoot() / "Report" / "00-Primo");
        c->DropFiles({altro.string(), (azienda.DataRoot() / "fattura.pdf").string()});
        auto* imp = Trova<zelvora::TFImportaReport>(app);
        ASSERT_NE(imp, nullptr);
        EXPECT_EQ(imp->Caption(), "Importa report");
        EXPECT_EQ(imp->cxReport->Text(), "Altro");
        EXPECT_EQ(imp->cxCartella->Text(), "00-Primo");  // no description: the first folder
        c->DropFiles({nuovo.string()});
        EXPECT_EQ(Trova<zelvora::TFImportaReport>(app), imp);  // one window
        EXPECT_EQ(imp->cxReport->Text(), "Scaricato");
        EXPECT_EQ(imp->cxCartella->Text(), "01-Vendite");  // the folder its description names
        ASSERT_EQ(imp->ListaCartelle->Root().Count(), 2);
        imp->ListaCartelle->SetFocusedNode(imp->ListaCartelle->Root().Items(0));
        EXPECT_EQ(imp->cxCartella->Text(), "00-Primo");
        imp->ListaCartelle->SetFocusedNode(imp->ListaCartelle->Root().Items(1));
        // A name with a path in it is refused; the window stays for another try.
        risposte->testi.clear();
        imp->cxReport->SetText("../fuori");
        imp->BtnOk->Click();
        ASSERT_EQ(risposte->testi.size(), 1u);
        EXPECT_EQ(risposte->testi[0].rfind("Errore nel salvataggio del report !\r\n", 0), 0u);
        EXPECT_EQ(Trova<zelvora::TFImportaReport>(app), imp);
        imp->cxReport->SetText("Scaricato");
        imp->BtnOk->Click();
        app.ProcessPosted();
        EXPECT_EQ(Trova<zelvora::TFImportaReport>(app), nullptr);
        EXPECT_TRUE(fs::exists(azienda.DataRoot() / "Report" / "01-Vendite" / "Scaricato.zrp"));
        ASSERT_EQ(c->Albero->Root().Count(), 2);  // the configuration's tree lists it at once
        c->Albero->SetExpanded(c->Albero->Root().Items(1), true);
        ASSERT_EQ(c->Albero->Root().Items(1)->Count(), 1);
        EXPECT_EQ(c->Albero->Root().Items(1)->Items(0)->Text(0), "Scaricato.zrp");
        fs::remove(azienda.DataRoot() / "Report" / "00-Primo");
        fs::create_directories(azienda.DataRoot() / "Report" / "01-Vendite" / "Vecchi");
        fs::create_directories(azienda.DataRoot() / "Report" / "02-Vuota");
        c->CreaAlberoReport();
        // The areas only; an area's templates are read when it is opened, once;
        // a folder inside an area is no template; an empty area cannot be opened.
        ASSERT_EQ(c->Albero->Root().Count(), 2);
        TTreeListNode* area = c->Albero->Root().Items(0);
        EXPECT_EQ(area->Text(0), "01-Vendite");
        EXPECT_TRUE(area->HasChildren);
        EXPECT_FALSE(c->Albero->Root().Items(1)->HasChildren);
        EXPECT_EQ(area->Count(), 0);
        EXPECT_EQ(c->ReportPath(), "");
        c->Albero->SetFocusedNode(c->Albero->Root().Items(1));
        c->Albero->SetExpanded(area, true);
        EXPECT_EQ(c->Albero->FocusedNode(), area);  // the opened area takes the focus
        ASSERT_EQ(area->Count(), 1);
        c->Albero->SetExpanded(area, false);
        c->Albero->SetExpanded(area, true);
        ASSERT_EQ(area->Count(), 1);
        TTreeListNode* modello = area->Items(0);
        EXPECT_TRUE(modello->ShowButtons);
        EXPECT_FALSE(area->ShowButtons);
        c->Albero->SetFocusedNode(modello);
        EXPECT_EQ(c->ReportPath(), dr.ReportDir + "01-Vendite/Scaricato.zrp");
        // A template row's "Video" previews that template, whichever row had the focus.
        c->Albero->SetFocusedNode(area);
        ASSERT_EQ(c->Albero->Columns()[0].Buttons, (std::vector<std::string>{"Video", "Stampa", "Modifica"}));
        c->Albero->ButtonClick(modello, 0, 0);
        EXPECT_EQ(c->Albero->FocusedNode(), modello);
        EXPECT_EQ(anteprime, (std::vector<std::string>{"Scaricato"})) << (messaggi.empty() ? "" : messaggi.back());
        EXPECT_NE(Trova<zelvora::TFAnteprima>(app), nullptr);
        c->Albero->ButtonClick(area, 0, 0);  // an area row carries no buttons
        EXPECT_EQ(anteprime.size(), 1u);
        // A double click on the logo: the chosen bitmap becomes LogoAZ.jpg of the report
        // folder and is shown; a file that is no picture leaves the logo as it was.
        EXPECT_TRUE(c->ImgLogo->Picture().Empty());
        const std::string bmp = (azienda.DataRoot() / "logo.bmp").string();
        TBitmap(40, 20, 0xFF2040A0u).SaveToFile(bmp);
        const std::string falso = (azienda.DataRoot() / "falso.jpg").string();
        std::ofstream(falso) << "non sono un'immagine";
        auto scelte = std::make_shared<zel::ui::ScriptedFileDialogs>();
        zel::ui::SetFileDialogPort(scelte);
        scelte->Answers = {bmp, falso};
        c->ImgLogo->DblClick();
        EXPECT_EQ(c->ImgLogo->Picture().Format(), TPictureFormat::Jpeg);
        EXPECT_NE(scelte->Asked.at(0).Filter.find("Bitmaps (*.bmp)|*.bmp"), std::string::npos);
        std::ifstream logo(dr.ReportDir + "LogoAZ.jpg", std::ios::binary);
        const std::string jpeg((std::istreambuf_iterator<char>(logo)), {});
        ASSERT_GT(jpeg.size(), 2u);
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        c->ImgLogo->DblClick();
        ASSERT_FALSE(risposte->testi.empty());
        EXPECT_EQ(risposte->testi.back().rfind("Immagine non leggibile", 0), 0u);
        EXPECT_EQ(c->ImgLogo->Picture().Format(), TPictureFormat::Jpeg);
        EXPECT_TRUE(c->ImgSfondo->Picture().Empty());
        c->Close();
        app.ProcessPosted();
        std::ifstream in(dr.ReportDir + "privacy.txt");
        std::string privacy((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(privacy, "Informativa d'esempio");
    }
    zelvora::ImpostaModuloReport(nullptr);
    dati.Close();
}

TEST(FinestreMail, ComposeWindowOffersTheAddressesAndSendsToTheCheckedOnes) {
    zel::testing::CompanyCopy azienda({0});
    {
        zelvora::TSQLConnection d;
        d.SetDatabase(azienda.Params(0).database);
        zelvora::TTransazioneDati t(d);
        t.Tr().Execute("INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL, BCC) VALUES (1, 'Ufficio', 'ufficio@figli.it', 'archivio@figli.it')");
        t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, CHI, ID_CHI, EMAIL, PRE) VALUES (9001, 'C', 7, 'y@cliente.it', 0)");
        t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, CHI, ID_CHI, EMAIL, PRE) VALUES (9002, 'C', 7, 'x@cliente.it', 1)");
        t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, CHI, ID_CHI, EMAIL, PRE) VALUES (9003, 'F', 8, 'x@fornitore.it', 0)");
        t.Tr().Execute("INSERT INTO EMAIL (ID_EMAIL, CHI, ID_CHI, EMAIL, PRE) VALUES (9004, 'F', 8, 'y@fornitore.it', 0)");
        t.Commit();
        d.Close();
    }
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    zelvora::ImpostaModuloReport(&modulo);
    {
        // The workstation has no account: "(Nessuna mail predefinita)", and no account's blind copy.
        zelvora::TFIndyMail* m = zelvora::ApriComposizione();
        EXPECT_EQ(m->cxDa->Items()[m->cxDa->ItemIndex()], "(Nessuna mail predefinita)");
        EXPECT_EQ(m->cxCCn->Items().Count(), 0);
        m->Close();
        app.ProcessPosted();
    }
    modulo.AccountMail = 1;
    {
        zelvora::TFIndyMail* m = zelvora::ApriComposizione();
        m->Show();
        auto elenco = [](const TCheckListBox& l) {
            std::string s;
            for (int i = 0; i < l.Items().Count(); ++i) s += (s.empty() ? "" : " ") + l.Items()[i] + (l.Checked(i) ? "+" : "-");
            return s;
        };
        EXPECT_EQ(elenco(*m->cxCCn), "archivio@figli.it+") << "the account's blind copy starts checked";
        m->SetID_CLI_indy(7);
        EXPECT_EQ(elenco(*m->cxA), "x@cliente.it+ y@cliente.it-");
        EXPECT_EQ(elenco(*m->cxCC), "x@cliente.it- y@cliente.it-");
        EXPECT_EQ(elenco(*m->cxCCn), "archivio@figli.it+ x@cliente.it- y@cliente.it-");
        m->SetID_FOR_indy(8);  // no preferred address: the first one
        EXPECT_EQ(elenco(*m->cxA), "x@fornitore.it+ y@fornitore.it-");

        // "+" puts the text box in the list's place; leaving it commits the address.
        m->cxCCButton->Click();
        EXPECT_TRUE(m->cxCCEdit->Visible());
        EXPECT_FALSE(m->cxCC->Visible());
        EXPECT_EQ(m->cxCCButton->Hint(), "Premi + per aggiungere un indirizzo email");
        m->cxCCEdit->SetText("nuovo@esempio.it");
        m->cxOggetto->SetFocus();
        EXPECT_FALSE(m->cxCCEdit->Visible());
        EXPECT_TRUE(m->cxCC->Visible());
        EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxCC), "nuovo@esempio.it");
        m->cxCC->UserToggle(0);
        EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxCC), "x@cliente.it;nuovo@esempio.it");

        // An address without an at sign: the warning, and nothing added.
        risposte->testi.clear();
        m->cxAButton->Click();
        m->cxAEdit->SetText("senza-chiocciola");
        m->cxOggetto->SetFocus();
        EXPECT_EQ(risposte->testi, (std::vector<std::string>{"Scrivere un indirizzo mail valido del destinatario"}));
        EXPECT_EQ(elenco(*m->cxA), "x@fornitore.it+ y@fornitore.it-");
        EXPECT_TRUE(m->cxA->Visible());
        // Files dropped on the window are attached.
        m->DropFiles({"/tmp/a.pdf", "/tmp/b.txt"});
        EXPECT_EQ(m->cxAllegati->Items().Items(), (std::vector<std::string>{"/tmp/a.pdf", "/tmp/b.txt"}));
        m->Close();
        app.ProcessPosted();
    }
    zelvora::ImpostaModuloReport(nullptr);
    dati.Close();
}

// The compose window's header and text share a splitter; the window keeps its
// least size; Enter walks the controls outside the text and commits a typed address.
TEST(FinestreMail, ComposeWindowSplitsHeaderAndTextAndWalksWithEnter) {
    zel::testing::CompanyCopy azienda({0});
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    zelvora::ImpostaModuloReport(&modulo);
    {
        zelvora::TFIndyMail* m = zelvora::ApriComposizione();
        m->Show();
        // Larger: the text grows, the header keeps its height, the buttons keep to the right edge.
        const int testo = m->cxTesto->Height(), testata = m->Testata->Height();
        const int destra = m->Piede->ClientWidth() - m->cxBOK->Left();
        // The text fills what the header and the buttons leave.
        auto riempito = [m] {
            return m->cxTesto->Top() == m->Testata->Height() + m->Divisore->Height() &&
                   m->cxTesto->Top() + m->cxTesto->Height() == m->Piede->Top() &&
                   m->Piede->Top() + m->Piede->Height() == m->cxTesto->Parent()->ClientHeight();
        };
        EXPECT_TRUE(riempito());
        auto margine = [m] { return m->Testata->ClientWidth() - m->cxA->Left() - m->cxA->Width(); };
        const int margineA = margine(), larghezzaA = m->cxA->Width();
        m->SetBounds(m->Left(), m->Top(), m->Width() + 100, m->Height() + 100);
        EXPECT_GE(m->cxTesto->Height(), testo + 100);
        EXPECT_TRUE(riempito());
        EXPECT_EQ(m->Testata->Height(), testata);
        EXPECT_EQ(m->Piede->ClientWidth() - m->cxBOK->Left(), destra);
        EXPECT_EQ(margine(), margineA);  // the address lists widen with the window
        EXPECT_GE(m->cxA->Width(), larghezzaA + 100);
        // Never smaller than 550 x 400.
        m->SetBounds(m->Left(), m->Top(), 100, 100);
        EXPECT_EQ(m->Width(), 550);
        EXPECT_GE(m->Height(), 400);
        EXPECT_GE(m->cxTesto->Height(), 44);
        // The header keeps 140 pixels; a taller header makes the window grow so the text keeps 44.
        m->Divisore->MoveSplitter(-1000);
        EXPECT_EQ(m->Testata->Height(), 140);
        m->Divisore->MoveSplitter(600);
        EXPECT_EQ(m->Testata->Height(), 740);
        EXPECT_EQ(m->cxTesto->Height(), 44);
        m->SetBounds(m->Left(), m->Top(), 600, 400);
        EXPECT_EQ(m->cxTesto->Height(), 44);

        // Enter and Shift+Enter outside the text; inside, Enter and Esc belong to the text.
        m->cxOggetto->SetFocus();
        m->PressKey(VK_RETURN);
        EXPECT_EQ(m->ActiveControl(), m->FindNextControl(m->cxOggetto, true));
        EXPECT_NE(m->ActiveControl(), m->cxOggetto);
        m->PressKey(VK_RETURN, TShiftState(ssShift));
        EXPECT_EQ(m->ActiveControl(), m->cxOggetto);
        m->cxTesto->SetFocus();
        m->TypeText("riga\n");
        m->PressKey(VK_ESCAPE);
        EXPECT_EQ(m->ActiveControl(), m->cxTesto);
        EXPECT_TRUE(m->Visible());
        // A typed address is committed when Enter leaves its text box.
        m->cxAButton->Click();
        m->TypeText("nuovo@esempio.it");
        m->PressKey(VK_RETURN);
        EXPECT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxA), "nuovo@esempio.it");
        m->PressKey(VK_ESCAPE);
        app.ProcessPosted();
    }
    bool aperta = false;
    for (int i = 0; i < app.ComponentCount(); ++i) aperta = aperta || dynamic_cast<zelvora::TFIndyMail*>(app.Components(i));
    EXPECT_FALSE(aperta) << "Esc outside the text closes the window";
    zelvora::ImpostaModuloReport(nullptr);
    dati.Close();
}

// Two addresses typed after "+", one of them unchecked again: the local SMTP
// server receives the mail for the checked one only.
TEST(FinestreMail, ComposeWindowSendsOnlyToTheCheckedAddresses) {
    zel::testing::TempDir dir;
    const fs::path cert = dir.Path() / "srv.pem", chiave = dir.Path() / "srv.key", posta = dir.Path() / "posta";
    auto r = zel::os::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", chiave.string(), "-out",
                           cert.string(), "-days", "1", "-subj", "/CN=localhost", "-addext",
                           "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    fs::create_directory(posta);
    zel::os::ProcessOptions po;
    po.stdinMode = zel::os::Stdio::Pipe;
    po.stdoutMode = zel::os::Stdio::Pipe;
    auto server = zel::os::Process::Start(
        {std::string(ZEL_REPORTS_TEST_DIR) + "/smtp_server.py", cert.string(), chiave.string(), "mario", "giusta", posta.string()},
        po);
    std::string riga;
    char c;
    while (::read(server.StdoutFd(), &c, 1) == 1 && c != '\n') riga += c;
    ASSERT_EQ(riga.rfind("READY ", 0), 0u) << riga;
    const int porta = std::stoi(riga.substr(6));

    zel::testing::CompanyCopy azienda({0});
    zelvora::TSQLConnection dati;
    dati.SetDatabase(azienda.Params(0).database);
    {
        zelvora::TTransazioneDati t(dati);
        t.Tr().Execute(
            "INSERT INTO MY_MAIL (ID_MY_MAIL, FROM_NAME, FROM_MAIL, LOGIN, PSWRD, SMTP_HOST, SMTP_PORT, AUTENTICAZIONE, "
            "CONFERMA, SSL_TLS, USE_TLS) VALUES (1, 'Ufficio', 'ufficio@figli.it', 'mario', :P, 'localhost', :PORTA, 1, 0, 1, 3)",
            {{"P", zelvora::CifraPswrdMail("giusta", "frase")}, {"PORTA", porta}});
        t.Commit();
    }
    TApplication app;
    auto risposte = zelvora::prova::ProgrammaDiProva(azienda.DataRoot(), app);
    std::vector<std::string> messaggi;
    zelvora::TModuloReport modulo;
    modulo.Amb.Dati = &dati;
    modulo.AccountMail = 1;
    modulo.Mail.Frase = "frase";
    modulo.Mail.CaFile = cert.string();
    modulo.Mail.Messaggio = [&](const std::string& t) { messaggi.push_back(t); };
    zelvora::ImpostaModuloReport(&modulo);
    {
        zelvora::TFIndyMail* m = zelvora::ApriComposizione();
        m->Show();
        for (const char* indirizzo : {"uno@esempio.it", "due@esempio.it"}) {
            m->cxAButton->Click();
            m->TypeText(indirizzo);
            m->cxOggetto->SetFocus();
        }
        ASSERT_EQ(zelvora::TFIndyMail::TestoLista(*m->cxA), "uno@esempio.it;due@esempio.it");
        m->cxA->UserToggle(0);
        m->cxOggetto->SetText("Prova");
        m->cxBOK->Click();
        EXPECT_TRUE(messaggi.empty()) << messaggi.front();
        app.ProcessPosted();
        EXPECT_EQ(Trova<zelvora::TFIndyMail>(app), nullptr) << "a completed send closes the window";
    }
    std::ifstream in(posta / "mail1.eml", std::ios::binary);
    const std::string eml((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(eml.rfind("X-Rcpt: due@esempio.it\r\n", 0), 0u) << eml;
    EXPECT_EQ(eml.find("uno@esempio.it"), std::string::npos) << eml;
    EXPECT_FALSE(fs::exists(posta / "mail2.eml"));
    zelvora::ImpostaModuloReport(nullptr);
    dati.Close();
    server.CloseStdin();
    server.Wait(std::chrono::seconds(10));
}

}  // namespace
