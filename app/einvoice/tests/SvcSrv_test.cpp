// The pushes of the user service as the main program takes them, on a copy of the
// template company: the exchange state of sent invoices and self-invoices, the
// register of received invoices, e-shop orders, and every check a push must pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libs/suite/U_CartelleFE.h"
#include "app/einvoice/U_ImportaOrdiniECom.h"
#include "app/einvoice/U_SvcSrv.h"
#include "libs/svcframework/shtc/Zel.SHTC.Impl.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"
#include "testing/Standard.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using Zel::SHTC::EZelSHTCReqException;
using zel::TDateTime;

// Reads the bytes as they are; a file that cannot be opened gives an empty string, so a wrong path
// shows up later as a failed comparison or a refused push.
std::string Leggi(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}
// Makes the folders above the file and replaces a file that is already there. The stream is a
// temporary, closed at the end of the statement, so the code under test finds the whole content on
// disk.
void Scrivi(const fs::path& p, const std::string& t) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << t;
}
// A day count as the service writes it on the wire.
std::string Invariante(TDateTime t) { return zel::FloatToText(t.Val, std::chars_format::fixed, 10); }

// The default body of Push: a real receipt, so that a test that is about parameters or names gets
// past the check of the content. It is read once, before the tests start.
const std::string Ricevuta = Leggi(CartellaStandard() / "sdi/samples/IT01234567890_11111_RC_001.xml");

// Gives each test a company with two sent invoices and one self-invoice, and a link whose ports
// write down what they are asked. A test builds a request with Push, runs it through Esegui, which
// turns the handler's outcome into a number, and then reads the state back with Stato. The link
// works on the database through the parameters in az_, so what a test prepares must be committed
// before a push.
class SvcSrvTest : public zel::testing::CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        zel::db::Transaction tr(Db());
        // Invoices of the template's name 10 (TD01).
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (9001, 10)");
        // The documents go in before the PN rows that refer to them through ID_DOC.
        tr.Execute("INSERT INTO DOCMAST (ID_DOC, ID_NOMEDOC) VALUES (9002, 10)");
        // Two sent invoices: one to a firm, one to a public administration.
        tr.Execute("INSERT INTO PN (ID_PN, ID_DOC, NDOCALFA, DATDOC, STATOSDI, TIPOFE, NOMEFILESDI, COPIAC) VALUES "
                   "(9001, 9001, '1/2026', '2026-03-10', 7, 'FPR', 'IT01234567890_00001.xml', 4)");
        // Starts in state 8, the other invoice in 7: on delivery an invoice to a public
        // administration ends differently from each of these, and the table of messages tries
        // both.
        tr.Execute("INSERT INTO PN (ID_PN, ID_DOC, NDOCALFA, DATDOC, STATOSDI, TIPOFE, NOMEFILESDI, COPIAC) VALUES "
                   "(9002, 9002, '2/2026', '2026-03-11', 8, 'FPA', 'IT01234567890_00002.xml', 4)");
        // Thirteen characters and then the slash: the form that lets a TD01 number be told as a
        // self-invoice by the place of its slash.
        tr.Execute("INSERT INTO SDIAUTO (ID_SDIAUTO, NDOC, DATDOC, STATOSDI, NOMEFILESDI) VALUES "
                   "(9001, '0000000000001/A', '2026-03-12', 7, 'IT01234567890_00003.xml')");
        // Without the commit the link would not find these rows.
        tr.Commit();
        az_.Numero = 1;
        az_.CartellaImg = Company().Folder().string() + "/Img/";
        az_.ScambioDir = Company().Folder().string() + "/Scambio/";
        // The fiscal year is the whole of 2026; the tests of received invoices push dates just
        // inside and just outside these two days.
        az_.InizioEsercizio = zel::EncodeDate(2026, 1, 1);
        az_.FineEsercizio = zel::EncodeDate(2026, 12, 31);
        az_.Db = Company().Params(0);
        // The three ports only record their calls. A test that needs other ports builds a new set
        // and hands it to ImpostaPorte in place of this one.
        TPorteSvc p;
        p.Avviso = [this](const std::string& t) { avvisi_.push_back(t); };
        p.AggiornaGriglie = [this](int g) { griglie_ |= g; };
        p.ApriVisualizzatore = [this](const TRZelSdiXmlPath& s, bool) { viste_.push_back(s._normXml); };
        link_->ImpostaPorte(p);
        link_->UsaAzienda(az_);
    }
    void TearDown() override {
        // The link lets go of its connection before the base class takes the company away.
        link_->ChiudiConnessione();
        CompanyTest::TearDown();
    }

    // Builds a valid message about invoice 9001, then applies what the test wants different. A
    // parameter in par replaces the one with the same name or is added to the rest, and the value
    // <assente> leaves it out, which is how a test asks for a missing parameter. The file name in
    // the headers is set when contentName has text.
    std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Push(const std::string& metodo, const std::string& rotta,
                                                             std::map<std::string, std::string> par,
                                                             const std::string& contentName = "",
                                                             const std::string& corpo = Ricevuta) {
        auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        r->SetMethod(metodo);
        r->SetResource(rotta);
        // Times travel as day counts in text, with ten decimals, and not as dates; the invoice's
        // number, date and file name here match the PN row 9001.
        std::map<std::string, std::string> base = {{"az-id", "1"},
                                                   {"imap-id", "42"},
                                                   {"imap-timestamp", Invariante(zel::EncodeDateTime(2026, 3, 15, 10, 0, 0, 0))},
                                                   {"fattura-date", Invariante(zel::EncodeDate(2026, 3, 10))},
                                                   {"fattura-id", "IT01234567890_00001"},
                                                   {"fattura-hash", "abc"},
                                                   {"fattura-id-sdi", "1001"},
                                                   {"fattura-num", "1/2026"},
                                                   {"fattura-td", "TD01"},
                                                   {"sdi-pec", "sdi01@pec.fatturapa.it"}};
        // Merged before anything reaches the request, so each parameter is set once, with its
        // final value.
        for (auto& [k, v] : par) base[k] = v;
        for (const auto& [k, v] : base)
            if (v != "<assente>") r->GetParamsW()->AddOrSetValue(k, v);
        r->SetContent(corpo, "text/xml");
        // The type is given twice, with the content and as a header; the test on the wrong type
        // changes the header after Push has returned.
        r->GetHeadersW()->AddOrSetValue("content-type", "text/xml");
        if (!contentName.empty()) r->GetHeadersW()->AddOrSetValue("content-name", contentName);
        return r;
    }
    // Runs the route's handler as the bridge would; the status of its failure (200 when none).
    int Esegui(const std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest>& r, std::string* messaggio = nullptr) {
        // Routes not named below go to OnSDIMessage, including ones that don't exist: refusing
        // those is the handler's own task and part of what is tested.
        auto rsp = Zel::SHTC::Impl::TIZelSHTCResponse::Create();
        try {
            const std::string rotta = r->GetResource();
            if (rotta == "/sdi/confermata-fattura") link_->OnConfermataFattura(r, rsp);
            else if (rotta == "/sdi/esito-invio") link_->OnEsitoInvio(r, rsp);
            else if (rotta == "/prestashop/ordine") link_->OnPrestaOrder(r, rsp);
            else link_->OnSDIMessage(r, rsp);
            // The handler returned without throwing; the response it was given is not looked at.
            return 200;
        } catch (const EZelSHTCReqException& e) {
            // Must come before the general catch, which would otherwise take these exceptions too
            // and lose their status.
            if (messaggio) *messaggio = e.what();
            return e.StatusCode();
        } catch (const std::exception& e) {
            if (messaggio) *messaggio = e.what();
            // A failure that carries no status of its own, such as a date outside the fiscal year,
            // is told as -1, a value no HTTP status has.
            return -1;
        }
    }
    int Stato(const std::string& tabella, int id) {
        zel::db::Transaction tr(Db());
        // Table and column names cannot be bound as parameters, so they are joined into the text:
        // PN gives the key ID_PN, SDIAUTO gives ID_SDIAUTO. The transaction is new at each call
        // and so sees what the push has committed.
        zel::db::Statement s(tr, "SELECT STATOSDI FROM " + tabella + " WHERE ID_" + tabella + " = :ID");
        s.Set("ID", id).Execute();
        // -100 for a row that isn't there: it matches no state the tests expect, so a missing row
        // cannot pass for a right one.
        return s.Next() ? s.GetInt(0) : -100;
    }
    // Commits at once, so that the push that follows finds the change.
    void Imposta(const std::string& sql) {
        zel::db::Transaction tr(Db());
        tr.Execute(sql);
        tr.Commit();
    }

    TAziendaSvc az_;
    TSvcSrvPtr link_ = std::make_shared<TSvcSrv>();
    std::vector<std::string> avvisi_, viste_;
    // The bits are added up over the whole test: it tells which grids were refreshed at least
    // once, not how often.
    int griglie_ = 0;
};

