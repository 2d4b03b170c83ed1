/*
 * Lists the asset purchases still free to sell and, for those sold, posts the asset side next to
 * the document's journal entry. CandidatiVendita reads the purchases and prices them at their
 * residual, and ContiMancantiVendita tells which accounts would stop a sale. ScriviVenditaCespiti
 * then takes the chosen rows with the causals of LeggiCausaliCespiti and, row by row, pairs a
 * journal entry (Scrittura) with the asset movement pointing at it (Movimento). Everything runs in
 * the caller's transaction and nothing commits here, so an exception leaves the rollback of the
 * work already done to the caller.
 */
#include "app/vat/U_CespitiVendita.h"

#include <stdexcept>

#include "app/journal/U_NumerazionePN.h"
#include "app/records/recPN.h"
#include "app/vat/U_CespitiComuni.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;

namespace {

// A null column reads as an empty text, so a null account and a blank one are the same to
// ContiMancantiVendita.
std::string Testo(const Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
int Numero(const Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }

// A journal line to write: DARAV is "D" for debit or "A" for credit. The order of the lines
// matters, since Scrittura returns the key of the first and the asset movement is tied to that
// one.
struct TRigaEntry {
    std::string DARAV, CCO;
    Currency CIFRA;
};

// One entry of the sale: no VAT, no due dates, neither customer nor supplier.
// Returns the key of its first line.
int Scrittura(zel::db::Transaction& tr, const TDocumentoVendita& doc, int ID_CAUS, const std::string& testo,
              const std::vector<TRigaEntry>& righe) {
    rPN pn;
    pn.FID_CAUS = ID_CAUS;
    // The cut keeps the text within the 120 characters the account card gives CAUSALE. substr
    // counts from the start and a shorter text passes whole, so a long asset description loses its
    // tail and the fixed wording in front stays.
    pn.SetCAUSALE(testo.substr(0, 120));
    // The account card reads 0 as a customer and 1 as a supplier; 2 matches neither, so these
    // entries show no subject there.
    pn.SetTSOGG(2);
    pn.SetDATREG(doc.DATDOC);
    // Makes the entry a child of the sale document's own entry, which must therefore already have
    // its key.
    pn.SetID_PN_PADRE(doc.ID_PN);
    std::vector<rPNCONT> l;
    for (const TRigaEntry& r : righe) {
        rPNCONT c;
        c.SetDARAV(r.DARAV);
        c.SetCCO(r.CCO);
        c.SetCIFRA(r.CIFRA);
        c.SetID_PN_O(0);
        l.push_back(c);
    }
    pn.SetPNCONT(std::move(l));
    TOpzioniScrittura opz;
    opz.NumeraProtocollo = false;
    ScriviScrittura(tr, pn, opz);
    // Read after the write, from the same object passed to ScriviScrittura. front() needs at least
    // one line; the calls below pass two.
    return pn.PNCONT().front().ID_PNCONT();
}

// Adds one sale movement to the asset's history. The variation is signed, negative when it lowers
// the asset's value, while the use of the fund is passed as a positive amount; the time of day is
// dropped from the date.
void Movimento(zel::db::Transaction& tr, const TCandidatoVendita& c, zel::TDateTime data, const std::string& descrizione,
               Currency variazione, Currency utilizzazione, int ID_PNCONT) {
    Statement st(tr,
                 "INSERT INTO AMMORTAMENTO (ID_CES, DATA, ID_OP, DESCRIZIONE, VARIAZIONE_IMPORTO, UTILIZZAZIONE, "
                 "MATRICOLA, ID_PNCONT) VALUES (:ID_CES, :DATA, :ID_OP, :DESCRIZIONE, :VAR, :UTI, :MATRICOLA, :ID_PNCONT)");
    // An empty serial number and a line key of 0 are stored as null. CandidatiVendita treats null
    // and 0 alike when it looks for purchases without a journal line.
    st.Set("ID_CES", c.ID_CES).Set("DATA", zel::DateOf(data)).Set("ID_OP", OpVendita).Set("DESCRIZIONE", descrizione)
        .Set("VAR", variazione).Set("UTI", utilizzazione)
        .Set("MATRICOLA", c.MATRICOLA.empty() ? zel::db::Value() : zel::db::Value(c.MATRICOLA))
        .Set("ID_PNCONT", ID_PNCONT > 0 ? zel::db::Value(ID_PNCONT) : zel::db::Value());
    st.Execute();
}

}  // namespace

// Stops at the first row that is absent or has no causal, so a result that comes back has all five
// set, even where a given sale would use fewer.
TCausaliCespiti LeggiCausaliCespiti(zel::db::Transaction& tr) {
    TCausaliCespiti c;
    // Pairs each CESPITI_CAUSALI key with the member it fills, so the loop below can assign
    // through the member pointer. A new causal needs its member and its pair here.
    const std::pair<int, int TCausaliCespiti::*> righe[] = {{1, &TCausaliCespiti::ID_CAUS_VENDITA},
                                                            {2, &TCausaliCespiti::ID_CAUS_GC_FONDO},
                                                            {3, &TCausaliCespiti::ID_CAUS_PLUS},
                                                            {4, &TCausaliCespiti::ID_CAUS_MINUS},
                                                            {5, &TCausaliCespiti::ID_CAUS_ELIMIN}};
    for (const auto& [id, campo] : righe) {
        Statement st(tr, "SELECT ID_CAUS, SCRITTURA FROM CESPITI_CAUSALI WHERE ID_CESPITI_CAUSALI = :ID");
        st.Set("ID", id);
        st.Execute();
        if (!st.Next()) throw std::runtime_error("Manca la riga " + std::to_string(id) + " delle causali dei cespiti");
        // A null causal and one below 1 both count as not set. The message takes the posting's
        // name from SCRITTURA, which needs the row to exist; hence the separate check before this
        // one.
        if (st.IsNull(0) || st.GetInt(0) < 1)
            throw std::runtime_error("Manca la causale contabile per: " + Testo(st, 1) +
                                     " (impostarla in \"Causali per registrazioni cespiti\")");
        c.*campo = st.GetInt(0);
    }
    return c;
}

// Works in two passes: the rows are read first and the statement ends with its block, then the
// depreciation of each purchase is computed with further calls on the same transaction.
std::vector<TCandidatoVendita> CandidatiVendita(zel::db::Transaction& tr) {
    std::vector<TCandidatoVendita> v;
    {
        // One row per purchase and not per asset: an asset bought in two movements gives two
        // candidates. The COALESCE tests take null and 0 as no link, and the ID_DOCDET that
        // ScriviVenditaCespiti writes removes a sold purchase from the next list.
        Statement st(tr,
                     "SELECT C.ID_CES, C.ID_IVA, C.TIPOAMMORTAMENTO, C.DESCRIZIONE, C.CCO_CESPITE, C.CCO_CAT, "
                     "C.CCO_CONTOAMMORTAMENTO, C.CCO_CONTOFONDOAMM, C.CCO_CONTOAMMANTICIPATO, C.CCO_CONTOFONDOAMMANT, "
                     "C.CCO_PLUS, C.CCO_MINUS, A.ID_AMM, A.DATA, A.DESCRIZIONE, A.MATRICOLA, A.VARIAZIONE_IMPORTO "
                     "FROM AMMORTAMENTO A JOIN CESPITI C ON C.ID_CES = A.ID_CES WHERE A.ID_OP = :OP AND "
                     "COALESCE(A.ID_PNCONT, 0) = 0 AND COALESCE(A.ID_DOCDET, 0) = 0 AND COALESCE(A.ID_AMM_VEND, 0) = 0 "
                     "ORDER BY C.DESCRIZIONE, C.ID_CES, A.DATA, A.ID_AMM");
        st.Set("OP", OpAcquisto);
        st.Execute();
        while (st.Next()) {
            TCandidatoVendita c;
            c.ID_CES = Numero(st, 0);
            c.ID_IVA = Numero(st, 1);
            c.TIPOAMMORTAMENTO = Numero(st, 2);
            c.DESCRIZIONE_CESPITE = Testo(st, 3);
            c.CCO_CESPITE = Testo(st, 4);
            c.CCO_CAT = Testo(st, 5);
            c.CCO_CONTOAMMORTAMENTO = Testo(st, 6);
            c.CCO_CONTOFONDOAMM = Testo(st, 7);
            c.CCO_CONTOAMMANTICIPATO = Testo(st, 8);
            c.CCO_CONTOFONDOAMMANT = Testo(st, 9);
            c.CCO_PLUS = Testo(st, 10);
            c.CCO_MINUS = Testo(st, 11);
            c.ID_AMM = Numero(st, 12);
            c.DATA = st.IsNull(13) ? zel::TDateTime{} : st.GetDateTime(13);
            c.DESCRIZIONE = Testo(st, 14);
            c.MATRICOLA = Testo(st, 15);
            c.VARIAZIONE_IMPORTO = st.IsNull(16) ? Currency() : st.GetCurrency(16);
            v.push_back(std::move(c));
        }
    }
    for (TCandidatoVendita& c : v) {
        c.AMMORTIZZATO = TCespite::CalcolaAmmortato(tr, c.ID_CES, c.VARIAZIONE_IMPORTO, c.DATA);
        // With a purchase of 1000 and 600 already charged the residual is 400. The proposed price
        // starts equal to it, so PLU_MIN is 0 until the price is changed.
        c.RESIDUO = c.VARIAZIONE_IMPORTO - c.AMMORTIZZATO;
        c.PREZZO = c.RESIDUO;
    }
    return v;
}

std::vector<TNomeDocumentoVendita> NomiDocumentoVendita(zel::db::Transaction& tr) {
    Statement st(tr,
                 "SELECT N.ID_NOMEDOC, N.NOMEDOC, S.NUM FROM NOMEDOC N JOIN TIPODOC T ON T.ID_TIPODOC = N.ID_TIPODOC "
                 "JOIN NUMERAZIONE S ON S.ID_NUM = N.ID_NUM WHERE T.ID_TIPODOC IN (2, 3, 5, 9) AND S.NUM > 0 "
                 "ORDER BY N.NOMEDOC");
    st.Execute();
    std::vector<TNomeDocumentoVendita> v;
    while (st.Next()) v.push_back({Numero(st, 0), Testo(st, 1), Numero(st, 2)});
    return v;
}

// Both the gain and the loss account are required, whatever the price, because which of them is
// used is decided later in ScriviVenditaCespiti. The two anticipated depreciation accounts are not
// required.
std::string ContiMancantiVendita(const TCandidatoVendita& c) {
    std::vector<std::string> righe;
    const std::pair<const std::string*, const char*> conti[] = {
        {&c.CCO_CESPITE, "Manca il sottoconto del Cespite !"},
        {&c.CCO_CONTOFONDOAMM, "Manca il sottoconto del Fondo"},
        {&c.CCO_CONTOAMMORTAMENTO, "Manca il sottoconto dell'ammortamento"},
        {&c.CCO_PLUS, "Manca il sottoconto della plusvalenza"},
        {&c.CCO_MINUS, "Manca il sottoconto della Minusvalenza"}};
    for (const auto& [conto, testo] : conti)
        if (conto->empty()) righe.push_back(testo);
    if (righe.empty()) return {};
    std::string m = std::string("Impossibile procedere con la vendita Perchè\n") +
                    (righe.size() == 1 ? "Manca il seguente sottoconto:" : "Mancano i seguenti sottoconti:") + "\n";
    for (const std::string& r : righe) m += r + "\n";
    return m;
}

// Needs the document and its entry saved first, since the asset line is looked up under doc.ID_PN.
// The amounts are those carried by the rows, not read again, and the accounts are not checked
// here: ContiMancantiVendita has to be asked before.
void ScriviVenditaCespiti(zel::db::Transaction& tr, const TDocumentoVendita& doc, const std::vector<TRigaVenduta>& righe,
                          const TCausaliCespiti& causali) {
    for (const TRigaVenduta& rv : righe) {
        const TCandidatoVendita& c = rv.c;
        tr.Execute("UPDATE AMMORTAMENTO SET ID_DOCDET = :D WHERE ID_AMM = :A", {{"D", rv.ID_DOCDET}, {"A", c.ID_AMM}});
        const Currency P = c.PREZZO, B = c.VARIAZIONE_IMPORTO, F = c.AMMORTIZZATO;
        // Stays 0 when the sale's entry has no line on the asset account; Movimento then stores a
        // null link.
        int riga = 0;
        {
            // "+ 0": sort the few rows the index finds, never walk the key's index from its start.
            Statement st(tr, "SELECT FIRST 1 ID_PNCONT FROM PNCONT WHERE ID_PN = :P AND CCO = :C ORDER BY ID_PNCONT + 0");
            st.Set("P", doc.ID_PN).Set("C", c.CCO_CESPITE);
            st.Execute();
            if (st.Next()) riga = st.GetInt(0);
        }
        Movimento(tr, c, doc.DATDOC,
                  "Ns. Fatt.: " + doc.Numero + " " + doc.CLIENTE + "\n" + c.DESCRIZIONE + "\n PN (" +
                      std::to_string(doc.NREG) + ")",
                  -P, Currency(), riga);
        // Closes the depreciation against the asset: fund in debit, asset account in credit, for
        // the same amount. The movement below lowers the value by that amount and records it as
        // fund used.
        const int fondo = Scrittura(tr, doc, causali.ID_CAUS_GC_FONDO, "G/C Vendita " + c.DESCRIZIONE,
                                    {{"D", c.CCO_CONTOFONDOAMM, F}, {"A", c.CCO_CESPITE, F}});
        Movimento(tr, c, doc.DATDOC, "FONDO AMM.TO", -F, F, fondo);
        // Bought at 1000 with 600 charged and sold at 500, the residual is 400 and the gain 100.
        // The movements are -500, -600 and +100, which together take the whole 1000 off the asset.
        // At a price of exactly 400 neither branch runs, as -400 and -600 already do so.
        if (P > B - F) {
            const Currency G = P - (B - F);
            const int plus = Scrittura(tr, doc, causali.ID_CAUS_PLUS, "Plusvalenza Vendita " + c.DESCRIZIONE,
                                       {{"A", c.CCO_PLUS, G}, {"D", c.CCO_CESPITE, G}});
            Movimento(tr, c, doc.DATDOC, "PLUSVALENZA", G, Currency(), plus);
        } else if (P < B - F) {
            // Kept positive for the journal lines and negated in the movement. Sold at 300
            // instead, the loss is 100 and -300, -600 and -100 again add up to -1000.
            const Currency L = (B - F) - P;
            const int minus = Scrittura(tr, doc, causali.ID_CAUS_MINUS, "Minusvalenza Vendita " + c.DESCRIZIONE,
                                        {{"D", c.CCO_MINUS, L}, {"A", c.CCO_CESPITE, L}});
            Movimento(tr, c, doc.DATDOC, "MINUSVALENZA", -L, Currency(), minus);
        }
        // Called once the row's movements are in the table, so the recalculation can take them in.
        // An asset with two purchases sold together goes through it once for each.
        TCespite::CalcolaValore(tr, c.ID_CES);
        TCespite::CalcolaAmmortamento(tr, c.ID_CES);
    }
}

}  // namespace zelvora
