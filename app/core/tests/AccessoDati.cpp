/*
 * Sets up a temporary installation with company databases copied from a template, and gives tests
 * short helpers to prepare and read them. SetUp lays down the files first, then builds the
 * settings object, and takes from it the path for the main connection. The helpers open a
 * connection of their own for each call and commit before returning, so they work without the main
 * connection being open.
 */
#include "AccessoDati.h"

#include <fstream>

#include "app/core/U_FunzioniGlobali.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Statement.h"
#include "testing/CompanyTemplate.h"

namespace fs = std::filesystem;

namespace zelvora::test {

void AccessoDati::SetUp() {
    fs::create_directories(dir.Path() / "Res");
    std::ofstream(dir.File("Res/Data.ini")) << "[Aziende]\n1=Azienda 1\n";
    CreaArchivio(cdDati);
    CreaArchivio(cdAnno1);
    TAmbienteVarGlob a;
    a.MessaggioAttenzione = [this](const std::string& t) { avvisi.push_back(t); };
    // The callbacks capture this, so they must not be called after the fixture is gone.
    a.ChiudiConnessione = [this] { dati.Close(); };
    g = std::make_unique<TVarGlob>(dir.Path().string(), a);
    ConfiguraDati(dati, *g);
    dati.SetDatabase(g->dbPath(cdDati));
    amb.Dati = &dati;
    amb.VarGlob = g.get();
    amb.Avviso = [this](const std::string& t) { avvisi.push_back(t); };
    amb.Messaggio = [this](const std::string& t) { messaggi.push_back(t); };
}

// Closes the connection before the members are destroyed, the temporary folder among them.
void AccessoDati::TearDown() { dati.Close(); }

std::string AccessoDati::FileDb(TCartellaDati cartella) const {
    return (dir.Path() / "Az1" / CartellaAnnoToStr(cartella) / "Zelvora.fdb").string();
}

void AccessoDati::CreaArchivio(TCartellaDati cartella) {
    fs::create_directories(fs::path(FileDb(cartella)).parent_path());
    // Copying over an existing file puts the database back to the template's state.
    fs::copy_file(zel::testing::CompanyTemplateDir() / CartellaAnnoToStr(cartella) / "Zelvora.fdb", FileDb(cartella),
                  fs::copy_options::overwrite_existing);
    // The copy can take over the template's mode, so the owner's read and write rights are added
    // in case the template is read-only.
    fs::permissions(FileDb(cartella), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
}

void AccessoDati::Esegui(const std::string& sql, TCartellaDati cartella) {
    zel::db::ConnectionParams p;
    p.database = FileDb(cartella);
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    // The statements share one transaction, committed only after the last, so an exception on the
    // way skips the commit.
    for (const auto& s : zel::db::SplitSqlScript(sql))
        tr.Execute(s);
    tr.Commit();
}

void AccessoDati::ImpostaVarie(int id, const std::string& valore, TCartellaDati cartella) {
    zel::db::ConnectionParams p;
    p.database = FileDb(cartella);
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    tr.Execute("update APP set VARIE=:V where ID=:ID", {{"V", valore}, {"ID", id}});
    tr.Commit();
}

std::string AccessoDati::Varie(int id, TCartellaDati cartella, const std::string& colonna) {
    zel::db::ConnectionParams p;
    p.database = FileDb(cartella);
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    // A column name cannot be bound as a parameter, so it is joined into the text; the ID is
    // bound.
    zel::db::Statement s(tr, "select " + colonna + " from APP where ID=:ID");
    s.Set("ID", id);
    // Keeps a missing row distinct from a NULL column and from an empty text.
    std::string v = "<nessuna riga>";
    if (s.Next())
        v = s.IsNull(0) ? "<NULL>" : s.GetString(0);
    s.CloseCursor();
    tr.Commit();
    return v;
}

int AccessoDati::Intero(const std::string& sql, TCartellaDati cartella) {
    zel::db::ConnectionParams p;
    p.database = FileDb(cartella);
    zel::db::Connection c(p);
    zel::db::Transaction tr(c);
    zel::db::Statement s(tr, sql);
    // No row gives -1, which looks the same as a stored -1.
    int v = s.Next() ? s.GetInt(0) : -1;
    s.CloseCursor();
    tr.Commit();
    return v;
}

}  // namespace zelvora::test
