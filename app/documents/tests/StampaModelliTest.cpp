// The shipped document templates, each rendered for documents saved through the
// document model (two VAT rates, an exempt row, a discount, the stamp duty, net
// and VAT-inclusive prices) through the program's printing path; the figures
// read back from the PDF are the document's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/documents/U_Documento.h"
#include "app/documents/U_StampaReport.h"
#include "app/records/testing/Fixture.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/reports/U_RepView.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/os/Process.h"
#include "platform/report/Output.h"
#include "testing/CodaPdf.h"
#include "testing/TempDir.h"

namespace zelvora {
namespace {

namespace fs = std::filesystem;
using test::C;

// The template's document name of each type that prints.
int NomeDelTipo(int tipo) {
    switch (tipo) {
    case 0: return 1;     // DDT
    case 2: return 10;    // Fattura
    case 4: return 44;    // Nota di credito
    case 5: return 6;     // Parcella
    case 6: return 38;    // Ordine cliente
    case 7: return 45;    // Preventivo
    case 10: return 43;   // Fattura differita
    case 13: return 3;    // DDT triangolazione
    case 14: return 4;    // Conto lavorazione
    case 15: return 5;    // Trasferimento
    default: return 9016;  // the self-invoice's
    }
}

class StampaModelli : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        // The template's names, one per type (the self-invoice's aside), its VAT codes
        // (7 at 22 %, 8 at 10 %, 14 exempt, 11 excluded for the stamp duty) and transport
        // reason 1; the firm's own customer, carrier and term in two instalments.
        Esegui({
            "INSERT INTO PAGAMEN (ID_PAG, PAGAME, RATE, INIZ_GG, INT_GG, PAGIVA) VALUES (9001, 'Bonifico 30-60 gg', 2, 30, 30, 0)",
            "INSERT INTO CCC (ID_CLI, RAG, INDI, CAP, LOCALITA, PROV, NAZIONE, PIVA, CFIS, CCON, ID_PAG, PRINBOL) VALUES "
            "(9001, 'Ottica Bianchi S.r.l.', 'Via Garibaldi 12', '20121', 'Milano', 'MI', 'Italia', '01234567897', "
            "'BNCMRA80A01F205X', '3000009001', 9001, 1)",
            "INSERT INTO DESTINAS (ID_DES, ID_CLI, RAG, INDI, CAP, LOCALITA, PROV) VALUES (9001, 9001, 'Magazzino Bianchi', 'Via Po 3', '10100', 'Torino', 'TO')",
            "INSERT INTO SPED (ID_SPE, RAG, INDI, CAP, LOCALITA, PIVA, ALBO) VALUES (9001, 'Trasporti Veloci S.p.A.', 'Via Emilia 8', '40100', 'Bologna', '09876543210', 'BO123')",
            // The self-invoice's name is the program's, written at its first start with
            // the reverse-charge set-up: one like it on a series of its own, of the
            // template's type 16.
            "INSERT INTO NUMERAZIONE (ID_NUM, NUM, NOME, CAR) VALUES (9016, 1, 'AUTOFATTURA TD 17-18', '/EST')",
            "INSERT INTO NOMEDOC (ID_NOMEDOC, NOMEDOC, ID_TIPODOC, ID_NUM, IVA, ID_CT) VALUES (9016, 'AUTOFAT.TD17-TD18', 16, 9016, 0, 1)",
        });
        datiReport.ReportDir = (cartella.Path() / "Report").string() + "/";
        datiReport.ModelliDir = std::string(ZEL_DOCUMENTS_REPORT_DIR) + "/";
        datiReport.Azienda = {{"Ragione sociale", "Figli d'Italia S.n.c."}, {"Indirizzo", "Corso Vittorio 5"},
                              {"Cap", "00186 Roma"}, {"Provincia", "RM"}, {"PIva", "IT09876543217"},
                              {"CFisc", "09876543217"}};
        ambReport.Dati = &dati;
    }

