#include "app/admin/U_FAggDBPassi.h"

#include <memory>

#include "app/admin/U_AggBIL.h"
#include "app/admin/internal/Catalogo.h"
#include "app/admin/U_ScalaAgg.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlScript.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

namespace db = zel::db;

void Passo1(TFAggDB& d) {
    if (d.QP("UPDATE APP SET VARIE = :A, VARIE_ETIC = :B WHERE ID = 41", {{"A", "1"}, {"B", "versioneDB"}}) != 1)
        throw db::DbError(db::ErrorCategory::Data, "APP row 41 is missing");
}

// The logical columns of the old coding (0 true, -1 false), in the order they are converted.
constexpr const char* ColonneLogiche[][2] = {
    {"AAA", "SOTTSC"}, {"AAA", "LOGIC2"}, {"AAA", "LOGIC1"}, {"AAA", "TIPO_PROV"}, {"AAA", "RICARICO"}, {"AAA", "D"},
    {"AAA", "CASSA"}, {"AAA", "DETTAGL"}, {"AAA", "ECOM"}, {"AGENTI", "D"}, {"BAN", "D"}, {"BIL", "PARZ"},
    {"CARICO_DET", "CONTROLLO"}, {"CAT", "CAT1"}, {"CAT", "CAT2"}, {"CAUS", "TPAG"}, {"CAUS", "TINC_PAG"},
    {"CAUS", "TRATEI"}, {"CAUS", "TNUMDOC"}, {"CAUS", "TNUMPRO"}, {"CCC", "LOGIC1"}, {"CCC", "ECOM"}, {"CCC", "ALARM"},
    {"CCC", "ALARMPN"}, {"CCC", "D"}, {"CCC", "PRINBOL"}, {"CCC", "LOGIC2"}, {"CCC", "RAGGB"}, {"CT", "SF"},
    {"DESTINAS", "P"}, {"DOCDET", "FIX"}, {"DOCMAST", "IVAINC"}, {"DOCMAST", "EC_TIPO"}, {"EMAIL", "PRE"},
    {"FORN", "ALARMPN"}, {"FORN", "D"}, {"IVA", "D"}, {"NOMEDOC", "IVA"}, {"NOME_LISTINI", "ECOM"},
    {"NOME_LISTINI", "CASSA"}, {"NUMERAZIONE", "PRE_POST"}, {"ORDF", "DIRET"}, {"PAGAMEN", "INT_FM"},
    {"PAGAMEN", "INIZ_FM"}, {"PAGAMEN", "D"}, {"PAGAMEN", "TESTBAN"}, {"PN", "STAMIVA"}, {"PN", "STAMPATO"},
    {"PROV", "PAGATO"}, {"RICERCAD", "UP"}, {"RICERCAD", "PK"}, {"RICERCAD", "RICERCA"}, {"RICERCAD", "MOSTRA"},
    {"RICERCAM", "D"}, {"RICERCAM", "INTELLIGENTE"}, {"RUBRICA", "D"}, {"SCADFA", "PAGATO"}, {"SPED", "D"},
    {"TELEFONI", "PRE"}, {"VALUTE", "D"},
};

// Every column in one transaction, marked done by the domain's new description
// in the same transaction: a repeated step never converts a column twice
// (a second pass would turn the new 0, false, into 1).
void ConvertiLogico8(TFAggDB& d) {
    d.InTransazione([&](db::Transaction& tr) {
        db::Statement st(tr, "SELECT COUNT(*) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'LOGIC' "
                             "AND CAST(RDB$DESCRIPTION AS VARCHAR(100)) = '1=vero 0 falso'");
        const bool convertito = st.Next() && st.GetInt(0) > 0;
        st.CloseCursor();
        if (convertito) return;
        for (const auto& [t, c] : ColonneLogiche) {
            if (!d.EsisteCampo(t, c)) continue;  // a table this company never had
            const std::string tab = internal::QuotaNome(t), col = internal::QuotaNome(c);
            // one statement per column: 0 -> 1 and -1 -> 0 without touching the rows a first move wrote
            tr.Execute("UPDATE " + tab + " SET " + col + " = CASE " + col + " WHEN 0 THEN 1 WHEN -1 THEN 0 ELSE " + col +
                       " END WHERE " + col + " IN (0, -1)");
        }
        tr.Execute("COMMENT ON DOMAIN LOGIC IS '1=vero 0 falso'");
    });
}

