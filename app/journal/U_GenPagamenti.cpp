/*
 * Builds the journal entry that collects or pays open due dates, and settles them. Carica fills
 * lista_, inizializza prepares the head from it and proposes a causal, and SetCausale rebuilds the
 * account lines and the VAT lines. The draft lives in pn_, righe_ and iva_, where the user may
 * change it. ControllaScrittura gives the reason to refuse it, and the caller runs that check
 * before ScriviScrittura, which does not repeat it. Writing and settling share the caller's unit
 * of work; SaldaSenzaScrittura settles without an entry.
 */
#include "app/journal/U_GenPagamenti.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "app/journal/U_NumerazionePN.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

using zel::Currency;

namespace {

Currency R2(Currency v) { return Arrotonda(v, 2); }
Currency Assoluto(Currency v) { return v < Currency() ? Currency() - v : v; }
std::string Testo(const zel::db::Statement& st, int i) { return st.IsNull(i) ? std::string() : st.GetString(i); }
int Intero(const zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }
Currency Valuta(const zel::db::Statement& st, int i) { return st.IsNull(i) ? Currency() : st.GetCurrency(i); }

std::string Unisci(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

}  // namespace

// Brings a date into the fiscal year, comparing whole days. A date inside is kept without its
// time; one outside becomes today, or the year's last day when today is later. With a year of days
// 100 to 200, day 50 gives 150 if today is 150, and 200 if today is 230. An end of zero sets no
// limit on today.
zel::TDateTime DataNelEsercizio(zel::TDateTime d, const TImpostazioniPagamenti& imp) {
    const double g = std::floor(d.Val), ini = std::floor(imp.InizioEsercizio.Val),
                 fine = std::floor(imp.FineEsercizio.Val);
    if (g >= ini && g <= fine) return zel::TDateTime{g};
    const double oggi = std::floor(imp.Oggi.Val);
    return zel::TDateTime{oggi > fine && fine > 0 ? fine : oggi};
}

// Splits the collected amount c over the invoice's VAT lines by their gross amounts; TS is the
// total of the invoice's due dates. Take 122 at 22 % and 110 at 10 %, TS 232 and c 100. The first
// line gets 122 * 100 / 232 = 52.59, that is 43.11 plus 9.48 VAT; the second gets the remaining
// 47.41, that is 43.10 plus 4.31.
std::vector<TIvaPagamento> RipartisciIvaProporzionale(const std::vector<TIvaOrigine>& righe, Currency c, Currency TS) {
    std::vector<TIvaPagamento> out;
    if (righe.empty()) return out;
    Currency TR;
    for (const TIvaOrigine& r : righe) TR += r.IMPORTO;
    const bool intera = TS == TR;
    const Currency base = intera ? TR : TS;
    // Nothing can be shared over a zero total, and the divisions below would fail.
    if (base == Currency()) return out;
    const auto riga = [&](const TIvaOrigine& r, Currency G) {
        TIvaPagamento p;
        p.ID_IVA = r.ID_IVA;
        p.IMPONIBILE = R2(G * Currency::FromInt(100) / (Currency::FromInt(100) + r.ALIVA));
        // The tax is found by subtraction, not by rate, so taxable amount and tax add up exactly
        // to the gross share.
        p.IMPOSTA = G - p.IMPONIBILE;
        p.IMPORTO = G;
        // A line without VAT (0 % or exempt) records nothing.
        if (R2(p.IMPOSTA) != Currency()) out.push_back(p);
    };
    // A single line needs no remainder. It takes c itself, or c scaled when the due dates total
    // differently: with TR 122, TS 100 and c 50 it gets 61.
    if (righe.size() == 1) {
        riga(righe.front(), intera ? c : R2(c * TR / TS));
        return out;
    }
    Currency somma;
    for (std::size_t i = 0; i < righe.size(); ++i) {
        Currency G;
        if (i + 1 < righe.size()) {
            G = R2(righe[i].IMPORTO * c / base);
            somma += G;
        } else {
            // The last line takes what is left, so rounding the earlier shares loses no cent of c.
            G = c - somma;
        }
        riga(righe[i], G);
    }
    return out;
}

// Tells whether a causal really collects from customers (CF 0) or pays suppliers (CF 1): it must
// be flagged TINC_PAG, belong to that subject kind and have the expected side on its first
// template row. One without template rows fails, because the join returns nothing.
bool CausaleIncassoPagamento(zel::db::Transaction& tr, int ID_CAUS, int CF) {
    zel::db::Statement st(tr, "Select First 1 Upper(L.DA) From CAUS C Join CAUSCOL L On L.ID_CAUS = C.ID_CAUS "
                              "Where C.ID_CAUS = :C And C.SOGG = :S And C.TINC_PAG = 1 Order By L.ID_CAUSCOL");
    st.Set("C", ID_CAUS).Set("S", CF);
    // The subject's row first: a collection credits the customer, a payment debits the supplier.
    return st.Next() && Testo(st, 0) == (CF == 0 ? "A" : "D");
}

TGenPagamenti::TGenPagamenti(TSQLConnection& dati, TCartellaDati cartella, CLetturaAnno anno, TImpostazioniPagamenti imp)
    : dati_(dati), cartella_(cartella), anno_(std::move(anno)), imp_(std::move(imp)) {}

void TGenPagamenti::Carica(const std::vector<std::pair<int, Currency>>& voci) {
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        for (const auto& [id, cifra] : voci) lista_.Add(std::make_unique<TDBScadenza>(tr, cartella_, id, anno_), cifra);
    });
}

