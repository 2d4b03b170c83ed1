/*
 * Posts a document into the journal: it works out the debit and credit lines, stores them with the
 * VAT register amounts and renews the due dates when needed. LeggiDocumentoPN gathers the head,
 * settings and grouped rows into one TDocumentoPN, from which RigheScrittura and RipartisciRicavi
 * compute the lines without touching the database. Posta has VerificaScrittura check those lines
 * before the first write, then inserts or updates the entry, its lines and its due dates, and
 * where required has ControlloQuadratura check what was stored. FAIPRIMA_NOTA runs Posta in the
 * right unit of work and turns an EPrimaNota into a message and -1. Messages and windows wait in
 * TEsitoPosting until the writing is over.
 */
#include "app/journal/U_FaiPrimaNota.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>

#include "app/core/U_CacheImpostazioni.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/core/U_RigheApp.h"
#include "app/core/U_ZelFunctionIva.h"
#include "app/records/U_CalcoloTotali.h"
#include "app/records/recDOCMAST.h"
#include "app/journal/U_NumerazionePN.h"
#include "app/journal/U_Scadenze.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {
namespace {

using zel::Currency;

// Raw() counts ten-thousandths, so a raw 12345 becomes 1.2345; ratios are worked out in long
// double and rounded back by Arrotonda2.
long double Ld(Currency c) { return static_cast<long double>(c.Raw()) / 10000.0L; }

// A side that is neither D nor A comes back unchanged, so a causal with a bad side still reaches
// VerificaScrittura and is refused there.
std::string Opposto(const std::string& da) {
    if (da == "D") return "A";
    if (da == "A") return "D";
    return da;
}

void Traccia(const CTraccia& t, const std::string& s) {
    if (t) t(s);
}

std::string Decimale(Currency c) { return c.ToString(); }

// The row of `conto`, appended when missing.
TContoMerce& Conto(std::vector<TContoMerce>& cm, const std::string& conto) {
    // The reference points into the vector and the next append can invalidate it, so callers use
    // it at once and do not keep it.
    for (TContoMerce& c : cm)
        if (c.CCO == conto) return c;
    cm.push_back(TContoMerce{conto, {}, {}, {}});
    return cm.back();
}

// Positive and negative amounts are kept apart because they become lines on opposite sides. A zero
// returns before Conto is called, so it does not create an empty account row.
void Aggiungi(std::vector<TContoMerce>& cm, const std::string& conto, Currency importo) {
    if (importo.IsZero()) return;
    TContoMerce& c = Conto(cm, conto);
    if (importo > Currency())
        c.CIFRA_P += importo;
    else
        c.CIFRA_N += importo;
}

// CIFRA_N already carries its minus sign and is therefore added, while SCONTO is held positive for
// a discount and is subtracted: 100, -30 and 10 give 60.
Currency Somma(const std::vector<TContoMerce>& cm) {
    Currency s;
    for (const TContoMerce& c : cm) s += c.CIFRA_P + c.CIFRA_N - c.SCONTO;
    return s;
}

// The net of a gross amount at a percentage rate: gross less the VAT inside it.
Currency Netto(Currency lordo, Currency aliva) {
    // The VAT is rounded first and the net is what remains, so the two add up to the gross: 122.00
    // at 22 gives 22.00 of VAT and 100.00 net.
    const long double l = Ld(lordo);
    const long double iva = Ld(Arrotonda2(l * (1.0L - 1.0L / (1.0L + Ld(aliva) / 100.0L))));
    return Arrotonda2(l - iva);
}

// These three readers turn a null column into 0, a zero amount or an empty text, so the unmatched
// side of a Left Join needs no special case.
int Intero(const zel::db::Statement& s, int i) { return s.IsNull(i) ? 0 : static_cast<int>(s.GetInt64(i)); }
Currency Valuta(const zel::db::Statement& s, int i) { return s.IsNull(i) ? Currency() : s.GetCurrency(i); }
std::string Testo(const zel::db::Statement& s, int i) { return s.IsNull(i) ? std::string() : zel::Trim(s.GetString(i)); }

}  // namespace

