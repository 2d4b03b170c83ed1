/*
 * Turns a pipe-delimited text file of orders into customers, articles and documents. Reading comes
 * first and only runs queries: it parses the order and line rows, looks up the customer, the
 * articles and any existing document, and leaves a key at 0 where nothing matched. Creation then
 * works on the same structure, makes the records whose key is still 0 and puts the new keys back
 * into it, order by order. Both steps take the settings loaded beforehand: the document kind, the
 * articles for the charges, the payment terms and the texts stripped from SKUs.
 */
#include "app/journal/U_ImportaBrenzolo.h"

#include <map>
#include <stdexcept>

#include "app/core/U_ObjComuni.h"
#include "app/records/U_FoglioDati.h"
#include "app/records/recAAA.h"
#include "app/records/recCCC.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace {

// Columns count from 1, as the callers number them, so `c` must be at least 1. A column past the
// end of a short row reads as empty instead of failing.
std::string Cella(const std::vector<std::string>& r, std::size_t c) { return c <= r.size() ? r[c - 1] : std::string(); }
std::string Su(const std::string& s) { return zel::UpperCase(zel::Trim(s)); }

// A blank cell is zero, while text that does not parse with '.' as the decimal separator raises an
// error naming the row.
zel::Currency Importo(const std::string& t, std::size_t riga) {
    const std::string s = zel::Trim(t);
    if (s.empty()) return {};
    if (auto c = zel::Currency::TryParse(s, '.')) return *c;
    throw std::runtime_error("Riga " + std::to_string(riga) + ": importo non valido \"" + t + "\"");
}

// The default of -1 marks a failed conversion, so one test refuses both unreadable text and
// negative numbers. Unlike an amount, a blank cell is an error here; 0 is accepted.
int Intero(const std::string& t, std::size_t riga) {
    const std::string s = zel::Trim(t);
    const std::int64_t v = zel::StrToInt64Def(s, -1);
    if (s.empty() || v < 0) throw std::runtime_error("Riga " + std::to_string(riga) + ": numero non valido \"" + t + "\"");
    return static_cast<int>(v);
}

// A blank date is allowed and gives no value; only text that is present but unreadable raises.
std::optional<zel::TDateTime> Data(const std::string& t, std::size_t riga) {
    const std::string s = zel::Trim(t);
    if (s.empty()) return std::nullopt;
    zel::TDateTime d;
    if (zel::TryStrToDate(s, d)) return d;
    throw std::runtime_error("Riga " + std::to_string(riga) + ": data non valida \"" + t + "\"");
}

// First column of the first row, with 0 standing for both "no row" and NULL, which is why callers
// test keys against 0. Closing the cursor lets the same prepared statement be bound and run again
// for the next row of the file.
int Primo(Statement& st) {
    const int v = st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
    st.CloseCursor();
    return v;
}

// Removes the first occurrence of `what` in `s`, letters compared without case.
void TogliPrimo(std::string& s, const std::string& what) {
    if (what.empty()) return;
    const std::size_t p = zel::UpperCase(s).find(zel::UpperCase(what));
    if (p != std::string::npos) s.erase(p, what.size());
}
}  // namespace

// TIPO sorts the rows: "F" rows are single settings recognised by their fixed ID 1 to 4, "P" and
// "C" rows fill the payment and prefix lists, and other types are ignored. The ID order is kept in
// the lists and matters later: the first payment that matches wins, and prefixes are stripped in
// sequence.
TImpostazioniBrenzolo LeggiImpostazioniBrenzolo(const TAmbienteRecord& amb) {
    TImpostazioniBrenzolo imp;
    Lettura(amb.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Select ID, IMPOSTAZIONE, Coalesce(VALORE, 0), TIPO From BRENZOLO_IMPOSTAZIONI Order By ID");
        while (st.Next()) {
            const int id = st.GetInt(0), valore = st.GetInt(2);
            const std::string tipo = st.IsNull(3) ? "" : zel::Trim(st.GetString(3));
            const std::string testo = st.IsNull(1) ? "" : st.GetString(1);
            if (tipo == "F") {
                if (id == 1) imp.ID_NOMEDOC = valore;
                else if (id == 2) imp.ID_AAA_SPEDIZIONE = valore;
                else if (id == 3) imp.ID_AAA_ASSICURAZIONE = valore;
                else if (id == 4) imp.ID_AAA_CONTRASSEGNO = valore;
            } else if (tipo == "P") {
                imp.Pagamenti.push_back({id, testo, valore});
            } else if (tipo == "C") {
                imp.Prefissi.push_back({id, testo, valore});
            }
        }
    });
    return imp;
}