// Starts a new draft of the given kind. The subject and, for a single or part payment, the
// document data come from the first due date in the list, so the list must be filled first.
void TGenPagamenti::inizializza(TTipoPag tipo) {
    if (lista_.Count() == 0) throw EScadenze("Nessuna scadenza da pagare");
    tipo_ = tipo;
    const TDBScadenza& R = *lista_.Items(0).Sca;
    const rSCADFA& r = R.Riga();
    pn_ = rPN{};
    pn_.SetID_PN(0);
    switch (tipo) {
        case TTipoPag::tpSingolo:
        case TTipoPag::tpAcconto:
            // The due date's own day is used only when the option is "S" and the due date has one;
            // otherwise today. Either is then brought into the fiscal year.
            pn_.SetDATREG(DataNelEsercizio(imp_.DataScad == "S" && r.SCAD() ? *r.SCAD() : imp_.Oggi, imp_));
            pn_.SetTSOGG(r.CF());
            pn_.SetNSOGG(r.ID_CHI());
            pn_.SetNDOCALFA(r.NDOC());
            // Deferred VAT clears the cash-basis flag, in line with CompilaRigheDaCausale, which
            // tests deferred VAT first and treats the two as alternatives.
            pn_.SetIVA_PER_CASSA(static_cast<std::int16_t>(R.EsigibilitaDifferita() ? 0 : R.PN().IVA_PER_CASSA()));
            pn_.SetDATDOC(r.DATDOC());
            pn_.SetNPROT(r.NPROT());
            tsogg_ = r.CF();
            break;
        case TTipoPag::tpRiba:
            pn_.SetDATREG(DataNelEsercizio(imp_.Oggi, imp_));
            tsogg_ = 0;
            // Fixed to customers whatever the first due date is, because Causali filters its list
            // by this value.
            break;
        case TTipoPag::tpSaldAcconto:
            pn_.SetDATREG(DataNelEsercizio(imp_.Oggi, imp_));
            pn_.SetTSOGG(r.CF());
            pn_.SetNSOGG(r.ID_CHI());
            tsogg_ = r.CF();
            break;
        case TTipoPag::tpNone: break;
    }
    if (tipo == TTipoPag::tpRiba) pn_.SetTSOGG(0);
    etichetta_ = r.CF() == 0 ? "Cliente" : r.CF() == 1 ? "Fornitore" : "Conto";
    // The default causal comes from the payment term; a credit note takes the company's own.
    int causale = 0;
    avviso_.clear();
    if (r.CF() == 0 || r.CF() == 1) {
        const bool cliente = r.CF() == 0;
        std::string pagamento;
        Lettura(dati_, [&](zel::db::Transaction& tr) {
            zel::db::Statement st(tr, "Select ID_CAUS_CLIENTE, ID_CAUS_FORNITORE, PAGAME From PAGAMEN Where ID_PAG = :P");
            st.Set("P", r.ID_PAG());
            if (st.Next()) {
                causale = Intero(st, cliente ? 0 : 1);
                pagamento = Testo(st, 2);
            }
            // A term that names none falls back on causal 3 or 4 only when that is a
            // collection from customers (a payment to suppliers): never another posting.
            const int ripiego = cliente ? CausaleIncassoRipiego : CausalePagamentoRipiego;
            if (causale == 0 && CausaleIncassoPagamento(tr, ripiego, r.CF())) causale = ripiego;
        });
        // A negative due date is a credit note. The company's causal replaces the term's even when
        // it is 0: the user is then asked to choose, rather than given a causal meant for ordinary
        // invoices.
        if (r.IMPOR() < Currency()) {
            causale = cliente ? imp_.Pagamento_NC : imp_.Incasso_NC;
            if (causale == 0)
                avviso_ = std::string("Manca la causale contabile per ") +
                          (cliente ? "il pagamento delle note di accredito ai clienti"
                                   : "l'incasso delle note di accredito dai fornitori") +
                          ": sceglierla qui o impostarla in \"Opzioni Scadenzario\" (\"" +
                          (cliente ? "Pagamento nota accredito" : "Incasso nota accredito") + "\").";
        } else if (causale == 0) {
            avviso_ = std::string("Il pagamento \"") + pagamento + "\" non indica la causale contabile per " +
                      (cliente ? "l'incasso da cliente" : "il pagamento a fornitore") +
                      ": sceglierla qui o impostarla nella finestra \"Pagamenti\" (\"Causale contabile per " +
                      (cliente ? "incasso da cliente" : "pagamento a fornitore") + "\").";
        }
    }
    // Comes after the choice above on purpose: for bank receipts it replaces both the causal and
    // the warning, and names no single subject.
    if (tipo == TTipoPag::tpRiba) {
        soggetto_.clear();
        causale = imp_.CausaleRiba;
        avviso_ = causale == 0 ? "Manca la causale contabile delle ricevute bancarie: sceglierla qui o impostarla in "
                                 "\"Opzioni Ri.Ba\"."
                               : std::string();
    } else {
        soggetto_ = R.NOME();
    }
    // Last, because it compiles the lines at once and needs the kind, the head and the list ready.
    SetCausale(causale);
}