// Splits the taxable total over the revenue accounts. Each step adds to the same account list, and
// the last one forces the list to sum to TOTIMPONIBILE, so rounding in the earlier steps cannot
// unbalance the entry.
std::vector<TContoMerce> RipartisciRicavi(const TDocumentoPN& d, const std::string& contoDefault, const CTraccia& traccia) {
    std::vector<TContoMerce> cm;
    // 1-3. Rows by account (and rate), VAT-inclusive rows netted per group.
    for (const TGruppoRicavi& g : d.Ricavi) {
        Currency p = g.ImponibileP, n = g.ImponibileN;
        // With VAT-inclusive prices the rows' own taxable amounts are set aside and the group's
        // gross is netted once, so rounding happens per group and sign, not per row.
        if (d.IvaInc) {
            p = Netto(g.ImportoP, g.ALIVA);
            n = Netto(g.ImportoN, g.ALIVA);
        }
        const std::string conto = g.CCO.empty() ? contoDefault : g.CCO;
        if (!p.IsZero()) Conto(cm, conto).CIFRA_P += p;
        if (!n.IsZero()) Conto(cm, conto).CIFRA_N += n;
    }
    // 4. The head discount, shared out over the positive amounts.
    if (!d.TOTSCONTO.IsZero()) {
        // The divisor includes the negative amounts while only positive ones get a share, so the
        // shares can exceed the discount. With 100 and 50 positive, -30 negative and a discount of
        // 12, the divisor is 120, the shares are 10 and 5, and the remainder of -3 brings the
        // largest account down to 7.
        const Currency s = Somma(cm);
        if (!s.IsZero()) {
            Currency quote;
            // A pointer into cm is sound here because nothing is appended to the list until the
            // remainder has been applied.
            TContoMerce* maggiore = nullptr;
            for (TContoMerce& c : cm) {
                if (!(c.CIFRA_P > Currency())) continue;
                c.SCONTO = Arrotonda2(Ld(c.CIFRA_P) / Ld(s) * Ld(d.TOTSCONTO));
                quote += c.SCONTO;
                if (!maggiore || c.CIFRA_P > maggiore->CIFRA_P) maggiore = &c;
            }
            const Currency resto = d.TOTSCONTO - quote;
            if (!resto.IsZero() && maggiore) {
                maggiore->SCONTO += resto;
                Traccia(traccia, "* Correzione sconto\r\nSconto (" + Decimale(resto) + ") :=totSCONTO(" +
                                     Decimale(d.TOTSCONTO) + ") - Somma_sconto(" + Decimale(quote) + ")");
            }
        }
    }
    // 5. Stamp duty, when the customer pays it: a stamp the firm bears is no revenue, and
    // booked here it would only move its amount off the goods by the taxable check below.
    if (d.BolloNeiTotali && d.BOLLO_IMP > Currency() && !d.BOLLO_CCO.empty()) Aggiungi(cm, d.BOLLO_CCO, d.BOLLO_IMP);
    // 6. Expenses by account; their sum corrected to the head's expenses on the largest.
    {
        // A small list instead of a map keeps the accounts in the order they are met, which
        // decides both the order of the lines and which account wins a tie.
        std::vector<std::pair<std::string, Currency>> spese;
        auto raccogli = [&](const std::string& conto, Currency importo) {
            const std::string c = conto.empty() ? contoDefault : conto;
            for (auto& [k, v] : spese)
                if (k == c) {
                    v += importo;
                    return;
                }
            spese.emplace_back(c, importo);
        };
        Currency e;
        // The first three turns are the head's expenses and the fourth is the payment charge, each
        // with its own rate and account.
        for (int i = 0; i < 4; ++i) {
            Currency importo = i < 3 ? d.SP[i] : d.PAG_SP;
            const Currency aliva = i < 3 ? d.SP_ALIVA[i] : d.PAG_ALIVA;
            // Expenses typed with VAT included are brought to net by division: 12.20 at 22 becomes
            // 10.00.
            if (d.IvaInc) importo = Arrotonda2(Ld(importo) / (1.0L + Ld(aliva) / 100.0L));
            e += importo;
            raccogli(i < 3 ? d.SP_CCO[i] : d.PAG_CCO, importo);
        }
        // This amount joins the list but not e, so the correction below compares TOTSPESE with the
        // four expenses alone and leaves RAEE_TOT on top of them.
        if (!d.RAEE_TOT.IsZero()) raccogli(contoDefault, d.RAEE_TOT);
        if (d.TOTSPESE != e && !spese.empty()) {
            auto m = spese.begin();
            for (auto it = spese.begin(); it != spese.end(); ++it)
                if (it->second > m->second) m = it;
            // Example: expenses of 10.00 and 5.00 against a head total of 14.99 make e 15.00, and
            // the larger one drops to 9.99.
            m->second -= e - d.TOTSPESE;
        }
        for (const auto& [conto, importo] : spese) Aggiungi(cm, conto, importo);
    }
    // 7. Welfare fund and surcharge (already net of VAT in the head).
    if (!d.CASSA_T.IsZero()) Aggiungi(cm, d.CASSA_CCO.empty() ? contoDefault : d.CASSA_CCO, d.CASSA_T);
    if (!d.RIV_T.IsZero()) Aggiungi(cm, d.RIV_CCO.empty() ? contoDefault : d.RIV_CCO, d.RIV_T);
    // 8. The revenue always adds up to the taxable total.
    const Currency s = Somma(cm);
    if (s != d.TOTIMPONIBILE) {
        // With no revenue at all the difference still needs a row to land on, so one is opened on
        // the default account.
        if (cm.empty()) cm.push_back(TContoMerce{contoDefault, {}, {}, {}});
        TContoMerce* m = &cm.front();
        bool trovato = false;
        // Looks for the largest account with a positive balance, the first one on a tie; if none
        // is positive, the first row of the list takes the difference.
        for (TContoMerce& c : cm)
            if (c.CIFRA_P + c.CIFRA_N > Currency() && (!trovato || c.CIFRA_P + c.CIFRA_N > m->CIFRA_P + m->CIFRA_N)) {
                m = &c;
                trovato = true;
            }
        const Currency diff = d.TOTIMPONIBILE - s;
        // The difference may be negative: accounts summing to 100.01 against a taxable total of
        // 100.00 lose 0.01 here. Should CIFRA_P itself fall below zero, RigheScrittura moves the
        // line to the other side.
        m->CIFRA_P += diff;
        Traccia(traccia, "* Correzione IMPONIBILE\r\nDIFF (" + Decimale(diff) + ") :=TOT_IMPONIBILE(" +
                             Decimale(d.TOTIMPONIBILE) + ") - somma_imponibile(" + Decimale(s) + ")");
    }
    return cm;
}

