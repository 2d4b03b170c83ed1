// The money rules a sales invoice shares however it is made, on a copy of the
// template company with its own document names, payment terms, expenses and VAT
// codes: the VAT of the charges under the customer's treatment, the customer
// discount of a deferred invoice as its notes applied it, and numbers that follow
// their dates in a series.
#include <gtest/gtest.h>

#include "app/documents/U_ControlloSconti.h"
#include "app/documents/U_Documento.h"
#include "app/documents/U_FattureDifferite.h"
#include "app/documents/U_Numerazione.h"
#include "app/records/testing/Fixture.h"
#include "platform/core/DateTime.h"

namespace zelvora {
namespace {

using test::C;

// The template's rows these tests stand on: the names "DDT" (1, invoiced as
// "Fattura differita", 43) and "Fattura" (10), both invoices on the series
// "Fatture"; the term "Ri.Ba. 30 gg f.m." (3) with its collection charge "Ri.Ba"
// (1.55 at "Iva 22% spese", 1); "Iva 22%" (7) and "Non imponibile art. 8" (13).
constexpr int kDdt = 1, kFattura = 10, kRiba = 3, kIva22 = 7, kIvaSpese = 1, kArt8 = 13;

class FatturazioneRegoleTest : public test::RecordTest {
protected:
    void SetUp() override {
        RecordTest::SetUp();
        amb.Rec = RecordTest::amb;
        amb.Attenzione = [this](const std::string& t) { attenzioni.push_back(t); };
        amb.Domanda = [](const std::string&, const std::string&) { return true; };
    }
    // A customer of the firm: its VAT treatment (0: none, the card's default) and
    // whether its notes are grouped into one invoice.
    void Cliente(int id, int iva, int raggruppa = 0) {
        Esegui({"INSERT INTO CCC (ID_CLI, RAG, URAG, CCON, PIVA, ID_PAG, ID_IVA, RAGGB) VALUES (" + std::to_string(id) +
                ", 'Cliente " + std::to_string(id) + "', 'CLIENTE', '30000000" + std::to_string(id) +
                "', '01234567897', " + std::to_string(kRiba) + ", " + std::to_string(iva) + ", " +
                std::to_string(raggruppa) + ")"});
    }
    // A delivery note of 100.00 at 22 % dated `data`, paid by Ri.Ba., with the
    // customer discount `sconto` taken by its rows (tipo 1: the row's 100.00 is
    // already net of it) or left to the total (tipo 0).
    int Ddt(int cli, int num, const char* data, const char* sconto = "", int tipo = 0) {
        const int id = 500 + num;
        const std::string s = std::string("'") + sconto + "'";
        const std::string c = *sconto ? sconto : "0";
        Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, ID_CT, ID_PAG, ID_IVA, "
                "FLAG, SCONTO_CLI, SCONTO_CLI_C, SCONTO_CLI_TIPO) VALUES (" +
                    std::to_string(id) + ", 0, " + std::to_string(kDdt) + ", " + std::to_string(cli) + ", " +
                    std::to_string(num) + ", '" + data + "', 1, " + std::to_string(kRiba) + ", 0, 0, " + s + ", " + c +
                    ", " + std::to_string(tipo) + ")",
                "INSERT INTO DOCDET (ID_DOCDET, ID_DOC, ID_AAA, MEMO, QUANTITA, PREZZO, ID_IVA, SCONTO, SCONTOCAL, "
                "IMPONIBILE, IMPORTO) VALUES (" +
                    std::to_string(id * 10) + ", " + std::to_string(id) + ", -1, 'Consegna', 1, 100, " +
                    std::to_string(kIva22) + ", " + (tipo == 1 ? s : "''") + ", " + (tipo == 1 ? c : "0") +
                    ", 100, 100)"});
        return id;
    }
    std::vector<int> Differite(int cli, const std::vector<int>& ddt, zel::TDateTime finoAl) {
        TAmbienteFattureDifferite a{RecordTest::amb, {}};
        TGeneratoreFattureDifferite g(a, finoAl, false);
        g.FatturaCliente(cli, ddt);
        return g.ListaFatture();
    }
    std::string Campo(int id, const std::string& col) {
        return Testo("SELECT CAST(" + col + " AS VARCHAR(40)) FROM DOCMAST WHERE ID_DOC = " + std::to_string(id));
    }
    // A typed invoice of one 100.00 row (at 22 % unless told), saved.
    bool Fattura(int cli, zel::TDateTime data, TDocumento& d, int iva = kIva22) {
        d.Nuovo(kFattura, data);
        d.ImpostaCliente(cli);
        d.AggiungiRigaLibera("Servizio", C("100"), C("1"), iva);
        return d.Salvataggio();
    }