    // A document of the type saved through the document model: rows at 22 % with a
    // discount, at 10 % and exempt (stamp duty over the threshold); `righe` picks them.
    int Documento(int tipo, bool ivaInclusa, std::vector<int> righe = {0, 1, 2}) {
        TAmbienteDocumento a;
        a.Rec = amb;
        a.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        a.Domanda = [](const std::string&, const std::string&) { return true; };
        TDocumento d(a);
        d.Nuovo(NomeDelTipo(tipo), zel::EncodeDate(2026, 3, 15));
        d.ImpostaCliente(9001);
        d.ImpostaPagamento(9001);
        rDOCMAST& t = d.Testa();
        t.FIVAINC = ivaInclusa ? 1 : 0;
        if (tipo == 0 || tipo >= 13) {
            d.ImpostaDestinazione(9001);
            t.FID_SPE = 9001;
            t.FTRASP = 1;
            t.FID_CT = 1;
            t.FASPETTOEST = "Scatole";
            t.FCOLLI = 3;
            t.FDATACONS = zel::EncodeDate(2026, 3, 16);
            t.FORACONS = "08:30";
        }
        // Net prices, or the same prices with VAT when the document is typed with it.
        for (int r : righe) {
            if (r == 0) {
                EXPECT_TRUE(d.AggiungiRigaLibera("Montatura titanio", ivaInclusa ? C("152.50") : C("125"), C("2"), 7));
                d.CambiaSconto(d.Righe().size() - 1, "10");
            }
            if (r == 1) EXPECT_TRUE(d.AggiungiRigaLibera("Lenti progressive", ivaInclusa ? C("88") : C("80"), C("1"), 8));
            if (r == 2) EXPECT_TRUE(d.AggiungiRigaLibera("Visita optometrica", C("95"), C("1"), 14));
        }
        EXPECT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? "" : attenzioni.back());
        return d.Testa().ID_DOC();
    }

    // A deferred invoice of two transport documents and a row of its own: the links
    // of the notes (rows to the invoice, documents flagged) are written here, then the
    // invoice is saved again through the document model, which totals and prints
    // every row it invoices.
    int Differita(bool ivaInclusa) {
        const int primo = Documento(0, ivaInclusa, {0}), secondo = Documento(0, ivaInclusa, {2});
        const int id = Documento(10, ivaInclusa, {1});
        const std::string f = std::to_string(id), ddt = std::to_string(primo) + ", " + std::to_string(secondo);
        Esegui({"UPDATE DOCDET SET ID_FATT = " + f + " WHERE ID_DOC IN (" + ddt + ")",
                "UPDATE DOCMAST SET FLAG = " + f + " WHERE ID_DOC IN (" + ddt + ")"});
        TAmbienteDocumento a;
        a.Rec = amb;
        a.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        a.Domanda = [](const std::string&, const std::string&) { return true; };
        TDocumento d(a);
        EXPECT_TRUE(d.Apri(id));
        EXPECT_TRUE(d.ModificaDocumento());
        d.RicalcolaTotali();
        EXPECT_TRUE(d.Salvataggio()) << (attenzioni.empty() ? "" : attenzioni.back());
        return id;
    }

    // The document through the editor's printing path, as the preview shows it, as text.
    std::string Stampato(int ID_DOC) {
        std::shared_ptr<zel::report::PreparedReport> pagine;
        TRepView::Porte porte;
        porte.Anteprima = [&](std::shared_ptr<zel::report::PreparedReport> p, const TOpzioniAnteprima&) { pagine = p; };
        TRepView host(ambReport, [this] { return datiReport; }, porte);
        StampaDocumentoReport(amb, [&] { return &host; })->Anteprima(ID_DOC, false);
        if (!pagine) return {};
        const std::string pdf = (cartella.Path() / ("doc" + std::to_string(ID_DOC) + ".pdf")).string();
        zel::report::WritePdf(*pagine, pdf);
        return zel::testing::TestoPdf(pdf);
    }

    zel::testing::TempDir cartella;
    TAmbienteDati ambReport;
    TDatiReport datiReport;
    std::vector<std::string> attenzioni;
};

// "1.234,50": amounts as the templates print them.
std::string Euro(zel::Currency c) {
    std::string s = c.Abs().ToFixed(2);
    std::string intera = s.substr(0, s.size() - 3), r;
    for (std::size_t i = 0; i < intera.size(); ++i) {
        if (i > 0 && (intera.size() - i) % 3 == 0) r += '.';
        r += intera[i];
    }
    return (c < zel::Currency() ? "-" : "") + r + "," + s.substr(s.size() - 2);
}