// One row per SdI message: the route, the parameters that differ, the state the
// invoice is in before, and the state it ends in.
TEST_F(SvcSrvTest, EachSdiMessageMovesTheStateOfItsInvoiceOrSelfInvoice) {
    // prima is written to the row before the push and dopo is expected after it. stato is the
    // status of the answer and stands last with a default, so that just the row that fails has to
    // give it.
    struct Caso {
        const char* nome;
        std::string rotta;
        std::map<std::string, std::string> par;
        std::string tabella;
        int id, prima, dopo, stato = 200;
    };
    // For example, the invoice to the administration delivered from state 8 ends in 11, where the
    // administration's answer is still to come, and from 11 the next routes lead to 12 or 13;
    // delivered from 7 it ends in 2 like any other. A rejection takes 7 to 3 but leaves 2 as it
    // is, and still answers 200.
    const std::vector<Caso> casi = {
        {"consegnata", "/sdi/accettata-fattura", {{"recapitata", "1"}}, "PN", 9001, 7, 2},
        {"non recapitata", "/sdi/accettata-fattura", {{"recapitata", "0"}}, "PN", 9001, 7, 9},
        {"recapitata assente", "/sdi/accettata-fattura", {{"recapitata", "<assente>"}}, "PN", 9001, 7, 9},
        {"PA in 8 consegnata", "/sdi/accettata-fattura",
         {{"recapitata", "1"}, {"fattura-id", "IT01234567890_00002"}, {"fattura-num", "2/2026"}}, "PN", 9002, 8, 11},
        {"PA in 7 consegnata", "/sdi/accettata-fattura",
         {{"recapitata", "1"}, {"fattura-id", "IT01234567890_00002"}, {"fattura-num", "2/2026"}}, "PN", 9002, 7, 2},
        {"scarto su 2: nulla", "/sdi/scartata-fattura", {}, "PN", 9001, 2, 2},
        {"scarto su 7", "/sdi/scartata-fattura", {}, "PN", 9001, 7, 3},
        {"accettata dalla PA", "/sdi/accettata-fattura-pa", {}, "PN", 9001, 11, 12},
        {"rifiutata dalla PA", "/sdi/scartata-fattura-pa", {}, "PN", 9001, 11, 13},
        // Found by number and date though the file name differs; "/" is the 5th character.
        {"per numero e data", "/sdi/accettata-fattura", {{"recapitata", "1"}, {"fattura-id", "ALTRO"}}, "PN", 9001, 7, 2},
        // The company's VAT number without its country code: "/" is the 12th; its file tells it.
        {"autofattura per nome del file", "/sdi/accettata-fattura",
         {{"recapitata", "1"}, {"fattura-id", "IT01234567890_00003"}, {"fattura-num", "01234567890/5"}},
         "SDIAUTO", 9001, 7, 2},
        // "/" as 14th character of a TD01: a self-invoice.
        {"autofattura", "/sdi/accettata-fattura",
         {{"recapitata", "1"}, {"fattura-id", "ALTRO"}, {"fattura-num", "0000000000001/A"}, {"fattura-date",
                                                                                          Invariante(zel::EncodeDate(2026, 3, 12))}},
         "SDIAUTO", 9001, 7, 2},
        {"nessuna riga", "/sdi/accettata-fattura", {{"fattura-id", "NESSUNO"}, {"fattura-num", "99/2026"}}, "PN", 9001, 7, 7, 500},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // The cases share the same few rows, so each sets its own starting state and doesn't
        // depend on the order of the table.
        Imposta("UPDATE " + c.tabella + " SET STATOSDI = " + std::to_string(c.prima) + " WHERE ID_" + c.tabella +
                " = " + std::to_string(c.id));
        std::string msg;
        EXPECT_EQ(Esegui(Push("POST", c.rotta, c.par, "IT01234567890_00001_RC_001.zel.xml"), &msg), c.stato) << msg;
        EXPECT_EQ(Stato(c.tabella, c.id), c.dopo);
        // The text names what was searched for: number, date, document type and pushed file. The
        // date is the default one of Push, since this case changes just the file name and the
        // number.
        if (c.stato == 500) EXPECT_EQ(msg, "Nessuna riga corrispondente per n.doc = 99/2026 10/03/2026 TD01 IT01234567890_00001_RC_001.zel.xml");
    }
    EXPECT_EQ(griglie_ & grVendite, grVendite);
}