    TAmbienteDocumento amb;
    std::vector<std::string> attenzioni;
};

// A customer without a treatment: the deferred invoice's collection charge and
// expenses keep their own VAT code (22 %), as the editor's rows do; none is 0.
TEST_F(FatturazioneRegoleTest, ADeferredInvoiceTaxesItsChargesAtTheirOwnCodeForACustomerWithoutTreatment) {
    Cliente(7, 0);
    const int ddt = Ddt(7, 1, "2026-03-10");
    Esegui({"UPDATE DOCMAST SET SP1 = 10 WHERE ID_DOC = " + std::to_string(ddt)});
    const std::vector<int> f = Differite(7, {ddt}, zel::EncodeDate(2026, 3, 31));
    ASSERT_EQ(f.size(), 1u) << (avvisi.empty() ? "" : avvisi[0]);
    const std::string id = std::to_string(f[0]);
    EXPECT_EQ(Campo(f[0], "PAG_IVA"), std::to_string(kIvaSpese));
    EXPECT_EQ(Campo(f[0], "SP1_IVA"), std::to_string(kIvaSpese));
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM CAST_IVA WHERE COALESCE(ID_IVA, 0) = 0 AND ID_DOC = " + id), 0);
    // 22 % of the goods (22.00) and of the charges, 10.00 + 1.55 (2.54).
    EXPECT_EQ(Valuta("SELECT TOTIVA FROM DOCMAST WHERE ID_DOC = " + id), C("24.54"));
}

// An exporter's immediate invoice: the collection charge is not taxable either.
TEST_F(FatturazioneRegoleTest, AnExportersInvoiceTakesItsTreatmentOnTheCollectionCharge) {
    Cliente(8, kArt8);
    TDocumento d(amb);
    ASSERT_TRUE(Fattura(8, zel::EncodeDate(2026, 3, 10), d, kArt8)) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(d.Testa().PAG_IVA(), kArt8);
    EXPECT_EQ(d.Testa().PAG_SP(), C("1.55"));
    EXPECT_EQ(d.Testa().TOTIVA(), zel::Currency());
    EXPECT_EQ(Valuta("SELECT TOTIVA FROM DOCMAST WHERE ID_DOC = " + std::to_string(d.Testa().ID_DOC())), zel::Currency());
}

// The company applies the customer discount on the total; a note whose rows took
// it keeps it there: its invoice is not discounted again. Notes that applied it
// the two ways are two invoices.
TEST_F(FatturazioneRegoleTest, ADeferredInvoiceAppliesTheCustomerDiscountAsItsNotesDid) {
    Cliente(7, 0, 1);
    const int righe = Ddt(7, 1, "2026-03-10", "10", 1);
    const int totale = Ddt(7, 2, "2026-03-11", "10", 0);
    Esegui({"UPDATE DOCMAST SET ID_PAG = 1 WHERE ID_DOC IN (" + std::to_string(righe) + ", " + std::to_string(totale) + ")"});
    const std::vector<int> f = Differite(7, {righe, totale}, zel::EncodeDate(2026, 3, 31));
    ASSERT_EQ(f.size(), 2u) << (avvisi.empty() ? "" : avvisi[0]);
    EXPECT_EQ(Campo(f[0], "SCONTO_CLI_TIPO"), "1");
    EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + std::to_string(f[0])), C("122"));
    EXPECT_EQ(Campo(f[1], "SCONTO_CLI_TIPO"), "0");
    EXPECT_EQ(Valuta("SELECT TOTALEFATTURA FROM DOCMAST WHERE ID_DOC = " + std::to_string(f[1])), C("109.80"));
    EXPECT_TRUE(FattureDaControllare(RecordTest::amb).empty());
}

