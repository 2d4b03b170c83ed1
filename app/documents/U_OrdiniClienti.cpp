/*
 * Turns a customer's open order lines into the rows of a sales document. RigheOrdiniCliente loads
 * the lines with QTA unset; ConsegnaTutto, ConsegnaTuttoIlPossibile or the caller fills it, and
 * that quantity then decides what OrdiniInConsegna, DestinazioneComune and RigheDiConsegna take
 * into account. The user's extra columns take two steps: AggiuntiviDelleConsegne collects them
 * from the order lines, and ScriviAggiuntiviInSospeso writes them once the new rows have keys.
 * Functions given a Transaction work inside it and leave the commit to the caller.
 */
#include "app/documents/U_OrdiniClienti.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_RigheApp.h"
#include "app/documents/U_Documento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::db::Statement;
using zel::db::Transaction;

namespace {
// These readers turn NULL into 0, a zero amount or an empty string. The Left Joins below depend on
// it: a line without item, batch or destination has those columns NULL.
int Int(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? 0 : st.GetInt(c); }
Currency Cur(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? Currency{} : st.GetCurrency(c); }
std::string Str(const Statement& st, const char* c) { return st.IsNull(st.FieldIndex(c)) ? std::string() : st.GetString(c); }
std::string Dat(const Statement& st, const char* c) {
    return st.IsNull(st.FieldIndex(c)) ? std::string() : zel::DateToStr(st.GetDateTime(c));
}
// Number and suffix joined without a space: 12 and "/A" give "12/A".
std::string Numero(const Statement& st) { return std::to_string(Int(st, "NUMDOC")) + zel::Trim(Str(st, "ALFADOC")); }
std::string Importo(Currency c) { return c.ToFixed(2, ','); }

// Keeps out the lines flagged as fulfilled. It starts with And, so it can only follow a Where that
// already has a condition.
const char* const kEsaudito = " And ORDINI_CLIENTI.STOP_ORDINE=0";

// An empty setting, text that is no number or a value outside 0 to 10 gives `def`: with def 2,
// both "abc" and "12" yield 2. std::stoi throws on text and on overflow, and both end in the
// catch.
int Decimali(Transaction& tr, int id, int def) {
    const std::string v = zel::Trim(LeggiRigaApp(tr, id));
    try {
        const int d = v.empty() ? def : std::stoi(v);
        return d >= 0 && d <= 10 ? d : def;
    } catch (const std::exception&) {
        return def;
    }
}
}  // namespace

// ORDINI_CLIENTI is read per order line, so Distinct is what lists a customer with several open
// lines once. URAG is selected for the sort and is not returned.
std::vector<TClienteOrdini> ClientiConOrdini(Transaction& tr, bool esaudito) {
    std::string sql =
        "Select distinct CCC.ID_CLI, CCC.RAG, CCC.URAG From ORDINI_CLIENTI inner join CCC on "
        "ORDINI_CLIENTI.ID_CLI=CCC.ID_CLI Where ORDINI_CLIENTI.ORDINATO> ORDINI_CLIENTI.CONSEGNATO";
    if (!esaudito) sql += kEsaudito;
    sql += " ORDER BY CCC.URAG";
    std::vector<TClienteOrdini> v;
    Statement st(tr, sql);
    while (st.Next()) v.push_back({Int(st, "ID_CLI"), Str(st, "RAG")});
    return v;
}