// Two journal causals for credit notes, each with its accounts and its settings row.
void CausaliNoteAccredito112(TFAggDB& d) {
    struct Causale { const char* des; int sogg; int app; const char* riga[3][2]; };
    static constexpr Causale causali[] = {
        {"Incasso nota di accredito", 1, 59, {{"7000xx", "A"}, {"420001", "D"}, {"421000", "D"}}},
        {"Pagamento nota accredito", 0, 60, {{"3000xx", "D"}, {"420001", "A"}, {"421000", "A"}}},
    };
    for (const auto& c : causali) {
        // already there after an interrupted run: only the settings row is written again
        auto esistente = internal::LeggiIntero(d.Connessione(), "SELECT MIN(ID_CAUS) FROM CAUS WHERE DESCON = :D", {{"D", c.des}});
        if (esistente == 0) {
            // key 1 stays free for the sales-invoice causal of a new company
            const int id = static_cast<int>(internal::LeggiIntero(
                d.Connessione(), "SELECT GEN_ID(G_CAUS, MAXVALUE(1 - GEN_ID(G_CAUS, 0), 0) + 1) FROM RDB$DATABASE"));
            const int n = d.PrendiNumeratore("CAUS");
            d.InTransazione([&](db::Transaction& tr) {
                tr.Execute("INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, CP, TRATEI, TINC_PAG, ACC, BLOCCO, N) "
                           "VALUES (:ID, :D, :S, 0, 0, 1, 0, 0, 0, 1, 0, 1, :N)",
                           {{"ID", id}, {"D", c.des}, {"S", c.sogg}, {"N", n}});
                for (const auto& r : c.riga)
                    tr.Execute("INSERT INTO CAUSCOL (ID_CAUS, CCO, CP, DA, A) VALUES (:ID, :C, 0, :DA, NULL)",
                               {{"ID", id}, {"C", r[0]}, {"DA", r[1]}});
            });
            esistente = id;
        }
        d.QP("UPDATE OR INSERT INTO APP (ID, VARIE, VARIE_ETIC) VALUES (:ID, :V, :E) MATCHING (ID)",
             {{"ID", c.app}, {"V", std::to_string(esistente)}, {"E", std::string(c.app == 59 ? "Incasso nota accredito" : "Pagamento nota accredito")}});
    }
}

// The balance-sheet layout of the program: the BIL rows and their descriptions
// BIL_DES, replacing what the tables hold, in one transaction.
void LayoutBilancio(TFAggDB& d) {
    std::vector<std::string> g{"DELETE FROM BIL", "DELETE FROM BIL_DES"};
    for (auto& s : db::SplitSqlScript(BilLayoutSql())) g.push_back(std::move(s));
    d.Gruppo(g);
}

}  // namespace

void RegistraPassiAgg(TScalaAgg& scala) {
    static const auto sorgenti = std::make_shared<const TSorgentiSchema>(TestoSorgentiSchema());
    static const auto passi = LeggiScala(TestoScala(), "scala");
    RegistraScala(scala, passi, sorgenti,
                  {
                      {"Passo1", Passo1},
                      {"ConvertiLogico8", ConvertiLogico8},
                      {"CausaliNoteAccredito112", CausaliNoteAccredito112},
                      {"LayoutBilancio", LayoutBilancio},
                      {"Grant", [](TFAggDB& d) { d.GrantTabelle(); d.GrantProcedure(); }},
                      {"TogliACapo", [](TFAggDB& d) { d.TogliACapo(); }},
                      {"AggiungiSottocontiCespiti", [](TFAggDB& d) { d.AggiungiSottocontiCespiti(); }},
                  });
}

const TScalaAgg& ScalaProgramma() {
    static const TScalaAgg scala = [] {
        TScalaAgg s;
        RegistraPassiAgg(s);
        return s;
    }();
    return scala;
}

}  // namespace zelvora
