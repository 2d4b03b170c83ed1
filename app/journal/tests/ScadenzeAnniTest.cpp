#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/U_Avvisi.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "app/records/testing/Fixture.h"
#include "testing/CompanyTemplate.h"

namespace zelvora::test {
namespace {

// The previous year's database open (Anno1) beside the current year's (Dati).
class ScadenzeAnni : public ::testing::Test {
protected:
    void SetUp() override {
        copia.emplace(std::vector<int>{0, 1});
        Apri(dati, 0);
        Apri(anno1, 1);
        ImpostaAvvisiUtente({[this](const std::string& t) { messaggi.push_back(t); }, nullptr});
        Esegui(anno1, {"insert into CCC (ID_CLI, RAG, CCON) values (9001, 'Rossi Srl', '3000009001')",
                       "insert into FORN (ID_FOR, RAG) values (9002, 'Bianchi Spa')",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, RIF, NDOC) values "
                       "(501, 77, 0, '2023-12-31', 0, 0, 100, 9001, 'rif', 'F1')",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) values "
                       "(502, 77, 0, '2024-01-31', 1, 0, 50, 9001, -1)",
                       "insert into SCADFA (ID_SCADFA, ID_PN, ANNO, SCAD, PAGATO, CF, IMPOR, ID_CHI, ID_PN_SCADFA) values "
                       "(503, 78, 1, '2023-06-30', 1, 1, 70, 9002, 57)"});
    }
    void TearDown() override {
        ImpostaAvvisiUtente({});
        dati.Close();
        anno1.Close();
    }
    void Apri(TSQLConnection& c, int cartella) {
        const zel::db::ConnectionParams p = copia->Params(cartella);
        c.SetDatabase(p.database);
        c.SetUser_Name(p.user);
        c.SetPassword(p.password);
    }
    static void Esegui(TSQLConnection& c, const std::vector<std::string>& sql) {
        zel::db::Transaction tr(c.Connessione());
        for (const std::string& s : sql) tr.Execute(s);
        tr.Commit();
    }
    static std::string Testo(TSQLConnection& c, const std::string& sql) {
        std::string v;
        Lettura(c, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, sql);
            if (st.Next() && !st.IsNull(0)) v = st.GetString(0);
        });
        return v;
    }
    // Work on the previous year (with the current year's database) or, with
    // `precedente` false, on the current year alone.
    void Lavora(const std::function<void(TAnnoSeguente&)>& f, bool precedente = true) {
        LavoroScadenze(anno1, precedente ? &dati : nullptr, f);
    }

    std::optional<zel::testing::CompanyCopy> copia;
    TSQLConnection dati, anno1;
    std::vector<std::string> messaggi;
};

TEST_F(ScadenzeAnni, ACopyCarriesItsSourceAndItsSubjectOnce) {
    Lavora([](TAnnoSeguente& a) {
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(501));
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(502));
        EXPECT_TRUE(a.AggiungiScadenzaAnnoSeguente(503));  // itself a copy: two years on
    });
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || ID_PN || '|' || RIF || '|' || IMPOR || '|' || NDOC || '|' || PAGATO "
                          "from SCADFA where ID_SCADFA_OLD = 501"),
              "1|77|rif(new)|100.00|F1|0");
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || RIF from SCADFA where ID_SCADFA_OLD = 503"), "2|(new)");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) || '|' || max(ANNO) from CCC_OLD where ID_CLI = 9001"),
              "1|Rossi Srl|1");
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(RAG) from FORN_OLD where ID_FOR = 9002"), "1|Bianchi Spa");
}

TEST_F(ScadenzeAnni, TheCurrentYearTouchesNoOtherDatabase) {
    Lavora(
        [](TAnnoSeguente& a) {
            EXPECT_FALSE(a.Attivo());
            EXPECT_FALSE(a.AggiungiScadenzaAnnoSeguente(501));
            EXPECT_EQ(a.LeggiPagatoScadenza(501), 0);
            EXPECT_TRUE(a.PropagaPagatoAnnoSeguente(501, 0));
            a.CancellaScadenzeScrittura(77);
        },
        false);
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA"), "0");
    EXPECT_EQ(Testo(dati, "select count(*) from CCC_OLD"), "0");
    EXPECT_EQ(Testo(anno1, "select count(*) from SCADFA where ID_PN = 77"), "0");
}