// The causals of the draft's subject kind, limited to collections and payments unless the user
// asked for the full list.
std::vector<std::pair<int, std::string>> TGenPagamenti::Causali() const {
    std::vector<std::pair<int, std::string>> v;
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, tutte_ ? "Select ID_CAUS, DESCON From CAUS Where SOGG = :S Order By DESCON"
                                         : "Select ID_CAUS, DESCON From CAUS Where SOGG = :S And TINC_PAG = 1 "
                                           "Order By DESCON");
        st.Set("S", tsogg_);
        while (st.Next()) v.emplace_back(Intero(st, 0), Testo(st, 1));
    });
    return v;
}

// Switches between the short and the full list, then selects the first causal found (0 when there
// is none). The selection recompiles the lines, so amounts typed by hand are lost.
void TGenPagamenti::CambiaElencoCausali() {
    tutte_ = !tutte_;
    const auto v = Causali();
    SetCausale(v.empty() ? 0 : v.front().first);
}

void TGenPagamenti::SetCausale(int ID_CAUS) {
    pn_.FID_CAUS = ID_CAUS;
    // The flag is set while lines are being compiled, so a causal set during that time does not
    // start a second compilation.
    if (!automatismo_) CompilaRigheDaCausale();
}

std::string TGenPagamenti::DesConto(const std::string& cco) const {
    std::string des;
    if (cco.empty()) return des;
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select DES From PDC_IT Where CCO = :C");
        st.Set("C", cco);
        if (st.Next()) des = Testo(st, 0);
    });
    return des;
}