TEST_F(SvcSrvTest, ADeliveryRecordsTheNoticeAndOwesTheCourtesyCopyAgain) {
    // The row starts with COPIAC at 4 and without the other three values; after the delivery
    // COPIAC must be back to 0.
    ASSERT_EQ(Esegui(Push("POST", "/sdi/accettata-fattura", {{"recapitata", "1"}}, "IT01234567890_00001_RC_001.zel.xml")), 200);
    zel::db::Transaction tr(Db());
    zel::db::Statement s(tr, "SELECT NOMEFILEESITO, HASHSDI, IDENTIFICATIVOSDI, COPIAC FROM PN WHERE ID_PN = 9001");
    s.Execute();
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetString(0), "IT01234567890_00001_RC_001.zel.xml");
    EXPECT_EQ(s.GetString(1), "abc");
    EXPECT_EQ(s.GetString(2), "1001");
    EXPECT_EQ(s.GetInt(3), 0);
}

// A PUT on a public administration's route writes its state, then tells the user
// that it cannot be shown, and fails.
TEST_F(SvcSrvTest, APutOnAnAdministrationsRouteKeepsTheStateAndWarns) {
    std::string msg;
    // Status 404 and a changed state together: the row goes from 7 to 12 although the push fails,
    // so the sender's error doesn't mean that nothing was written.
    EXPECT_EQ(Esegui(Push("PUT", "/sdi/accettata-fattura-pa", {}), &msg), 404);
    EXPECT_EQ(msg, "Evento non supportato: /sdi/accettata-fattura-pa");
    EXPECT_EQ(Stato("PN", 9001), 12);
    // One warning: the text for the user also names the method, the one in the answer doesn't.
    ASSERT_EQ(avvisi_.size(), 1u);
    EXPECT_EQ(avvisi_[0], "Evento non supportato: PUT /sdi/accettata-fattura-pa");
}

TEST_F(SvcSrvTest, SendOutcomesAndConfirmationsFindTheFileWithOrWithoutExtension) {
    // Changes just the parameters; the file name comes from fattura-id, given first without and
    // then with its extension.
    auto esito = [&](std::map<std::string, std::string> p) { return Push("POST", "/sdi/esito-invio", std::move(p)); };
    // The state is not reset between these pushes: the invoice goes from 7 to 1 for a sending that
    // went well, then from 1 to 10 when the outcome is no-dest.
    EXPECT_EQ(Esegui(esito({})), 200);
    EXPECT_EQ(Stato("PN", 9001), 1);
    EXPECT_EQ(Esegui(esito({{"error", "no-dest"}, {"fattura-id", "IT01234567890_00001.xml"}})), 200);
    EXPECT_EQ(Stato("PN", 9001), 10);
    // A self-invoice's file.
    EXPECT_EQ(Esegui(esito({{"fattura-id", "IT01234567890_00003"}})), 200);
    EXPECT_EQ(Stato("SDIAUTO", 9001), 1);

    auto conferma = [&](const std::string& id) {
        return Push("POST", "/sdi/confermata-fattura", {{"fattura-id", id}});
    };
    // A confirmation counts from state 7 and takes it to 8.
    Imposta("UPDATE PN SET STATOSDI = 7 WHERE ID_PN = 9001");
    EXPECT_EQ(Esegui(conferma("IT01234567890_00001")), 200);
    EXPECT_EQ(Stato("PN", 9001), 8);
    // From state 2 the same confirmation must find no row to update: the answer is 404 and the
    // delivered invoice keeps its state, so a late confirmation doesn't take it back.
    Imposta("UPDATE PN SET STATOSDI = 2 WHERE ID_PN = 9001");
    std::string msg;
    EXPECT_EQ(Esegui(conferma("IT01234567890_00001"), &msg), 404);
    EXPECT_EQ(msg, "SQL Update ha restituito 00.");
    EXPECT_EQ(Stato("PN", 9001), 2);
}