// Distinct folds the open lines of an order into one entry. The Left Join keeps an order whose
// document name is not found, with that part of the description empty.
std::vector<TOrdineAperto> OrdiniAperti(Transaction& tr, int ID_CLI, bool esaudito) {
    std::string sql =
        "Select Distinct ORDINI_CLIENTI.ID_DOC, NOMEDOC.NOMEDOC, ORDINI_CLIENTI.NUMDOC, ORDINI_CLIENTI.ALFADOC, "
        "ORDINI_CLIENTI.DATDOC From ORDINI_CLIENTI Left Join NOMEDOC On NOMEDOC.ID_NOMEDOC=ORDINI_CLIENTI.ID_NOMEDOC "
        "Where ORDINI_CLIENTI.ID_CLI = :ID_CLI And (ORDINI_CLIENTI.ID_TIPODOC In (6, 14)) And "
        "(ORDINI_CLIENTI.ORDINATO > ORDINI_CLIENTI.CONSEGNATO)";
    if (!esaudito) sql += kEsaudito;
    sql += " Order By ORDINI_CLIENTI.DATDOC, ORDINI_CLIENTI.NUMDOC";
    std::vector<TOrdineAperto> v;
    Statement st(tr, sql);
    st.Set("ID_CLI", ID_CLI);
    while (st.Next())
        v.push_back({Int(st, "ID_DOC"), zel::Trim(Str(st, "NOMEDOC")) + " N°" + Numero(st) + " Del:" + Dat(st, "DATDOC")});
    return v;
}