// Builds the entry's lines from the causal's first three rows, which are customer, revenue and VAT
// by position. It writes nothing and throws EPrimaNota when the causal is missing or too short, so
// a refusal here leaves the journal as it was.
std::vector<TRigaScrittura> RigheScrittura(const TDocumentoPN& d, const CTraccia& traccia) {
    // Another type's causal would post balanced and wrong (a sale on a purchase register).
    if (d.ID_CAUS < 1)
        throw EPrimaNota("Il tipo di documento \"" + d.NOMEDOC +
                         "\" non ha la causale contabile: la scrittura di prima nota non è stata fatta.\r\n"
                         "Impostare la causale contabile del documento in \"Impostazioni documenti\" e salvare di "
                         "nuovo il documento");
    if (d.Modello.size() < 3)
        throw EPrimaNota("La causale contabile " + std::to_string(d.ID_CAUS) +
                         " non ha le tre righe cliente, ricavi e iva: la scrittura di prima nota non è stata fatta");
    std::vector<TRigaScrittura> righe;
    // A credit note posted with the invoice causal has every side reversed.
    const bool inverti = d.ID_TIPODOC == 4 && d.ID_CAUS == 1;
    // Amounts leave here without a minus sign: a negative one changes side instead. The
    // credit-note reversal comes first, so a negative amount on a reversed D line goes to A and
    // then back to D.
    auto riga = [&](const std::string& cco, std::string da, Currency importo, const std::string& tipo) {
        if (inverti) da = Opposto(da);
        if (importo < Currency()) {
            da = Opposto(da);
            importo = -importo;
        }
        righe.push_back(TRigaScrittura{cco, da, importo, tipo});
    };
    const TRigaCausalePN &cliente = d.Modello[0], &ricavi = d.Modello[1], &iva = d.Modello[2];
    // Under split payment the customer owes the total less VAT, and the VAT is booked on both
    // sides so that it cancels out. For 100 plus 22 the customer is debited 100, revenue credited
    // 100, and the VAT account gets 22 on each side.
    const bool split = d.TipoRegistro == static_cast<int>(riSplitPayment);
    const std::string contoCliente = d.ID_CLI >= 1 ? d.CCON : cliente.CCO;
    riga(contoCliente, cliente.DA, split ? d.TOTALEFATTURA - d.TOTIVA : d.TOTALEFATTURA, "");
    // On a document whose total is zero, revenue without an account of its own falls on the
    // customer's account instead of the causal's.
    const std::string contoRicavi = d.TOTALEFATTURA.IsZero() ? d.CCON : ricavi.CCO;
    // One account can give up to three lines, since returns and discount stay visible as separate
    // amounts on the side opposite to revenue.
    for (const TContoMerce& c : RipartisciRicavi(d, contoRicavi, traccia)) {
        if (!c.CIFRA_P.IsZero()) riga(c.CCO, ricavi.DA, c.CIFRA_P, "IMP");
        if (!c.CIFRA_N.IsZero()) riga(c.CCO, Opposto(ricavi.DA), c.CIFRA_N.Abs(), "IMP");
        if (!c.SCONTO.IsZero()) riga(c.CCO, Opposto(ricavi.DA), c.SCONTO.Abs(), "IMP");
    }
    riga(iva.CCO, iva.DA, d.TOTIVA, "");
    if (split) riga(iva.CCO, Opposto(iva.DA), d.TOTIVA, "");
    // Each of these amounts writes two equal lines on opposite sides, so the pair balances by
    // itself: 50 credits its own account and debits the customer, and -50 does the reverse.
    // Without an account both lines are skipped, since one alone would unbalance the entry.
    for (int n = 0; n < 4; ++n) {
        if (d.ADT[n].IsZero() || d.AD_CCO[n].empty()) continue;
        if (d.ADT[n] > Currency()) {
            riga(d.AD_CCO[n], "A", d.ADT[n], "AD");
            riga(contoCliente, "D", d.ADT[n], "AD");
        } else {
            riga(d.AD_CCO[n], "D", -d.ADT[n], "AD");
            riga(contoCliente, "A", -d.ADT[n], "AD");
        }
    }
    // Lines of no amount are not written.
    std::erase_if(righe, [](const TRigaScrittura& r) { return r.cifra.IsZero(); });
    return righe;
}

// Returns an empty text when the entry can be written, otherwise the message for the first fault
// found. It works on lines in memory, which lets Posta refuse before its first write.
std::string VerificaScrittura(const std::vector<TRigaScrittura>& righe) {
    if (righe.empty()) return "Non ci sono sottoconti nella scrittura prima nota associata al documento !";
    Currency dare, avere;
    for (const TRigaScrittura& r : righe) {
        if (r.DA != "D" && r.DA != "A")
            return "Dare avere indefinito in scrittura ! (sottoconto " + r.cco + ", importo " + r.cifra.ToFixed(2) +
                   ")\r\ncontrollare la causale contabile associata";
        if (r.cco.empty())
            return "Sottoconto mancante in scrittura ! (" + std::string(r.DA == "D" ? "dare" : "avere") + " " +
                   r.cifra.ToFixed(2) + ")\r\ncontrollare la causale contabile e il sottoconto del cliente";
        (r.DA == "D" ? dare : avere) += r.cifra;
    }
    // The comparison is exact to the last decimal, with no tolerance; a causal with, say, the same
    // side on customer and revenue is caught here.
    if (dare != avere)
        return "Attenzione la scrittura non pareggia controllare la causale contabile associata !\r\nDare " +
               dare.ToFixed(2) + " Avere " + avere.ToFixed(2);
    return {};
}