// What a push must carry before anything is touched.
TEST_F(SvcSrvTest, APushIsCheckedBeforeItTouchesAnything) {
    // One push with one thing out of place, and the status expected for it. An empty messaggio
    // means that just the status is checked, as for the refused names.
    struct Caso {
        const char* nome;
        std::string metodo = "POST", rotta = "/sdi/accettata-fattura";
        std::map<std::string, std::string> par;
        std::string contentName = "IT01234567890_00001_RC_001.zel.xml";
        std::string corpo = Ricevuta;
        int stato;
        std::string messaggio;
    };
    // The first row is the one that must pass: az-id 01 is read as a number and so is company 1.
    // The others spoil the company, a parameter, the method, the route, the body or a name. A
    // document with a DTD gets the same answer as one that isn't XML.
    const std::vector<Caso> casi = {
        {"az-id 01", "POST", "/sdi/accettata-fattura", {{"az-id", "01"}, {"recapitata", "1"}}, {}, Ricevuta, 200, ""},
        {"az-id x", "POST", "/sdi/accettata-fattura", {{"az-id", "x"}}, {}, Ricevuta, 400,
         "Valore per il parametro \"az-id\" non numerico."},
        {"altra azienda", "POST", "/sdi/accettata-fattura", {{"az-id", "2"}}, {}, Ricevuta, 403, "Azienda 2 non aperta."},
        {"senza imap-id", "POST", "/sdi/accettata-fattura", {{"imap-id", "<assente>"}}, {}, Ricevuta, 400,
         "Parametro \"imap-id\" richiesto."},
        {"data non numerica", "POST", "/sdi/accettata-fattura", {{"fattura-date", "ieri"}}, {}, Ricevuta, 400,
         "Parametro \"fattura-date\" non interpretabile come floating point."},
        {"metodo", "GET", "/sdi/accettata-fattura", {}, {}, Ricevuta, 405, "Metodo non supportato: GET"},
        {"rotta", "POST", "/sdi/altro", {}, {}, Ricevuta, 404, "Evento non supportato: /sdi/altro"},
        {"non XML", "POST", "/sdi/accettata-fattura", {}, {}, "testo", 500, "Impossibile determinare il nodo XML radice."},
        {"DTD", "POST", "/sdi/accettata-fattura", {}, {},
         "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>", 500,
         "Impossibile determinare il nodo XML radice."},
        {"nome risalito", "POST", "/sdi/accettata-fattura", {}, "../x.xml", Ricevuta, 400, ""},
        {"nome assoluto", "POST", "/sdi/ricevuta-fattura", {}, "/etc/x.xml", Ricevuta, 400, ""},
        {"due sottocartelle", "POST", "/sdi/ricevuta-fattura", {}, "a/b/c.xml", Ricevuta, 400, ""},
        {"id risalito", "POST", "/sdi/esito-invio", {{"fattura-id", "../IT01234567890_00001"}}, {}, Ricevuta, 400, ""},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.nome);
        // Back to 7 before each case, since the first one moves the invoice to 2.
        Imposta("UPDATE PN SET STATOSDI = 7 WHERE ID_PN = 9001");
        std::string msg;
        // Empty braces in the table give an empty name, not the default of the struct, so the
        // usual file name is put in here.
        EXPECT_EQ(Esegui(Push(c.metodo, c.rotta, c.par, c.contentName.empty() ? "IT01234567890_00001_RC_001.zel.xml" : c.contentName, c.corpo), &msg),
                  c.stato)
            << msg;
        if (!c.messaggio.empty()) EXPECT_EQ(msg, c.messaggio);
        // The heart of the test: whatever the reason for the refusal, the row is still in state 7;
        // just the accepted push moves it to 2.
        EXPECT_EQ(Stato("PN", 9001), c.stato == 200 ? 2 : 7);
    }
    auto r = Push("POST", "/sdi/accettata-fattura", {});
    // Replaces the header that Push has set, while the body stays a proper receipt: the declared
    // type alone must be enough for a refusal.
    r->GetHeadersW()->AddOrSetValue("content-type", "application/json");
    std::string msg;
    EXPECT_EQ(Esegui(r, &msg), 415);
    EXPECT_EQ(msg, "Previsto contenuto di tipo \"text/xml\", ricevuto \"application/json\"");
    // A PUT for another company tells the user.
    EXPECT_EQ(Esegui(Push("PUT", "/sdi/accettata-fattura", {{"az-id", "3"}})), 403);
    // Exactly one, although the table above also pushed to another company: that one was a POST,
    // and a POST is refused without telling the user.
    ASSERT_EQ(avvisi_.size(), 1u);
    EXPECT_EQ(avvisi_[0], "Il messaggio non è dell'azienda aperta in questo momento.");
}

TEST(NomePush, OnlyABareNameOrOneSubfolderWhenAllowed) {
    EXPECT_TRUE(NomePushValido("a.xml", false));
    // No name at all passes this check.
    EXPECT_TRUE(NomePushValido("", false));
    EXPECT_TRUE(NomePushValido("IT1_1#1001/IT1_1#0.zel.xml", true));
    // The first is the very name accepted above with a subfolder: the flag makes the difference.
    // The others stay refused for what they contain: dots alone, a backslash, a drive letter, a
    // line break.
    for (const char* n : {"IT1_1#1001/IT1_1#0.zel.xml", "..", ".", "a\\b.xml", "C:x.xml", "a\nb"})
        EXPECT_FALSE(NomePushValido(n, false)) << n;
    // Allowing a subfolder allows exactly one, with a name on each side of the slash: going up, an
    // absolute path, two levels, an empty part and a leading dot are all refused.
    for (const char* n : {"../x.xml", "a/../x.xml", "/a/b", "a/b/c", "a//b", "a/", "./a"})
        EXPECT_FALSE(NomePushValido(n, true)) << n;
}

