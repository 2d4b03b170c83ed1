/*
 * Loads and saves the customer defaults, lists and updates exemption declarations, and builds the
 * choice of default documents. The functions keep no state between calls: reads run inside
 * Lettura, writes inside UnitaDiLavoro, and plain structs carry the values to and from the caller.
 * Absent keys are 0 in the structs and NULL in the defaults row, and the two helpers at the top
 * convert each way.
 */
#include "app/records/U_CassettoClienti.h"

#include <stdexcept>

#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
// Finds the column by name, so the order given by "select *" does not matter, and reads NULL as 0.
int Intero(const zel::db::Statement& st, const char* c) {
    const int i = st.FieldIndex(c);
    return st.IsNull(i) ? 0 : st.GetInt(i);
}
// The reverse of Intero for keys: 7 is stored as 7, while 0 or a negative number becomes an empty
// value, so that no row refers to a key 0.
zel::db::Value Chiave(int k) { return k > 0 ? zel::db::Value(k) : zel::db::Value(); }
}  // namespace

TClientiDefault LeggiDefaultClienti(TSQLConnection& Dati) {
    TClientiDefault d;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "select * from CCC_DEFAULT where ID_CCC_DEFAULT = 1");
        // Leaves only the lambda; d keeps its initial zeros and is still returned. The caller
        // cannot tell this from a row of zeros, but SalvaDefaultClienti will throw.
        if (!st.Next()) return;
        d.ID_IVA = Intero(st, "ID_IVA");
        d.ID_LISTINO = Intero(st, "ID_LISTINO");
        d.ID_LISTINO2 = Intero(st, "ID_LISTINO2");
        d.ID_VAL = Intero(st, "ID_VAL");
        d.ID_PAG = Intero(st, "ID_PAG");
        d.ID_PAG30 = Intero(st, "ID_PAG30");
        d.ID_NOMEDOC = Intero(st, "ID_NOMEDOC");
        const int c = st.FieldIndex("CODCONTO");
        d.CODCONTO = st.IsNull(c) ? "" : zel::Trim(st.GetString(c));
        d.RAGGB = Intero(st, "RAGGB");
        d.PRINBOL = Intero(st, "PRINBOL");
        d.ALARM = Intero(st, "ALARM");
        d.ALARMPN = Intero(st, "ALARMPN");
        d.ESCLUDI = Intero(st, "ESCLUDI");
        d.FIDO_ATTIVA = Intero(st, "FIDO_ATTIVA");
        d.FIDO_BLOCCANTE = Intero(st, "FIDO_BLOCCANTE");
        d.PORTO = Intero(st, "PORTO");
        d.TRASP = Intero(st, "TRASP");
        // Each pair joins a column name to the address of its field in d, so the two amounts share
        // one NULL rule: a NULL reads as a default Currency.
        for (auto [nome, campo] : {std::pair{"FIDO_ROSSO", &d.FIDO_ROSSO}, {"FIDO_GIALLO", &d.FIDO_GIALLO}}) {
            const int i = st.FieldIndex(nome);
            *campo = st.IsNull(i) ? zel::Currency() : st.GetCurrency(i);
        }
    });
    return d;
}

