/*
 * Takes a fee sheet from cells of text to saved invoices in three steps that share one vector of
 * rows. RigheQuilvane parses the cells, CompletaRigheQuilvane fills in the customer, destination
 * and invoice keys, and CreaFattureQuilvane builds a document for rows with a customer key and no
 * invoice key. The order matters: rows that miss the second step still have ID_CLI 0 and are
 * listed as skipped. The schools' settings travel apart, read and written under attribute names
 * built from kVociScuola, and reach the last step as one TScuola.
 */
#include "app/journal/U_importaQuilvane.h"

#include <filesystem>
#include <stdexcept>

#include "app/core/U_ZelFunctionIva.h"
#include "app/records/U_ObjAAA_DEFAULT.h"
#include "app/records/U_ObjIva.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/os/FileOps.h"
#include "platform/xml/OutsideXml.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace {

// colonna counts from 1, so 8 reads r[7], and a row too short for it gives an empty string. It
// must not be 0, which would pass the test and wrap the index.
std::string Cella(const std::vector<std::string>& r, std::size_t colonna) {
    return colonna <= r.size() ? zel::Trim(r[colonna - 1]) : std::string();
}

// "1.234,50" as the sheet writes amounts; a cell the reader gave as a number ("1234.5") too.
zel::Currency Importo(const std::string& t, std::size_t colonna, std::size_t riga) {
    if (t.empty()) return {};
    std::string s = t;
    // A comma decides how dots are read. With one, dots are thousands marks and go: "1.234,50"
    // becomes "1234,50". Without one, the dot is the decimal mark.
    if (s.find(',') != std::string::npos) {
        std::erase(s, '.');
        if (auto c = zel::Currency::TryParse(s, ',')) return *c;
    } else if (auto c = zel::Currency::TryParse(s, '.')) {
        return *c;
    }
    // Both failed parses end here and stop the whole reading. NomeCella takes the column from 0
    // but the row from 1, hence the subtraction on colonna alone.
    throw std::runtime_error("Cella " + NomeCella(colonna - 1, riga) + ": importo non valido \"" + t + "\"");
}

// Escapes one source character at a time, so the ampersand of an entity just added is not escaped
// again. The apostrophe can stay because ScriviScuole puts attribute values in double quotes.
std::string Xml(const std::string& s) {
    std::string r;
    for (char c : s) switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            default: r += c;
        }
    return r;
}

// The rows of the settings file: <ROW .../> with one attribute per field.
class TLettoreScuole : public zel::xml::OutsideXmlHandler {
public:
    std::vector<TScuola> Scuole;
    void StartElement(const zel::xml::OutsideXmlElement& e) override {
        if (e.Name != "ROW") return;
        TScuola s;
        s.ID = static_cast<int>(zel::StrToInt64Def(e.Attr("ID"), 0));
        s.SCUOLA = std::string(e.Attr("SCUOLA"));
        // The index is also the TVoceScuola value, so kVociScuola must keep the enum's order. With
        // i = 2 the attributes ID_AAA_BUONI_PASTO, BUONI_PASTO and CCO_BUONI_PASTO fill the entry
        // that Voce(BuoniPasto) returns.
        for (std::size_t i = 0; i < 5; ++i) {
            const std::string v = kVociScuola[i];
            s.Voci[i].ID_AAA = static_cast<int>(zel::StrToInt64Def(e.Attr("ID_AAA_" + v), 0));
            s.Voci[i].DES = std::string(e.Attr(v));
            s.Voci[i].CCO = std::string(e.Attr("CCO_" + v));
        }
        Scuole.push_back(std::move(s));
    }
    void EndElement(std::string_view, std::string_view) override {}
    void Characters(std::string_view) override {}
};

// No row and a null both give 0, which callers take as not found. Closing the cursor lets the same
// statement be bound and run again for the next row.
int Primo(Statement& st) {
    const int v = st.Next() && !st.IsNull(0) ? st.GetInt(0) : 0;
    st.CloseCursor();
    return v;
}
}  // namespace

std::vector<TScuola> LeggiScuole(const std::string& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    TLettoreScuole l;
    zel::xml::StreamOutsideXml(LeggiFileTesto(file), std::filesystem::path(file).filename().string(), l);
    return l.Scuole;
}

void ScriviScuole(const std::string& file, const std::vector<TScuola>& scuole) {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET Version=\"2.0\">\n<METADATA><FIELDS>"
                    "<FIELD attrname=\"ID\" fieldtype=\"i4\"/><FIELD attrname=\"SCUOLA\" fieldtype=\"string\" WIDTH=\"100\"/>";
    for (const char* v : kVociScuola)
        t += std::string("<FIELD attrname=\"ID_AAA_") + v + "\" fieldtype=\"i4\"/><FIELD attrname=\"" + v +
             "\" fieldtype=\"string\" WIDTH=\"100\"/><FIELD attrname=\"CCO_" + v +
             "\" fieldtype=\"string\" WIDTH=\"6\"/>";
    t += "</FIELDS></METADATA>\n<ROWDATA>\n";
    for (const TScuola& s : scuole) {
        t += "<ROW ID=\"" + std::to_string(s.ID) + "\" SCUOLA=\"" + Xml(s.SCUOLA) + "\"";
        for (std::size_t i = 0; i < 5; ++i) {
            const std::string v = kVociScuola[i];
            t += " ID_AAA_" + v + "=\"" + std::to_string(s.Voci[i].ID_AAA) + "\" " + v + "=\"" + Xml(s.Voci[i].DES) +
                 "\" CCO_" + v + "=\"" + Xml(s.Voci[i].CCO) + "\"";
        }
        t += "/>\n";
    }
    t += "</ROWDATA>\n</DATAPACKET>\n";
    const std::filesystem::path p(file);
    zel::os::TempFile f(p.parent_path(), "." + p.filename().string());
    f.Write(t);
    f.CommitAs(p);
}