// A supplier invoice as the service lays it out: its own subfolder of In, the
// file as received and the normalized copy pushed.
class FatturaRicevutaTest : public SvcSrvTest {
protected:
    // The base class goes first, because it fills az_, from which the folder is made.
    void SetUp() override {
        SvcSrvTest::SetUp();
        const std::string fattura = Leggi(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR01.xml");
        // The subfolder is named after the file and the identifier given by the exchange system,
        // 2001, joined by #; Arrivata sends the same two values as parameters.
        cartella_ = fs::path(az_.CartellaImg) / std::string(CartellaFeRicevute) / "IT01234567890_FPR01#2001";
        Scrivi(cartella_ / "IT01234567890_FPR01.xml", fattura);
        Scrivi(cartella_ / "IT01234567890_FPR01#0.zel.xml", fattura);
        fattura_ = fattura;
    }
    // The push for the files laid out above, with the receipt time left to the test. The invoice's
    // own date, 18/12/2014, lies outside the fiscal year on purpose: the push is accepted all the
    // same when the receipt time lies in 2026, so for a received invoice it is the receipt time
    // that counts.
    std::shared_ptr<Zel::SHTC::Impl::TIZelSHTCRequest> Arrivata(const std::string& metodo, TDateTime quando) {
        return Push(metodo, "/sdi/ricevuta-fattura",
                    {{"fattura-out", "0"},
                     {"imap-timestamp", Invariante(quando)},
                     {"fattura-id", "IT01234567890_FPR01"},
                     {"fattura-id-sdi", "2001"},
                     {"fattura-num", "123"},
                     {"fattura-date", Invariante(zel::EncodeDate(2014, 12, 18))}},
                    "IT01234567890_FPR01#2001/IT01234567890_FPR01#0.zel.xml", fattura_);
    }
    fs::path cartella_;
    std::string fattura_;
};

TEST_F(FatturaRicevutaTest, AReceivedInvoiceIsRegisteredOnceWithItsHeaderAndItsFileKept) {
    const TDateTime quando = zel::EncodeDateTime(2026, 3, 15, 10, 0, 0, 0);
    ASSERT_EQ(Esegui(Arrivata("POST", quando)), 200);
    // The same message again (a rescan) keeps one row.
    ASSERT_EQ(Esegui(Arrivata("PUT", quando)), 200);
    zel::db::Transaction tr(Db());
    // No condition on the key: the query reads the whole register, so the second Next below proves
    // that the two pushes left one row.
    zel::db::Statement s(tr,
                         "SELECT NOMEFILESDI, NOMEFILENORM, STATOSDI, IDENTIFICATIVOSDI, NDOC, DATDOC, FORNITORE, NAZIONE, "
                         "TOTALE, COD_TD, REVCHARGE FROM SDI");
    s.Execute();
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetString(0), "IT01234567890_FPR01.xml");
    // Kept with its subfolder and relative to the folder of received invoices, just as the push
    // named it, while the name above is the bare one of the file as received.
    EXPECT_EQ(s.GetString(1), "IT01234567890_FPR01#2001/IT01234567890_FPR01#0.zel.xml");
    EXPECT_EQ(s.GetInt(2), 2);
    EXPECT_EQ(s.GetString(3), "2001");
    EXPECT_EQ(s.GetString(4), "123");
    EXPECT_EQ(zel::DateToStr(s.GetDateTime(5)), "18/12/2014");
    EXPECT_EQ(s.GetString(6), "SOCIETA' ALPHA SRL");
    EXPECT_EQ(s.GetString(7), "IT");
    EXPECT_EQ(s.GetCurrency(8), zel::Currency::Parse("5.00"));  // no total: the first summary's taxable
    EXPECT_EQ(s.GetString(9), "TD01");
    EXPECT_EQ(s.GetInt(10), 0);
    // The repeated message was answered with 200 and added nothing.
    EXPECT_FALSE(s.Next());
    EXPECT_TRUE(fs::exists(cartella_ / "IT01234567890_FPR01.xml"));
    EXPECT_EQ(griglie_ & grAcquisti, grAcquisti);
    // The PUT opened the viewer on the pushed file.
    ASSERT_EQ(viste_.size(), 1u);
    EXPECT_EQ(viste_[0], (cartella_ / "IT01234567890_FPR01#0.zel.xml").string());
}

TEST_F(FatturaRicevutaTest, OnlyInvoicesReceivedWithinTheFiscalYearAreTaken) {
    std::string msg;
    // One millisecond past the last day.
    EXPECT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2027, 1, 1, 0, 0, 0, 0)), &msg), -1);
    EXPECT_EQ(msg, "Esercizio corrente non corrispondente alla data del documento.");
    EXPECT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2025, 12, 31, 23, 59, 59, 999))), -1);
    // The last day counts to its end: FineEsercizio is given as a bare date, yet 23:59:59.999 of
    // that day is accepted.
    EXPECT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2026, 12, 31, 23, 59, 59, 999)), &msg), 200) << msg;
}

// The link's log tells the receipt time beside the fiscal year it is checked
// against, also for one refused; the company's own invoices are told the same way.
TEST_F(FatturaRicevutaTest, TheReceiptTimeAndTheFiscalYearAreLoggedBeforeTheCheck) {
    std::vector<std::string> righe;
    // The sink hands each message to the lambda, which keeps its text; the name ZelSvc comes back
    // in every expected line.
    link_->ImpostaLog(ZelXDK::Logging::TRZelLogger::Create(
        "ZelSvc", std::make_shared<ZelXDK::Logging::TIZelLogToProcSink>(
                      [&](const ZelXDK::Logging::TRZelLogMessage& m) { righe.push_back(m.ToString(false)); }, true)));
    const std::string anno = " Inizio esercizio: 01/01/2026 Fine esercizio: 31/12/2026";
    ASSERT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2026, 3, 15, 10, 0, 0, 0))), 200);
    // One second into the next year: refused, but its line must be in the log, which shows that
    // the writing comes before the check.
    EXPECT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2027, 1, 1, 0, 0, 1, 0))), -1);
    const fs::path out = fs::path(az_.CartellaImg) / std::string(CartellaFeInviate);
    // Both files of an own invoice are put in Out: the one as sent, here signed, and the
    // normalized copy that the push names.
    Scrivi(out / "IT01234567890_00001.xml.p7m", "firmato");
    Scrivi(out / "IT01234567890_00001#0.zel.xml", fattura_);
    std::string msg;
    ASSERT_EQ(Esegui(Push("POST", "/sdi/ricevuta-fattura",
                          {{"fattura-out", "1"},
                           {"imap-timestamp", Invariante(zel::EncodeDateTime(2026, 4, 2, 8, 30, 0, 0))},
                           {"fattura-id", "IT01234567890_00001"},
                           {"fattura-id-sdi", "2002"},
                           {"fattura-num", "1"},
                           {"fattura-date", Invariante(zel::EncodeDate(2026, 4, 1))}},
                          "IT01234567890_00001#0.zel.xml", fattura_),
                     &msg),
              200)
        << msg;
    // The whole list is compared, so each push must have written exactly one line, in order, and
    // nothing else. The third shows the receipt time, 2 April, and not the invoice's date of 1
    // April.
    EXPECT_EQ(righe, (std::vector<std::string>{"[I] [ZelSvc]: Data Ricezione: 15/03/2026 10:00:00" + anno,
                                               "[I] [ZelSvc]: Data Ricezione: 01/01/2027 00:00:01" + anno,
                                               "[I] [ZelSvc]: Data Ricezione: 02/04/2026 08:30:00" + anno}));
}