TEST_F(ScadenzeAnni, APaidCopyBlocksTheTickAndReopeningAddsAFreshCopy) {
    Lavora([](TAnnoSeguente& a) {
        EXPECT_EQ(a.LeggiPagatoScadenza(501), -1);
        EXPECT_EQ(CambioPagatoScadenza(a, 501, 1), TEsitoPagato::Salda);  // no copy: it can be settled
        a.AggiungiScadenzaAnnoSeguente(501);
        EXPECT_TRUE(a.AggiornaPagatoAnnoSeguente(501, 1));
        EXPECT_EQ(a.LeggiPagatoScadenza(501), 1);
    });
    Lavora([](TAnnoSeguente& a) { EXPECT_EQ(CambioPagatoScadenza(a, 501, 1), TEsitoPagato::Rifiutato); });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Scadenza già pagata nell'anno seguente"});
    EXPECT_EQ(Testo(dati, "select RIF from SCADFA where ID_SCADFA_OLD = 501"), "Modificato in anno precedente");

    // 502 was settled without an entry and its copy deleted when it was settled
    messaggi.clear();
    Lavora([](TAnnoSeguente& a) {
        EXPECT_EQ(CambioPagatoScadenza(a, 502, 0), TEsitoPagato::Recupera);
        EXPECT_EQ(RecuperaScadenza(a, 502), 0);
    });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Bisogna cancellare manualmente la scrittura che definisce il pagamento"});
    EXPECT_EQ(Testo(dati, "select ANNO || '|' || coalesce(RIF, '') from SCADFA where ID_SCADFA_OLD = 502"), "1|(new)");
    // settled by entry 57: that entry is the one to open
    Lavora([](TAnnoSeguente& a) { EXPECT_EQ(RecuperaScadenza(a, 503), 57); });
}

TEST_F(ScadenzeAnni, PaidChecksAndDeletionCoverBothYears) {
    Lavora([](TAnnoSeguente& a) {
        a.AggiungiScadenzaAnnoSeguente(501);
        EXPECT_TRUE(a.ControllaScadenzaPagataAnnoSeguente(77));  // 502 is paid here
    });
    Esegui(anno1, {"update SCADFA set PAGATO = 0 where ID_SCADFA = 502"});
    Lavora([](TAnnoSeguente& a) { EXPECT_FALSE(a.ControllaScadenzaPagataAnnoSeguente(77)); });
    EXPECT_TRUE(messaggi.empty());
    Lavora([](TAnnoSeguente& a) {
        a.AggiornaPagatoAnnoSeguente(501, 1);
        EXPECT_TRUE(a.ControllaScadenzaPagataAnnoSeguente(77));  // paid in the following year
    });
    EXPECT_EQ(messaggi, std::vector<std::string>{"Scadenza saldata nell'anno successivo !"});
    Lavora([](TAnnoSeguente& a) { a.CancellaScadenzeScrittura(77); });
    EXPECT_EQ(Testo(anno1, "select list(ID_SCADFA) from SCADFA"), "503");  // ANNO 1 rows are not the entry's own
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_PN = 77"), "0");
}

TEST_F(ScadenzeAnni, SynchronisingUpdatesOrAddsAndAFailureUndoesBothYears) {
    Lavora([](TAnnoSeguente& a) {
        rSCADFA s = a.LeggiScadenza(501);
        EXPECT_TRUE(a.SincronizzaScadenzaAnnoSeguente(s));
        s.SetIMPOR(zel::Currency::FromInt(80));
        s.SetRIF("cambiata");
        EXPECT_TRUE(a.SincronizzaScadenzaAnnoSeguente(s));
    });
    EXPECT_EQ(Testo(dati, "select count(*) || '|' || max(IMPOR) || '|' || max(RIF) || '|' || max(ANNO) from SCADFA "
                          "where ID_SCADFA_OLD = 501"),
              "1|80.00|cambiata|1");
    EXPECT_THROW(Lavora([](TAnnoSeguente& a) {
                     a.Aperto().Execute("update SCADFA set IMPOR = 1 where ID_SCADFA = 501");
                     a.CancellaScadenzaAnnoSeguente(501);
                     throw std::runtime_error("interrotto");
                 }),
                 std::runtime_error);
    EXPECT_EQ(Testo(anno1, "select IMPOR from SCADFA where ID_SCADFA = 501"), "100.00");
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 501"), "1");
    Lavora([](TAnnoSeguente& a) { a.CancellaScadenzaAnnoSeguente(501); });
    EXPECT_EQ(Testo(dati, "select count(*) from SCADFA where ID_SCADFA_OLD = 501"), "0");
}

}  // namespace
}  // namespace zelvora::test