// Puts a signed amount on a line as a positive figure, turning the side when it is negative: -50
// on "A" becomes 50 on "D". With tpSaldAcconto the side turns whatever the causal is.
void TGenPagamenti::ImpostaImportoRiga(TRigaPagamento& r, std::string s, Currency x) const {
    bool scambia = x < Currency();
    if (scambia && tipo_ != TTipoPag::tpSaldAcconto) {
        const int c = pn_.ID_CAUS();
        // With a credit-note causal the template's side already fits the credit note.
        if (c != 0 && (c == imp_.Incasso_NC || c == imp_.Pagamento_NC)) scambia = false;
    }
    if (scambia) s = s == "D" ? "A" : s == "A" ? "D" : s;
    r.DARAV = s;
    const Currency a = Assoluto(x);
    r.DARE = s == "D" ? a : Currency();
    r.AVERE = s == "A" ? a : Currency();
    r.CIFRA = a;
}

// Turns the causal's template into lines. Its first row is repeated for each due date, the second
// carries the total, and later rows are added without amounts. Due dates of 100 and 50 thus give
// two subject lines and one counterpart line. Earlier lines and VAT are discarded.
void TGenPagamenti::CompilaRigheDaCausale() {
    automatismo_ = true;
    struct Modello {
        std::string CCO, DA;
    };
    std::vector<Modello> modello;
    std::string descon;
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select CCO, DA From CAUSCOL Where ID_CAUS = :C Order By ID_CAUSCOL");
        st.Set("C", pn_.ID_CAUS());
        while (st.Next()) modello.push_back({Testo(st, 0), zel::UpperCase(Testo(st, 1))});
        zel::db::Statement d(tr, "Select DESCON From CAUS Where ID_CAUS = :C");
        d.Set("C", pn_.ID_CAUS());
        if (d.Next()) descon = Testo(d, 0);
    });
    ivaPerCassa_ = esigibilitaDifferita_ = false;
    righe_.clear();
    iva_.clear();
    // Cleared because the former causal or list may have set it; RipartisciIvaIncasso sets it
    // again when a due date carries VAT.
    if (tipo_ == TTipoPag::tpSingolo || tipo_ == TTipoPag::tpAcconto) pn_.SetRIVA(0);
    // L1 gathers the document numbers paid in full, L2 those paid in part; Descrizione words them
    // differently.
    std::vector<std::string> L1, L2;
    const std::string primo = modello.empty() ? std::string() : modello[0].DA;
    for (std::size_t i = 0; i < lista_.Count(); ++i) {
        const TmyScad& s = lista_.Items(i);
        TRigaPagamento r;
        // The account is the due date's own. From the template's first row only the side is used.
        r.CCO = s.Sca->CCON();
        r.DES = DesConto(r.CCO);
        ImpostaImportoRiga(r, primo, s.cifra);
        // The line keeps the due date and its source entry, so the written entry can be traced
        // back to the invoice it settles.
        r.ID_SCADFA = s.id_scadfa;
        r.ID_PN_O = s.Sca->Riga().ID_PN();
        righe_.push_back(r);
        (s.cifra == s.Sca->Riga().IMPOR() ? L1 : L2).push_back(s.Sca->Riga().NDOC());
        if (s.Sca->EsigibilitaDifferita()) {
            esigibilitaDifferita_ = true;
            RipartisciIvaIncasso(s, 'E');
        } else if (s.Sca->PN().IVA_PER_CASSA() == 1) {
            ivaPerCassa_ = true;
            RipartisciIvaIncasso(s, 'I');
        }
    }
    if (modello.size() >= 2) {
        TRigaPagamento r;
        r.CCO = modello[1].CCO;
        r.DES = DesConto(r.CCO);
        // The signed total goes through the same side rule as the subject lines, so a negative
        // total turns this line as well.
        ImpostaImportoRiga(r, modello[1].DA, lista_.TotPag());
        righe_.push_back(r);
    }
    // These rows offer an account and a side for the user to complete. Left at zero, they are
    // skipped by ScriviScrittura.
    for (std::size_t i = 2; i < modello.size(); ++i) {
        TRigaPagamento r;
        r.CCO = modello[i].CCO;
        r.DES = DesConto(r.CCO);
        r.DARAV = modello[i].DA;
        righe_.push_back(r);
    }
    pn_.SetCAUSALE(Descrizione(descon, L1, L2).substr(0, 120));
    automatismo_ = false;
}