// Columns are read back by name, so the aliases keep equal names apart: LOTTO_ALTRO is the batch's
// ALTRO, while ALTRO comes from the item's own table. A new joined column whose name is already in
// the list needs an alias too.
std::vector<TRigaOrdineCliente> RigheOrdiniCliente(Transaction& tr, int ID_CLI, bool esaudito) {
    std::string sql =
        "Select DOCDET.*, DOCMAST.NUMDOC As T_NUMDOC, DOCMAST.ALFADOC, DOCMAST.DATDOC, DOCMAST.ID_DES, "
        "NOMEDOC.NOMEDOC, AAA.CODA, AAA.CODN, AAA.DES As AAA_DES, AAA.GIACENZA, TAGLIE.TAGLIA, COLORI.COLORE, "
        "ALTRO.ALTRO, LOTTO.LOTTO, LOTTO.NSERIE, LOTTO.ALTRO As LOTTO_ALTRO, LOTTO.DATA As LOTTO_DATA, AAA.DATA1, AAA.DATA2, AAA.LOGIC1, "
        "AAA.LOGIC2, AAA.CHAR1, AAA.CHAR2, AAA.CHAR3, DESTINAS.RAG As D_RAG, DESTINAS.INDI As D_INDI, "
        "DESTINAS.CAP As D_CAP, DESTINAS.NAZIONE As D_NAZIONE, DESTINAS.PROV As D_PROV, DESTINAS.LOCALITA As D_LOCALITA, "
        "DOCMAST.SP1 As T_SP1, DOCMAST.SP2 As T_SP2, DOCMAST.SP3 As T_SP3, DOCMAST.SP1_PER As T_SP1_PER, "
        "DOCMAST.SP2_PER As T_SP2_PER, DOCMAST.SP3_PER As T_SP3_PER, DOCMAST.SCONTOC As T_SCONTOC, "
        "DOCMAST.SCONTO As T_SCONTO "
        "From DOCMAST Inner Join DOCDET On DOCDET.ID_DOC=DOCMAST.ID_DOC "
        "Inner Join ORDINI_CLIENTI On ORDINI_CLIENTI.ID_DOCDET=DOCDET.ID_DOCDET "
        "Left Join NOMEDOC On NOMEDOC.ID_NOMEDOC=DOCMAST.ID_NOMEDOC "
        "Left Join AAA On AAA.ID_AAA=DOCDET.ID_AAA "
        "Left Join TAGLIE On TAGLIE.ID_TAGLIA=AAA.ID_TAGLIA Left Join COLORI On COLORI.ID_COLORI=AAA.ID_COLORI "
        "Left Join ALTRO On ALTRO.ID_ALTRO=AAA.ID_ALTRO Left Join LOTTO On LOTTO.ID_LOTTO=DOCDET.ID_LOTTO "
        "Left Join DESTINAS On DESTINAS.ID_DES=DOCMAST.ID_DES "
        "Where DOCMAST.ID_CLI = :ID_CLI And (DOCMAST.ID_TIPODOC In (6, 14)) And "
        "(DOCDET.QUANTITA > ORDINI_CLIENTI.CONSEGNATO)";
    if (!esaudito) sql += " AND ORDINI_CLIENTI.STOP_ORDINE=0";
    // RigheDiConsegna numbers the rows in the order it receives the lines, so this sort also sets
    // the row order of the new document unless the caller rearranges them.
    sql += " Order By DOCMAST.DATDOC, DOCMAST.NUMDOC, DOCDET.ORD";
    std::vector<TRigaOrdineCliente> v;
    Statement st(tr, sql);
    st.Set("ID_CLI", ID_CLI);
    while (st.Next()) {
        // QTA is not filled here: a loaded line that nobody touches delivers nothing.
        TRigaOrdineCliente r;
        r.Riga.LeggiDa(st);
        r.ID_DOC = r.Riga.ID_DOC();
        r.ID_DES = Int(st, "ID_DES");
        r.CODA = Str(st, "CODA");
        r.CODN = Str(st, "CODN");
        r.GIACENZA = Cur(st, "GIACENZA");
        r.LOTTO = Str(st, "LOTTO");
        r.NSERIE = Str(st, "NSERIE");
        r.LOTTO_ALTRO = Str(st, "LOTTO_ALTRO");
        r.LOTTO_DATA = Dat(st, "LOTTO_DATA");
        r.DATA1 = Dat(st, "DATA1");
        r.DATA2 = Dat(st, "DATA2");
        r.LOGIC1 = Int(st, "LOGIC1");
        r.LOGIC2 = Int(st, "LOGIC2");
        r.CHAR1 = Str(st, "CHAR1");
        r.CHAR2 = Str(st, "CHAR2");
        r.CHAR3 = Str(st, "CHAR3");
        r.TAGLIA = Str(st, "TAGLIA");
        r.COLORE = Str(st, "COLORE");
        r.ALTRO = Str(st, "ALTRO");
        r.D_RAG = Str(st, "D_RAG");
        r.D_INDI = Str(st, "D_INDI");
        r.D_CAP = Str(st, "D_CAP");
        r.D_NAZIONE = Str(st, "D_NAZIONE");
        r.D_PROV = Str(st, "D_PROV");
        r.D_LOCALITA = Str(st, "D_LOCALITA");
        const char* sp[] = {"T_SP1", "T_SP2", "T_SP3"};
        const char* per[] = {"T_SP1_PER", "T_SP2_PER", "T_SP3_PER"};
        for (int k = 0; k < 3; ++k) {
            r.SP[k] = Cur(st, sp[k]);
            r.SP_PER[k] = Cur(st, per[k]);
        }
        r.SCONTOC = Cur(st, "T_SCONTOC");
        r.SCONTO = zel::Trim(Str(st, "T_SCONTO"));
        // A line without an item has no description, size or colour to join, so its memo text
        // stands in.
        r.Articolo = r.Riga.ID_AAA() > 0 ? Str(st, "AAA_DES") + " " + Str(st, "TAGLIA") + " " + Str(st, "COLORE") +
                                               " " + Str(st, "ALTRO")
                                         : zel::Trim(r.Riga.MEMO());
        // The number is padded to five places, so 12 is shown with three blanks before it, unlike
        // the unpadded form Numero gives.
        r.documento = zel::Trim(Str(st, "NOMEDOC")) + " N°" + fmt::format("{:>5}", Int(st, "T_NUMDOC")) +
                      Str(st, "ALFADOC") + " del:" + Dat(st, "DATDOC");
        v.push_back(std::move(r));
    }
    return v;
}

