/*
 * Turns the text of a semicolon-delimited order file into sales documents held in memory, then
 * saves them as real ones. NomeOstrani gives the series and its next number, LeggiOstrani builds
 * the documents numbered from there, and SalvaOstrani writes them. Reading changes nothing in the
 * database, so its numbers are provisional: saving draws each one again from the series and puts
 * keys and numbers back into the caller's list. Refusals are raised as EOstrani.
 */
#include "app/documents/U_ImportaOstrani.h"

#include <optional>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/documents/U_Numerazione.h"
#include "app/journal/U_FaiPrimaNota.h"
#include "app/records/U_FoglioDati.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/recDOCMAST.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

struct TCliente {
    int ID_CLI = 0, ID_LISTINO = 0;
    std::string RAG, SCONTO;
};

struct TArticolo {
    int ID_AAA = 0;
    zel::Currency Iva;  // the VAT fraction, 4 decimals
};

// A quantity field: empty is 0, anything but a whole number refuses the file.
int Quantita(const std::string& campo, std::size_t riga, std::size_t colonna) {
    const std::string t = zel::Trim(campo);
    if (t.empty()) return 0;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    // At least one digit must follow the sign, and at most nine: 999999999 still fits an int, so
    // std::stoi below cannot overflow.
    bool cifre = i < t.size() && t.size() - i <= 9;
    for (std::size_t k = i; k < t.size(); ++k) cifre = cifre && t[k] >= '0' && t[k] <= '9';
    if (!cifre)
        throw EOstrani("Riga " + std::to_string(riga) + ", campo " + std::to_string(colonna + 1) + ": la quantità \"" +
                       t + "\" non è un numero intero. Nessuna riga è stata letta.");
    return std::stoi(t);
}

// Any type other than the three tested gets the warranty text; LeggiOstrani passes "G" for it.
const char* TestoTipo(const std::string& tipo) {
    if (tipo == "R") return "Cartuccia rigenerata ";
    if (tipo == "NR") return "Cartuccia non funzionante ";
    if (tipo == "D") return "Cartuccia danneggiata ";
    return "Cartuccia in garanzia ";
}

// Quantity and amounts keep their defaults; the key -1 is what marks the row as text.
TRigaOstrani RigaTesto(std::string des) {
    TRigaOstrani r;
    r.ID_AAA = -1;
    r.DES = std::move(des);
    return r;
}

}  // namespace

TNomeOstrani NomeOstrani(const TAmbienteRecord& amb, int ID_NOMEDOC) {
    TNomeOstrani n;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // The inner join returns no row for a name without a series, which raises below; a series
        // with a null counter starts from 1.
        zel::db::Statement st(tr, "Select N.ID_NOMEDOC, N.ID_TIPODOC, N.NOMEDOC, N.ID_NUM, Coalesce(U.NUM, 1) "
                                  "From NOMEDOC N Join NUMERAZIONE U On U.ID_NUM = N.ID_NUM Where N.ID_NOMEDOC = :N");
        st.Set("N", ID_NOMEDOC);
        if (!st.Next()) throw EOstrani("Il nome documento " + std::to_string(ID_NOMEDOC) + " non ha una serie numerica");
        n.ID_NOMEDOC = st.GetInt(0);
        n.ID_TIPODOC = st.IsNull(1) ? 0 : st.GetInt(1);
        n.NOMEDOC = st.IsNull(2) ? "" : st.GetString(2);
        n.ID_NUM = st.GetInt(3);
        n.NUM = st.GetInt(4);
    });
    return n;
}