std::string TGenPagamenti::Descrizione(const std::string& D, const std::vector<std::string>& L1,
                                       const std::vector<std::string>& L2) const {
    const std::string N = lista_.Count() ? lista_.Items(lista_.Count() - 1).Sca->NOME() : std::string();
    switch (tipo_) {
        case TTipoPag::tpSingolo:
        case TTipoPag::tpAcconto: return D + " " + N;
        // Full and part payments are listed apart: L1 with 12 and 15 and L2 with 20 give "Saldo
        // FT. N° 12,15 Acc. FT. N° 20" after the causal and the name.
        case TTipoPag::tpSaldAcconto: {
            std::string T;
            if (!L1.empty()) T = "Saldo FT. N° " + Unisci(L1);
            if (!L2.empty()) T += " Acc. FT. N° " + Unisci(L2);
            return D + " " + N + " " + T;
        }
        case TTipoPag::tpRiba: {
            const std::string T = L1.empty() ? std::string() : "FT. N° " + Unisci(L1);
            // The name appears only with a single document in L1, since several receipts may
            // belong to different customers.
            return L1.size() == 1 ? D + " " + N + " " + T : D + " " + T;
        }
        case TTipoPag::tpNone: break;
    }
    return {};
}

// Adds to iva_ the VAT that one collection makes due. A due date paid in part, or with others of
// its invoice still open, takes a proportional share. One equal to the whole invoice copies its
// VAT lines, and the last open one takes what earlier collections left.
void TGenPagamenti::RipartisciIvaIncasso(const TmyScad& s, char tipo) {
    const TDBScadenza& S = *s.Sca;
    const rPN& O = S.PN();
    // Without a source entry there are no VAT lines to share out.
    if (O.ID_PN() < 1) return;
    // 'I' keeps the source entry's register; 'E' uses the one ConvertiRegistro gives.
    pn_.SetRIVA(tipo == 'I' ? O.RIVA() : S.ConvertiRegistro());
    const Currency c = s.cifra;
    const int a = S.Riga().ANNO();
    std::vector<TIvaOrigine> righe;
    Currency TS;
    const auto leggiOrigine = [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr,
                              "Select R.ID_IVA, R.IMPONIBILE, R.IMPOSTA, R.IMPORTO, Coalesce(I.ALIVA, 0) From REIV R "
                              "Left Join IVA I On I.ID_IVA = R.ID_IVA Where R.ID_PN = :P Order By 5, R.ID_REIV");
        st.Set("P", O.ID_PN());
        while (st.Next()) righe.push_back({Intero(st, 0), Valuta(st, 1), Valuta(st, 2), Valuta(st, 3), Valuta(st, 4)});
        zel::db::Statement t(tr, "Select Sum(IMPOR) From SCADFA Where ID_PN = :P And ANNO = 0");
        t.Set("P", O.ID_PN());
        if (t.Next()) TS = Valuta(t, 0);
    };
    // ANNO 0 means the invoice belongs to the open year. Otherwise its VAT lines and due dates are
    // read from the year of origin, where its own due dates carry ANNO 0, as the query above
    // expects.
    if (a == 0) Lettura(dati_, leggiOrigine);
    else anno_(S.AnnoOrigine(), leggiOrigine);
    if (righe.empty()) return;
    Currency TR;
    for (const TIvaOrigine& r : righe) TR += r.IMPORTO;
    const auto aggiungi = [&](const std::vector<TIvaPagamento>& v) { iva_.insert(iva_.end(), v.begin(), v.end()); };
    if (c != S.Riga().IMPOR()) {
        aggiungi(RipartisciIvaProporzionale(righe, c, TS));
        return;
    }
    // Copying the lines avoids the rounding that a new split would bring.
    if (c == TR) {
        for (const TIvaOrigine& r : righe) iva_.push_back({r.ID_IVA, r.IMPONIBILE, r.IMPOSTA, r.IMPORTO});
        return;
    }
    // Counts the invoice's unpaid due dates in the open year. This one is not settled yet and is
    // included, so 1 means it is the last.
    int aperte = 0;
    Lettura(dati_, [&](zel::db::Transaction& tr) {
        zel::db::Statement st(tr, "Select Count(*), Sum(Iif(PAGATO = 1, 1, 0)) From SCADFA Where ID_PN = :P And ANNO = :A");
        st.Set("P", O.ID_PN());
        st.Set("A", a);
        if (st.Next()) aperte = Intero(st, 0) - Intero(st, 1);
    });
    if (aperte > 1) {
        aggiungi(RipartisciIvaProporzionale(righe, c, TS));
        return;
    }
    if (aperte < 1) return;
    // The last open due date takes what the earlier collections left of each line.
    const char* const registrato =
        "Select Sum(R.IMPONIBILE), Sum(R.IMPOSTA), Sum(R.IMPORTO) From REIV R Where R.ID_IVA = :I And R.ID_PN In "
        "(Select Distinct S.ID_PN_SCADFA From SCADFA S Where S.ID_PN = :P And S.ANNO = :A And S.ID_PN_SCADFA > 0)";
    // Closes rounding differences. A line of 100 plus 22 collected in parts of 40.67, 40.67 and
    // 40.66 records 33.34 plus 7.33 twice; the last part gets 33.32 plus 7.34, where a
    // proportional split would give 33.33 plus 7.33. Due dates settled without an entry carry -1
    // and are left out by the query's last condition.
    for (const TIvaOrigine& r : righe) {
        TIvaPagamento p{r.ID_IVA, r.IMPONIBILE, r.IMPOSTA, r.IMPORTO};
        const auto sottrai = [&](zel::db::Transaction& tr, int anno) {
            zel::db::Statement st(tr, registrato);
            st.Set("I", r.ID_IVA);
            st.Set("P", O.ID_PN());
            st.Set("A", anno);
            if (st.Next()) {
                p.IMPONIBILE -= Valuta(st, 0);
                p.IMPOSTA -= Valuta(st, 1);
                p.IMPORTO -= Valuta(st, 2);
            }
        };
        Lettura(dati_, [&](zel::db::Transaction& tr) { sottrai(tr, a); });
        // For an invoice of an earlier year, collections may also be recorded in that year's
        // database, so both are subtracted.
        if (a > 0) anno_(S.AnnoOrigine(), [&](zel::db::Transaction& tr) { sottrai(tr, 0); });
        if (p.IMPONIBILE != Currency() || p.IMPOSTA != Currency() || p.IMPORTO != Currency()) iva_.push_back(p);
    }
}