// Percentage and amount of a charge are never shown together: with 2.5 percent and an amount of
// 10, only "2,50%" appears. SCONTO was trimmed on loading, so a discount of blanks adds nothing.
std::string DescrizioneOrdine(const TRigaOrdineCliente& r, bool destinazione, bool spese, bool sconti,
                              const std::array<std::string, 3>& nomiSpese) {
    std::string s = r.documento;
    if (destinazione) s += " ->> " + r.D_INDI + " " + r.D_LOCALITA;
    if (spese)
        for (int k = 0; k < 3; ++k) {
            if (!r.SP_PER[k].IsZero()) s += " " + nomiSpese[k] + ": " + Importo(r.SP_PER[k]) + "%";
            else if (!r.SP[k].IsZero()) s += " " + nomiSpese[k] + ": " + Importo(r.SP[k]);
        }
    if (sconti) {
        if (!r.SCONTOC.IsZero()) s += "  sconto cifra: " + Importo(r.SCONTOC);
        if (!r.SCONTO.empty()) s += "  sconto % : " + r.SCONTO;
    }
    return s;
}

// Overwrites a quantity already typed on lines with stock: 10 open and 4 in stock gives 4, 3 open
// and 4 in stock gives 3.
void ConsegnaTuttoIlPossibile(std::vector<TRigaOrdineCliente>& righe) {
    for (TRigaOrdineCliente& r : righe)
        if (r.GIACENZA > Currency{}) r.QTA = std::min(r.DaConsegnare(), r.GIACENZA);
}

// Stock is not looked at, and quantities already typed are replaced.
void ConsegnaTutto(std::vector<TRigaOrdineCliente>& righe) {
    for (TRigaOrdineCliente& r : righe) r.QTA = r.DaConsegnare();
}

// First-seen order matters because CalcolaSpese proposes the percentages of the first order in its
// list. A line with a negative quantity does not bring its order in, although RigheDiConsegna does
// write a row for it.
std::vector<int> OrdiniInConsegna(const std::vector<TRigaOrdineCliente>& righe) {
    std::vector<int> v;
    for (const TRigaOrdineCliente& r : righe)
        if (r.QTA && *r.QTA > Currency{} && std::find(v.begin(), v.end(), r.ID_DOC) == v.end()) v.push_back(r.ID_DOC);
    return v;
}

namespace {
// The head's charges with a percentage counted 0 as an amount.
const char* const kSpese =
    "Select case coalesce(DOCMAST.SP1_PER,0) when 0 then coalesce(DOCMAST.SP1,0) else 0 end as SP1, "
    "case coalesce(DOCMAST.SP2_PER,0) when 0 then coalesce(DOCMAST.SP2,0) else 0 end as SP2, "
    "case coalesce(DOCMAST.SP3_PER,0) when 0 then coalesce(DOCMAST.SP3,0) else 0 end as SP3, "
    "DOCMAST.SP1_PER, DOCMAST.SP2_PER, DOCMAST.SP3_PER, NOMEDOC.NOMEDOC, DOCMAST.ID_DOC, DOCMAST.NUMDOC, "
    "DOCMAST.ALFADOC, DOCMAST.DATDOC, DOCMAST.SCONTOC, DOCMAST.SCONTO "
    "From DOCMAST Left Join NOMEDOC On NOMEDOC.ID_NOMEDOC=DOCMAST.ID_NOMEDOC ";

// With `segno` below 0 the amounts and the discount amount are negated, so the caller can simply
// add rows up. Percentages and the text discount keep their value, as they are never summed.
TRigaSpese RigaSpese(const Statement& st, const char* tipo, int segno) {
    TRigaSpese r;
    r.TIPO = tipo;
    r.Documento = std::string(segno < 0 ? "-> " : "") + zel::Trim(Str(st, "NOMEDOC")) + " N°" + Numero(st) +
                  " del:" + Dat(st, "DATDOC");
    const char* sp[] = {"SP1", "SP2", "SP3"};
    const char* per[] = {"SP1_PER", "SP2_PER", "SP3_PER"};
    for (int k = 0; k < 3; ++k) {
        r.SP[k] = segno < 0 ? -Cur(st, sp[k]) : Cur(st, sp[k]);
        r.SP_PER[k] = Cur(st, per[k]);
    }
    r.SCONTOC = segno < 0 ? -Cur(st, "SCONTOC") : Cur(st, "SCONTOC");
    r.SCONTO = zel::Trim(Str(st, "SCONTO"));
    return r;
}
}  // namespace