// Invoices made before, that applied the discount another way than their notes:
// on the total over discounted rows (twice), on the rows over a note that left it
// to the total (never). The check lists both.
TEST_F(FatturazioneRegoleTest, TheDiscountCheckListsAnInvoiceThatAppliedTheDiscountOtherwiseThanItsNote) {
    Cliente(7, 0);
    const int due = Ddt(7, 1, "2026-03-10", "10", 1), mai = Ddt(7, 2, "2026-03-11", "10", 0);
    Esegui({"INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, "
            "SCONTO_CLI_TIPO, TOTSCONTO) VALUES (601, 10, 43, 7, 1, '2026-03-31', '10', 10, 0, 10)",
            "INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, DATDOC, SCONTO_CLI, SCONTO_CLI_C, "
            "SCONTO_CLI_TIPO, TOTSCONTO) VALUES (602, 10, 43, 7, 2, '2026-03-31', '10', 10, 1, 0)",
            "UPDATE DOCDET SET ID_FATT = 601 WHERE ID_DOC = " + std::to_string(due),
            "UPDATE DOCDET SET ID_FATT = 602 WHERE ID_DOC = " + std::to_string(mai)});
    std::vector<int> elencate;
    for (const TFatturaSconti& s : FattureDaControllare(RecordTest::amb)) {
        elencate.push_back(s.ID_DOC);
        EXPECT_EQ(s.PROBLEMA, 2) << s.ID_DOC;
    }
    EXPECT_EQ(elencate, (std::vector<int>{601, 602}));
}

// Invoice 1 of the series is dated 20/12: a deferred run up to 15/12 and an invoice
// typed on 10/12 would number 2 before it; both are refused with the reason, and
// nothing of them is written. An invoice of 21/12 takes 2.
TEST_F(FatturazioneRegoleTest, AnInvoiceNumberFollowsItsDateInTheEditorAndTheDeferredRun) {
    Cliente(7, 0);
    TDocumento prima(amb);
    ASSERT_TRUE(Fattura(7, zel::EncodeDate(2026, 12, 20), prima)) << (messaggi.empty() ? "" : messaggi[0]);
    ASSERT_EQ(prima.Testa().NUMDOC(), 1);

    const int ddt = Ddt(7, 1, "2026-12-01");
    avvisi.clear();
    EXPECT_TRUE(Differite(7, {ddt}, zel::EncodeDate(2026, 12, 15)).empty());
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Le fatture differite del 15/12/2026 non sono state create: il N° 2 del 15/12/2026 segue il N° 1 "
                         "del 20/12/2026 della stessa serie: la sua data non può essere precedente");
    EXPECT_EQ(Campo(ddt, "FLAG"), "0");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 10"), 0);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 2);

    TDocumento digitata(amb);
    EXPECT_FALSE(Fattura(7, zel::EncodeDate(2026, 12, 10), digitata));
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "Impossibile salvare il documento di vendita perchè \nil N° 2 del 10/12/2026 segue il N° 1 "
                                 "del 20/12/2026 della stessa serie: la sua data non può essere precedente");
    EXPECT_EQ(Intero("SELECT COUNT(*) FROM DOCMAST WHERE ID_TIPODOC = 2"), 1);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 2);

    // The one before it moved past the next: refused the other way round.
    TDocumento dopo(amb);
    ASSERT_TRUE(Fattura(7, zel::EncodeDate(2026, 12, 21), dopo)) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(dopo.Testa().NUMDOC(), 2);
    TDocumento rivista(amb);
    ASSERT_TRUE(rivista.Apri(prima.Testa().ID_DOC()));
    ASSERT_TRUE(rivista.ModificaDocumento());
    rivista.ImpostaData(zel::EncodeDate(2026, 12, 22));
    EXPECT_FALSE(rivista.Salvataggio());
    EXPECT_EQ(attenzioni.back(), "Impossibile salvare il documento di vendita perchè \nil N° 1 del 22/12/2026 precede il N° 2 "
                                 "del 21/12/2026 della stessa serie: la sua data non può essere successiva");
    EXPECT_EQ(Campo(prima.Testa().ID_DOC(), "DATDOC"), "2026-12-20");
}

