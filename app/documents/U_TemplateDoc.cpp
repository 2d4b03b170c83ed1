/*
 * Stores document templates with their rows and tags, and turns a template into rows of a
 * document. TAnteprimaModello holds the working state: Apri loads the customer tags, ScegliModello
 * the rows and template tags, ScegliCliente fills the customer tags' values, and Genera replaces
 * the placeholders. InserisciNelDocumento then copies what the preview shows into the document.
 * Choosing a customer or editing a tag does not change the shown texts until Genera runs. The
 * storage functions each open their own transaction, so several calls in a row are not one unit.
 */
#include "app/documents/U_TemplateDoc.h"

#include <algorithm>
#include <set>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_ZelFunctionChiavi.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Identifier.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {

// A null number reads as 0 and, in Testo below, a null text as empty, so the records need no null
// state of their own.
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : st.GetInt(i); }
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }

// A customer's value as the tag shows it: text as it is, numbers with a decimal
// comma, dates dd/mm/yyyy, null as nothing.
std::string TestoValore(const zel::db::Statement& st, int i) {
    if (st.IsNull(i)) return {};
    using T = zel::db::FieldType;
    const zel::db::FieldInfo& f = st.Field(i);
    switch (f.type) {
        case T::String:
        case T::Text: return st.GetString(i);
        // The column's own scale sets the decimals: 12.5 in a column of scale 2 gives "12,50".
        case T::Numeric: return st.GetCurrency(i).ToFixed(f.scale, ',');
        case T::Date: return zel::DateToStr(st.GetDateTime(i));
        case T::Timestamp:
        case T::Time: return zel::DateTimeToStr(st.GetDateTime(i));
        case T::Double: {
            // Fixed notation keeps exponents out of the document's text; the point becomes a comma
            // afterwards.
            std::string s = zel::FloatToText(st.GetDouble(i), std::chars_format::fixed, 6);
            std::replace(s.begin(), s.end(), '.', ',');
            return s;
        }
        default: return std::to_string(st.GetInt64(i));
    }
}

}  // namespace

std::vector<TModelloDoc> Modelli(TSQLConnection& Dati) {
    std::vector<TModelloDoc> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_TMPL_DOC, TMPL_DOC, NOTE From TMPL_DOC Order By ID_TMPL_DOC");
        while (st.Next()) r.push_back({Intero(st, 0), Testo(st, 1), Testo(st, 2)});
    });
    return r;
}

// The new key is written back into `m`, so saving the same object again updates the row instead of
// inserting a second one.
int SalvaModello(TSQLConnection& Dati, TModelloDoc& m) {
    TTransazioneDati t(Dati);
    if (m.ID_TMPL_DOC < 1) {
        m.ID_TMPL_DOC = Pk(t.Tr(), "ID_TMPL_DOC");
        t.Tr().Execute("Insert Into TMPL_DOC (ID_TMPL_DOC, TMPL_DOC, NOTE) Values (:K, :T, :N)",
                       {{"K", m.ID_TMPL_DOC}, {"T", m.TMPL_DOC}, {"N", m.NOTE}});
    } else {
        t.Tr().Execute("Update TMPL_DOC Set TMPL_DOC = :T, NOTE = :N Where ID_TMPL_DOC = :K",
                       {{"K", m.ID_TMPL_DOC}, {"T", m.TMPL_DOC}, {"N", m.NOTE}});
    }
    t.Commit();
    return m.ID_TMPL_DOC;
}

void CancellaModello(TSQLConnection& Dati, int ID_TMPL_DOC) {
    // Its rows and tags mean nothing without it.
    TTransazioneDati t(Dati);
    // Rows and tags go before the template they refer to, all in one transaction: a failure part
    // way leaves the template whole.
    for (const char* sql : {"Delete From TMPL_DOC_DET Where ID_TMPL_DOC = :K",
                            "Delete From TMPL_DOC_TAG Where ID_TMPL_DOC = :K",
                            "Delete From TMPL_DOC Where ID_TMPL_DOC = :K"})
        t.Tr().Execute(sql, {{"K", ID_TMPL_DOC}});
    t.Commit();
}