// Adds each order's charges and the negated ones of the documents that delivered from it. An order
// with a charge of 20 whose delivery already charged 15 leaves 5 to propose.
TSpeseOrdini CalcolaSpese(Transaction& tr, const std::vector<int>& ordini) {
    TSpeseOrdini s;
    if (ordini.empty()) return s;
    std::array<Currency, 3> tot{};
    Currency sconto;
    for (int id : ordini) {
        {
            Statement st(tr, std::string(kSpese) + "Where DOCMAST.ID_DOC = :ID_DOC");
            st.Set("ID_DOC", id);
            // An order whose head is not found is skipped together with its deliveries; the lines
            // below need the row just pushed, which they read with back().
            if (!st.Next()) continue;
            s.Righe.push_back(RigaSpese(st, "O", 1));
        }
        for (int k = 0; k < 3; ++k) tot[k] = tot[k] + s.Righe.back().SP[k];
        sconto = sconto + s.Righe.back().SCONTOC;
        // Goes from the order's lines to the rows whose ID_ORD points at them, then to the heads
        // of those rows. The In test returns a document once however many lines of this order it
        // delivered, so its charges are subtracted once for the order.
        Statement st(tr, std::string(kSpese) +
                             "Where DOCMAST.ID_DOC In (Select Distinct D.ID_DOC From DOCDET D Where D.ID_ORD In "
                             "(Select O.ID_DOCDET From DOCDET O Where O.ID_DOC=:ID_DOC)) "
                             "Order By DOCMAST.DATDOC, DOCMAST.NUMDOC");
        st.Set("ID_DOC", id);
        while (st.Next()) {
            s.Righe.push_back(RigaSpese(st, "F", -1));
            for (int k = 0; k < 3; ++k) tot[k] = tot[k] + s.Righe.back().SP[k];
            sconto = sconto + s.Righe.back().SCONTOC;
        }
    }
    // Charges of 20 against 25 already billed total -5 and are proposed as 0. The discount amount
    // below has no such floor.
    for (int k = 0; k < 3; ++k) s.SP[k] = tot[k] > Currency{} ? tot[k] : Currency{};
    s.SCONTOC = sconto;
    // Righe can still be empty here, when none of the orders was found, and front() needs a row.
    // The first row is always an order's, since deliveries are pushed after their order.
    if (!s.Righe.empty()) {
        s.SP_PER = s.Righe.front().SP_PER;
        s.SCONTO = s.Righe.front().SCONTO;
    }
    return s;
}

// The item is asked only when the name's kind is "S"; if CS_ARTICOLO returns no row, "S" stands.
// An unknown document name gives an empty kind.
std::string MovimentoRiga(Transaction& tr, int ID_AAA, int ID_NOMEDOC) {
    std::string cs;
    {
        Statement st(tr,
                     "SELECT TIPODOC.CS FROM TIPODOC INNER JOIN NOMEDOC ON (TIPODOC.ID_TIPODOC = NOMEDOC.ID_TIPODOC) "
                     "WHERE NOMEDOC.ID_NOMEDOC=:ID_NOMEDOC");
        st.Set("ID_NOMEDOC", ID_NOMEDOC);
        if (st.Next()) cs = zel::Trim(Str(st, "CS"));
    }
    if (cs != "S") return cs;
    Statement st(tr, "Select CS From CS_ARTICOLO(:ID_AAA)");
    st.Set("ID_AAA", ID_AAA);
    return st.Next() ? zel::Trim(Str(st, "CS")) : cs;
}