// The row is matched on ID alone and its TIPO becomes 'F', so `id` must be one of the fixed keys,
// not that of a payment or prefix row. IMPOSTAZIONE is not in the column list, so an existing row
// keeps its text.
void ScriviImpostazioneBrenzolo(const TAmbienteRecord& amb, int id, int valore) {
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        Statement(tr, "Update Or Insert Into BRENZOLO_IMPOSTAZIONI (ID, VALORE, TIPO) Values (:ID, :V, 'F') Matching (ID)")
            .Bind({{"ID", id}, {"V", valore}})
            .Execute();
    });
}

// A key of 0 or less asks for a new row, which takes the highest ID plus one (12 in the table
// gives 13); a positive key overwrites that row. The caller gets back the key used and needs it to
// edit or delete the row later.
int ScriviRigaBrenzolo(const TAmbienteRecord& amb, char tipo, const TImpostazioniBrenzolo::TRiga& r) {
    int id = r.ID;
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        if (id <= 0) {
            Statement st(tr, "Select Coalesce(Max(ID), 0) + 1 From BRENZOLO_IMPOSTAZIONI");
            id = Primo(st);
        }
        Statement(tr, "Update Or Insert Into BRENZOLO_IMPOSTAZIONI (ID, IMPOSTAZIONE, VALORE, TIPO) "
                      "Values (:ID, :I, :V, :T) Matching (ID)")
            .Bind({{"ID", id}, {"I", r.IMPOSTAZIONE}, {"V", r.VALORE}, {"T", std::string(1, tipo)}})
            .Execute();
    });
    return id;
}

// The TIPO condition keeps the fixed "F" settings from being deleted, even when their key is
// passed.
void CancellaRigaBrenzolo(const TAmbienteRecord& amb, int id) {
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        Statement(tr, "Delete From BRENZOLO_IMPOSTAZIONI Where ID = :ID And TIPO In ('P', 'C')").Set("ID", id).Execute();
    });
}

// Each prefix loses its first occurrence wherever it stands in the SKU, not just at the start.
// Underscores go afterwards, so a prefix that contains one can still match: with prefix "AB_",
// "ab_12_x" becomes "12_x", then "12x", and finally "12X". The cut to 20 characters comes after
// the stripping, so removed text does not use up the length.
std::string CodiceDaSku(const std::string& sku, const std::vector<TImpostazioniBrenzolo::TRiga>& prefissi) {
    std::string c = sku;
    for (const auto& p : prefissi) TogliPrimo(c, p.IMPOSTAZIONE);
    std::erase(c, '_');
    return zel::UpperCase(c.substr(0, 20));
}

// Splits the field at ';' into note, marketplace and transaction. "A;B" gives note "A",
// marketplace "B" and an empty transaction; in "A;B;C;D" the "D" is dropped.
void DividiNote(const std::string& campo, std::string& note, std::string& marketplace, std::string& transazione) {
    std::vector<std::string> parti;
    std::size_t da = 0;
    for (std::size_t p; (p = campo.find(';', da)) != std::string::npos; da = p + 1) parti.push_back(campo.substr(da, p - da));
    parti.push_back(campo.substr(da));
    // Padding to three parts keeps the indexing below valid when separators are missing.
    parti.resize(std::max<std::size_t>(parti.size(), 3));
    note = parti[0], marketplace = parti[1].substr(0, 50), transazione = parti[2].substr(0, 50);
}