TEST_F(FatturaRicevutaTest, AnIntegrationDocumentMarksItsSelfInvoiceDelivered) {
    std::string td17 = fattura_;
    // Nineteen is the length of the tag with its code, 15 and 4 characters, so just the type
    // changes. If the sample lacked this text, replace would throw and the test would fail here.
    td17.replace(td17.find("<TipoDocumento>TD01"), 19, "<TipoDocumento>TD17");
    // Overwrites the normalized copy on disk. The body pushed and the fattura-td parameter still
    // say TD01, so the type that matters here is the one in the stored file.
    Scrivi(cartella_ / "IT01234567890_FPR01#0.zel.xml", td17);
    // The received file's name is what ties the integration document to its self-invoice; the row
    // starts in state 7 and must end in 2.
    Imposta("UPDATE SDIAUTO SET NOMEFILESDI = 'IT01234567890_FPR01.xml' WHERE ID_SDIAUTO = 9001");
    ASSERT_EQ(Esegui(Arrivata("POST", zel::EncodeDateTime(2026, 3, 15, 10, 0, 0, 0))), 200);
    EXPECT_EQ(Stato("SDIAUTO", 9001), 2);
}

// An invoice the company sent itself, come back from the exchange system: the
// service keeps it in Out beside the file as sent. Only the import window opens,
// on the user-interface thread, and nothing is written.
TEST_F(SvcSrvTest, TheCompanysOwnInvoiceReceivedBackOpensTheImportWindowWithinTheFiscalYearOnly) {
    const fs::path out = fs::path(az_.CartellaImg) / std::string(CartellaFeInviate);
    const std::string fattura = Leggi(CartellaStandard() / "fatturapa/samples/IT01234567890_FPR01.xml");
    Scrivi(out / "IT01234567890_00001.xml.p7m", "firmato");
    Scrivi(out / "IT01234567890_00001#0.zel.xml", fattura);
    // What the import window was asked to open, and whether the request came on the user-interface
    // thread.
    struct TApertura {
        std::string file, orig;
        TDateTime data;
        bool suUI;
    };
    std::vector<TApertura> aperte;
    bool finestra = true, suUI = false;
    TPorteSvc p;
    p.Avviso = [this](const std::string& t) { avvisi_.push_back(t); };
    p.AggiornaGriglie = [this](int g) { griglie_ |= g; };
    p.ApriVisualizzatore = [this](const TRZelSdiXmlPath& s, bool) { viste_.push_back(s._normXml); };
    p.FinestraAperta = [&] { return finestra; };
    // Stands for the user-interface thread: the flag is up just while the function runs, so an
    // opening that doesn't pass through this port is recorded with suUI false.
    p.EseguiUI = [&](const std::function<void()>& f) {
        suUI = true;
        f();
        suUI = false;
    };
    p.ApriFatturaXML = [&](const std::string& f, const std::string& o, TDateTime d) { aperte.push_back({f, o, d, suUI}); };
    link_->ImpostaPorte(p);
    // Names and contents of all the files in Out, sorted by the map because the order of a
    // directory listing is not fixed. Compared before and after, it shows any file added, removed
    // or changed.
    const auto cartella = [&] {
        std::map<std::string, std::string> m;
        for (const auto& e : fs::directory_iterator(out)) m[e.path().filename().string()] = Leggi(e.path());
        return m;
    };
    const auto prima = cartella();
    // status and apre are separate because an answer of 200 doesn't imply an opening: with the
    // main window closed the push succeeds and nothing opens.
    struct TCaso {
        const char* metodo;
        TDateTime data;
        bool aperta;
        int status;
        bool apre;
    };
    // The two ends of the year are tried to the millisecond: 23:59:59.999 of the last day opens,
    // midnight after it and the last millisecond of 2025 don't.
    const TCaso casi[] = {
        {"POST", zel::EncodeDate(2026, 3, 10), true, 200, true},
        {"PUT", zel::EncodeDateTime(2026, 12, 31, 23, 59, 59, 999), true, 200, true},
        {"POST", zel::EncodeDateTime(2027, 1, 1, 0, 0, 0, 0), true, -1, false},
        {"POST", zel::EncodeDateTime(2025, 12, 31, 23, 59, 59, 999), true, -1, false},
        {"POST", zel::EncodeDate(2026, 3, 10), false, 200, false},
    };
    for (const TCaso& c : casi) {
        SCOPED_TRACE(std::string(c.metodo) + " " + zel::DateTimeToStr(c.data) + (c.aperta ? " aperta" : " chiusa"));
        aperte.clear();
        finestra = c.aperta;
        std::string msg;
        // The receipt time lies in the year every time: the invoice's own date decides.
        EXPECT_EQ(Esegui(Push(c.metodo, "/sdi/ricevuta-fattura",
                              {{"fattura-out", "1"},
                               {"fattura-date", Invariante(c.data)},
                               {"imap-timestamp", Invariante(zel::EncodeDateTime(2026, 3, 15, 10, 0, 0, 0))}},
                              "IT01234567890_00001#0.zel.xml", fattura),
                         &msg),
                  c.status)
            << msg;
        if (c.status != 200) EXPECT_EQ(msg, "Esercizio corrente non corrispondente alla data del documento.");
        // Must stop the test on a mismatch, since the lines below read the first element.
        ASSERT_EQ(aperte.size(), c.apre ? 1u : 0u);
        if (!c.apre) continue;
        EXPECT_EQ(aperte[0].file, (out / "IT01234567890_00001#0.zel.xml").string());
        // The window gets the name of the signed file as sent, found beside the normalized copy,
        // without its folder.
        EXPECT_EQ(aperte[0].orig, "IT01234567890_00001.xml.p7m");
        // The tolerance in days is about 0.09 milliseconds, larger than what ten decimals lose and
        // well under the millisecond that separates the cases.
        EXPECT_NEAR(aperte[0].data.Val, c.data.Val, 1e-9);  // as the invariant text carries it
        EXPECT_TRUE(aperte[0].suUI);
    }
    EXPECT_EQ(cartella(), prima);
    EXPECT_TRUE(viste_.empty());
    EXPECT_EQ(griglie_, 0);
    zel::db::Transaction tr(Db());
    // RDB$DATABASE is Firebird's table with a single row, so the three values come back together
    // even if the register is empty. They must be as the fixture left them: no received invoice,
    // state 7 and no notice.
    zel::db::Statement s(tr, "SELECT (SELECT COUNT(*) FROM SDI), (SELECT STATOSDI FROM PN WHERE ID_PN = 9001), "
                             "(SELECT NOMEFILEESITO FROM PN WHERE ID_PN = 9001) FROM RDB$DATABASE");
    s.Execute();
    ASSERT_TRUE(s.Next());
    EXPECT_EQ(s.GetInt(0), 0);
    EXPECT_EQ(s.GetInt(1), 7);
    EXPECT_TRUE(s.IsNull(2));
}