void ImpostaArticoloScuola(const TAmbienteRecord& amb, TArticoloScuola& voce, int ID_AAA) {
    voce.ID_AAA = ID_AAA;
    // Key 0 leaves DES and CCO as they were, and so does a key with no row in AAA.
    if (ID_AAA == 0) return;
    Lettura(amb.Connessione(), [&](Transaction& tr) {
        Statement st(tr, "Select DES, CCO From AAA Where ID_AAA = :ID");
        st.Set("ID", ID_AAA);
        if (st.Next()) {
            voce.DES = st.IsNull(0) ? "" : st.GetString(0).substr(0, 100);
            voce.CCO = st.IsNull(1) ? "" : st.GetString(1).substr(0, 6);
        }
    });
}

std::vector<TRigaQuilvane> RigheQuilvane(const TFoglio& foglio) {
    std::vector<TRigaQuilvane> v;
    // Index 0 is the header. riga is the sheet's own row number for messages: i = 1 is row 2.
    for (std::size_t i = 1; i < foglio.size(); ++i) {
        const std::vector<std::string>& r = foglio[i];
        const std::size_t riga = i + 1;
        bool vuota = true;
        // A row of blanks is passed over; without this it would fail below for its missing number.
        for (const std::string& c : r) vuota = vuota && zel::Trim(c).empty();
        if (vuota) continue;
        TRigaQuilvane q;
        const std::string numero = Cella(r, 1);
        // The default of -1 lets one test refuse both text and negative numbers; 0 is accepted.
        q.NUMERO = static_cast<int>(zel::StrToInt64Def(numero, -1));
        if (q.NUMERO < 0) throw std::runtime_error("Cella " + NomeCella(0, riga) + ": numero non valido \"" + numero + "\"");
        q.GENITORE = Cella(r, 2);
        q.INDIRIZZO = Cella(r, 4);
        q.CFIS = Cella(r, 5);
        q.ALUNNO = Cella(r, 6);
        q.DESC_RETTA = Cella(r, 7);
        q.RETTA = Importo(Cella(r, 8), 8, riga);
        q.ISCRIZIONE = Importo(Cella(r, 9), 9, riga);
        q.PASTO = Importo(Cella(r, 10), 10, riga);
        q.SPESE = Importo(Cella(r, 11), 11, riga);
        q.ACCESSORI = Importo(Cella(r, 12), 12, riga);
        v.push_back(std::move(q));
    }
    return v;
}

namespace {
// Sets ID_DOC on each row, to 0 when none is found, so old values do not survive. The match is on
// document name and number alone, and among several the lowest ID_DOC wins.
void LeggiFatture(Transaction& tr, std::vector<TRigaQuilvane>& righe) {
    // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
    Statement doc(tr, "Select First 1 ID_DOC From DOCMAST Where ID_NOMEDOC = :N And NUMDOC = :NUM Order By ID_DOC + 0");
    for (TRigaQuilvane& r : righe) {
        doc.Bind({{"N", kNomeDocQuilvane}, {"NUM", r.NUMERO}});
        r.ID_DOC = Primo(doc);
    }
}
}  // namespace

void CompletaRigheQuilvane(const TAmbienteRecord& amb, std::vector<TRigaQuilvane>& righe) {
    UnitaDiLavoro(amb.Connessione(), [&](Transaction& tr) {
        Statement cli(tr, "Select First 1 ID_CLI From CCC Where CFIS = :CF Order By ID_CLI");
        Statement des(tr, "Select First 1 ID_DES From DESTINAS Where ID_CLI = :C And RAG = :R Order By ID_DES");
        Statement nuova(tr, "Insert Into DESTINAS (ID_CLI, RAG) Values (:C, :R) Returning ID_DES");
        for (TRigaQuilvane& r : righe) {
            r.ID_CLI = 0, r.ID_DES = 0;
            if (!r.CFIS.empty()) {
                cli.Set("CF", r.CFIS);
                r.ID_CLI = Primo(cli);
            }
            if (r.ID_CLI <= 0 || r.ALUNNO.empty()) continue;
            des.Bind({{"C", r.ID_CLI}, {"R", r.ALUNNO}});
            r.ID_DES = Primo(des);
            // Adding inside the loop matters for repeated pupils: a second row with the same
            // parent and name finds the destination the first one inserted in this transaction.
            if (r.ID_DES == 0) {
                nuova.Bind({{"C", r.ID_CLI}, {"R", r.ALUNNO}}).Execute();
                r.ID_DES = nuova.GetInt(0);
            }
        }
        LeggiFatture(tr, righe);
    });
}

