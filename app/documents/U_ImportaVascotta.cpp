/*
 * Turns a sheet of sales rows into saved documents, with one item row per sheet row and an
 * optional text row. RigheVascotta checks the cells and builds typed rows, RisolviVascotta then
 * fills in their customer, item and document-name keys, and ImportaVascotta writes the documents,
 * so the three must run in that order. A malformed cell stops the reading, while an unresolved key
 * or a blank date only lists the row as skipped. The import works in one transaction committed
 * after the last row, and an error on any row ends it before that commit.
 */
#include "app/documents/U_ImportaVascotta.h"

#include <filesystem>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/documents/U_Numerazione.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjIva.h"
#include "app/records/U_ObjNomeDoc.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

namespace {

// The sheet's columns A to H.
enum Colonna : std::size_t { Cliente, nDoc, dataDoc, coda, qta, Nomedoc, ColonnaG, ColonnaH, Colonne };

constexpr std::size_t kMaxTestoG = 1000;

// Rows may be shorter than eight columns; a missing cell reads as an empty one.
std::string Cella(const std::vector<std::string>& r, std::size_t c) { return c < r.size() ? zel::Trim(r[c]) : ""; }

// `riga` is the index from 0 in the sheet, so index 1 is reported as row 2.
EVascotta Errore(std::size_t colonna, std::size_t riga, const std::string& cosa, const std::string& testo) {
    return EVascotta("Cella " + NomeCella(colonna, riga + 1) + ": " + cosa + " \"" + testo +
                     "\" non valido. Nessuna riga è stata letta.");
}

// A blank cell gives zero, just like a typed 0. The callers rely on it: number 0 asks for the next
// one of the series, price 0 for the price list.
zel::Currency Importo(const std::vector<std::string>& r, std::size_t c, std::size_t riga, const std::string& cosa) {
    const std::string t = Cella(r, c);
    if (t.empty()) return {};
    const auto v = zel::ParseTypedAmount(t);
    if (!v) throw Errore(c, riga, cosa, t);
    return *v;
}

}  // namespace

std::string LeggiFileVascotta(const std::string& fileIni) {
    return zel::ini::TIniFile(fileIni).ReadString("GENERAL", "FILE_IMP", "");
}

void ScriviFileVascotta(const std::string& fileIni, const std::string& file) {
    zel::ini::TIniFile(fileIni).WriteString("GENERAL", "FILE_IMP", file);
}

std::vector<TRigaVascotta> RigheVascotta(const TFoglio& foglio) {
    std::vector<TRigaVascotta> righe;
    // Starts at 1 because the first row holds no data; a sheet with that row alone, or with none,
    // gives an empty list.
    for (std::size_t i = 1; i < foglio.size(); ++i) {
        const std::vector<std::string>& r = foglio[i];
        bool vuota = true;
        for (const std::string& s : r) vuota = vuota && zel::Trim(s).empty();
        if (vuota) continue;
        TRigaVascotta v;
        // The row's number in the sheet, not its place in the result: blank rows are skipped but
        // still counted, so messages point at the right line.
        v.ID = static_cast<int>(i + 1);
        v.Cliente = Cella(r, Cliente);
        v.coda = Cella(r, coda);
        v.Nomedoc = Cella(r, Nomedoc);
        v.COLONNA_G = Cella(r, ColonnaG);
        if (v.COLONNA_G.size() > kMaxTestoG)
            throw EVascotta("Cella " + NomeCella(ColonnaG, i + 1) +
                            ": la riga libera supera i 1000 caratteri. Nessuna riga è stata letta.");
        // Refuses negatives, fractions (12.5 differs from its rounding, 13 does not) and anything
        // above nine digits, which keeps the cast below, and the later `numero + 1`, within an
        // int.
        const zel::Currency n = Importo(r, nDoc, i, "numero documento");
        if (n < zel::Currency() || n != Arrotonda(n, 0) || n > zel::Currency::FromInt(999999999))
            throw Errore(nDoc, i, "numero documento", Cella(r, nDoc));
        v.nDoc = static_cast<int>(n.Raw() / zel::Currency::Scale);
        // A blank date passes and leaves dataDoc unset, which makes the import skip the row; an
        // unreadable one stops the whole reading.
        if (const std::string d = Cella(r, dataDoc); !d.empty()) {
            zel::TDateTime t{};
            if (!zel::TryStrToDate(d, t)) throw Errore(dataDoc, i, "data documento", d);
            v.dataDoc = t;
        }
        v.qta = Importo(r, qta, i, "quantità");
        v.COLONNA_H = Importo(r, ColonnaH, i, "prezzo");
        righe.push_back(std::move(v));
    }
    return righe;
}