TEST_F(SvcSrvTest, AnOrderIsSavedAndImportedOnlyWithTheCurrentYearOpen) {
    int importati = 0;
    // Replaces the ports of the fixture with a set in which just the import of orders is
    // connected; it counts its calls.
    TPorteSvc p;
    p.ImportaOrdini = [&] { ++importati; };
    link_->ImpostaPorte(p);
    const std::string ordine = "<order><id>7</id></order>";
    // Built by hand and not with Push, whose default parameters belong to the messages of the
    // exchange system and would hide a missing one.
    auto push = [&](std::map<std::string, std::string> par) {
        auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
        r->SetMethod("POST");
        r->SetResource("/prestashop/ordine");
        for (const auto& [k, v] : par) r->GetParamsW()->AddOrSetValue(k, v);
        r->SetContent(ordine, "text/xml");
        r->GetHeadersW()->AddOrSetValue("content-type", "text/xml");
        return r;
    };
    const std::map<std::string, std::string> par = {
        {"az-id", "1"}, {"shop-id", "3"}, {"order-id", "7"}, {"order-ref", "ABC"}, {"order-lastupd", "2026-03-01"}};
    EXPECT_EQ(Esegui(push(par)), 200);
    EXPECT_EQ(importati, 1);
    // The body of the push, byte for byte, is left in the exchange folder.
    EXPECT_EQ(Leggi(fs::path(az_.ScambioDir) / "ordine.xml"), ordine);
    std::string msg;
    // A copy without one parameter, so the good set stays usable for the last push.
    auto senza = par;
    senza.erase("order-ref");
    EXPECT_EQ(Esegui(push(senza), &msg), 400);
    EXPECT_EQ(msg, "Parametro \"order-ref\" richiesto.");
    auto altra = par;
    altra["az-id"] = "2";
    EXPECT_EQ(Esegui(push(altra)), 403);
    // An earlier year open: saved, not imported.
    az_.CartellaDati = 1;
    // The link is given the company again after the change of CartellaDati, so that it works with
    // the new value.
    link_->UsaAzienda(az_);
    EXPECT_EQ(Esegui(push(par)), 200);
    // Still 1: neither the two refused pushes nor the one with an earlier year open have started
    // an import.
    EXPECT_EQ(importati, 1);
}

}  // namespace
}  // namespace zelvora

