#include "app/admin/U_FAggDBPassi.h"

#include "platform/db/DbError.h"

namespace zelvora {

namespace {

void Passo1(TFAggDB& db, TPasso& p) {
    p.Arma();
    p.Bloccante(
        [&] {
            if (db.QP(db.M("M1"), {{"A", "1"}, {"B", "versioneDB"}}) != 1)
                throw zel::db::DbError(zel::db::ErrorCategory::Data, "APP row 41 is missing");
        },
        TSegnalazione::Box("errore aggiornamento DB 1.0"));
}

void Passo2(TFAggDB& db, TPasso& p) {
    p.Arma();
    p.Bloccante([&] { db.Q(db.M("M2_1")); }, TSegnalazione::Box("errore aggiornamento DB 2.1"));
    p.Bloccante([&] { db.Q(db.M("M2_2")); }, TSegnalazione::Box("errore aggiornamento DB 2.2"));
    p.Bloccante(
        [&] {
            db.InTransazione([&](zel::db::Transaction& tr) {
                const std::string& sql = db.M("M2_3");
                tr.Execute(sql, {{"IDRICERCAM", 2}, {"TABELLA", "QSCADCLI"},
                                 {"LEGAME", "INNER JOIN CCC ON (QSCADCLI.ID_CLI = CCC.ID_CLI)"}});
                tr.Execute(sql, {{"IDRICERCAM", 3}, {"TABELLA", "QSCADFOR"},
                                 {"LEGAME", "INNER JOIN FORN ON (QSCADFOR.ID_FOR = FORN.ID_FOR)"}});
            });
        },
        TSegnalazione::Box("errore aggiornamento DB 2.3"));
}

// The tables that carry a number column N and a counter in NUMERATORI, with their keys.
constexpr const char* TabelleNumerate[][2] = {
    {"AAA", "ID_AAA"}, {"CCC", "ID_CLI"},     {"AGENTI", "ID_AGE"},  {"BAN", "ID_BAN"},    {"FORN", "ID_FOR"},
    {"IVA", "ID_IVA"}, {"SPED", "ID_SPE"},    {"PAGAMEN", "ID_PAG"}, {"VALUTE", "ID_VAL"}, {"CAUS", "ID_CAUS"},
};

void Passo45(TFAggDB& db, TPasso& p) {
    p.Arma();
    p.Bloccante([&] {
        for (const char* t : {"M45_0", "M45_1", "M45_2", "M45_3"}) db.Q(db.M(t));
        db.Gruppo(db.Testi().Righe("M45_4", true));
    });
}

void Passo46(TFAggDB& db, TPasso& p) {
    p.Arma();
    p.Bloccante([&] {
        for (const auto& s : db.Testi().Righe("M46_0", true)) db.Q(s);
        db.Gruppo(db.Testi().Righe("M46_1", true));
    });
}

void Passo51(TFAggDB& db, TPasso& p) {
    p.Arma();
    p.Bloccante([&] {
        db.Q(db.M("M51_0"));
        db.Gruppo(db.Testi().Righe("M51_1", true));
    });
}

}  // namespace

void RegistraPassiAgg(TScalaAgg& scala) {
    auto& t = scala.Testi();
    t.Aggiungi("M1", "UPDATE APP SET VARIE = :A, VARIE_ETIC = :B WHERE ID = 41");
    t.Aggiungi("M2_1", "CREATE VIEW QSCADCLI (ID_CLI) AS SELECT ID_CHI FROM SCADFA WHERE CF = 0");
    t.Aggiungi("M2_2", "CREATE VIEW QSCADFOR (ID_FOR) AS SELECT ID_CHI FROM SCADFA WHERE CF = 1");
    t.Aggiungi("M2_3", "INSERT INTO RICERCAT (IDRICERCAM, TABELLA, LEGAME) VALUES (:IDRICERCAM, :TABELLA, :LEGAME)");
    t.Aggiungi("M45_0", "CREATE TABLE NUMERATORI (ID_NUMERATORE CONTATORE, TABELLA VARCHAR(30), NUMERO CONTATORE)");
    t.Aggiungi("M45_1", "CREATE GENERATOR G_NUMERATORI");
    t.Aggiungi("M45_2",
               "CREATE TRIGGER T_NUMERATORI FOR NUMERATORI ACTIVE BEFORE INSERT POSITION 0 AS\n"
               "BEGIN\n"
               "  IF (NEW.ID_NUMERATORE IS NULL) THEN NEW.ID_NUMERATORE = GEN_ID(G_NUMERATORI, 1);\n"
               "END");
    t.Aggiungi("M45_3",
               "CREATE PROCEDURE ID_NUMERATORI RETURNS (ID INTEGER) AS\n"
               "BEGIN\n"
               "  ID = GEN_ID(G_NUMERATORI, 1);\n"
               "  SUSPEND;\n"
               "END");
    std::string inserisci, aggiungi, numera, contatori;
    for (const auto& [tab, key] : TabelleNumerate) {
        const std::string t1 = tab, k = key;
        inserisci += "INSERT INTO NUMERATORI (TABELLA, NUMERO) VALUES ('" + t1 + "', 1)\n";
        aggiungi += "ALTER TABLE " + t1 + " ADD N CONTATORE\n\n";
        numera += "UPDATE " + t1 + " SET N = " + k + "\n";
        contatori += "UPDATE NUMERATORI SET NUMERO = (SELECT MAX(N) + 1 FROM " + t1 + ") WHERE TABELLA = '" + t1 + "'\n";
    }
    t.Aggiungi("M45_4", inserisci);
    t.Aggiungi("M46_0", aggiungi);
    t.Aggiungi("M46_1", numera);
    // an empty table gives NULL, which the trigger turns into 1
    t.Aggiungi("M51_0",
               "CREATE TRIGGER NUMERATORI_BIU1 FOR NUMERATORI ACTIVE BEFORE INSERT OR UPDATE POSITION 1 AS\n"
               "BEGIN\n"
               "  IF (NEW.NUMERO IS NULL) THEN NEW.NUMERO = 1;\n"
               "END");
    t.Aggiungi("M51_1", contatori);
    scala.Registra(1, Passo1);
    scala.Registra(2, Passo2);
    scala.Registra(45, Passo45);
    scala.Registra(46, Passo46);
    scala.Registra(51, Passo51);
}

}  // namespace zelvora