// The Inner Join leaves out names without a numbering series, and NUM > 0 those whose series has
// no next number set.
std::vector<TNomeDocConsegna> NomiDocConsegna(Transaction& tr) {
    std::vector<TNomeDocConsegna> v;
    Statement st(tr,
                 "Select NOMEDOC.ID_NOMEDOC, NOMEDOC.NOMEDOC, TIPODOC.TIPODOC From NOMEDOC "
                 "Inner Join NUMERAZIONE On NUMERAZIONE.ID_NUM=NOMEDOC.ID_NUM "
                 "Left Join TIPODOC On TIPODOC.ID_TIPODOC=NOMEDOC.ID_TIPODOC "
                 "Where NUMERAZIONE.NUM > 0 And NOMEDOC.ID_TIPODOC in (0,1,2,3,5,7,9,11) Order By NOMEDOC.ID_NOMEDOC");
    while (st.Next()) v.push_back({Int(st, "ID_NOMEDOC"), zel::Trim(Str(st, "TIPODOC")), zel::Trim(Str(st, "NOMEDOC"))});
    return v;
}

// Each row starts as a copy of its order line, then gets its own identity, quantity, warehouse,
// movement and amounts. Whatever is not reassigned below passes unchanged from the order to the
// document.
std::vector<rDOCDET> RigheDiConsegna(Transaction& tr, const std::vector<TRigaOrdineCliente>& righe, int ID_NOMEDOC,
                                     int ID_M, int ordDa) {
    const int decimali = Decimali(tr, 5, 2);
    std::vector<rDOCDET> v;
    int ord = ordDa;
    for (const TRigaOrdineCliente& o : righe) {
        if (!o.QTA || o.QTA->IsZero()) continue;
        rDOCDET r = o.Riga;  // item, batch, prices, discount, VAT, memo ... as ordered
        // The copy must not keep the order line's key and document. The link back is taken from
        // o.Riga, because the key in `r` is already 0 by then.
        r.FID_DOCDET = 0;
        r.FID_DOC = 0;
        r.FID_ORD = o.Riga.ID_DOCDET();
        // Counted only for lines that are delivered, so numbers have no gaps: from 5, three lines
        // with the middle one at 0 become 5 and 6.
        r.FORD = ord++;
        r.FQUANTITA = *o.QTA;
        r.FSTOP_ORDINE = 0;
        r.FP_ID_DOCDET = 0;
        r.FID_M2 = 0;
        Currency PESO, RAEE;
        int mArticolo = 0;
        // A line without an item skips the lookup, leaving weight, RAEE and the item's warehouse
        // at 0.
        if (r.FID_AAA > 0) {
            Statement st(tr, "Select ID_M, PESO, RAEE From AAA Where ID_AAA=:ID_AAA");
            st.Set("ID_AAA", r.FID_AAA);
            if (st.Next()) {
                mArticolo = Int(st, "ID_M");
                PESO = Cur(st, "PESO");
                RAEE = Cur(st, "RAEE");
            }
        }
        r.FID_M = ID_M >= 1 ? ID_M : mArticolo;
        r.FCS = MovimentoRiga(tr, r.FID_AAA, ID_NOMEDOC);
        // The price is rounded before it enters the amount, while the row keeps the price as
        // ordered: with 2 decimals 1.236 counts as 1.24. Quantity has to be set by now, as both
        // amounts use it.
        r.FIMPONIBILE = ImportoRigaDocumento(ArrotondaImporto(r.FPREZZO, decimali), r.FQUANTITA, r.FSCONTOCAL);
        r.FIMPORTO = ImportoRigaDocumento(ArrotondaImporto(r.FPREZZOIVATO, decimali), r.FQUANTITA, r.FSCONTOCAL);
        // Needs FIMPONIBILE from just above: 200 at 5 percent gives 10.
        r.FPROV = Arrotonda(r.FIMPONIBILE * r.FPERC_PROV / 100, 2);
        // The order's RAEE stays when it is above 0 and the item's fills in otherwise. The weight
        // instead is taken from the item in every case, so 3 pieces of 2.5 give a total of 7.5.
        if (r.FRAEE <= Currency{}) r.FRAEE = RAEE;
        r.FPESO = PESO;
        r.FTOT_PESO = r.FQUANTITA * PESO;
        v.push_back(std::move(r));
    }
    return v;
}