std::vector<TRigaVascotta> LeggiVascotta(const std::string& file) {
    const std::filesystem::path p(file);
    const bool xls = zel::UpperCase(p.extension().string()) == ".XLS";
    return RigheVascotta(xls ? LeggiFoglioXls(p, kFoglioVascotta) : LeggiFoglio(p));
}

// Fills the keys in place; 0 means blank or not found. When several records match, the lowest key
// wins.
void RisolviVascotta(const TAmbienteRecord& amb, std::vector<TRigaVascotta>& righe) {
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        zel::db::Statement cli(tr, "Select First 1 ID_CLI From CCC Where URAG = Upper(:T) Order By ID_CLI");
        // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
        zel::db::Statement art(tr, "Select First 1 ID_AAA From AAA Where CODA = :T Order By ID_AAA + 0");
        zel::db::Statement nom(tr, "Select First 1 ID_NOMEDOC From NOMEDOC Where Upper(NOMEDOC) = Upper(:T) Order By ID_NOMEDOC");
        // The three statements are reused for every row, so the cursor is closed after its single
        // fetch, before the next parameter is set.
        auto chiave = [](zel::db::Statement& st, const std::string& t) {
            if (t.empty()) return 0;
            st.Set("T", t);
            const int k = st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
            st.CloseCursor();
            return k;
        };
        for (TRigaVascotta& r : righe) {
            r.ID_CLI = chiave(cli, r.Cliente);
            r.ID_AAA = chiave(art, r.coda);
            r.ID_NOMEDOC = chiave(nom, r.Nomedoc);
        }
    });
}