void SalvaDefaultClienti(TSQLConnection& Dati, const TClientiDefault& d) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "update CCC_DEFAULT set ID_IVA = :ID_IVA, CODCONTO = :CODCONTO, RAGGB = :RAGGB, "
                              "ID_LISTINO = :ID_LISTINO, ID_LISTINO2 = :ID_LISTINO2, PRINBOL = :PRINBOL, ALARM = :ALARM, "
                              "ALARMPN = :ALARMPN, ID_VAL = :ID_VAL, ID_PAG = :ID_PAG, ID_PAG30 = :ID_PAG30, "
                              "ESCLUDI = :ESCLUDI, ID_NOMEDOC = :ID_NOMEDOC, FIDO_ROSSO = :FIDO_ROSSO, "
                              "FIDO_GIALLO = :FIDO_GIALLO, FIDO_ATTIVA = :FIDO_ATTIVA, FIDO_BLOCCANTE = :FIDO_BLOCCANTE, "
                              "PORTO = :PORTO, TRASP = :TRASP where ID_CCC_DEFAULT = 1");
        st.Set("ID_IVA", Chiave(d.ID_IVA)).Set("ID_LISTINO", Chiave(d.ID_LISTINO)).Set("ID_LISTINO2", Chiave(d.ID_LISTINO2));
        st.Set("ID_VAL", Chiave(d.ID_VAL)).Set("ID_PAG", Chiave(d.ID_PAG)).Set("ID_PAG30", Chiave(d.ID_PAG30));
        st.Set("ID_NOMEDOC", Chiave(d.ID_NOMEDOC));
        // An empty account code is stored as an empty value, which LeggiDefaultClienti turns back
        // into an empty string.
        st.Set("CODCONTO", d.CODCONTO.empty() ? zel::db::Value() : zel::db::Value(d.CODCONTO));
        // Flags are written as they stand, 0 included. After a load and a save, a flag that was
        // NULL is therefore 0, whereas a key that was NULL stays so.
        st.Set("RAGGB", d.RAGGB).Set("PRINBOL", d.PRINBOL).Set("ALARM", d.ALARM).Set("ALARMPN", d.ALARMPN);
        st.Set("ESCLUDI", d.ESCLUDI).Set("FIDO_ATTIVA", d.FIDO_ATTIVA).Set("FIDO_BLOCCANTE", d.FIDO_BLOCCANTE);
        st.Set("FIDO_ROSSO", d.FIDO_ROSSO).Set("FIDO_GIALLO", d.FIDO_GIALLO).Set("PORTO", d.PORTO).Set("TRASP", d.TRASP);
        st.Execute();
        // The row comes with the database; without it nothing would be stored.
        if (st.RowsAffected() == 0) throw std::runtime_error("Manca la riga dei valori default dei clienti");
    });
}

std::vector<TVoceElenco> DocumentiDefaultClienti(TSQLConnection& Dati) {
    std::vector<TVoceElenco> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // The inner joins drop a document that has no numbering or no kind. NUM > 0 also excludes
        // NULL, which is why NUM is read below without a null test while the name has one.
        zel::db::Statement st(tr,
                              "select D.ID_NOMEDOC, D.NOMEDOC, N.NUM from NOMEDOC D "
                              "join NUMERAZIONE N on N.ID_NUM = D.ID_NUM join TIPODOC T on T.ID_TIPODOC = D.ID_TIPODOC "
                              "where N.NUM > 0 and T.DA = 1 order by D.NOMEDOC");
        while (st.Next())
            v.push_back({st.GetInt(0), (st.IsNull(1) ? "" : zel::Trim(st.GetString(1))) + " - Prossimo n° " +
                                           std::to_string(st.GetInt(2))});
    });
    return v;
}

std::vector<TEsenzioneCliente> EsenzioniClienti(TSQLConnection& Dati) {
    std::vector<TEsenzioneCliente> v;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // A NULL in D counts as 0, so such customers are listed. PROTES > 0 already rules out
        // NULL, hence no test when it is read.
        zel::db::Statement st(tr,
                              "select ID_CLI, RAG, DATES, NUMES, PROTES from CCC where PROTES > 0 and coalesce(D, 0) = 0 "
                              "order by ID_CLI");
        while (st.Next()) {
            TEsenzioneCliente e;
            e.ID_CLI = st.GetInt(0);
            e.RAG = st.IsNull(1) ? "" : zel::Trim(st.GetString(1));
            // A NULL date leaves DATES as constructed instead of inventing a day.
            if (!st.IsNull(2)) e.DATES = st.GetDateTime(2);
            e.NUMES = st.IsNull(3) ? "" : zel::Trim(st.GetString(3));
            e.PROTES = st.GetInt(4);
            v.push_back(std::move(e));
        }
    });
    return v;
}

void SalvaEsenzioneCliente(TSQLConnection& Dati, const TEsenzioneCliente& e) {
    UnitaDiLavoro(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "update CCC set DATES = :DATES, NUMES = :NUMES, PROTES = :PROTES where ID_CLI = :ID");
        // An empty number is stored as an empty value, as EsenzioniClienti expects when it reads
        // it back. Saving PROTES as 0 takes the customer out of that list at the next reading.
        st.Set("DATES", e.DATES).Set("NUMES", e.NUMES.empty() ? zel::db::Value() : zel::db::Value(e.NUMES));
        st.Set("PROTES", e.PROTES).Set("ID", e.ID_CLI);
        st.Execute();
    });
}

}  // namespace zelvora
