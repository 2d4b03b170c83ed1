/*
 * Bridges the session's globals to the version driver and the settings writer: it copies what they
 * need into plain structures, resolves database names and passes the calls on.
 */
#include "app/admin/U_AggiornamentoDopoConnessione.h"

#include "app/admin/U_AggBIL.h"
#include "app/admin/U_AggiornaDatabase.h"
#include "app/admin/U_FAggDB.h"
#include "app/admin/U_FAggDBPassi.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionBase.h"
#include "libs/suite/U_GlobaliAzienda.h"

namespace zelvora {

TAggiornamentoSchema::TAggiornamentoSchema(IAggDialoghiPtr dialoghi, const TScalaAgg* scala)
    : dialoghi_(std::move(dialoghi)), scala_(scala) {}

void TAggiornamentoSchema::AggiornaDatabase(TSQLConnection& dati, const TVarGlob& g) {
    // The dbPath stored below refers to g and dati, so agg must not be used after this call.
    // AnnoCorrente stays 0, meaning the system clock's year.
    TImpostazioniAgg agg;
    agg.CartellaDati = g.CartellaDati();
    agg.FBVendorLib = g.FBVendorLib();
    agg.PwSYSDBA = g.PwSYSDBA();
    agg.InstLocale = g.InstLocale();
    // Every year's database by the same resolution as the main connection's
    // (an alias of a single workstation is a file only the resolver knows).
    agg.dbPath = [&g, &dati](int c) {
        const std::string db = g.dbPath(c);
        return dati.Risolutore ? dati.Risolutore(db) : db;
    };
    agg.ZelDir = g.ZelDir();
    zel::db::ConnectionParams p = dati.Params();
    // p is a copy, so resolving its path leaves the parameters held by dati as they were.
    if (dati.Risolutore) p.database = dati.Risolutore(p.database);
    zelvora::AggiornaDatabase(p, agg, scala_ ? *scala_ : ScalaProgramma(), dialoghi_);
}

int TAggiornamentoSchema::VersioneDb(zel::db::Connection& conn) { return LeggiVersioneDb(conn); }

// Unqualified, the name would find this member again and recurse without end.
bool TAggiornamentoSchema::ControllaBil(zel::db::Connection& conn) { return zelvora::ControllaBil(conn); }

void TAggiornamentoSchema::ScriviIniServizio(const TVarGlob& g) { zelvora::ScriviIniServizio(g); }

void ScriviIniServizio(const TVarGlob& g) {
    TImpostazioniServizio s;
    s.ZelDir = g.ZelDir();
    s.Usr = g.Usr();
    s.PwDb = g.PwDb();
    s.PwSYSDBA = g.PwSYSDBA();
    s.FBVendorLib = g.FBVendorLib();
    s.CifraTesto = [](const std::string& t, const std::string& f) { return CifraTesto(t, f); };
    s.PassPhrase = g.Chiavi().ServizioDb;
    // The argument's type selects the overload that takes the service settings.
    ScriviIniServizio(s);
}

}  // namespace zelvora