// Rows starting with "H" are orders, those starting with "R" are order lines, and the rest are
// skipped. A malformed number, amount or date raises, so the caller gets no partly read file.
TFileBrenzolo LeggiFileBrenzolo(const TAmbienteRecord& amb, const TImpostazioniBrenzolo& imp, const std::string& file) {
    TFileBrenzolo f;
    const TFoglio righe = LeggiTestoDelimitato(LeggiFileTesto(file), '|');
    Lettura(amb.Connessione(), [&](Transaction& tr) {
        // Min always returns one row, NULL when no customer matches, which Primo turns into 0.
        // With several customers of the same name the lowest key is taken.
        Statement cli(tr, "Select Min(ID_CLI) From CCC Where Coalesce(D, 0) = 0 And URAG = :N");
        Statement doc(tr, "Select First 1 ID_DOC From DOCMAST Where ID_NOMEDOC = :N And NUMDOC = :NUM");
        // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
        Statement coda(tr, "Select First 1 ID_AAA From AAA Where Coalesce(D, 0) = 0 And CODA = :C Order By ID_AAA + 0");
        Statement codn(tr, "Select First 1 ID_AAA From AAA Where Coalesce(D, 0) = 0 And CODN = :C Order By ID_AAA + 0");
        Statement codf(tr, "Select First 1 ID_AAA From AAA_FOR Where CODF = :C Order By ID_AAA_FOR + 0");
        Statement udes(tr, "Select First 1 ID_AAA From AAA Where UDES = :D Order By ID_AAA + 0");
        // Counts every row of the file, skipped ones included, so error messages point to the real
        // position.
        std::size_t n = 0;
        for (const std::vector<std::string>& r : righe) {
            ++n;
            const std::string tipo = Su(Cella(r, 1));
            if (tipo == "H") {
                TOrdineBrenzolo o;
                o.ID_ORDINE = Intero(Su(Cella(r, 2)), n);
                o.DATA_ORDINE = Data(Cella(r, 3), n);
                o.NOME_COMPRATORE = Su(Cella(r, 4)).substr(0, 120);
                o.INDIRIZZO1 = Su(Cella(r, 5));
                o.INDIRIZZO2 = Su(Cella(r, 6));
                o.CAP = Su(Cella(r, 7)).substr(0, 5);
                o.CITTA = Su(Cella(r, 8));
                o.Provincia = Su(Cella(r, 9)).substr(0, 2);
                o.CODICE_PAESE = Su(Cella(r, 10));
                o.TELEFONO = Su(Cella(r, 11));
                o.EMAIL = Su(Cella(r, 12));
                o.COD_FISC = Su(Cella(r, 13));
                o.P_IVA = Su(Cella(r, 14));
                // Trimmed but not upper-cased like its neighbours, because it is compared exactly,
                // case included, with the payment texts of the settings.
                o.METODO_PAGAMENTO = zel::Trim(Cella(r, 15));
                o.SPESE_SPEDIZIONE = Importo(Cella(r, 16), n);
                o.TOT_ORDINE = Importo(Cella(r, 17), n);
                o.SPESE_ASSICURAZIONE = Importo(Cella(r, 18), n);
                o.SCONTI = Importo(Cella(r, 19), n);
                o.SPESE_CONTRASSEGNO = Importo(Cella(r, 20), n);
                DividiNote(Su(Cella(r, 21)), o.NOTE, o.MarketPlace, o.TransPayPal);
                o.CAMPO_TRUE = Cella(r, 22);
                o.ID_COMPRATORE = Su(Cella(r, 23));
                for (const auto& p : imp.Pagamenti)
                    if (p.IMPOSTAZIONE == o.METODO_PAGAMENTO) {
                        o.ID_PAG = p.VALORE;
                        break;
                    }
                if (!o.NOME_COMPRATORE.empty()) {
                    // The search uses at most 80 characters of the name, although the order keeps
                    // up to 120.
                    cli.Set("N", zel::UpperCase(o.NOME_COMPRATORE.substr(0, 80)));
                    o.ID_CLI = Primo(cli);
                }
                o.Cliente_nuovo = o.ID_CLI == 0;
                doc.Bind({{"N", imp.ID_NOMEDOC}, {"NUM", o.ID_ORDINE}});
                o.Ordine_Presente = Primo(doc) > 0;
                // An order whose number already exists under the configured document kind starts
                // deselected, so reading the same file again does not propose it twice.
                o.Importa = !o.Ordine_Presente;
                f.Ordini.push_back(std::move(o));
            } else if (tipo == "R") {
                TRigaBrenzolo l;
                l.SKU = zel::UpperCase(Cella(r, 2)).substr(0, 50);
                l.TITOLO = zel::UpperCase(Cella(r, 3)).substr(0, 120);
                l.QUANTITA = Importo(Cella(r, 4), n);
                l.PREZZO = Importo(Cella(r, 5), n);
                l.CAMPO_21 = Cella(r, 6);
                l.ID_ORDINE = Intero(Cella(r, 7), n);
                // Built from the raw cell rather than from l.SKU, which is already cut to 50
                // characters.
                l.COD = CodiceDaSku(Cella(r, 2), imp.Prefissi);
                // The code is tried against CODA, then CODN, then the CODF of AAA_FOR, and the
                // first hit ends the search. An empty code is not searched at all.
                if (!l.COD.empty())
                    for (Statement* s : {&coda, &codn, &codf}) {
                        s->Set("C", l.COD);
                        if ((l.ID_AAA = Primo(*s)) > 0) break;
                    }
                // Last resort when no code matched: the description must equal the first 80
                // characters of the trimmed title.
                if (l.ID_AAA == 0 && !zel::Trim(l.TITOLO).empty()) {
                    udes.Set("D", zel::UpperCase(zel::Trim(l.TITOLO).substr(0, 80)));
                    l.ID_AAA = Primo(udes);
                }
                l.Articolo_nuovo = l.ID_AAA == 0;
                f.ArticoliNuovi = f.ArticoliNuovi || l.Articolo_nuovo;
                f.Righe.push_back(std::move(l));
            }
        }
    });
    return f;
}