// Recomputes the VAT for the first due date only, as cash-basis VAT and without looking at its
// flags. It replaces iva_ and may also set the draft's register.
const std::vector<TIvaPagamento>& TGenPagamenti::CalcolaIvaPerCassa() {
    iva_.clear();
    if (lista_.Count()) RipartisciIvaIncasso(lista_.Items(0), 'I');
    return iva_;
}

// True as soon as one due date carries VAT to record, by the same two tests CompilaRigheDaCausale
// applies.
bool TGenPagamenti::Visualizza() const {
    for (std::size_t i = 0; i < lista_.Count(); ++i) {
        const TDBScadenza& s = *lista_.Items(i).Sca;
        if (s.PN().IVA_PER_CASSA() == 1 || s.EsigibilitaDifferita()) return true;
    }
    return false;
}

// A line has one side at a time, so setting the debit clears the credit and CIFRA follows. A zero
// amount leaves the side mark as it was.
void TGenPagamenti::SetDare(std::size_t i, Currency v) {
    TRigaPagamento& r = righe_.at(i);
    r.DARE = v;
    r.CIFRA = v;
    r.AVERE = Currency();
    if (v > Currency()) r.DARAV = "D";
}

void TGenPagamenti::SetAvere(std::size_t i, Currency v) {
    TRigaPagamento& r = righe_.at(i);
    r.AVERE = v;
    r.CIFRA = v;
    r.DARE = Currency();
    if (v > Currency()) r.DARAV = "A";
}

void TGenPagamenti::SetConto(std::size_t i, const std::string& cco) {
    TRigaPagamento& r = righe_.at(i);
    r.CCO = cco;
    r.DES = DesConto(cco);
    // Choosing an account on a line without amounts also fills in the missing balance.
    PareggiaRiga(i);
}

