/*
 * Checks the query, stored-procedure, transaction and company-connection objects against the
 * databases set up by AccessoDati, mostly by changing rows of APP and reading them back. TMyQ and
 * TMyP work on the main connection dati, which opens with the first statement. TMyQA and TMyConn
 * reach the database of a chosen folder and report through Test, msgError and the recorded
 * warnings. For the fiscal year a test fills APP rows 8 (start) and 82 (end) before connecting,
 * since the dates are looked at right afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AccessoDati.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/core/SysUtils.h"
#include "platform/db/DbError.h"

using namespace zelvora;
using zelvora::test::AccessoDati;

namespace {

class ObjComuni : public AccessoDati {};

TEST_F(ObjComuni, TMyQLeggeEScriveSullaConnessionePrincipaleAperturaSuRichiesta) {
    EXPECT_FALSE(dati.Connected());
    TMyQ q(dati);
    q.SetSQL("update APP set VARIE=:V where ID=:ID");
    q.ParamByName("V") = "x1";
    q.ParamByName("ID") = 3;
    // ExecSQL returns the number of rows changed, and it is this call that opens the connection.
    EXPECT_EQ(q.ExecSQL(), 1u);
    EXPECT_TRUE(dati.Connected());
    q.SetSQL("select ID, VARIE from APP where ID in (3, 4) order by ID");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("VARIE").AsString(), "x1");
    q.Next();
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    q.Close();
    // Closing takes the fields away, so access by name raises instead of giving the last value.
    EXPECT_THROW(q.FieldByName("ID"), zel::db::DbError);
}

TEST_F(ObjComuni, TMyQTieneLoStessoDatasetTraChiusuraERiaperturaERefreshFallitoLasciaLeRighe) {
    struct Ascolto final : zel::db::IDatasetListener {
        int righe = 0;
        // Only notifications with a negative field number count; one about a single field adds 0.
        void DatasetDataChanged(zel::db::Dataset&, int field) override { righe += field < 0; }
    } ascolto;
    TMyQ q(dati);
    q.Data().AddListener(&ascolto);  // bound before the first Open, as a form's data source
    q.SetSQL("select ID, VARIE from APP where ID = :ID");
    q.ParamByName("ID") = 3;
    q.Open();
    EXPECT_TRUE(q.Active());
    // The same object, not an equal one: whatever is bound to Data() stays bound across Close and
    // Open.
    EXPECT_EQ(&q.DataSet(), &q.Data());
    q.Close();
    EXPECT_FALSE(q.Active());
    q.ParamByName("ID") = 4;
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    EXPECT_EQ(ascolto.righe, 3) << "open, close and open again reach the same listener";
    // Text that cannot become the integer ID makes the refresh fail. The query must then stay open
    // on row 4, which it had before, and accept a valid value afterwards.
    q.ParamByName("ID") = "non un numero";
    EXPECT_ANY_THROW(q.Refresh());
    EXPECT_TRUE(q.Active());
    EXPECT_EQ(q.Fields(0).AsInteger(), 4);
    q.ParamByName("ID") = 3;
    q.Refresh();
    EXPECT_EQ(q.Fields(0).AsInteger(), 3);
    q.Data().RemoveListener(&ascolto);
}

TEST_F(ObjComuni, TMyPPassaGliIngressiNellOrdineDichiarato) {
    // A - B depends on the order: B is set first below, and binding in that order would give 3 -
    // 10 = -7 instead of 7. SET TERM is needed because the procedure body contains semicolons.
    Esegui("SET TERM ^ ;\ncreate procedure DIFF (A integer, B integer) returns (D integer) as begin D = A - B; end^\nSET TERM ; ^");
    TMyP p(dati);
    p.SetStoredProcName("diff");
    p.ParamByName("B") = 3;
    p.ParamByName("a") = 10;
    p.ExecProc();
    EXPECT_EQ(*p.Output("D").GetIf<std::int64_t>(), 7);
    // The same object is turned to another procedure, whose output grows by one at each run.
    p.SetStoredProcName("ID_AAA");
    p.ExecProc();
    const int primo = static_cast<int>(*p.Output("ID").GetIf<std::int64_t>());
    p.ExecProc();
    EXPECT_EQ(*p.Output("ID").GetIf<std::int64_t>(), primo + 1);
    // Anything beyond a plain name is refused as soon as it is set, before a statement could run.
    EXPECT_THROW(p.SetStoredProcName("X; drop table APP"), zel::db::DbError);
}

TEST_F(ObjComuni, PiuScrittureInUnaTransazioneOTutteONessuna) {
    {
        // t is never committed, so leaving the block undoes both updates, although each ExecSQL
        // had succeeded.
        TTransazioneDati t(dati);
        TMyQ q(dati);
        q.SetSQL("update APP set VARIE='a' where ID=3");
        q.ExecSQL();
        q.SetSQL("update APP set VARIE='b' where ID=7");
        q.ExecSQL();
        // no commit: both go
    }
    // Rows 3 and 7 are NULL in the template, so NULL here means that neither update stayed.
    EXPECT_EQ(Varie(3), "<NULL>");
    EXPECT_EQ(Varie(7), "<NULL>");
    {
        TTransazioneDati t(dati);
        TMyQ q(dati);
        q.SetSQL("update APP set VARIE='a' where ID=3");
        q.ExecSQL();
        q.SetSQL("update APP set VARIE='b' where ID=7");
        q.ExecSQL();
        t.Commit();
    }
    EXPECT_EQ(Varie(3), "a");
    EXPECT_EQ(Varie(7), "b");
}

TEST_F(ObjComuni, TMyQAApreLaCartellaChiestaOQuellaCorrente) {
    CreaArchivio(2);
    // Different years in the two folders show by the date alone which database was opened.
    ImpostaVarie(8, "01/01/2022", 2);
    ImpostaVarie(8, "01/01/2024", cdDati);
    g->CambiaCartellaDati(2);
    {
        // cdCorrente follows the folder chosen by CambiaCartellaDati, hence Anno2; an explicit
        // folder, as below, ignores that choice.
        TMyQA q(amb, cdCorrente);
        ASSERT_TRUE(q.Test);
        EXPECT_EQ(q.Conn().DbName(), "Az1Anno2");
        EXPECT_EQ(q.InizioES(), "01/01/2022");
    }
    {
        TMyQA q(amb, cdDati);
        ASSERT_TRUE(q.Test);
        EXPECT_EQ(q.InizioES(), "01/01/2024");
        // reading the dates replaces the caller's SQL
        q.SetSQL("select count(*) from APP");
        EXPECT_EQ(q.FineES(), "31/12/2024");
        EXPECT_EQ(q.SQL(), "Select VARIE FROM APP WHERE ID=:ID");
    }
    EXPECT_TRUE(avvisi.empty());
}

TEST_F(ObjComuni, TMyQASuUnAnnoSenzaArchivioAvvisaUnaVoltaERestaSenzaDate) {
    // Folder 5 has no database, as SetUp makes only "Dati" and "Anno1". The constructor does not
    // throw: it warns once and leaves Test false.
    TMyQA q(amb, 5);
    EXPECT_FALSE(q.Test);
    ASSERT_EQ(avvisi.size(), 1u);
    // Only the beginning is compared; what follows the line break is left open.
    EXPECT_EQ(avvisi[0].rfind("Errore collegamento ad Anno: Az1Anno5\n", 0), 0u) << avvisi[0];
    EXPECT_EQ(q.Conn().msgError, "Non esiste l'archivio");
    EXPECT_EQ(q.Conn().azRagSog, "Non esiste l'archivio");
    EXPECT_EQ(q.InizioES(), "");
    EXPECT_EQ(q.FineES(), "");
    q.SetSQL("select count(*) from APP");
    // The dates of an unconnected object are just empty, but running a query on it raises.
    EXPECT_THROW(q.Open(), zel::db::DbError);
}

// fine82 is row 82 before connecting, attesaFine the end the connection reports, riga82Dopo what
// row 82 holds afterwards.
struct CasoFine {
    std::string inizio, fine82, attesaFine, riga82Dopo;
};

TEST_F(ObjComuni, FineEsercizioCalcolataEScrittaNellaRiga82) {
    // An empty row 82 is filled with the start plus one year less one day: 01/07/2024 gives
    // 30/06/2025. An end already there is kept even if it makes a short year, and without a start
    // nothing is written.
    const CasoFine casi[] = {
        {"01/01/2024", "", "31/12/2024", "31/12/2024"},
        {"01/07/2024", "", "30/06/2025", "30/06/2025"},
        {"01/03/2023", "", "29/02/2024", "29/02/2024"},  // the day before the next start
        {"", "", "--/--/----", ""},
        {"01/01/2024", "15/06/2024", "15/06/2024", "15/06/2024"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.inizio);
        ImpostaVarie(8, c.inizio);
        ImpostaVarie(82, c.fine82);
        TMyConn conn(amb);
        conn.SetDbName(g->dbPath(cdDati));
        ASSERT_TRUE(conn.Test) << conn.msgError;
        EXPECT_EQ(conn.InizioEsercizio, c.inizio.empty() ? "--/--/----" : c.inizio);
        EXPECT_EQ(conn.FineEsercizio, c.attesaFine);
        conn.Close();
        EXPECT_EQ(Varie(82), c.riga82Dopo);
    }
}

// A version that is not a number does not stop the connection: it is shown in a warning and 999
// takes its place.
TEST_F(ObjComuni, VersioneNonNumericaAvvisaEDa999) {
    ImpostaVarie(41, "abc");
    TMyConn conn(amb);
    conn.SetDbName(g->dbPath(cdDati));
    EXPECT_EQ(conn.VersioneDb, 999);
    ASSERT_EQ(avvisi.size(), 1u);
    EXPECT_EQ(avvisi[0], "Versione Db: abc");
}

TEST_F(ObjComuni, RagioneSocialeDecifrataDallaRiga0) {
    // The name is encrypted with the company key held by the settings object, so that the
    // connection can decrypt it when it opens.
    Esegui("update APP set DATIAZIENDA='" + CifraTesto("Rossi S.r.l.", g->Chiavi().Azienda) + "' where ID=0");
    ImpostaVarie(41, "313");
    TMyConn conn(amb);
    // The message is there before any attempt and is emptied by a successful connection.
    EXPECT_EQ(conn.msgError, "Archivio Non-connesso");
    conn.SetDbName(g->dbPath(cdDati));
    EXPECT_TRUE(conn.Test);
    EXPECT_EQ(conn.msgError, "");
    EXPECT_EQ(conn.azRagSog, "Rossi S.r.l.");
    EXPECT_EQ(conn.VersioneDb, 313);
}

TEST(RisolviDatabase, AliasDelleAziendeVersoIFileIlRestoInvariato) {
    zel::testing::TempDir d;
    std::filesystem::create_directories(d.Path() / "Res");
    TAmbienteVarGlob a;
    a.MessaggioAttenzione = [](const std::string&) {};
    TVarGlob g(d.Path().string(), a);
    const std::string r = g.DataRoot();
    EXPECT_EQ(RisolviDatabase(g, "Az1Dati"), r + "Az1/Dati/Zelvora.fdb");
    // A leading colon is accepted and dropped, and the company number may have two digits.
    EXPECT_EQ(RisolviDatabase(g, ":Az12Anno19"), r + "Az12/Anno19/Zelvora.fdb");
    // Anno19 is still resolved, Anno20 is not and comes back as it was given.
    EXPECT_EQ(RisolviDatabase(g, "Az1Anno20"), "Az1Anno20");
    // A name that already has a host, or is a path, passes through unchanged even when it ends in
    // a known alias.
    EXPECT_EQ(RisolviDatabase(g, "srv/3050:Az1Dati"), "srv/3050:Az1Dati");
    EXPECT_EQ(RisolviDatabase(g, "/dati/x.fdb"), "/dati/x.fdb");
}

}  // namespace