std::vector<TRigaModello> RigheModello(TSQLConnection& Dati, int ID_TMPL_DOC) {
    std::vector<TRigaModello> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        // The left join keeps free rows, which match no item; their DES comes back null and is
        // read as empty.
        zel::db::Statement st(tr,
                              "Select D.ID_TMPL_DOC_DET, D.ID_TMPL_DOC, D.ID_AAA, D.RL, A.DES, D.QTA, D.PREZZO, D.ORD, D.CCO "
                              "From TMPL_DOC_DET D Left Join AAA A On A.ID_AAA = D.ID_AAA "
                              "Where D.ID_TMPL_DOC = :K Order By D.ORD, D.ID_TMPL_DOC_DET");
        st.Set("K", ID_TMPL_DOC);
        while (st.Next()) {
            TRigaModello x;
            x.ID_TMPL_DOC_DET = Intero(st, 0);
            x.ID_TMPL_DOC = Intero(st, 1);
            // A null item becomes -1, the value of a free row. Libera() tests for less than 1, so
            // a stored 0 counts as free too.
            x.ID_AAA = st.IsNull(2) ? -1 : st.GetInt(2);
            x.RL = Testo(st, 3);
            x.DES = Testo(st, 4);
            x.QTA = st.IsNull(5) ? zel::Currency() : st.GetCurrency(5);
            x.PREZZO = st.IsNull(6) ? zel::Currency() : st.GetCurrency(6);
            x.ORD = Intero(st, 7);
            x.CCO = Testo(st, 8);
            r.push_back(std::move(x));
        }
    });
    return r;
}

int SalvaRigaModello(TSQLConnection& Dati, TRigaModello& r) {
    TTransazioneDati t(Dati);
    zel::db::Params p{{"M", r.ID_TMPL_DOC}, {"A", r.ID_AAA}, {"RL", r.RL}, {"Q", r.QTA}, {"P", r.PREZZO}};
    if (r.ID_TMPL_DOC_DET < 1) {
        // With three rows stored, a new row without a position gets ORD 4. A position given by the
        // caller is kept; where two rows share one, RigheModello puts the lower key first.
        if (r.ORD < 1) {
            zel::db::Statement n(t.Tr(), "Select Count(*) From TMPL_DOC_DET Where ID_TMPL_DOC = :M");
            n.Set("M", r.ID_TMPL_DOC);
            r.ORD = n.Next() ? n.GetInt(0) + 1 : 1;
        }
        r.ID_TMPL_DOC_DET = Pk(t.Tr(), "ID_TMPL_DOC_DET");
        p.emplace_back("K", r.ID_TMPL_DOC_DET);
        p.emplace_back("O", r.ORD);
        t.Tr().Execute("Insert Into TMPL_DOC_DET (ID_TMPL_DOC_DET, ID_TMPL_DOC, ID_AAA, RL, QTA, PREZZO, ORD) "
                       "Values (:K, :M, :A, :RL, :Q, :P, :O)",
                       p);
    } else {
        p.emplace_back("K", r.ID_TMPL_DOC_DET);
        p.emplace_back("O", r.ORD);
        t.Tr().Execute("Update TMPL_DOC_DET Set ID_TMPL_DOC = :M, ID_AAA = :A, RL = :RL, QTA = :Q, PREZZO = :P, "
                       "ORD = :O Where ID_TMPL_DOC_DET = :K",
                       p);
    }
    t.Commit();
    return r.ID_TMPL_DOC_DET;
}

void CancellaRigaModello(TSQLConnection& Dati, int ID_TMPL_DOC_DET) {
    TTransazioneDati t(Dati);
    t.Tr().Execute("Delete From TMPL_DOC_DET Where ID_TMPL_DOC_DET = :K", {{"K", ID_TMPL_DOC_DET}});
    t.Commit();
}

std::vector<TTagModello> TagModello(TSQLConnection& Dati, int ID_TMPL_DOC) {
    std::vector<TTagModello> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_TMPL_DOC_TAG, ID_TMPL_DOC, TAG, VALORE From TMPL_DOC_TAG "
                                  "Where ID_TMPL_DOC = :K Order By ID_TMPL_DOC_TAG");
        st.Set("K", ID_TMPL_DOC);
        while (st.Next()) r.push_back({Intero(st, 0), Intero(st, 1), Testo(st, 2), Testo(st, 3)});
    });
    return r;
}