std::vector<TDocumentoOstrani> LeggiOstrani(const TAmbienteRecord& amb, const std::string& testo,
                                            const std::string& nomeFile, const TNomeOstrani& nome,
                                            zel::TDateTime oggi) {
    TFoglio righe;
    try {
        righe = LeggiTestoDelimitato(testo, ';');
    } catch (const std::exception& e) {
        // The parser's message does not know the file, so its name is put in front.
        throw EOstrani("File: " + nomeFile + "\r\n" + e.what());
    }
    if (righe.empty() || righe[0].empty() || zel::UpperCase(zel::Trim(righe[0][0])) != "ANNO")
        throw EOstrani("File: " + nomeFile + " non conforme al formato !");
    std::vector<TDocumentoOstrani> docs;
    Lettura(amb.Connessione(), [&](zel::db::Transaction& tr) {
        // Both statements are prepared once and run again for the rows that need them, hence the
        // CloseCursor after each use. When a code is shared by several records, the lowest key is
        // taken.
        zel::db::Statement cli(tr, "Select First 1 ID_CLI, RAG, Coalesce(ID_LISTINO, 0), SCONTO From CCC "
                                   "Where CHAR1 = :C Order By ID_CLI");
        zel::db::Statement art(tr, "Select First 1 A.ID_AAA, Coalesce(I.ALIVA, 0) From AAA A "
                                   "Left Join IVA I On I.ID_IVA = A.ID_IVA Where A.CODA = :C Order By A.ID_AAA");
        int numero = nome.NUM;
        // The first data row must differ from these start values: that opens a document before
        // docs.back() is used.
        std::string ultimoCliente = "xxxxxxxxxx", ultimoOrdine = "xxxxxxxxxx";
        TCliente c;
        for (std::size_t i = 1; i < righe.size(); ++i) {
            const std::vector<std::string>& f = righe[i];
            bool vuota = true;
            for (const std::string& s : f) vuota = vuota && zel::Trim(s).empty();
            // Blank rows are passed over before the fields are counted, so an empty line does not
            // refuse the file.
            if (vuota) continue;
            // Row number for the messages, counted from 1 with the heading as row 1: the first
            // data row is row 2.
            const std::size_t n = i + 1;
            if (f.size() < kCampiOstrani)
                throw EOstrani("Riga " + std::to_string(n) + ": " + std::to_string(f.size()) + " campi invece di " +
                               std::to_string(kCampiOstrani) + ". Nessuna riga è stata letta.");
            // Read only after the field count is known to reach index 15. The messages count
            // fields from 1, so index 12 is reported as field 13.
            const int q[4] = {Quantita(f[12], n, 12), Quantita(f[13], n, 13), Quantita(f[14], n, 14),
                              Quantita(f[15], n, 15)};
            const std::string codCli = zel::Trim(f[2]);
            // Only the previous row is compared: customer codes A, A, B, A give three documents,
            // not two.
            if (f[2] != ultimoCliente) {
                // Cleared first, so that an unknown code does not inherit the previous customer's
                // name, price list and discount.
                c = {};
                cli.Set("C", codCli);
                if (cli.Next()) {
                    c.ID_CLI = cli.GetInt(0);
                    c.RAG = cli.IsNull(1) ? "" : cli.GetString(1);
                    c.ID_LISTINO = cli.GetInt(2);
                    c.SCONTO = cli.IsNull(3) ? "" : zel::Trim(cli.GetString(3));
                }
                cli.CloseCursor();
                TDocumentoOstrani d;
                d.NUMDOC = numero++;
                d.DATDOC = oggi;
                d.ID_CLI = c.ID_CLI;
                d.COD_CLI = f[2];
                d.CLIENTE = c.RAG;
                d.SCONTO = c.SCONTO;
                docs.push_back(std::move(d));
                ultimoCliente = f[2];
            }
            TDocumentoOstrani& d = docs.back();
            if (f[1] != ultimoOrdine) {
                d.Righe.push_back(RigaTesto("Buono/Ordine N. " + f[1] + " Del: " + f[3]));
                ultimoOrdine = f[1];
            }
            TArticolo a;
            art.Set("C", zel::Trim(f[8]));
            if (art.Next()) {
                a.ID_AAA = art.GetInt(0);
                // A rate of 22 becomes 0.2200. An unknown code leaves both the key and the rate at
                // 0.
                a.Iva = Arrotonda(art.GetCurrency(1) / 100, 4);
            }
            art.CloseCursor();
            const char* tipi[4] = {"R", "NR", "D", "G"};
            for (int k = 0; k < 4; ++k) {
                // Only a zero quantity is left out; a negative one makes its rows like any other.
                if (q[k] == 0) continue;
                TRigaOstrani r;
                r.ID_AAA = a.ID_AAA;
                r.CODA = f[8];
                r.DES = f[9];
                r.TIPO = tipi[k];
                r.QUANTITA = zel::Currency::FromInt(q[k]);
                if (k == 0) {
                    // Without a known item or a customer price list the price is zero and the row
                    // is still made.
                    r.PREZZO = a.ID_AAA > 0 && c.ID_LISTINO > 0 ? TdbArticolo(amb, a.ID_AAA).Listino(c.ID_LISTINO)
                                                                : zel::Currency();
                    r.SCONTO = c.SCONTO;
                    r.SCONTO_C = Arrotonda(zel::Currency::FromDouble(ScontoComposto(c.SCONTO)), 4);
                    // With quantity 3, price 10.00 and a compound discount of 10, the taxable
                    // amount is 3 * 10.00 * 0.90 = 27.00; at a VAT fraction of 0.22 the amount
                    // below is 32.94.
                    r.IMPONIBILE = Arrotonda(r.QUANTITA * r.PREZZO * (zel::Currency::FromInt(1) - r.SCONTO_C / 100), 2);
                    r.IMPORTO = r.IMPONIBILE * (zel::Currency::FromInt(1) + a.Iva);
                }
                d.Righe.push_back(std::move(r));
                d.Righe.push_back(RigaTesto(TestoTipo(tipi[k])));
            }
        }
    });
    return docs;
}