// With number 12 and suffix "/A" the result is "12/A", or "/A12" when PRE_POST is not 0; 20 is the
// length limit handed to Taglia.
std::string NDocAlfaPN(int NUMDOC, const std::string& ALFADOC, int PRE_POST) {
    const std::string n = std::to_string(NUMDOC);
    return Taglia(PRE_POST != 0 ? ALFADOC + n : n + ALFADOC, 20);
}

// Collects what the computation needs, so that the later steps depend only on the returned value.
// An unknown document throws EPrimaNota; missing settings come back as 0 or empty and are judged
// later, for example a causal of 0 by RigheScrittura.
TDocumentoPN LeggiDocumentoPN(zel::db::Transaction& tr, int ID_DOC) {
    TDocumentoPN d;
    int idIva[4] = {}, idCassa = 0, idRiv = 0, idAd[4] = {};
    {
        // The document's own causal wins over the one of its NOMEDOC row, and 0 means neither has
        // one. The Left Joins keep the document's row even when a linked table has no match.
        zel::db::Statement s(
            tr,
            "Select d.ID_DOC, d.ID_CLI, d.ID_BAN, d.ID_PAG, d.ID_TIPODOC, d.NUMDOC, d.ALFADOC, d.DATDOC, "
            "Case When d.ID_CAUS >= 1 Then d.ID_CAUS When n.ID_CAUS >= 1 Then n.ID_CAUS Else 0 End, "
            "d.IVAINC, d.TOTSCONTO, d.TOTIMPONIBILE, d.TOTIVA, d.TOTALEDAPAGARE, d.TOTALEFATTURA, d.TOTSPESE, "
            "d.RAEE_TOT, d.SP1, d.SP2, d.SP3, d.PAG_SP, d.SP1_IVA, d.SP2_IVA, d.SP3_IVA, d.PAG_IVA, d.AD1T, d.AD2T, "
            "d.AD3T, d.AD4T, d.ID_AD1, d.ID_AD2, d.ID_AD3, d.ID_AD4, d.CASSA_T, d.RIV_T, d.ID_CASSA, d.ID_RIV, "
            "d.BOLLO_IMP, c.DESCON, c.REIVA, k.CCON, t.PN, n.REPORT, u.PRE_POST, n.NOMEDOC "
            "From DOCMAST d Left Join NOMEDOC n On n.ID_NOMEDOC = d.ID_NOMEDOC "
            "Left Join CAUS c On c.ID_CAUS = Case When d.ID_CAUS >= 1 Then d.ID_CAUS Else n.ID_CAUS End "
            "Left Join CCC k On k.ID_CLI = d.ID_CLI Left Join TIPODOC t On t.ID_TIPODOC = d.ID_TIPODOC "
            "Left Join NUMERAZIONE u On u.ID_NUM = n.ID_NUM Where d.ID_DOC = :D");
        s.Set("D", ID_DOC);
        if (!s.Next()) throw EPrimaNota("Il documento " + std::to_string(ID_DOC) + " non esiste");
        // Columns are read by position, so the reads below must follow the Select's order exactly;
        // a column added or moved in one place must be added or moved in the other.
        int i = 0;
        d.ID_DOC = Intero(s, i++);
        d.ID_CLI = Intero(s, i++);
        d.ID_BAN = Intero(s, i++);
        d.ID_PAG = Intero(s, i++);
        d.ID_TIPODOC = Intero(s, i++);
        d.NUMDOC = Intero(s, i++);
        d.ALFADOC = s.IsNull(i) ? std::string() : zel::TrimRight(s.GetString(i));
        ++i;
        if (!s.IsNull(i)) d.DATDOC = s.GetDateTime(i);
        ++i;
        d.ID_CAUS = Intero(s, i++);
        d.IvaInc = Intero(s, i++) != 0;
        for (Currency* c : {&d.TOTSCONTO, &d.TOTIMPONIBILE, &d.TOTIVA, &d.TOTALEDAPAGARE, &d.TOTALEFATTURA, &d.TOTSPESE,
                            &d.RAEE_TOT, &d.SP[0], &d.SP[1], &d.SP[2], &d.PAG_SP})
            *c = Valuta(s, i++);
        for (int& v : idIva) v = Intero(s, i++);
        for (Currency& c : d.ADT) c = Valuta(s, i++);
        for (int& v : idAd) v = Intero(s, i++);
        d.CASSA_T = Valuta(s, i++);
        d.RIV_T = Valuta(s, i++);
        idCassa = Intero(s, i++);
        idRiv = Intero(s, i++);
        d.BOLLO_IMP = Valuta(s, i++);
        d.DESCON = Testo(s, i++);
        d.REIVA = Intero(s, i++);
        d.CCON = Testo(s, i++);
        d.PostaInContabilita = Intero(s, i++);
        d.REPORT = Testo(s, i++);
        d.PRE_POST = Intero(s, i++);
        d.NOMEDOC = Testo(s, i++);
    }
    d.TipoRegistro = static_cast<int>(TipoRegIva(tr, d.REIVA));
    // The expenses and the payment mostly share one VAT code: each rate is read once.
    std::map<int, Currency> aliquote;
    auto aliquota = [&](int id) {
        // try_emplace reports whether the code is new, so the database is asked only on the first
        // use of each rate.
        auto [it, nuova] = aliquote.try_emplace(id);
        if (nuova) it->second = getALIVA(tr, id);
        return it->second;
    };
    // Settings: read once per edit session (U_CacheImpostazioni).
    auto conto = [&](std::initializer_list<std::string_view> tabelle, const char* sql, int id) {
        return zel::Trim(ValoreTesto(LeggiImpostazione(tr, tabelle, sql, {{"I", id}})));
    };
    for (int k = 0; k < 3; ++k) d.SP_ALIVA[k] = aliquota(idIva[k]);
    d.PAG_ALIVA = aliquota(idIva[3]);
    // The three head expenses take their accounts from the rows numbered 1 to 3 of SPESE_FATTURA;
    // an empty account later falls back to the default revenue account.
    for (int k = 0; k < 3; ++k)
        d.SP_CCO[k] = conto({"SPESE_FATTURA"}, "Select CCO From SPESE_FATTURA Where ID_SPESE_FATTURA = :I", k + 1);
    d.PAG_CCO = conto({"PAGAMEN", "SPESE"}, "Select s.CCO From PAGAMEN p Join SPESE s On s.ID_SPESE = p.SPESE Where p.ID_PAG = :I",
                      d.ID_PAG);
    // An id of 0 leaves the account empty, and RigheScrittura then writes no lines for that
    // amount.
    for (int k = 0; k < 4; ++k)
        if (idAd[k] > 0) d.AD_CCO[k] = conto({"AD"}, "Select CCO From AD Where ID_AD = :I", idAd[k]);
    if (idCassa > 0)
        d.CASSA_CCO = conto({"RIVALSA_CASSA"}, "Select CCO From RIVALSA_CASSA Where ID_RIVALSA_CASSA = :I", idCassa);
    if (idRiv > 0) d.RIV_CCO = conto({"RIVALSA_CASSA"}, "Select CCO From RIVALSA_CASSA Where ID_RIVALSA_CASSA = :I", idRiv);
    d.BOLLO_CCO = conto({"ZELVORA"}, "Select BOLLO_CCO From ZELVORA Where ID = :I", 1);
    // BolloAddebitato is asked only when there is a stamp amount, which spares the call on
    // documents without one.
    d.BolloNeiTotali = d.BOLLO_IMP > Currency() && BolloAddebitato(tr, d.ID_DOC, d.ID_TIPODOC);
    d.IvaPerCassa = zel::StrToIntDef(conto({"APP"}, "Select VARIE From APP Where ID = :I", AppIvaPerCassa), 0);

    // The order by ID_CAUSCOL is what gives rows 0, 1 and 2 their meaning of customer, revenue and
    // VAT. The side is cut to its first capital letter, so "dare" becomes "D".
    if (d.ID_CAUS >= 1)
        for (const auto& s : LeggiImpostazioni(tr, {"CAUSCOL"}, "Select CCO, DA From CAUSCOL Where ID_CAUS = :C Order By ID_CAUSCOL",
                                               {{"C", d.ID_CAUS}}))
            d.Modello.push_back(TRigaCausalePN{zel::Trim(ValoreTesto(s[0])), zel::UpperCase(zel::Trim(ValoreTesto(s[1]))).substr(0, 1)});
    {
        // Rows are grouped by account and rate because netting needs one rate per group, with
        // positive and negative amounts summed apart. Type 10 gathers the rows that point to it
        // through ID_FATT, the other types their own rows.
        zel::db::Statement s(
            tr, std::string("Select Coalesce(r.CCO, ''), i.ALIVA, "
                            "Sum(Case When r.IMPONIBILE > 0 Then r.IMPONIBILE Else 0 End), "
                            "Sum(Case When r.IMPONIBILE < 0 Then r.IMPONIBILE Else 0 End), "
                            "Sum(Case When r.IMPORTO > 0 Then r.IMPORTO Else 0 End), "
                            "Sum(Case When r.IMPORTO < 0 Then r.IMPORTO Else 0 End) "
                            "From DOCDET r Join IVA i On i.ID_IVA = r.ID_IVA Where ") +
                    (d.ID_TIPODOC == 10 ? "r.ID_FATT" : "r.ID_DOC") +
                    " = :D And r.IMPONIBILE <> 0 Group By 1, 2 Order By 1, 2");
        s.Set("D", ID_DOC);
        while (s.Next()) {
            TGruppoRicavi g;
            g.CCO = Testo(s, 0);
            g.ALIVA = Valuta(s, 1);
            g.ImponibileP = Valuta(s, 2);
            g.ImponibileN = Valuta(s, 3);
            g.ImportoP = Valuta(s, 4);
            g.ImportoN = Valuta(s, 5);
            d.Ricavi.push_back(g);
        }
    }
    return d;
}

