/*
 * Turns a semicolon-separated invoice list into journal entries in two separate stages.
 * LeggiFileMelvani parses the text into rows with no database involved, so a bad amount or date
 * stops the import before anything is staged. ImportaMelvani then takes those rows, together with
 * the settings LeggiImpostazioniMelvani reads from the ini file, and in one unit of work finds or
 * creates each buyer, fills the IMP_DOC tables and runs IMP_PN over them. The buyer search is the
 * one shared with the journal-entry model, CercaOCreaSoggetto.
 */
#include "app/journal/U_ImportaDocumentiMelvani.h"

#include <stdexcept>

#include "app/journal/U_ModelloPN.h"
#include "app/records/U_FoglioDati.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/ini/IniFile.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Value;

namespace {
const char* const kSezione = "GENERAL";

// Columns are counted from 1, as in the header's list, so colonna must not be 0. A row that ends
// early gives an empty cell instead of an error.
std::string Cella(const std::vector<std::string>& r, std::size_t colonna) {
    return colonna <= r.size() ? zel::Trim(r[colonna - 1]) : std::string();
}

// "1.234,50": "." groups thousands, "," takes the decimals; empty is 0.
zel::Currency Importo(const std::string& t, std::size_t riga) {
    // Dots are dropped before parsing: "1.234,50" becomes "1234,50" and reads as 1234.50.
    std::string s = t;
    std::erase(s, '.');
    if (s.empty()) return {};
    if (auto c = zel::Currency::TryParse(s, ',')) return *c;
    throw std::runtime_error("Riga " + std::to_string(riga) + ": importo non valido \"" + t + "\"");
}

// An empty cell is a missing date, not an error. Both separators must be "/", and TryEncodeDate
// refuses impossible days, so "31/02/2024" raises.
std::optional<zel::TDateTime> Data(const std::string& t, std::size_t riga) {
    if (t.empty()) return std::nullopt;
    int g = 0, m = 0, a = 0;
    char c1 = 0, c2 = 0;
    zel::TDateTime d;
    if (std::sscanf(t.c_str(), "%d%c%d%c%d", &g, &c1, &m, &c2, &a) == 5 && c1 == '/' && c2 == '/' &&
        zel::TryEncodeDate(a, m, g, d))
        return d;
    throw std::runtime_error("Riga " + std::to_string(riga) + ": data non valida \"" + t + "\"");
}

// Empty text is stored as null, so a cell missing from the file does not become an empty string in
// the staging tables.
Value Testo(const std::string& s) { return s.empty() ? Value() : Value(s); }
}  // namespace

TImpostazioniMelvani LeggiImpostazioniMelvani(const std::string& fileIni) {
    const zel::ini::TIniFile ini(fileIni);
    // d stays untouched and supplies the struct's own defaults for absent keys; r receives the
    // result.
    TImpostazioniMelvani d, r;
    r.FILE_IMP = ini.ReadString(kSezione, "FILE_IMP", d.FILE_IMP);
    r.CCO_IMPONIBILE = ini.ReadString(kSezione, "CCO_IMPONIBILE", d.CCO_IMPONIBILE);
    r.CCO_BOLLO = ini.ReadString(kSezione, "CCO_BOLLO", d.CCO_BOLLO);
    r.ID_CAUS = ini.ReadInteger(kSezione, "ID_CAUS", d.ID_CAUS);
    r.ID_IVA_IMPONIBILE = ini.ReadInteger(kSezione, "ID_IVA_IMPONIBILE", d.ID_IVA_IMPONIBILE);
    r.ID_IVA_BOLLO = ini.ReadInteger(kSezione, "ID_IVA_BOLLO", d.ID_IVA_BOLLO);
    return r;
}

void ScriviImpostazioneMelvani(const std::string& fileIni, const std::string& chiave, const std::string& valore) {
    zel::ini::TIniFile ini(fileIni);
    ini.WriteString(kSezione, chiave, valore);
    ini.UpdateFile();
}

// Rows whose cells are all blank are skipped but still counted in n, so the number in an error
// message counts them too.
std::vector<TRigaMelvani> LeggiFileMelvani(const std::string& file) {
    std::vector<TRigaMelvani> v;
    std::size_t n = 0;
    for (const std::vector<std::string>& r : LeggiTestoDelimitato(LeggiFileTesto(file), ';')) {
        ++n;
        bool vuota = true;
        for (const std::string& c : r) vuota = vuota && zel::Trim(c).empty();
        if (vuota) continue;
        TRigaMelvani m;
        m.NUMERO = Cella(r, 1);
        m.DATA = Data(Cella(r, 2), n);
        m.COGNOME = Cella(r, 3);
        m.NOME = Cella(r, 4);
        m.CFIS = Cella(r, 7);
        m.INDI = Cella(r, 8);
        m.CAP = Cella(r, 9);
        m.LOCALITA = Cella(r, 10);
        m.PROV = Cella(r, 11);
        m.IMPONIBILE = Importo(Cella(r, 12), n);
        m.BOLLO = Importo(Cella(r, 15), n);
        v.push_back(std::move(m));
    }
    return v;
}