// The line of the text that holds `chiave` (pdftotext -layout keeps each printed line).
std::string Riga(const std::string& testo, const std::string& chiave) {
    const auto p = testo.find(chiave);
    if (p == std::string::npos) return {};
    const auto a = testo.rfind('\n', p), b = testo.find('\n', p);
    return testo.substr(a == std::string::npos ? 0 : a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// The line that starts (after blanks) with `etichetta` and holds an amount: a total.
std::string RigaTotale(const std::string& testo, const std::string& etichetta) {
    std::istringstream in(testo);
    for (std::string l; std::getline(in, l);) {
        const auto p = l.find_first_not_of(' ');
        if (p != std::string::npos && l.compare(p, etichetta.size(), etichetta) == 0 && l.find(',') != std::string::npos)
            return l;
    }
    return {};
}

// Every amount "1.234,56" of a line, in order.
std::vector<zel::Currency> Importi(const std::string& riga) {
    std::vector<zel::Currency> r;
    static const std::regex numero(R"((-?\d{1,3}(?:\.\d{3})*,\d{2})(?!\d))");
    for (auto it = std::sregex_iterator(riga.begin(), riga.end(), numero); it != std::sregex_iterator(); ++it) {
        std::string n;
        for (char c : (*it)[1].str())
            if (c != '.') n += c == ',' ? '.' : c;
        r.push_back(C(n.c_str()));
    }
    return r;
}

struct Caso {
    int tipo;
    const char* titolo;
    bool trasporto;  // the transport document's layout
};
const Caso kCasi[] = {
    {0, "Documento di trasporto", true},  {2, "Fattura", false},      {4, "Nota di credito", false},
    {5, "Parcella", false},               {6, "Ordine cliente", false}, {7, "Preventivo", false},
    {10, "Fattura differita", false},     {13, "Documento di trasporto", true},
    {14, "Documento di trasporto", true}, {15, "Documento di trasporto", true}, {16, "Autofattura", false},
};

TEST_F(StampaModelli, EveryShippedTemplatePrintsTheDocumentsFigures) {
    for (const Caso& c : kCasi) {
        ASSERT_NE(ModelloSpedito(c.tipo), nullptr) << c.tipo;
        for (bool ivaInclusa : {false, true}) {
            SCOPED_TRACE(std::string(c.titolo) + (ivaInclusa ? ", prezzi ivati" : ", prezzi netti"));
            const int id = c.tipo == 10 ? Differita(ivaInclusa) : Documento(c.tipo, ivaInclusa);
            ASSERT_GT(id, 0);
            const std::string t = Stampato(id);
            ASSERT_FALSE(t.empty());
            const std::string numero = std::to_string(Intero("SELECT NUMDOC FROM DOCMAST WHERE ID_DOC = " + std::to_string(id)));
            // Who: the firm and the customer with their VAT numbers and tax codes.
            EXPECT_NE(Riga(t, std::string(c.titolo) + " n. " + numero).find(c.titolo), std::string::npos) << t;
            EXPECT_NE(t.find("del 15/03/2026"), std::string::npos);
            EXPECT_NE(t.find("Figli d'Italia S.n.c."), std::string::npos);
            EXPECT_NE(t.find("P.IVA IT09876543217 - C.F. 09876543217"), std::string::npos);
            for (const char* cliente : {"Ottica Bianchi S.r.l.", "P.IVA 01234567897", "C.F. BNCMRA80A01F205X"})
                EXPECT_NE(t.find(cliente), std::string::npos) << cliente << "\n" << t;
            // Every row: quantity, price (with VAT when the document is typed so), discount, amount.
            Lettura(dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement r(tr, "SELECT MEMO, QUANTITA, PREZZO, PREZZOIVATO, SCONTO, IMPONIBILE, IMPORTO "
                                         "FROM DOCDET WHERE (ID_DOC = :D AND :T <> 10) OR ID_FATT = :D");
                r.Set("D", id);
                r.Set("T", c.tipo);
                int righe = 0;
                while (r.Next()) {
                    ++righe;
                    const std::string riga = Riga(t, r.GetString(0));
                    ASSERT_FALSE(riga.empty()) << r.GetString(0) << "\n" << t;
                    const zel::Currency prezzo = r.GetCurrency(ivaInclusa ? 3 : 2);
                    const zel::Currency importo = r.GetCurrency(ivaInclusa ? 6 : 5);
                    const auto figure = Importi(riga);
                    ASSERT_EQ(figure.size(), 3u) << riga;
                    EXPECT_EQ(figure[0], r.GetCurrency(1)) << riga;
                    EXPECT_EQ(figure[1], prezzo) << riga;
                    EXPECT_EQ(figure[2], importo) << riga;
                    const std::string sconto = r.IsNull(4) ? "" : zel::Trim(r.GetString(4));
                    if (!sconto.empty()) EXPECT_NE(riga.find(sconto + "%"), std::string::npos) << riga;
                }
                EXPECT_EQ(righe, 3);
            });
            const zel::Currency totale = Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
            EXPECT_EQ(Importi(RigaTotale(t, "Totale documento")), std::vector<zel::Currency>{totale}) << t;
            if (c.trasporto) {
                for (const char* dato : {"Luogo di destinazione", "Magazzino Bianchi", "10100 Torino (TO)", "Vendita",
                                         "Vettore", "Franco", "Scatole", "16/03/2026 08:30", "Trasporti Veloci S.p.A.",
                                         "P.IVA 09876543210", "Firma del destinatario"})
                    EXPECT_NE(t.find(dato), std::string::npos) << dato << "\n" << t;
                EXPECT_NE(Riga(t, "Scatole").find(" 3 "), std::string::npos) << Riga(t, "Scatole");
                continue;
            }
            // The VAT summary: one line per rate or nature, adding up to the taxable total.
            const auto inizio = t.find("Riepilogo IVA"), fine = t.find("Totale riepilogo");
            ASSERT_NE(inizio, std::string::npos);
            ASSERT_NE(fine, std::string::npos);
            const std::string riepilogo = t.substr(inizio, fine - inizio);
            zel::Currency somma;
            Lettura(dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement v(tr, "SELECT C.IMPONIBILE, C.IMPOSTA, I.ALIVA, I.TIVA FROM CAST_IVA C "
                                         "JOIN IVA I ON I.ID_IVA = C.ID_IVA WHERE C.ID_DOC = :D");
                v.Set("D", id);
                while (v.Next()) {
                    const zel::Currency aliquota = v.GetCurrency(2);
                    const std::string voce = !aliquota.IsZero() ? std::to_string(aliquota.Raw() / zel::Currency::Scale) + "%"
                                                                : (v.GetInt64(3) == 1 ? "N4" : "N1");
                    EXPECT_EQ(Importi(Riga(riepilogo, voce)), (std::vector<zel::Currency>{v.GetCurrency(0), v.GetCurrency(1)}))
                        << voce << "\n" << riepilogo;
                    somma += Importi(Riga(riepilogo, voce)).at(0);
                }
            });
            const zel::Currency imponibile = Valuta("SELECT TOTIMPONIBILE FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
            const zel::Currency iva = Valuta("SELECT TOTIVA FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
            EXPECT_EQ(somma, imponibile);
            EXPECT_EQ(Importi(Riga(t, "Totale riepilogo")), (std::vector<zel::Currency>{imponibile, iva}));
            EXPECT_EQ(Importi(RigaTotale(t, "Imponibile")), std::vector<zel::Currency>{imponibile}) << t;
            EXPECT_EQ(imponibile + iva, totale);
            // The stamp duty of the exempt row over the threshold (on the types that bear it), the payment term.
            const zel::Currency bollo = Valuta("SELECT BOLLO_IMP FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
            EXPECT_EQ(Importi(Riga(t, "Imposta di bollo")),
                      bollo.IsZero() ? std::vector<zel::Currency>{} : std::vector<zel::Currency>{bollo});
            if (c.tipo == 2) EXPECT_FALSE(bollo.IsZero());
            if (c.tipo == 10) EXPECT_NE(t.find("Documento di trasporto n. "), std::string::npos) << t;
            EXPECT_NE(Riga(t, "Pagamento:").find("30-60 gg"), std::string::npos) << Riga(t, "Pagamento:");
            Lettura(dati, [&](zel::db::Transaction& tr) {
                zel::db::Statement s(tr, "SELECT S.SCAD, S.IMPOR FROM SCADFA S JOIN PN P ON P.ID_PN = S.ID_PN "
                                         "WHERE P.ID_DOC = :D");
                s.Set("D", id);
                while (s.Next()) {
                    const std::string riga = Riga(t, zel::DateToStr(s.GetDateTime(0)));
                    EXPECT_EQ(Importi(riga), std::vector<zel::Currency>{s.GetCurrency(1)}) << riga;
                }
            });
        }
    }
}

// A name carried over from older versions names an old-format template: the
// document prints with the one shipped for its type.
// A trial deferred invoice (PROVA 1) prints with the trial overlay; a definitive one without.
TEST_F(StampaModelli, ATrialDeferredInvoicePrintsAsATrial) {
    const int id = Differita(false);
    // The overlay is slanted: read in the PDF's own order.
    auto testo = [&] {
        EXPECT_FALSE(Stampato(id).empty());
        const std::string pdf = (cartella.Path() / ("doc" + std::to_string(id) + ".pdf")).string();
        return zel::os::Run({"pdftotext", "-raw", pdf, "-"}).stdoutText;
    };
    EXPECT_EQ(testo().find("fattura di prova"), std::string::npos);
    Esegui({"UPDATE DOCMAST SET PROVA = 1 WHERE ID_DOC = " + std::to_string(id)});
    EXPECT_NE(testo().find("fattura di prova"), std::string::npos);
}

TEST_F(StampaModelli, AnOldTemplateNamePrintsWithTheShippedOneOfTheType) {
    Esegui({"UPDATE NOMEDOC SET REPORT = 'Fattura color.fr3', REPORT_MAIL = 'Fattura color.fr3' WHERE ID_NOMEDOC = 44"});
    const int id = Documento(4, false);
    const std::string t = Stampato(id);
    EXPECT_NE(t.find("Nota di credito n. "), std::string::npos) << t;
    EXPECT_EQ(t.find("Fattura n. "), std::string::npos);
}

}  // namespace
}  // namespace zelvora