// Gives a line without amounts the figure that balances the entry: debits of 150 and credits of
// 100 put 50 in credit here. A line with an amount is left alone, as is an entry that already
// balances.
void TGenPagamenti::PareggiaRiga(std::size_t i) {
    if (automatismo_ || i >= righe_.size()) return;
    TRigaPagamento& r = righe_[i];
    if (r.DARE != Currency() || r.AVERE != Currency()) return;
    const Currency D = Sdare(), A = Savere();
    if (D == A) return;
    r.DARAV.clear();
    if (A < D) SetAvere(i, D - A);
    else SetDare(i, A - D);
}

std::size_t TGenPagamenti::AggiungiRiga() {
    righe_.push_back({});
    return righe_.size() - 1;
}

Currency TGenPagamenti::Sdare() const {
    Currency s;
    for (const TRigaPagamento& r : righe_) s += r.DARE;
    return s;
}

Currency TGenPagamenti::Savere() const {
    Currency s;
    for (const TRigaPagamento& r : righe_) s += r.AVERE;
    return s;
}

// Returns the first reason not to write the draft, or an empty text. The question to the user
// comes last, so it is asked only when all else is in order; without a callback, a document dated
// after the registration is refused.
std::string TGenPagamenti::ControllaScrittura(const std::function<bool(const std::string&)>& domanda) const {
    if (!pn_.DATREG()) return "Manca la data!";
    // Lines without an amount may lack an account, because they are not written.
    for (const TRigaPagamento& r : righe_)
        if (r.CIFRA != Currency() && r.CCO.empty()) return "Manca un sottoconto !";
    if (imp_.LimitaDate && (std::floor(pn_.DATREG()->Val) < std::floor(imp_.InizioEsercizio.Val) ||
                            std::floor(pn_.DATREG()->Val) > std::floor(imp_.FineEsercizio.Val)))
        return "La data di registrazione deve essere compresa tra il " + zel::DateToStr(imp_.InizioEsercizio) +
               "\r e il " + zel::DateToStr(imp_.FineEsercizio);
    if (pn_.ID_CAUS() == 0) return avviso_.empty() ? "Manca la causale!" : "Manca la causale!\n" + avviso_;
    bool vuota = true;
    for (const TRigaPagamento& r : righe_)
        if (r.CIFRA != Currency()) vuota = false;
    if (vuota) return "scrittura vuota";
    if (Sdare() != Savere()) return "la scrittura non pareggia";
    if (pn_.DATDOC() && std::floor(pn_.DATDOC()->Val) > std::floor(pn_.DATREG()->Val) &&
        !(domanda && domanda("La data del documento e successiva a quella di registrazione\nSalvare lo stesso la "
                             "registrazione?")))
        return "La data del documento e successiva a quella di registrazione";
    return {};
}

// Works on a copy of the head, so a failed write leaves the draft's key and number unchanged.
// `lavoro` must run the callback before it returns, since the new key is read right after.
int TGenPagamenti::ScriviScrittura(const std::function<void(const std::function<void(TAnnoSeguente&)>&)>& lavoro) {
    rPN pn = pn_;
    pn.SetID_PN(0);
    std::vector<rPNCONT> righe;
    for (const TRigaPagamento& r : righe_) {
        if (r.CIFRA == Currency()) continue;
        rPNCONT c;
        // A line without a side mark takes it from its amounts: credit when AVERE is positive,
        // debit otherwise.
        c.SetDARAV(r.DARAV.empty() ? (r.AVERE > Currency() ? "A" : "D") : r.DARAV);
        c.SetCIFRA(r.CIFRA);
        c.SetCCO(r.CCO);
        c.SetID_SCADFA(r.ID_SCADFA);
        c.SetID_PN_O(r.ID_PN_O);
        righe.push_back(c);
    }
    pn.SetPNCONT(std::move(righe));
    std::vector<rREIV> iva;
    for (const TIvaPagamento& v : iva_) {
        rREIV r;
        r.SetID_IVA(v.ID_IVA);
        r.SetIMPONIBILE(v.IMPONIBILE);
        r.SetIMPOSTA(v.IMPOSTA);
        r.SetIMPORTO(v.IMPORTO);
        iva.push_back(r);
    }
    pn.SetREIV(std::move(iva));
    // The entry creates no due dates of its own; the existing ones are settled below.
    pn.SetSCADFA({});
    int id = 0;
    lavoro([&](TAnnoSeguente& anni) {
        TOpzioniScrittura opz;
        // The collection keeps the invoice's protocol; it takes none of its own.
        opz.NumeraProtocollo = false;
        opz.SostituisciScadenze = false;
        opz.Anni = &anni;
        id = zelvora::ScriviScrittura(anni.Aperto(), pn, opz);
        // Follows the write because the paid due dates store the new entry's key. If settling
        // throws, the error passes through `lavoro`, which has to undo the entry as well.
        SaldaScadenze(anni, lista_, id);
    });
    pn_.SetID_PN(id);
    pn_.SetNREG(pn.NREG());
    return id;
}