std::vector<int> ImportaMelvani(const TAmbienteRecord& amb, const TImpostazioniMelvani& imp,
                                const std::vector<TRigaMelvani>& righe) {
    std::vector<int> nreg;
    UnitaDiLavoro(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The list lives outside the unit of work, so it is emptied at the start of the body and
        // holds the numbers of this run alone.
        nreg.clear();
        Statement doc(tr,
                      "Insert Into IMP_DOC (ID_IMP_DOC, DATA, NUMERO, CF, RAG, LOCALITA, CAP, INDI, PROV, NAZIONE, PIVA, "
                      "CFIS, ID_CAUS, IVA, IMPORTO, IMPONIBILE, ID_CHI) Values (:ID, :DATA, :NUMERO, 0, :RAG, :LOCALITA, :CAP, "
                      ":INDI, :PROV, Null, Null, :CFIS, :CAUS, 0, :IMPORTO, :IMPONIBILE, :CHI)");
        Statement det(tr, "Insert Into IMP_DOC_DET (ID_IMP_DOC, IMPONIBILE, CCO) Values (:ID, :IMP, :CCO)");
        Statement iva(tr, "Insert Into IMP_DOC_IVA (ID_IMP_DOC, ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO) "
                          "Values (:ID, :IVA, :IMP, 0, :IMP)");
        std::size_t n = 0;
        for (const TRigaMelvani& r : righe) {
            ++n;
            try {
                const int id = MyDB::Pk(tr, "ID_IMP_DOC");
                const std::string rag = zel::Trim(r.COGNOME + " " + r.NOME);
                // The entry's subject is the buyer, found by fiscal code or created as the
                // program's other imported invoices do; without a code the posting decides.
                Value chi;
                if (!r.CFIS.empty()) {
                    // PIVA is left empty, so the search goes by fiscal code. A buyer created for
                    // one row is visible to the later rows, because they share the transaction.
                    TTotaliModelloPN t;
                    t.RAG = rag, t.LOCALITA = r.LOCALITA, t.CAP = r.CAP, t.INDI = r.INDI, t.PROV = r.PROV;
                    t.CFIS = r.CFIS;
                    chi = Value(CercaOCreaSoggetto(tr, amb, true, t));
                }
                // IMPORTO is the sum of the two amounts staged below: 100.00 taxable and 2.00 of
                // BOLLO give 102.00, with detail and VAT rows of 100.00 and 2.00 and no tax.
                doc.Bind({{"ID", id}, {"DATA", r.DATA}, {"NUMERO", Testo(r.NUMERO)},
                          {"RAG", Testo(rag)}, {"LOCALITA", Testo(r.LOCALITA)},
                          {"CAP", Testo(r.CAP)}, {"INDI", Testo(r.INDI)}, {"PROV", Testo(r.PROV)},
                          {"CFIS", Testo(r.CFIS)}, {"CAUS", imp.ID_CAUS}, {"IMPORTO", r.IMPONIBILE + r.BOLLO},
                          {"IMPONIBILE", r.IMPONIBILE}, {"CHI", chi}})
                    .Execute();
                det.Bind({{"ID", id}, {"IMP", r.IMPONIBILE}, {"CCO", Testo(imp.CCO_IMPONIBILE)}}).Execute();
                iva.Bind({{"ID", id}, {"IVA", imp.ID_IVA_IMPONIBILE}, {"IMP", r.IMPONIBILE}}).Execute();
                // Without a BOLLO amount the document keeps a single detail row and a single VAT
                // row.
                if (!r.BOLLO.IsZero()) {
                    det.Bind({{"ID", id}, {"IMP", r.BOLLO}, {"CCO", Testo(imp.CCO_BOLLO)}}).Execute();
                    iva.Bind({{"ID", id}, {"IVA", imp.ID_IVA_BOLLO}, {"IMP", r.BOLLO}}).Execute();
                }
            } catch (const std::exception& e) {
                throw std::runtime_error("Fattura " + r.NUMERO + " (riga " + std::to_string(n) + "): " + e.what());
            }
        }
        // IMP_PN runs after the loop, when all rows are staged, and in the same transaction, so it
        // sees them and an error here undoes the staging too.
        Statement pn(tr, "Select NREG, ID_PN From IMP_PN");
        while (pn.Next()) nreg.push_back(pn.GetInt(0));
    });
    return nreg;
}

}  // namespace zelvora