// Each selected order is committed by itself, so a failing one adds a message to the result and
// the others still go through. `f` is updated in place: a written order is deselected, a failed
// one stays selected and can be tried again with another call.
std::vector<std::string> CreaDocumentiBrenzolo(const TAmbienteRecord& amb, const TImpostazioniBrenzolo& imp,
                                               TFileBrenzolo& f) {
    std::vector<std::string> errori;
    // The customers made in this run, by buyer: a buyer's second order finds the first's.
    std::map<std::string, int> nuovi;
    for (TOrdineBrenzolo& o : f.Ordini) {
        if (!o.Importa) continue;
        const TOrdineBrenzolo prima = o;
        // Copies of the order's lines in list order, needed because creating articles changes
        // their keys before the commit.
        std::vector<TRigaBrenzolo> righePrima;
        for (const TRigaBrenzolo& l : f.Righe)
            if (l.ID_ORDINE == o.ID_ORDINE) righePrima.push_back(l);
        try {
            TTransazioneDati t(amb.Connessione());
            Transaction& tr = t.Tr();
            if (o.ID_CLI == 0 && nuovi.contains(o.NOME_COMPRATORE)) o.ID_CLI = nuovi[o.NOME_COMPRATORE];
            if (o.ID_CLI == 0) {
                rCCC c;
                c.Carica(amb, 0);
                c.SetRAG(o.NOME_COMPRATORE);
                c.SetINDI(o.INDIRIZZO1);
                c.SetCAP(o.CAP);
                c.SetLOCALITA(o.CITTA);
                c.SetPROV(o.Provincia);
                c.SetNAZIONE(o.CODICE_PAESE);
                c.SetPIVA("IT  00000000000");
                c.SetID_PAG(o.ID_PAG);
                // The second address line becomes a separate destination that shares the postcode,
                // town, province and country of the first.
                if (!o.INDIRIZZO2.empty()) {
                    rDESTINAS d;
                    d.SetRAG(o.NOME_COMPRATORE);
                    d.SetINDI(o.INDIRIZZO2);
                    d.SetCAP(o.CAP);
                    d.SetLOCALITA(o.CITTA);
                    d.SetPROV(o.Provincia);
                    d.SetNAZIONE(o.CODICE_PAESE);
                    c.FDESTINAS.push_back(d);
                }
                if (!o.TELEFONO.empty()) {
                    rTELEFONI tel;
                    tel.SetNUM(o.TELEFONO);
                    tel.SetTIPO("Tel.");
                    c.FTELEFONI.push_back(tel);
                }
                if (!o.EMAIL.empty()) {
                    rEMAIL m;
                    m.SetEMAIL(o.EMAIL);
                    c.FEMAIL.push_back(m);
                }
                o.ID_CLI = c.SalvaIn(tr);
                // A save that returns no valid key is turned into an exception, so it takes the
                // same path as one that raises: no commit, and the order restored.
                if (o.ID_CLI <= 0) throw std::runtime_error("cliente non salvato");
            }
            rDOCMAST d;
            d.Init(0);
            d.SetID_CLI(amb, o.ID_CLI);
            d.SetID_NOMEDOC(amb, imp.ID_NOMEDOC);
            // The order number becomes the document number, which is what the reading step looks
            // for to recognise an order already imported.
            d.SetNUMDOC(o.ID_ORDINE);
            if (o.DATA_ORDINE) d.SetDATDOC(*o.DATA_ORDINE);
            d.SetID_PAG(o.ID_PAG);
            // The price with VAT gives the net one at the line's own VAT rate.
            auto riga = [&](int idAaa, zel::Currency quantita, zel::Currency ivato) {
                rDOCDET l;
                l.Init(0);
                l.SetID_AAA(amb, idAaa);
                l.SetQUANTITA(quantita);
                l.SetPREZZO(0);
                l.SetPREZZOIVATO(ivato.ToDouble());
                l.CalcolaImporti(amb, 7);
                d.AggiungiRiga(l);
            };
            // Lines belong to an order through the number in their own row, so their position in
            // the file relative to the order row does not matter.
            for (TRigaBrenzolo& l : f.Righe) {
                if (l.ID_ORDINE != o.ID_ORDINE) continue;
                if (l.ID_AAA == 0) {
                    rAAA a;
                    a.Carica(amb, 0);
                    a.SetDES(l.TITOLO.substr(0, 80));
                    a.SetCODA(l.COD);
                    l.ID_AAA = a.SalvaIn(tr);
                    if (l.ID_AAA <= 0) throw std::runtime_error("articolo " + l.COD + " non salvato");
                }
                riga(l.ID_AAA, l.QUANTITA, l.PREZZO);
            }
            // Each charge that is not zero becomes one more document line, quantity 1, on the
            // article set for it; like the goods, its amount is taken as including VAT.
            const std::pair<zel::Currency, int> spese[] = {{o.SPESE_SPEDIZIONE, imp.ID_AAA_SPEDIZIONE},
                                                           {o.SPESE_ASSICURAZIONE, imp.ID_AAA_ASSICURAZIONE},
                                                           {o.SPESE_CONTRASSEGNO, imp.ID_AAA_CONTRASSEGNO}};
            for (const auto& [importo, articolo] : spese)
                if (!importo.IsZero()) riga(articolo, zel::Currency::FromInt(1), importo);
            const int idDoc = d.Salva(amb);
            if (idDoc <= 0) throw std::runtime_error("documento non salvato");
            try {
                Statement(tr, "Update Or Insert Into DOCMAST_AGG (ID_DOC, MARKETPLACE, TRANS_PAYPAL) Values (:ID, :M, :T) "
                              "Matching (ID_DOC)")
                    .Bind({{"ID", idDoc}, {"M", o.MarketPlace}, {"T", o.TransPayPal}})
                    .Execute();
            } catch (const std::exception& e) {
                // Adds which step failed, then lets the outer handler undo the order: a document
                // without these extra fields is not kept.
                throw std::runtime_error(std::string("Errore nell'inserimento dei campi aggiuntivi!\r\n") + e.what());
            }
            t.Commit();
            // Recorded only after the commit, since the key of a customer from a failed order must
            // not reach the buyer's next one. `prima` still tells whether the customer was unknown
            // when the order started.
            if (prima.ID_CLI == 0) nuovi[o.NOME_COMPRATORE] = o.ID_CLI;
            o.Importa = false;
            o.Ordine_Presente = true;
        } catch (const std::exception& e) {
            // Nothing of the order stays: its keys go back to what the file gave.
            o = prima;
            // Same filter and same list order as when the copies were taken, so `k` stays in step
            // with the lines.
            std::size_t k = 0;
            for (TRigaBrenzolo& l : f.Righe)
                if (l.ID_ORDINE == o.ID_ORDINE) l = righePrima[k++];
            errori.push_back("Ordine " + std::to_string(o.ID_ORDINE) + ": " + e.what());
        }
    }
    return errori;
}

}  // namespace zelvora