int SalvaTagModello(TSQLConnection& Dati, TTagModello& x) {
    TTransazioneDati t(Dati);
    if (x.ID_TMPL_DOC_TAG < 1) {
        x.ID_TMPL_DOC_TAG = Pk(t.Tr(), "ID_TMPL_DOC_TAG");
        t.Tr().Execute("Insert Into TMPL_DOC_TAG (ID_TMPL_DOC_TAG, ID_TMPL_DOC, TAG, VALORE) Values (:K, :M, :T, :V)",
                       {{"K", x.ID_TMPL_DOC_TAG}, {"M", x.ID_TMPL_DOC}, {"T", x.TAG}, {"V", x.VALORE}});
    } else {
        // ID_TMPL_DOC is not updated: a saved tag stays with the template it was created for.
        t.Tr().Execute("Update TMPL_DOC_TAG Set TAG = :T, VALORE = :V Where ID_TMPL_DOC_TAG = :K",
                       {{"K", x.ID_TMPL_DOC_TAG}, {"T", x.TAG}, {"V", x.VALORE}});
    }
    t.Commit();
    return x.ID_TMPL_DOC_TAG;
}

void CancellaTagModello(TSQLConnection& Dati, int ID_TMPL_DOC_TAG) {
    TTransazioneDati t(Dati);
    t.Tr().Execute("Delete From TMPL_DOC_TAG Where ID_TMPL_DOC_TAG = :K", {{"K", ID_TMPL_DOC_TAG}});
    t.Commit();
}

std::vector<TTagCliente> TagClienti(TSQLConnection& Dati) {
    std::vector<TTagCliente> r;
    Lettura(Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select ID_TMPL_CCC_TAG, TABELLA, ALIAS_TABELLA, CAMPO, TAG From TMPL_CCC_TAG "
                                  "Order By ALIAS_TABELLA, ID_TMPL_CCC_TAG");
        while (st.Next()) {
            TTagCliente x;
            x.ID_TMPL_CCC_TAG = Intero(st, 0);
            // Table and column names are trimmed because ValoriTagCliente compares them with real
            // names. TAG is left as stored, since its exact characters, letter case apart, must
            // match the placeholder.
            x.TABELLA = zel::Trim(Testo(st, 1));
            x.ALIAS_TABELLA = Testo(st, 2);
            x.CAMPO = zel::Trim(Testo(st, 3));
            x.TAG = Testo(st, 4);
            r.push_back(std::move(x));
        }
    });
    return r;
}

// With tag "CITTA" and value "Roma", the text "Sede: <citta>" becomes "Sede: Roma". An empty value
// removes the placeholder.
std::string SostituisciTag(const std::string& testo, const std::string& tag, const std::string& valore) {
    return zel::StringReplace(testo, "<" + tag + ">", valore, zel::rfReplaceAll | zel::rfIgnoreCase);
}

std::string TestoElaborato(const std::string& RL, const std::vector<TTagCliente>& cliente,
                           const std::vector<TTagModello>& modello) {
    // Each replacement works on the text left by the one before, so a customer's value that itself
    // contains a template tag's placeholder is expanded in the second loop. Tags without a name
    // are skipped, or they would replace a literal "<>".
    std::string t = RL;
    for (const TTagCliente& c : cliente)
        if (!c.TAG.empty()) t = SostituisciTag(t, c.TAG, c.VALORE);
    for (const TTagModello& m : modello)
        if (!m.TAG.empty()) t = SostituisciTag(t, m.TAG, m.VALORE);
    return t;
}