// Checks the entry as stored, unlike VerificaScrittura, and returns an empty text when it
// balances. The sums yield one row even with no lines, so the two counts are what tell a missing
// entry from an empty one.
std::string ControlloQuadratura(zel::db::Transaction& tr, int ID_PN) {
    // One round trip: the check runs inside every save that posts.
    zel::db::Statement s(tr, "Select (Select Count(*) From PN Where ID_PN = :P), "
                             "(Select Count(*) From PNCONT Where ID_PN = :P), "
                             "Sum(Coalesce(DARE, 0)), Sum(Coalesce(AVERE, 0)) From P_PNCONT(:P)");
    s.Set("P", ID_PN);
    if (!s.Next() || s.GetInt64(0) == 0) return "Non esiste la Scrittura di prima nota associata al documento !";
    if (s.GetInt64(1) == 0) return "Non ci sono sottoconti nella scrittura prima nota associata al documento !";
    if (Valuta(s, 2) != Valuta(s, 3))
        return "Attenzione la scrittura non pareggia controllare la causale contabile associata !";
    return {};
}

namespace {

// What the posting did, for the messages and windows after its unit of work.
struct TEsitoPosting {
    // Stays 0 when the posting ends early: a type that is not posted, a locked entry or a
    // duplicate one.
    int ID_PN = 0;
    std::string Avviso;
    // Key of a locked entry to open for checking; 0 opens nothing.
    int ApriScrittura = 0;
};

// `nuova`: the entry was inserted by this posting, so it has no lines to replace.
void ScriviRighe(zel::db::Transaction& tr, int idPn, const std::vector<TRigaScrittura>& righe, const TDocumentoPN& d,
                 bool nuova) {
    // Lines are replaced as a whole instead of being matched one by one, so accounts dropped from
    // the document leave no line behind.
    if (!nuova) {
        zel::db::Statement del(tr, "delete from pncont where id_pn=:id_pn");
        del.Set("id_pn", idPn);
        del.Execute();
    }
    for (const TRigaScrittura& r : righe) {
        zel::db::Statement ins(tr, "insert into PNCONT (ID_PN,CCO,DARAV,CIFRA) values (:ID_PN,:CCO,:DARAV,:CIFRA)");
        ins.Set("ID_PN", idPn).Set("CCO", r.cco).Set("DARAV", r.DA).Set("CIFRA", r.cifra);
        ins.Execute();
    }
    if (!nuova) {
        zel::db::Statement del(tr, "delete from REIV where id_pn=:id_pn");
        del.Set("id_pn", idPn);
        del.Execute();
    }
    // A credit note's VAT-register amounts are negative.
    const int segno = d.ID_TIPODOC == 4 ? -1 : 1;
    zel::db::Statement c(tr, "Select ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO From CAST_IVA Where ID_DOC = :D Order By ID_IVA");
    c.Set("D", d.ID_DOC);
    // The rows are read to the end before the first insert, so no insert runs halfway through the
    // reading.
    std::vector<std::tuple<int, Currency, Currency, Currency>> iva;
    while (c.Next()) iva.emplace_back(Intero(c, 0), Valuta(c, 1), Valuta(c, 2), Valuta(c, 3));
    for (const auto& [id, imponibile, imposta, importo] : iva) {
        zel::db::Statement ins(tr, "insert into REIV (ID_PN,ID_IVA,IMPONIBILE,IMPOSTA,IMPORTO) values "
                                   "(:ID_PN,:ID_IVA,:IMPONIBILE,:IMPOSTA,:IMPORTO)");
        ins.Set("ID_PN", idPn)
            .Set("ID_IVA", id)
            .Set("IMPONIBILE", imponibile * segno)
            .Set("IMPOSTA", imposta * segno)
            .Set("IMPORTO", importo * segno);
        ins.Execute();
    }
}

// A missing date is bound as an empty Value, not as a zero date.
zel::db::Value Data(const std::optional<zel::TDateTime>& d) { return d ? zel::db::Value(*d) : zel::db::Value(); }

// `unita`: null when the posting runs in a unit of its own; otherwise the posting
// runs straight in the caller's transaction and takes a savepoint there only when
// what it writes must be checked as stored.
TEsitoPosting Posta(zel::db::Transaction& tr, const TAmbienteFaiPrimaNota& amb, int ID_DOC,
                    std::optional<TTransazioneDati>* unita) {
    TEsitoPosting esito;
    const TDocumentoPN d = LeggiDocumentoPN(tr, ID_DOC);
    // A type not marked for posting ends here without a message, leaving the key at 0.
    if (d.PostaInContabilita != 1) return esito;

    // The entries of the document: a locked one is left as it is, two are an error.
    std::vector<std::pair<int, int>> esistenti;  // ID_PN, BLOCCO
    // A document being saved for the first time cannot have an entry yet, so the query is spared
    // and the list stays empty.
    if (!amb.DocumentoNuovo) {
        zel::db::Statement s(tr, "Select ID_PN, Coalesce(BLOCCO, 0) From PN Where ID_DOC = :D Order By ID_PN");
        s.Set("D", ID_DOC);
        while (s.Next()) esistenti.emplace_back(Intero(s, 0), Intero(s, 1));
    }
    // Only the entry with the lowest key is tested for the lock, and before the duplicate test, so
    // a locked first entry is reported as locked even when there are others. Both cases return
    // without writing.
    if (!esistenti.empty() && esistenti.front().second == 1) {
        const int id = esistenti.front().first;
        const std::string q = ControlloQuadratura(tr, id);
        esito.Avviso = (q.empty() ? "" : q + "\r\n") +
                       "la scrittura è stata bloccata dalla contabilità!!!, fare verificare la scrittura associata";
        esito.ApriScrittura = id;
        return esito;
    }
    if (esistenti.size() > 1) {
        esito.Avviso = "In prima nota c'è più di una scrittura che si riferisce a questo documento !";
        return esito;
    }

    // With the totals debug window open the trace goes there, from a clean list.
    CTraccia traccia = amb.Rec.Debug;
    // The trace captures the window's pointer, which is used only while RigheScrittura runs within
    // this call.
    if (IDebugTotali* dbg = DebugTotali()) {
        dbg->InizioScrittura();
        traccia = [dbg](const std::string& riga) { dbg->Traccia(riga); };
    }
    // Computing and checking come before the savepoint, the new key and the writes, so a document
    // with a bad causal is refused with nothing to undo.
    const std::vector<TRigaScrittura> righe = RigheScrittura(d, traccia);
    if (const std::string m = VerificaScrittura(righe); !m.empty()) throw EPrimaNota(m);

    // A new entry whose lines are whole cents is stored as it was just checked: its
    // lines, their sides and their sum. Any other is checked again once written,
    // and a refusal then undoes what the posting wrote.
    bool controlla = true;
    if (unita) {
        const bool centesimi = std::all_of(righe.begin(), righe.end(), [](const TRigaScrittura& r) {
            // With four decimals the divisor is 100: 12.34 is raw 123400 and leaves 0, while
            // 12.345 is raw 123450, leaves 50 and calls for the check after writing.
            return r.cifra.Raw() % (Currency::Scale / 100) == 0;
        });
        controlla = !esistenti.empty() || !centesimi;
        // The savepoint has to open before the first write below, or a later refusal could not
        // undo the entry's head.
        if (controlla) unita->emplace(amb.Rec.Connessione(), 0, true);
    }

    // Entries on the deferred VAT register are stored with the cash VAT setting at 0, whatever the
    // general setting says.
    const int ivaPerCassa = d.TipoRegistro == static_cast<int>(riDifferita) ? 0 : d.IvaPerCassa;
    const std::string ndocalfa = NDocAlfaPN(d.NUMDOC, d.ALFADOC, d.PRE_POST);
    bool rigenera = true;
    int idPn = 0;
    if (esistenti.empty()) {
        // The key and the registration number are taken only for a new entry; the update below
        // sets neither, so a reposted entry keeps both.
        idPn = MyDB::Pk(tr, "ID_PN");
        const int nreg = NuovoNREG(tr);
        zel::db::Statement ins(
            tr,
            "insert into PN (ID_PN, NREG, ID_DOC, ID_CAUS, RIVA, NDOCALFA, DATREG, TSOGG, NSOGG, ID_PAG, ID_BAN, DATDOC, "
            "NPROT, CAUSALE, TOTOP, IVA_PER_CASSA, COPIAC) values (:ID_PN, :NREG, :ID_DOC, :ID_CAUS, :RIVA, :NDOCALFA, "
            ":DATREG, 0, :NSOGG, :ID_PAG, :ID_BAN, :DATDOC, null, :CAUSALE, :TOTOP, :IVA_PER_CASSA, null)");
        ins.Set("ID_PN", idPn).Set("NREG", nreg);
        ins.Set("ID_DOC", ID_DOC).Set("ID_CAUS", d.ID_CAUS).Set("RIVA", d.REIVA).Set("NDOCALFA", ndocalfa);
        ins.Set("DATREG", Data(d.DATDOC)).Set("NSOGG", d.ID_CLI).Set("ID_PAG", d.ID_PAG).Set("ID_BAN", d.ID_BAN);
        ins.Set("DATDOC", Data(d.DATDOC)).Set("CAUSALE", Taglia(d.DESCON, 120)).Set("TOTOP", d.TOTALEFATTURA);
        ins.Set("IVA_PER_CASSA", ivaPerCassa);
        ins.Execute();
    } else {
        idPn = esistenti.front().first;
        // The due dates follow the payment term, the amount to pay, the date and the customer.
        int vecchioPag = 0, vecchioSogg = 0;
        std::optional<zel::TDateTime> vecchiaData;
        Currency vecchiaSomma;
        {
            // The old values must be read before the update, otherwise the document would be
            // compared with itself and the due dates would not be renewed.
            zel::db::Statement s(tr, "Select ID_PAG, DATDOC, NSOGG From PN Where ID_PN = :P");
            s.Set("P", idPn);
            if (s.Next()) {
                vecchioPag = Intero(s, 0);
                if (!s.IsNull(1)) vecchiaData = s.GetDateTime(1);
                vecchioSogg = Intero(s, 2);
            }
            // Only due dates with ANNO null or 0 count. With none the sum is null and reads as 0,
            // so an entry that lost its due dates gets them again if something is owed.
            zel::db::Statement t(tr, "Select Sum(IMPOR) From SCADFA Where ID_PN = :P And Coalesce(ANNO, 0) = 0");
            t.Set("P", idPn);
            if (t.Next()) vecchiaSomma = Valuta(t, 0);
        }
        // A credit note's due dates are compared as negative amounts: 122 to pay is matched
        // against -122.
        const Currency daPagare = d.ID_TIPODOC == 4 ? -d.TOTALEDAPAGARE : d.TOTALEDAPAGARE;
        // Dates are compared by day, so a different time of day does not renew the due dates; -1
        // stands for no date.
        auto giorno = [](const std::optional<zel::TDateTime>& x) { return x ? static_cast<long>(zel::DateOf(*x).Val) : -1L; };
        // When none of the four has changed, the existing due dates are left alone, although the
        // lines and VAT amounts are still rewritten.
        rigenera = d.ID_PAG != vecchioPag || daPagare != vecchiaSomma || giorno(d.DATDOC) != giorno(vecchiaData) ||
                   d.ID_CLI != vecchioSogg;
        zel::db::Statement up(tr,
                              "update PN set ID_CAUS = :ID_CAUS, RIVA = :RIVA, NDOCALFA = :NDOCALFA, TSOGG = 0, "
                              "NSOGG = :NSOGG, ID_PAG = :ID_PAG, ID_BAN = :ID_BAN, DATDOC = :DATDOC, DATREG = :DATREG, "
                              "CAUSALE = :CAUSALE, TOTOP = :TOTOP, IVA_PER_CASSA = :IVA_PER_CASSA where ID_PN = :ID_PN");
        up.Set("ID_CAUS", d.ID_CAUS).Set("RIVA", d.REIVA).Set("NDOCALFA", ndocalfa).Set("NSOGG", d.ID_CLI);
        up.Set("ID_PAG", d.ID_PAG).Set("ID_BAN", d.ID_BAN).Set("DATDOC", Data(d.DATDOC)).Set("DATREG", Data(d.DATDOC));
        up.Set("CAUSALE", Taglia(d.DESCON, 120)).Set("TOTOP", d.TOTALEFATTURA).Set("IVA_PER_CASSA", ivaPerCassa);
        up.Set("ID_PN", idPn);
        up.Execute();
    }
    const bool nuova = esistenti.empty();
    ScriviRighe(tr, idPn, righe, d, nuova);

    if (rigenera) {
        TAnnoSeguente anni(tr, amb.AnnoSeguente);
        // Expenses advanced for the customer are due but outside the invoice total.
        Currency iva = d.TOTIVA, imponibile = d.TOTIMPONIBILE;
        // When the two totals differ, the whole payable amount is passed as taxable with no VAT: a
        // total of 122 with 150 to pay gives 0 and 150.
        if (d.TOTALEFATTURA != d.TOTALEDAPAGARE) {
            iva = Currency();
            imponibile = d.TOTALEDAPAGARE;
        }
        // A false result does not undo the posting: the entry and its lines stay, and the notice
        // about paid due dates is shown afterwards.
        if (!anni.RigeneraScadenzeScrittura(DatiScritturaDaDocumento(tr, idPn), iva, imponibile,
                                            d.DATDOC.value_or(zel::TDateTime()), nuova))
            esito.Avviso = "Ci sono scadenze già pagate!\r\nCancellare le scritture di prima nota relative ai pagamenti";
    }
    // What was written is checked again before it is kept.
    if (controlla)
        if (const std::string q = ControlloQuadratura(tr, idPn); !q.empty()) throw EPrimaNota(q);
    esito.ID_PN = idPn;
    return esito;
}

}  // namespace

