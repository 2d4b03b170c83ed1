/*
 * Reads and writes the settings of a company database, kept as text in the rows of APP and as
 * typed columns in row 1 of ZELVORA. CaricaValori fills the kept fields in one pass; after that
 * the generated setters write through to the database, and most of them skip a value equal to the
 * kept one. A second group of properties goes back to the row at each read. Much of the work
 * shares the query q_, which is closed when a read fails so that the next statement can use it.
 * The e-invoice number is the exception: it spans two yearly databases and uses queries of its
 * own.
 */
#include "app/core/U_GlobaliDB.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_GlobaliZel.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionDB.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

constexpr const char* NonSalvo = "Non riesco a salvare il valore nel campo ";
constexpr const char* NonLeggo = "Non riesco a leggere il valore nel campo ";

// Runs `f` in the connection's transaction when the caller holds one, else in a
// unit of work of its own: the statements of one setting are written together.
template <class F>
void InTransazione(TSQLConnection& c, F&& f) {
    // Inside a caller's transaction the commit stays with the caller. In the other branch an
    // exception from f skips the Commit and reaches the caller.
    if (c.InTransaction()) {
        f();
        return;
    }
    TTransazioneDati t(c);
    f();
    t.Commit();
}

// On failure `out` keeps its old value, because StrToInt throws before the assignment. Callers can
// therefore pass a field or a preset default.
bool ProvaIntero(const std::string& testo, int& out) {
    try {
        out = zel::StrToInt(zel::Trim(testo));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TVariabiliDB::TVariabiliDB(const TAmbienteDati& amb) : amb_(amb), q_(DatiDi(amb, "TVariabiliDB")) {}

// ---- APP rows ----------------------------------------------------------------

std::string TVariabiliDB::LeggiApp(int id) {
    // A failed read is reported here and returned as empty text, so callers cannot tell it from an
    // empty row and treat both as "no value".
    try {
        return zel::Trim(LeggiRigaApp(q_, id));
    } catch (const std::exception& e) {
        q_.Close();
        Avvisa(amb_.Avviso, "errore nell'aprire ID=" + std::to_string(id) + "\n" + e.what());
        return {};
    }
}

void TVariabiliDB::ScriviApp(int id, const std::string& valore) {
    ScriviRigaApp(q_, id, valore);
}

// Row 5 holding "3" gives 3. With "abc" or empty text it gives the default 2 and, as its table
// entry asks for it, stores "2" in the row. A failure of that write is not caught here and reaches
// the caller.
int TVariabiliDB::LeggiIntero(int id, int def, bool scrivi) {
    int v = 0;
    if (ProvaIntero(LeggiApp(id), v))
        return v;
    if (scrivi)
        ScriviApp(id, std::to_string(def));
    return def;
}

void TVariabiliDB::AvvisaSalvataggio(const char* testo, const std::exception& e) {
    Avvisa(amb_.Avviso, std::string(NonSalvo) + testo + "\n" + e.what());
}

// The setter kind decides what `campo` holds when the write fails: with K it already has the new
// value, with C and A it keeps the old one. A also skips the equality test, so the row is written
// even when the kept value looks current.
void TVariabiliDB::ScriviIntero(int id, int& campo, int v, Setter codice, const char* testo) {
    if (codice != Setter::A && v == campo)
        return;
    if (codice == Setter::K)
        campo = v;
    try {
        ScriviApp(id, std::to_string(v));
        campo = v;
    } catch (const std::exception& e) {
        AvvisaSalvataggio(testo, e);
    }
}

void TVariabiliDB::ScriviTesto(int id, std::string& campo, const std::string& v, int tabella,
                               const char* campoRicerca, const char* testo) {
    if (v == campo)
        return;
    // The kept value changes only after the transaction block has ended without an exception, so a
    // failed write leaves the field as it was and the same value can be set again.
    try {
        InTransazione(*amb_.Dati, [&] {
            ScriviApp(id, v);
            // Settings tied to a search column also rename that column in the search list.
            // SetAAA_CHAR1("Colore") writes "Colore" to row 25, then sets it as ALIAS where the
            // table code is 1 and CAMPO is "CHAR1". Code 0 has no such column and stops after the
            // APP row.
            if (tabella != 0) {
                q_.SetSQL("update ricercad set ALIAS=:ALIAS where idricercam=:TABELLA and CAMPO=:CAMPO");
                q_.ParamByName("ALIAS") = v;
                q_.ParamByName("TABELLA") = tabella;
                q_.ParamByName("CAMPO") = std::string(campoRicerca);
                q_.ExecSQL();
            }
        });
        campo = v;
    } catch (const std::exception& e) {
        AvvisaSalvataggio(testo, e);
    }
}

// Generates one setter per table row: the entry for number 5 becomes SetDecimali, which calls
// ScriviIntero with 5, Decimali_ and Setter::C. A new integer setting needs only a new entry in
// the table.
#define ZEL_VDB_INT(id, nome, def, scrivi, codice, testo) \
    void TVariabiliDB::Set##nome(int v) { ScriviIntero(id, nome##_, v, Setter::codice, testo); }
ZEL_APP_INTERI(ZEL_VDB_INT)
#undef ZEL_VDB_INT

#define ZEL_VDB_TXT(id, nome, tab, campo, testo) \
    void TVariabiliDB::Set##nome(const std::string& v) { ScriviTesto(id, nome##_, v, tab, campo, testo); }
ZEL_APP_TESTI(ZEL_VDB_TXT)
#undef ZEL_VDB_TXT

// ---- ZELVORA row 1 --------------------------------------------------------------------

void TVariabiliDB::ScriviZelvora(const char* colonna, const zel::db::Value& v, const char* testo) {
    // A column name cannot be a bound parameter, so it is joined into the statement; it comes from
    // the column list in the header. The value itself is bound.
    try {
        q_.SetSQL(std::string("update ZELVORA set ") + colonna + "=:V where ID=1");
        q_.ParamByName("V") = v;
        q_.ExecSQL();
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, std::string("ERRORE IN SET ") + testo + "\n" + e.what());
    }
}

// The field is updated before the write, and ScriviZelvora reports a failure without throwing, so
// the new value stays in memory either way.
#define ZEL_VDB_ZEL(col, nome, T, testo)                             \
    void TVariabiliDB::Set##nome(const TipiZelvora::T& v) {          \
        if (v == nome##_)                                            \
            return;                                                  \
        nome##_ = v;                                                 \
        ScriviZelvora(#col, zel::db::Value(v), testo);               \
    }
ZEL_ZELVORA(ZEL_VDB_ZEL)
#undef ZEL_VDB_ZEL

// ---- Load -------------------------------------------------------------------------------

void TVariabiliDB::CaricaValori() {
    stampaLogo_ = LeggiIntero(AppStampaLogo, 1, true);
    // The version has no default to write back: an unreadable row leaves versioneDB_ unchanged and
    // raises a warning.
    if (int v = 0; ProvaIntero(LeggiApp(AppVersioneDb), v))
        versioneDB_ = v;
    else
        Avvisa(amb_.Avviso, "Non riesco a leggere la versione del database !");
#define ZEL_VDB_INT(id, nome, def, scrivi, codice, testo) nome##_ = LeggiIntero(id, def, scrivi);
    ZEL_APP_INTERI(ZEL_VDB_INT)
#undef ZEL_VDB_INT
#define ZEL_VDB_TXT(id, nome, tab, campo, testo) nome##_ = LeggiApp(id);
    ZEL_APP_TESTI(ZEL_VDB_TXT)
#undef ZEL_VDB_TXT

    bool inizioLetto = false;
    // An empty row and a text that is no date both leave inizioLetto false, which leads to the
    // question below.
    if (const std::string t = LeggiApp(AppInizioEsercizio); !t.empty()) {
        zel::TDateTime d;
        if (zel::TryStrToDate(t, d)) {
            inizio_ = d;
            inizioLetto = true;
        }
    }
    if (!inizioLetto && ChiediInizioEsercizio) {
        if (const std::optional<zel::TDateTime> d = ChiediInizioEsercizio()) {
            // The flag is lowered first because SetInizioEsercizio raises it only after its write
            // succeeds. Finding it raised afterwards, with the same date kept, shows that the
            // start was stored; only then is the end derived from it.
            LimitaDate = false;
            SetInizioEsercizio(*d);
            inizioLetto = LimitaDate && inizio_ == *d;  // stored
            if (inizioLetto) SetFineEsercizio(FineEsercizioDa(*d));
        }
    }
    // Assigned last, since the date setters above also change the flag: the window counts as known
    // only if the start was read or stored.
    LimitaDate = inizioLetto;
    if (!inizioLetto)
        Avvisa(amb_.Avviso,
               "Non riesco a leggere la data di inizio esercizio. Per impostarla premere il pulsante delle "
               "preferenze (quello con il cassetto) presente nella finestra della prima nota.");

    try {
        // An empty text leaves the kept end date as it is.
        if (const std::string t = FineEsercizioApp(q_); !t.empty()) fine_ = zel::StrToDate(t);
    } catch (const zel::db::DbError& e) {
        q_.Close();
        AvvisaSalvataggio("\"dataFineEsercizio\" !", e);
    }

    // Columns are fetched below by name, so each entry of ZEL_ZELVORA must also appear in this
    // select list.
    q_.SetSQL(
        "select PROGRESSIVO_PA, INIZIO_ESERCIZIO, FINE_ESERCIZIO, MAX_RECORD, ORDINAMENTO_COLONNE_RICERCA, "
        "FIRMA_EMAIL_ZEL, SCHEDA_PA, CONS_RESP_NOME, CONS_RESP_COGNOME, CONS_RESP_CFISC, CONS_DEST_NOME, "
        "CONS_DEST_COGNOME, CONS_DEST_CFISC, ID_SMARTCARD, CASSA_RIGHE, CASSA_COLONNE, BOLLO, BOLLO_SOGLIA, "
        "BOLLO_ID_IVA, BOLLO_CCO, BOLLO_DES, FE_CAUSALE, FE_CODN, FE_CODA from ZELVORA where ID=1");
    q_.Open();
    if (!q_.IsEmpty()) {
        // The accessor is chosen at compile time from the field's type. A plain `if` would not
        // compile, since an int field cannot take the result of AsString.
        auto leggi = [&](const char* col, auto& campo) {
            auto f = q_.FieldByName(col);
            using T = std::decay_t<decltype(campo)>;
            if constexpr (std::is_same_v<T, int>)
                campo = f.AsInteger();
            else if constexpr (std::is_same_v<T, zel::Currency>)
                campo = f.AsCurrency();
            else
                campo = f.AsString();
        };
#define ZEL_VDB_ZEL(col, nome, T, testo) leggi(#col, nome##_);
        ZEL_ZELVORA(ZEL_VDB_ZEL)
#undef ZEL_VDB_ZEL
        firmaEmail_ = q_.FieldByName("FIRMA_EMAIL_ZEL").AsString();
    }
    q_.Close();
}

// ---- Dates --------------------------------------------------------------------------------

void TVariabiliDB::SetInizioEsercizio(zel::TDateTime d) {
    // Setting the date already kept returns before the write and leaves LimitaDate untouched as
    // well.
    if (d == inizio_)
        return;
    try {
        ScriviApp(AppInizioEsercizio, zel::DateToStr(d));
        inizio_ = d;
        LimitaDate = true;
    } catch (const std::exception& e) {
        AvvisaSalvataggio("\"dataInizioEsercizio\" !", e);
    }
}

void TVariabiliDB::SetFineEsercizio(zel::TDateTime d) {
    if (d == fine_)
        return;
    try {
        ScriviApp(AppFineEsercizio, zel::DateToStr(d));
        fine_ = d;
        LimitaDate = true;
    } catch (const std::exception& e) {
        AvvisaSalvataggio("\"dataFineEsercizio\" !", e);
    }
}

// ---- Read on every access -------------------------------------------------------------------

int TVariabiliDB::StampaLogo() {
    // A readable row refreshes the kept value. Otherwise the answer is 1 with a warning, and
    // neither the row nor the kept value changes.
    int v = 0;
    if (ProvaIntero(LeggiApp(AppStampaLogo), v))
        return stampaLogo_ = v;
    Avvisa(amb_.Avviso, std::string(NonLeggo) + "\"StampaLogo\" !");
    return 1;
}

// Kind A writes without comparing, so a kept value that no longer matches the row cannot suppress
// the write.
void TVariabiliDB::SetStampaLogo(int v) { ScriviIntero(AppStampaLogo, stampaLogo_, v, Setter::A, "\"StampaLogo\" !"); }

int TVariabiliDB::CausaleRiba() { return LeggiIntero(AppCausaleRiba, 0, true); }

// No field keeps this setting, so the current row is read into a local for ScriviIntero to compare
// with. If the row is empty and v is 0, the read itself stores "0" and the setter then finds
// nothing to do.
void TVariabiliDB::SetCausaleRiba(int v) {
    int attuale = CausaleRiba();
    ScriviIntero(AppCausaleRiba, attuale, v, Setter::C, "\"CausaleRiba\"");
}

// A failed read arrives here as empty text, so after the warning from LeggiApp the caller also
// gets the conversion error.
int TVariabiliDB::DocumentiAnnoPecedente() { return zel::StrToInt(zel::Trim(LeggiApp(AppDocumentiAnnoPrecedente))); }

void TVariabiliDB::SetDocumentiAnnoPecedente(int v) { ScriviApp(AppDocumentiAnnoPrecedente, std::to_string(v)); }

int TVariabiliDB::NProduzione() { return zel::StrToInt(zel::Trim(LeggiApp(AppNProduzione))); }

void TVariabiliDB::SetNProduzione(int v) {
    try {
        // Compares texts instead of calling NProduzione, which would raise on a row without a
        // number and block its replacement. A row holding "07" differs from "7" and is rewritten.
        if (LeggiApp(AppNProduzione) == std::to_string(v))
            return;
        ScriviApp(AppNProduzione, std::to_string(v));
    } catch (const std::exception& e) {
        AvvisaSalvataggio(" La serie numerica associata alla produzione  !", e);
    }
}

int TVariabiliDB::StampaSfondo() {
    int v = 0;
    if (ProvaIntero(LeggiApp(AppStampaSfondo), v))
        return v;
    Avvisa(amb_.Avviso, std::string(NonLeggo) + "\"StampaSfondo\" !");
    return 0;
}

void TVariabiliDB::SetStampaSfondo(int v) {
    try {
        ScriviApp(AppStampaSfondo, std::to_string(v));
    } catch (const std::exception& e) {
        AvvisaSalvataggio("\"FStampaSfondo\" !", e);
    }
}

// A row holding the label is repaired on first read: the label moves to VARIE_ETIC and VARIE
// becomes "0", so later reads take the normal path. Empty text counts as 0 without a write, and a
// text that is no number, or a failed repair, also gives 0 without a warning.
int TVariabiliDB::IVA_PER_CASSA() {
    try {
        std::string t = LeggiApp(AppIvaPerCassa);
        if (t == "Iva per Cassa") {
            // the row holds its label instead of a value
            t = "0";
            q_.SetSQL("Update APP set VARIE_ETIC=:ETIC, VARIE=:VALORE WHERE ID=:ID");
            q_.ParamByName("ETIC") = std::string("Iva per Cassa");
            q_.ParamByName("VALORE") = t;
            q_.ParamByName("ID") = AppIvaPerCassa;
            q_.ExecSQL();
        }
        if (t.empty())
            t = "0";
        return zel::StrToInt(t);
    } catch (const std::exception&) {
        return 0;
    }
}

void TVariabiliDB::SetIVA_PER_CASSA(int v) {
    try {
        ScriviApp(AppIvaPerCassa, std::to_string(v));
    } catch (const std::exception& e) {
        AvvisaSalvataggio("\"IVA_PER_CASSA\" !", e);
        // After a failed write the row is set to "0" as a fallback, and a second failure is
        // swallowed.
        try {
            ScriviApp(AppIvaPerCassa, "0");
        } catch (const std::exception&) {
            // the failure is already reported
        }
    }
}

// Each read also refreshes the kept value that SetCCC_NPROT compares with.
int TVariabiliDB::CCC_NPROT() { return ccc_nprot_ = LeggiIntero(AppCccNProt, 1, true); }

void TVariabiliDB::SetCCC_NPROT(int v) { ScriviIntero(AppCccNProt, ccc_nprot_, v, Setter::C, "\"CCC_NPROT\" !"); }

int TVariabiliDB::DOC_FOR() { return LeggiIntero(AppDocFor, 40, true); }

void TVariabiliDB::SetDOC_FOR(int v) {
    try {
        ScriviApp(AppDocFor, std::to_string(v));
    } catch (const std::exception& e) {
        AvvisaSalvataggio("\"DOC_FOR\" !", e);
    }
}

// ---- E-invoice file number ------------------------------------------------------------------

int TVariabiliDB::LeggiProgressivo(TSQLQuery& q) {
    // The caller supplies the query, so the same statement can run on either database of the pair.
    // A missing row counts as 0.
    q.SetSQL("select PROGRESSIVO_PA from ZELVORA where ID=1");
    q.Open();
    const int v = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return v;
}

int TVariabiliDB::Progressivo_pa() {
    const TCartellaDati aperta = amb_.VarGlob->CartellaDati();
    // From 2 up the open folder is outside the pair, so its own number is the answer.
    if (aperta >= 2) {
        TMyQ q(*amb_.Dati);
        return LeggiProgressivo(q);
    }
    int valore = 0;
    {
        TMyQA q(amb_, aperta);
        valore = LeggiProgressivo(q);
    }
    // With 3 in the open database and 118 in the other, the result is 118, so numbering carries on
    // across the change of year. If the other database fails the connection test, the open one's
    // number stands alone.
    const TCartellaDati altra = aperta == cdDati ? cdAnno1 : cdDati;
    if (testConnessioneSilent(amb_, altra)) {
        TMyQA q(amb_, altra);
        valore = std::max(valore, LeggiProgressivo(q));
    }
    return valore;
}

// The open database takes v as given, even a lower one. With both at 120, setting 100 leaves the
// other at 120, and Progressivo_pa still returns 120.
void TVariabiliDB::SetProgressivo_pa(int v) {
    try {
        TMyQ q(*amb_.Dati);
        q.SetSQL("update ZELVORA set PROGRESSIVO_PA=:V where ID=1");
        q.ParamByName("V") = v;
        q.ExecSQL();
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, std::string("ERRORE IN SET PROGRESSIVO_PA\n") + e.what());
    }
    AllineaProgressivo_pa(v);
}

void TVariabiliDB::AllineaProgressivo_pa(int v) {
    const TCartellaDati aperta = amb_.VarGlob->CartellaDati();
    if (aperta != cdDati && aperta != cdAnno1)
        return;
    const TCartellaDati altra = aperta == cdDati ? cdAnno1 : cdDati;
    if (!testConnessioneSilent(amb_, altra))
        return;
    try {
        // The null test is needed because in SQL a comparison with null is not true, and an unset
        // number would never be filled. With v = 121, a stored 118 or null becomes 121, while 125
        // stays.
        TMyQA q(amb_, altra);
        // the number kept in step only moves forward
        q.SetSQL(
            "update ZELVORA set PROGRESSIVO_PA=:V where ID=1 and (PROGRESSIVO_PA is null or PROGRESSIVO_PA < :V)");
        q.ParamByName("V") = v;
        q.ExecSQL();
    } catch (const std::exception& e) {
        Avvisa(amb_.Avviso, "ERRORE IN SET PROGRESSIVO_PA In  " + CartellaAnnoToStr(altra) + "\n" + e.what());
    }
}

// ---- Other read-only properties ------------------------------------------------------------------

bool TVariabiliDB::Fitofarmaci() {
    // Looks in Firebird's system table for the column PRESIDIO of AAA_AGG, so the answer depends
    // on the database structure and not on a stored setting. The names are trimmed because the
    // system tables may pad them with blanks. A count returns a row even when nothing matches, so
    // no IsEmpty test is needed.
    TMyQ q(*amb_.Dati);
    q.SetSQL(
        "select count(*) from RDB$RELATION_FIELDS where trim(RDB$RELATION_NAME)=:T and trim(RDB$FIELD_NAME)=:F");
    q.ParamByName("T") = std::string("AAA_AGG");
    q.ParamByName("F") = std::string("PRESIDIO");
    q.Open();
    return q.Fields(0).AsInteger() > 0;
}

// A missing row counts as inactive, and so does a value other than 1.
bool TVariabiliDB::CampagnaAttiva() {
    TMyQ q(*amb_.Dati);
    q.SetSQL("select ATTIVA from PREMI_CLIENTI where ID_PREMI_CLIENTI=1");
    q.Open();
    return !q.IsEmpty() && q.Fields(0).AsInteger() == 1;
}

std::string TVariabiliDB::CampagnaNome() {
    TMyQ q(*amb_.Dati);
    q.SetSQL("select CAMPAGNA from PREMI_CLIENTI where ID_PREMI_CLIENTI=1");
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

}  // namespace zelvora