// Without a connection or a readable table the list is empty, which turns the two functions below
// into no-ops instead of stopping the delivery.
std::vector<TColonnaAggiuntiva> ColonneAggiuntiveRighe(TSQLConnection* Dati) {
    if (!Dati) return {};
    try {
        return ColonneAggiuntive(*Dati, "DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET");
    } catch (const std::exception&) {
        return {};
    }
}

std::vector<std::string> AggiuntiviDelleConsegne(TSQLConnection& Dati, const std::vector<rDOCDET>& righe,
                                                 const std::vector<TColonnaAggiuntiva>& colonne,
                                                 TAggiuntiviInSospeso& sospesi) {
    std::vector<std::string> errori;
    if (colonne.empty()) return errori;
    for (const rDOCDET& r : righe) {
        if (r.ID_ORD() < 1) continue;
        // Caught per row, so one order line that fails to read costs only its own values and the
        // others are still collected.
        try {
            auto v = ValoriAggiuntivi(Dati, "DOCDET_AGG", "ID_DOCDET", r.ID_ORD(), colonne);
            if (std::any_of(v.begin(), v.end(), [](const auto& c) { return !c.second.empty(); }))
                sospesi.PerOrdine[r.ID_ORD()] = std::move(v);
        } catch (const std::exception& e) {
            errori.push_back(e.what());
        }
    }
    return errori;
}

// Finds the values of each saved row, first by the order line it delivers and otherwise by its
// ORD, and stores them under the row's new key. It therefore has to run after the save, with the
// rows as saved.
void ScriviAggiuntiviInSospeso(TSQLConnection& Dati, const std::vector<rDOCDET>& righe,
                               const std::vector<TColonnaAggiuntiva>& colonne, TAggiuntiviInSospeso& sospesi) {
    if (sospesi.empty() || colonne.empty()) {
        sospesi.clear();
        return;
    }
    TAggiuntiviInSospeso pendenti;
    // Emptied before anything is written, so an exception below cannot leave values behind that a
    // later save might match to another row with the same ORD.
    std::swap(pendenti, sospesi);
    TTransazioneDati t(Dati);
    for (const rDOCDET& r : righe) {
        // A row without a key has nothing the values could be attached to.
        if (r.ID_DOCDET() < 1) continue;
        const std::map<std::string, std::string>* valori = nullptr;
        // A row that delivers an order line but has no entry for it still falls through to the
        // lookup by ORD. The pointer stays valid because `pendenti` is not changed during the
        // loop.
        if (auto o = pendenti.PerOrdine.find(r.ID_ORD()); r.ID_ORD() > 0 && o != pendenti.PerOrdine.end())
            valori = &o->second;
        else if (auto p = pendenti.PerRiga.find(r.ORD()); p != pendenti.PerRiga.end())
            valori = &p->second;
        if (valori)
            SalvaValoriAggiuntivi(t.Tr(), "DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET_AGG", "ID_DOCDET", r.ID_DOCDET(),
                                  colonne, *valori);
    }
    t.Commit();
}

// Lines with no quantity are ignored, so nullopt also comes back when nothing is delivered. An
// order without a destination counts as 0, which differs from 7 just as 8 would.
std::optional<int> DestinazioneComune(const std::vector<TRigaOrdineCliente>& righe) {
    std::optional<int> d;
    for (const TRigaOrdineCliente& r : righe) {
        if (!r.QTA || r.QTA->IsZero()) continue;
        if (!d) d = r.ID_DES;
        else if (*d != r.ID_DES) return std::nullopt;
    }
    return d;
}

// Lasts only if the caller commits; a key that matches no row changes nothing and is not reported.
void ImpostaEsauditoCliente(Transaction& tr, int ID_DOCDET, bool esaudito) {
    Statement st(tr, "Update DOCDET Set STOP_ORDINE=:S Where ID_DOCDET=:ID");
    st.Set("S", esaudito ? 1 : 0);
    st.Set("ID", ID_DOCDET);
    st.Execute();
}

}  // namespace zelvora