// A number typed ahead of the series (3, of 10/12) is the next higher neighbour of
// the numbers the series gives: its 1 of 15/12 is refused, of 05/12 it saves, and
// the series passes over 3 when it gets there.
TEST_F(FatturazioneRegoleTest, TheSeriesNumberFollowsItsDateBesideANumberTypedAheadOfIt) {
    Cliente(7, 0);
    TDocumento avanti(amb);
    avanti.Nuovo(kFattura, zel::EncodeDate(2026, 12, 10));
    avanti.ImpostaCliente(7);
    avanti.AggiungiRigaLibera("Servizio", C("100"), C("1"), kIva22);
    avanti.Testa().SetNUMDOC(3);
    ASSERT_TRUE(avanti.Salvataggio()) << (messaggi.empty() ? "" : messaggi[0]);
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 1);

    TDocumento tardi(amb);
    EXPECT_FALSE(Fattura(7, zel::EncodeDate(2026, 12, 15), tardi));
    ASSERT_FALSE(attenzioni.empty());
    EXPECT_EQ(attenzioni.back(), "Impossibile salvare il documento di vendita perchè \nil N° 1 del 15/12/2026 precede il N° 3 "
                                 "del 10/12/2026 della stessa serie: la sua data non può essere successiva");
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 1);

    std::vector<int> numeri;
    for (int giorno : {5, 6, 10}) {
        TDocumento d(amb);
        ASSERT_TRUE(Fattura(7, zel::EncodeDate(2026, 12, giorno), d)) << (messaggi.empty() ? "" : messaggi[0]);
        numeri.push_back(d.Testa().NUMDOC());
    }
    EXPECT_EQ(numeri, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Intero("SELECT NUM FROM NUMERAZIONE WHERE ID_NUM = 2"), 5);
}

// The checks of a series' number while a save holds the series (whether it is in use,
// the neighbours its date must fall between) read each name of the series by its
// number's index: they cost the same whether the year holds two invoices or five
// thousand, where reading the year by its date index fetched every one of them.
TEST_F(FatturazioneRegoleTest, TheChecksOfASeriesNumberCostTheSameWhateverTheYearHolds) {
    Cliente(7, 0);
    const auto fatture = [&](int dal, int al) {
        Esegui({"EXECUTE BLOCK AS DECLARE I INTEGER = " + std::to_string(dal) + "; BEGIN WHILE (I <= " +
                std::to_string(al) + ") DO BEGIN INSERT INTO DOCMAST (ID_DOC, ID_TIPODOC, ID_NOMEDOC, ID_CLI, NUMDOC, "
                "DATDOC, PROVA) VALUES (10000 + :I, 2, " + std::to_string(kFattura) + ", 7, :I, '2026-06-01', 0); "
                "I = I + 1; END END"});
    };
    const auto pagine = [&] {
        return Intero("SELECT I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS I "
                      "ON I.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    };
    const auto costo = [&] {
        const std::int64_t prima = pagine();
        Lettura(dati, [&](zel::db::Transaction& tr) {
            EXPECT_FALSE(NumeroSerieUsato(tr, 2, 2026, 9000));
            EXPECT_EQ(MotivoNumeroFuoriData(tr, 2, 9000, zel::EncodeDate(2026, 12, 31)), "");
            EXPECT_NE(MotivoNumeroFuoriData(tr, 2, 9000, zel::EncodeDate(2026, 5, 31)), "");
        });
        return pagine() - prima;
    };
    fatture(1, 2);
    costo();  // the statements prepared once
    const std::int64_t pochi = costo();
    fatture(3, 5000);
    costo();  // the new invoices' index pages read once
    const std::int64_t molti = costo();
    // A level more in the indexes, not a page per invoice.
    EXPECT_LT(molti, 2 * pochi) << "2 invoices: " << pochi << " pages, 5,000: " << molti;
}

}  // namespace
}  // namespace zelvora