TEsitoVascotta ImportaVascotta(const TAmbienteRecord& amb, const std::vector<TRigaVascotta>& righe,
                               const std::function<void(int)>& avanzamento) {
    TEsitoVascotta e;
    std::vector<std::string> avvisiPN;
    TTransazioneDati t(amb.Connessione());
    zel::db::Transaction& tr = t.Tr();
    for (const TRigaVascotta& v : righe) {
        // Called before the checks, so skipped rows are reported too.
        if (avanzamento) avanzamento(v.ID);
        const std::string riga = "Riga " + std::to_string(v.ID);
        if (v.ID_CLI <= 0 || v.ID_NOMEDOC <= 0 || v.ID_AAA <= 0) {
            std::string manca;
            if (v.ID_CLI <= 0) manca += " cliente \"" + v.Cliente + "\"";
            if (v.ID_NOMEDOC <= 0) manca += " documento \"" + v.Nomedoc + "\"";
            if (v.ID_AAA <= 0) manca += " articolo \"" + v.coda + "\"";
            e.Saltate.push_back(riga + ": non trovati" + manca);
            continue;
        }
        if (!v.dataDoc) {
            e.Saltate.push_back(riga + ": manca la data del documento");
            continue;
        }
        try {
            rDOCMAST d;
            d.Init(0);
            d.SetID_NOMEDOC(amb, v.ID_NOMEDOC);
            d.SetID_CLI(amb, v.ID_CLI);
            d.FCP = 99;
            d.SetDATDOC(*v.dataDoc);
            const TDbNomeDoc nome(amb, v.ID_NOMEDOC);
            const int anno = zel::YearOf(*v.dataDoc);
            int numero = v.nDoc;
            // A typed number already used aborts the whole import instead of skipping the row. A
            // free one moves the counter only when it equals it: with NUM at 15, typing 15 gives
            // 16, while typing 20 leaves 15.
            if (numero == 0) {
                numero = PrendiNumeroSerie(tr, v.ID_NOMEDOC, nome.ID_NUM(), anno);
            } else {
                if (NumeroSerieUsato(tr, nome.ID_NUM(), anno, numero))
                    throw EVascotta(riga + ": il numero " + std::to_string(numero) + " di " + v.Nomedoc + " del " +
                                    std::to_string(anno) +
                                    " è già stato dato a un altro documento. Nessun documento è stato importato.");
                // A typed number that is the series' next moves the series past it.
                tr.Execute("Update NUMERAZIONE Set NUM = :P Where ID_NUM = :S And Coalesce(NUM, 1) = :N",
                           {{"P", numero + 1}, {"S", nome.ID_NUM()}, {"N", numero}});
            }
            d.SetNUMDOC(numero);

            const TdbArticolo a(amb, v.ID_AAA);
            const TdbCliente c(amb, v.ID_CLI);
            rDOCDET l;
            l.Init(0);
            l.SetID_AAA(amb, v.ID_AAA);
            l.FCP = 99;
            l.FID_PAG_AAA = a.ID_PAG_AAA();
            // A customer's own VAT code replaces the item's (7: the item's stays).
            if (d.ID_IVA() > 0 && d.ID_IVA() != 7) l.FID_IVA = d.ID_IVA();
            // Read after the customer's VAT code has been applied, since the rate depends on the
            // row's final code. At 22% r is 0.22, so with VAT-inclusive prices a RAEE of 0.50
            // becomes 0.61.
            const zel::Currency r = Arrotonda(TDbIVA(amb, l.ID_IVA()).Aliquota() / 100, 4);
            l.FRAEE = d.IVAINC() == 1 ? Arrotonda(a.RAEE() * (zel::Currency::FromInt(1) + r), 2) : a.RAEE();
            zel::Currency prezzo = v.COLONNA_H;
            // FFIX records where the price came from: -1 for one typed in the sheet, otherwise the
            // customer's first list or, when that gives zero, the second. If both give zero the
            // row keeps price 0.
            if (!prezzo.IsZero()) {
                l.FFIX = -1;
            } else {
                prezzo = a.Listino(c.ID_LISTINO());
                l.FFIX = c.ID_LISTINO();
                if (prezzo.IsZero()) {
                    prezzo = a.Listino(c.ID_LISTINO2());
                    l.FFIX = c.ID_LISTINO2();
                }
            }
            l.SetQUANTITA(v.qta);
            l.SetPREZZO(prezzo.ToDouble());
            l.CalcolaImporti(amb, 7);
            d.AggiungiRiga(l);
            // Set on the document's own last row, so it must come before the text row is added, or
            // back() would be that one.
            if (a.ID_M() > 0) d.FDOCDET.back().FID_M = a.ID_M();
            if (!v.COLONNA_G.empty()) {
                rDOCDET m;
                m.Init(0);
                m.SetID_AAA(amb, -1);
                m.FID_AAA = -1;
                m.FCP = 99;
                m.SetMEMO(v.COLONNA_G);
                d.AggiungiRiga(m);
            }
            const int id = d.Salva(amb);
            if (id <= 0) throw EVascotta(riga + ": documento non salvato. Nessun documento è stato importato.");
            // Needs the saved document's key, so it can only follow Salva; the same holds for the
            // journal entry below.
            RegistraNumeroSerie(tr, nome.ID_NUM(), anno, numero, id);
            TAmbienteFaiPrimaNota ap{amb, {}, nullptr};
            // Journal warnings are collected aside and reach the result only after the commit.
            ap.Rec.Avviso = [&avvisiPN](const std::string& m) { avvisiPN.push_back(m); };
            FAIPRIMA_NOTA(ap, id);
            ++e.Creati;
            e.Documenti.push_back(id);
        } catch (const EVascotta&) {
            // These messages already name the row and the outcome; the handler below would add
            // both again.
            throw;
        } catch (const std::exception& x) {
            throw EVascotta(riga + ": " + x.what() + "\r\nNessun documento è stato importato.");
        }
    }
    t.Commit();
    e.Avvisi = std::move(avvisiPN);
    return e;
}

}  // namespace zelvora