int SalvaOstrani(const TAmbienteRecord& amb, int ID_NOMEDOC, std::vector<TDocumentoOstrani>& documenti,
                 std::vector<std::string>& avvisi) {
    for (const TDocumentoOstrani& d : documenti)
        if (d.ID_CLI <= 0)
            throw EOstrani("Il documento N° " + std::to_string(d.NUMDOC) + " non ha un cliente: nessun cliente con codice \"" +
                           zel::Trim(d.COD_CLI) + "\". Nessun documento è stato importato.");
    if (documenti.empty()) return 0;
    // Read again rather than taken from the caller: the series key is needed for numbering, and a
    // name without a series raises before the transaction starts.
    const TNomeOstrani nome = NomeOstrani(amb, ID_NOMEDOC);
    std::vector<std::pair<int, int>> salvati;  // key and number of each document, in order
    std::vector<std::string> avvisiPN;
    {
        TTransazioneDati t(amb.Connessione());
        zel::db::Transaction& tr = t.Tr();
        for (const TDocumentoOstrani& p : documenti) {
            rDOCMAST d;
            d.Init(0);
            d.SetID_NOMEDOC(amb, ID_NOMEDOC);
            d.SetID_CLI(amb, p.ID_CLI);
            // The priced rows carry the customer's discount: the head must not apply it again.
            d.FSCONTO_CLI_TIPO = 1;
            d.SetDATDOC(p.DATDOC);
            d.SetDATORD(p.DATDOC);
            const int anno = zel::YearOf(p.DATDOC);
            // The provisional number in p.NUMDOC is not used; the year of the document date
            // selects the numbering year.
            d.SetNUMDOC(PrendiNumeroSerie(tr, ID_NOMEDOC, nome.ID_NUM, anno));
            for (const TRigaOstrani& r : p.Righe) {
                rDOCDET l;
                l.Init(0);
                l.SetID_AAA(amb, r.ID_AAA);
                // Set directly after the setter so that the row holds the key as read, including
                // -1 for text and 0 for an unknown item. The setters that follow then put in the
                // description, price and discount worked out at reading.
                l.FID_AAA = r.ID_AAA;
                l.SetMEMO(r.DES);
                l.SetQUANTITA(r.QUANTITA);
                l.SetPREZZO(r.PREZZO.ToDouble());
                l.SetSCONTO(r.SCONTO);
                l.SetSCONTOCAL(r.SCONTO_C);
                l.SetIMPONIBILE(r.IMPONIBILE);
                l.SetIMPORTO(r.IMPORTO);
                d.AggiungiRiga(l);
            }
            const int id = d.Salva(amb);
            // Raising here leaves the block before Commit, so the documents already written in
            // this run are not kept either.
            if (id <= 0)
                throw EOstrani("Il documento del cliente " + p.CLIENTE +
                               " non è stato salvato. Nessun documento è stato importato.");
            // Comes after Salva because it needs the document's key.
            RegistraNumeroSerie(tr, nome.ID_NUM, anno, d.NUMDOC(), id);
            TAmbienteFaiPrimaNota ap{amb, {}, nullptr};
            // Journal warnings are gathered in a local list and handed over only after the commit,
            // so a failed import adds none to the caller's.
            ap.Rec.Avviso = [&avvisiPN](const std::string& m) { avvisiPN.push_back(m); };
            FAIPRIMA_NOTA(ap, id);
            salvati.emplace_back(id, d.NUMDOC());
        }
        t.Commit();
    }
    // Done after the commit, so that a failed import leaves the caller's documents with their
    // provisional numbers and no keys.
    for (std::size_t i = 0; i < documenti.size(); ++i) {
        documenti[i].ID_DOC = salvati[i].first;
        documenti[i].NUMDOC = salvati[i].second;
    }
    avvisi.insert(avvisi.end(), avvisiPN.begin(), avvisiPN.end());
    // There is at least one entry, since an empty list returned 0 earlier.
    return salvati.front().first;
}

}  // namespace zelvora