namespace zelvora {
namespace {

// Tests the import of orders waiting in the shop's tables, alone and then behind a push. Ordine
// builds an order in memory, Importatore makes a new importer each time with its warnings gathered
// in avvisi_, and Conta checks the result in the company's database.
class OrdiniECom : public zel::testing::CompanyTest {
protected:
    std::string Ecom() { return (Company().Folder() / "eCommerce").string(); }
    int Conta(const std::string& sql) {
        // A read-only transaction of its own for each count, so it sees what the import has
        // committed and cannot change it.
        zel::db::Transaction tr(Db(), zel::db::TransactionAccess::ReadOnly);
        zel::db::Statement s(tr, sql);
        s.Execute();
        // A COUNT gives a row even when nothing matches, so -1 means that the query itself
        // returned none and is not taken for zero.
        return s.Next() ? s.GetInt(0) : -1;
    }
    TOrdineECom Ordine(int numero, std::vector<TOrdineECom::Riga> righe) {
        TOrdineECom o;
        o.Ordine = numero;
        o.DataOrd = zel::EncodeDate(2026, 3, 1);
        // Derived from the number, s11 for order 11, so two orders in a test don't share a
        // session.
        o.Session = "s" + std::to_string(numero);
        o.Righe = std::move(righe);
        return o;
    }
    std::vector<std::string> avvisi_;
    TMImportaOrdiniECom Importatore() {
        return TMImportaOrdiniECom(Db(), Ecom(), [this](const std::string& t) { avvisi_.push_back(t); });
    }
};

TEST_F(OrdiniECom, WaitingOrdersBecomeCustomerOrdersWithTheirOwnLinesThenTheTablesEmpty) {
    // Nothing has been queued yet and the folder has not been made by the test: that is not an
    // error, just no order and one warning.
    EXPECT_EQ(Importatore().Importa(), TMImportaOrdiniECom::NessunOrdine);
    ASSERT_EQ(avvisi_, std::vector<std::string>{"Non ci sono ordini da importare"});
    const auto C = [](const char* t) { return zel::Currency::Parse(t); };
    // Each line is given as quantity, net price and gross price after the leading 0. Two pieces at
    // 10.5 and 12.81 must become the amounts 21 and 25.62 checked below.
    AccodaOrdineECom(Ecom(), Ordine(11, {{0, C("2"), C("10.5"), C("12.81")}, {0, C("1"), C("3"), C("3.66")}}));
    AccodaOrdineECom(Ecom(), Ordine(12, {}));
    fs::create_directories(Ecom());
    // The setting in the shop's file is true, yet the importer is expected to answer false and the
    // orders to carry IVAINC = 0: prices come in net.
    Scrivi(fs::path(Ecom()) / "VShop.ini", "[Negozio]\nIvaInc=true\n");
    auto imp = Importatore();
    EXPECT_FALSE(imp.IvaInc());
    ASSERT_EQ(imp.Importa(), TMImportaOrdiniECom::Importati) << imp.Errore();
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCMAST WHERE NUMDOC = 11 AND DATDOC = '2026-03-01'"), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 6 AND ID_NOMEDOC = 38 AND CS = 'OC' AND IVAINC = 0"), 2);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCDET D JOIN DOCMAST M ON M.ID_DOC = D.ID_DOC WHERE M.NUMDOC = 11"), 2);
    // An order without lines is imported too, with its header alone.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCDET D JOIN DOCMAST M ON M.ID_DOC = D.ID_DOC WHERE M.NUMDOC = 12"), 0);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCDET WHERE IMPONIBILE = 21 AND IMPORTO = 25.62 AND CS = 'OC'"), 1);
    avvisi_.clear();
    // A second run finds nothing, so the first has emptied the waiting tables; the count of orders
    // stays at 2 and none is imported twice.
    EXPECT_EQ(Importatore().Importa(), TMImportaOrdiniECom::NessunOrdine);
    EXPECT_EQ(avvisi_.size(), 1u);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 6"), 2);
}

// The shop's push: the order with its lines' items found through the shop's map,
// imported on the main connection before the push is answered.
TEST_F(OrdiniECom, APushedOrderIsACustomerOrderWhenThePushIsAnswered) {
    {
        // In a block of its own, so the transaction is committed and gone before the link starts
        // work.
        zel::db::Transaction tr(Db());
        tr.Execute("insert into AAA (ID_AAA, CODA, D) values (9001, 'V-1', 0)");
        // The shop's map: product 8 of shop 3 is the local item 9001.
        tr.Execute("insert into PRESTA_ETITIES (SHOP_ID, ENTITA, ID_LOCALE, ID_SHOP) values (3, 'AAA', 9001, 8)");
        tr.Commit();
    }
    auto link = std::make_shared<TSvcSrv>();
    TAziendaSvc az;
    az.Numero = 1;
    az.CartellaEcom = Ecom();
    az.Db = Company().Params(0);
    link->UsaAzienda(az);
    TPorteSvc p;
    // The import runs inside the call to the handler, on the fixture's connection, and any result
    // but Importati is thrown, with the importer's message.
    p.ImportaOrdini = [this] {
        auto imp = Importatore();
        if (imp.Importa() != TMImportaOrdiniECom::Importati) throw std::runtime_error(imp.Errore());
    };
    link->ImpostaPorte(p);
    // Two lines on purpose: product 8 is in the map, product 99 isn't. The second must be imported
    // all the same, with no local item.
    const std::string xml =
        "<order><id>7</id><reference>XKBKNABJK</reference><date_add>2026-03-02 10:00:00</date_add><associations>"
        "<order_rows><order_row><product_id>8</product_id><product_quantity>2</product_quantity>"
        "<unit_price_tax_excl>10.000000</unit_price_tax_excl><unit_price_tax_incl>12.200000</unit_price_tax_incl>"
        "</order_row><order_row><product_id>99</product_id><product_quantity>1</product_quantity>"
        "<unit_price_tax_excl>1.5</unit_price_tax_excl><unit_price_tax_incl>1.83</unit_price_tax_incl></order_row>"
        "</order_rows></associations></order>";
    auto r = Zel::SHTC::Impl::TIZelSHTCRequest::Create();
    r->SetMethod("POST");
    r->SetResource("/prestashop/ordine");
    // The map is a temporary, but the loop keeps it alive to its end. The last value, x, is no
    // date: the parameter has to be there, and its content doesn't stop the order.
    for (const auto& [k, v] : std::map<std::string, std::string>{
             {"az-id", "1"}, {"shop-id", "3"}, {"order-id", "7"}, {"order-ref", "XKBKNABJK"}, {"order-lastupd", "x"}})
        r->GetParamsW()->AddOrSetValue(k, v);
    r->SetContent(xml, "text/xml");
    r->GetHeadersW()->AddOrSetValue("content-type", "text/xml");
    // Called directly and not through a helper that catches: an exception from the handler makes
    // the test fail by itself.
    link->OnPrestaOrder(r, Zel::SHTC::Impl::TIZelSHTCResponse::Create());
    link->ChiudiConnessione();
    // Counted right after the answer, with no wait: the order must already be there, dated from
    // date_add without its time.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCMAST WHERE NUMDOC = 7 AND DATDOC = '2026-03-02' AND ID_TIPODOC = 6"), 1);
    // Two pieces at 12.20 gross give 24.40, on the item found through the map.
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCDET WHERE ID_AAA = 9001 AND QUANTITA = 2 AND IMPORTO = 24.40"), 1);
    EXPECT_EQ(Conta("SELECT COUNT(*) FROM DOCDET WHERE ID_AAA IS NULL AND PREZZO = 1.5"), 1);
}

}  // namespace
}  // namespace zelvora