// Returns the entry's key, 0 when nothing was posted, or -1 when the posting was refused. Only
// EPrimaNota is handled here; any other exception reaches the caller, whose save must then fail.
int FAIPRIMA_NOTA(const TAmbienteFaiPrimaNota& amb, int ID_DOC) {
    TEsitoPosting esito;
    try {
        TSQLConnection& c = amb.Rec.Connessione();
        if (amb.DocumentoNuovo && c.InTransaction()) {
            // A new document's entry is refused before its first write, and a failure
            // of its writes undoes the caller's whole save: a savepoint only when the
            // entry is checked once written (the savepoint goes with a refusal).
            std::optional<TTransazioneDati> unita;
            esito = Posta(*c.Transazione(), amb, ID_DOC, &unita);
            // Reached only when Posta did not throw; unita is empty if the entry needed no second
            // check, and there is then nothing to commit.
            if (unita) unita->Commit();
        } else {
            // Passing null for the savepoint keeps the check after writing switched on, so an
            // entry posted this way is verified as stored.
            UnitaDiLavoro(c, [&](zel::db::Transaction& tr) { esito = Posta(tr, amb, ID_DOC, nullptr); });
        }
    } catch (const EPrimaNota& e) {
        // The exception has already left the unit of work by now, so the message appears after the
        // refused writes were dropped.
        Avvisa(amb.Rec.Avviso, e.what());
        return -1;
    }
    if (!esito.Avviso.empty()) Avvisa(amb.Rec.Avviso, esito.Avviso);
    // The callback is optional; without it the user gets only the notice about the locked entry.
    if (esito.ApriScrittura > 0 && amb.VerificaPrimaNota) amb.VerificaPrimaNota(esito.ApriScrittura);
    return esito.ID_PN;
}

}  // namespace zelvora