void TGenPagamenti::SaldaSenzaScrittura(
    const std::function<void(const std::function<void(TAnnoSeguente&)>&)>& lavoro) {
    // The -1 marks a due date as paid with no journal entry behind it.
    lavoro([&](TAnnoSeguente& anni) { SaldaScadenze(anni, lista_, -1); });
}

std::string TGenPagamenti::DomandaChiusura() const {
    return lista_.Count() == 1 ? "Consideri pagata questa scadenza?" : "Consideri pagate questa scadenze?";
}

// Settles each listed due date with entry K. A part payment splits the row: 30 paid on 100 leaves
// the original as a paid 30 and creates an open one of 70. An error can come after earlier rows
// were updated, so the caller's transaction must undo them all.
void SaldaScadenze(TAnnoSeguente& anni, const TmyScadList& lista, int K) {
    for (std::size_t i = 0; i < lista.Count(); ++i) {
        const TmyScad& voce = lista.Items(i);
        // Read again inside the transaction, because the list may have been loaded before someone
        // else settled the row.
        rSCADFA s = anni.LeggiScadenza(voce.id_scadfa);
        if (ScadenzaPagata(s)) throw EScadenze("La scadenza è già stata pagata: " + s.NDOC());
        const Currency c = voce.cifra, impor = s.IMPOR();
        // The amount must be non-zero, have the sign of the due date and not exceed it: on a
        // credit note of -100, -30 is accepted, while 30 and -120 are refused.
        if (c == Currency() || (c < Currency()) != (impor < Currency()) || Assoluto(c) > Assoluto(impor))
            throw EScadenze("l'acconto non può essere maggiore dell'importo della scadenza");
        if (c == impor) {
            anni.Aperto().Execute("Update SCADFA Set PAGATO = 1, ID_PN_SCADFA = :K Where ID_SCADFA = :ID",
                                  {{"K", K}, {"ID", s.ID_SCADFA()}});
            // The paid due date must no longer appear as open in the following year's database.
            anni.CancellaScadenzaAnnoSeguente(s.ID_SCADFA());
            continue;
        }
        // The remainder starts as a copy, so it keeps the other data of the original; key 0 makes
        // it a new row.
        rSCADFA resto = s;
        resto.SetID_SCADFA(0);
        resto.SetPAGATO(0);
        resto.SetIMPOR(impor - c);
        resto.SetRIF("Scadenza creata con un acconto");
        const int nuovo = resto.SalvaIn(anni.Aperto());
        anni.Aperto().Execute(
            "Update SCADFA Set PAGATO = 1, ID_PN_SCADFA = :K, IMPOR = :C, RIF = :R Where ID_SCADFA = :ID",
            {{"K", K}, {"C", c}, {"R", std::string("Scadenza saldata con un acconto")}, {"ID", s.ID_SCADFA()}});
        anni.CancellaScadenzaAnnoSeguente(s.ID_SCADFA());
        // The original's copy is removed in the following year and the remainder takes its place,
        // since only that part is still open.
        anni.AggiungiScadenzaAnnoSeguente(nuovo);
    }
}

}  // namespace zelvora