std::vector<std::string> ValoriTagCliente(TSQLConnection& Dati, std::vector<TTagCliente>& tag, int ID_CLI) {
    std::vector<std::string> errori;
    for (const char* tabella : {"CCC", "CCC_AGG"}) {
        // Pointers into `tag`, so the values land in the caller's list; the vector must not grow
        // or shrink while they are in use.
        std::vector<TTagCliente*> suoi;
        for (TTagCliente& t : tag)
            if (zel::SameText(t.TABELLA, tabella)) suoi.push_back(&t);
        if (suoi.empty()) continue;
        // Each table is tried on its own: an error in CCC is noted and CCC_AGG is still read. An
        // unknown column throws while the query is being built, before a value of that table is
        // assigned.
        try {
            Lettura(Dati, [&](zel::db::Transaction& tr) {
                // Only columns the table has, quoted.
                std::set<std::string> colonne;
                zel::db::Statement c(tr, "Select Trim(RDB$FIELD_NAME) From RDB$RELATION_FIELDS Where RDB$RELATION_NAME = :T");
                c.Set("T", tabella);
                while (c.Next()) colonne.insert(c.GetString(0));
                std::string sql;
                for (const TTagCliente* t : suoi) {
                    // Upper case to match the names as the catalogue holds them; quoting makes the
                    // comparison exact.
                    const std::string nome = zel::UpperCase(t->CAMPO);
                    if (!colonne.count(nome) || nome.find('"') != std::string::npos)
                        throw std::runtime_error("la colonna " + t->CAMPO + " non esiste nella tabella " + tabella);
                    // Columns follow the order of `suoi`, so column i of the result belongs to tag
                    // i. Fields RAG and CAP of CCC give: Select "RAG", "CAP" From CCC Where ID_CLI
                    // = :ID_CLI.
                    sql += (sql.empty() ? "Select \"" : ", \"") + nome + "\"";
                }
                sql += std::string(" From ") + tabella + " Where ID_CLI = :ID_CLI";
                zel::db::Statement st(tr, sql);
                st.Set("ID_CLI", ID_CLI);
                // A customer without a row in this table, as can happen with the extra data, gets
                // empty values rather than those of the customer before.
                const bool c1 = st.Next();
                for (std::size_t i = 0; i < suoi.size(); ++i)
                    suoi[i]->VALORE = c1 ? TestoValore(st, static_cast<int>(i)) : std::string();
            });
        } catch (const std::exception& e) {
            errori.push_back(e.what());
        }
    }
    return errori;
}

TAnteprimaModello::TAnteprimaModello(const TAmbienteRecord& amb) : amb_(amb) {}

void TAnteprimaModello::Apri() {
    tagCliente_ = TagClienti(amb_.Connessione());
    // The reloaded tags have no values, so the remembered customer is forgotten too; otherwise
    // choosing the same one again would return early and leave them empty.
    cliente_ = 0;
}

void TAnteprimaModello::ScegliModello(int ID_TMPL_DOC) {
    modello_ = ID_TMPL_DOC;
    righe_ = RigheModello(amb_.Connessione(), ID_TMPL_DOC);
    tag_ = TagModello(amb_.Connessione(), ID_TMPL_DOC);
    // One text per row, item rows included, so that elaborati_ and righe_ share the same index.
    elaborati_.clear();
    for (const TRigaModello& r : righe_) elaborati_.push_back(r.RL);
}

std::vector<std::string> TAnteprimaModello::ScegliCliente(int ID_CLI) {
    if (ID_CLI == cliente_) return {};
    cliente_ = ID_CLI;
    // A key below 1 means no customer: the values are emptied without a query, and the next Genera
    // removes the customer placeholders.
    if (ID_CLI < 1) {
        for (TTagCliente& t : tagCliente_) t.VALORE.clear();
        return {};
    }
    return ValoriTagCliente(amb_.Connessione(), tagCliente_, ID_CLI);
}

void TAnteprimaModello::Genera() {
    elaborati_.clear();
    for (const TRigaModello& r : righe_) elaborati_.push_back(TestoElaborato(r.RL, tagCliente_, tag_));
}

std::string TAnteprimaModello::Descrizione(std::size_t i) const {
    if (i >= righe_.size()) return {};
    if (!righe_[i].Libera()) return righe_[i].DES;
    // Righe() lets the caller add rows after the last Genera; such a row has no processed text yet
    // and shows its raw one.
    return i < elaborati_.size() ? elaborati_[i] : righe_[i].RL;
}

std::vector<std::string> InserisciNelDocumento(TDocumento& doc, TAnteprimaModello& a) {
    std::vector<std::string> rifiutate;
    for (std::size_t i = 0; i < a.Righe().size(); ++i) {
        const TRigaModello& r = a.Righe()[i];
        // The index the next appended row will have: with 3 rows in the document, n is 3.
        const std::size_t n = doc.Righe().size();
        if (r.Libera()) {
            if (!doc.AggiungiRigaLibera(a.Descrizione(i), zel::Currency(), r.QTA, 0)) {
                rifiutate.push_back(a.Descrizione(i));
                continue;
            }
        } else {
            doc.AggiungiArticolo(r.ID_AAA, r.QTA);
        }
        // The price is set only if a row was really added; otherwise n would point past the last
        // row. Coming last, the template's price replaces the one the row was added with.
        if (doc.Righe().size() > n) doc.CambiaPrezzo(n, r.PREZZO);
    }
    return rifiutate;
}

}  // namespace zelvora