int IvaRigaQuilvane(const TAmbienteRecord& amb, int RLiva, int ivaArticolo, int ivaTestata) {
    if (RLiva != 0) return RLiva;
    // As the document editor: the item's own code, or the items' default, under the
    // customer's VAT treatment; a code the company lacks is none.
    int codice = ivaArticolo > 0 ? ivaArticolo : TdbAAA_DEFAULT(amb).ID_IVA();
    if (codice < 1 || TDbIVA(amb, codice).ID_IVA() != codice) return 0;
    Lettura(amb.Connessione(), [&](Transaction& tr) { codice = setIVA(tr, ivaTestata, codice); });
    return codice;
}

TEsitoQuilvane CreaFattureQuilvane(const TAmbienteRecord& amb, const TScuola& scuola, zel::TDateTime data, int RLiva,
                                   std::vector<TRigaQuilvane>& righe, const std::function<void(int)>& avanzamento) {
    TEsitoQuilvane e;
    int n = 0;
    for (const TRigaQuilvane& r : righe) {
        // Counted before the skips, so progress reaches the total even when no invoice is made.
        ++n;
        if (avanzamento) avanzamento(n);
        // Not listed in Saltate: a repeated run over completed rows just makes the invoices still
        // absent.
        if (r.ID_DOC > 0) continue;
        if (r.ID_CLI <= 0) {
            e.Saltate.push_back("Fattura " + std::to_string(r.NUMERO) + ": nessun cliente con codice fiscale \"" + r.CFIS +
                                "\" (" + r.GENITORE + ")");
            continue;
        }
        rDOCMAST d;
        d.Init(0);
        d.SetID_NOMEDOC(amb, kNomeDocQuilvane);
        d.SetID_CLI(amb, r.ID_CLI);
        d.SetID_DES(r.ID_DES);
        d.SetDATDOC(data);
        d.SetNUMDOC(r.NUMERO);
        // One line without a VAT code is enough to drop the whole invoice; the flag is checked
        // once all its lines are built.
        bool senzaIva = false;
        auto riga = [&](zel::Currency importo, const TArticoloScuola* voce, const std::string& memo) {
            if (importo.IsZero()) return;
            rDOCDET l;
            l.Init(0);
            // The comma keeps both actions inside the else, so a line with an item never has its
            // key reset to -1.
            if (voce && voce->ID_AAA > 0) l.SetID_AAA(amb, voce->ID_AAA);
            else l.SetID_AAA(amb, -1), l.FID_AAA = -1;
            l.SetQUANTITA(zel::Currency::FromInt(1));
            l.SetPREZZO(importo.ToDouble());
            // FID_IVA is read before SetID_IVA replaces it below. A free line passes 0 and so,
            // unless RLiva is set, falls to the default code.
            const int codice = IvaRigaQuilvane(amb, RLiva, l.FID_AAA > 0 ? l.FID_IVA : 0, d.ID_IVA());
            if (codice < 1) senzaIva = true;
            l.SetID_IVA(codice);
            if (!memo.empty()) l.SetMEMO(memo);
            if (voce && !voce->CCO.empty()) l.SetCCO(voce->CCO);
            l.CalcolaImporti(amb, d.ID_IVA() > 0 ? d.ID_IVA() : codice);
            d.AggiungiRiga(l);
        };
        const TArticoloScuola& retta = scuola.Voce(TVoceScuola::Retta);
        // A description in the sheet turns the fee into a free line: key -1 and the sheet's text
        // as memo, but still the account the school set for the fee.
        if (!r.DESC_RETTA.empty()) {
            TArticoloScuola libera{-1, "", retta.CCO};
            riga(r.RETTA, &libera, r.DESC_RETTA);
        } else {
            riga(r.RETTA, &retta, "");
        }
        riga(r.ISCRIZIONE, &scuola.Voce(TVoceScuola::Iscrizione), "ISCRIZIONE");
        riga(r.PASTO, &scuola.Voce(TVoceScuola::BuoniPasto), "PASTO");
        riga(r.SPESE, &scuola.Voce(TVoceScuola::FondoSpese), "SPESE");
        const TArticoloScuola& acc = scuola.Voce(TVoceScuola::ServiziAccessori);
        // Without an item a null voce is passed, so the line is free and takes no account from the
        // settings.
        if (acc.ID_AAA > 0) riga(r.ACCESSORI, &acc, "");
        else riga(r.ACCESSORI, nullptr, "Spese accessorie");
        if (senzaIva) {
            e.Saltate.push_back("Fattura " + std::to_string(r.NUMERO) + ": " + MsgQuilvaneSenzaIva);
            continue;
        }
        if (d.Salva(amb) > 0) ++e.Create;
    }
    // The rows now know the invoices they have.
    Lettura(amb.Connessione(), [&](Transaction& tr) { LeggiFatture(tr, righe); });
    return e;
}

}  // namespace zelvora
