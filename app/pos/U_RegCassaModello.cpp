/*
 * Holds the receipt being rung up at the till and takes it from the first item to payment, saving
 * and printing. The head (testa_), rows (righe_), payments (incassi_) and state (stato_) are
 * shared by nearly all methods. SistemaDOCMAST opens the receipt on demand, row changes end in
 * CalcolaTotali, and a payment calls Salva before it hands the rows to the register object. The
 * register's new-receipt event then empties the rows and closes the state, while the head stays
 * until the next receipt starts. Problems are mostly told through Avviso rather than thrown.
 */
#include "app/pos/U_RegCassaModello.h"

#include "app/reports/U_ModelliDocumento.h"

#include <cmath>
#include <stdexcept>

#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ObjComuni.h"
#include "app/records/U_ObjArticolo.h"
#include "app/records/U_ObjCliente.h"
#include "app/records/U_ObjIva.h"
#include "app/reports/U_ModelliDocumento.h"
#include "app/pos/U_ShoppingPlus.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"

namespace zelvora {

namespace {

// An empty path stays empty, since adding a slash would turn it into the root folder.
std::string ConBarra(std::string d) {
    if (!d.empty() && d.back() != '/') d += '/';
    return d;
}

zel::Currency A2(long double v) { return Arrotonda2(v); }
long double LD(zel::Currency c) { return static_cast<long double>(c.Raw()) / zel::Currency::Scale; }

std::string TestoNumero(zel::Currency v) {
    std::string s = v.ToString();
    // Zeros are cut only after a decimal point: "12.50" becomes "12.5" and "10.00" becomes "10",
    // while a whole "100" must keep its zeros.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace

// Gives the text after one key press on the numeric pad, with a decimal comma and at most two
// decimals. A key that cannot apply returns the text unchanged.
std::string TastoNumero(const std::string& numero, const std::string& tasto) {
    const std::size_t v = numero.find(',');
    const std::size_t decimali = v == std::string::npos ? 0 : numero.size() - v - 1;
    // A lone zero is replaced by the digit typed, so "0" then "5" gives "5" and not "05"; a comma
    // keeps it, giving "0,".
    if (numero == "0") {
        if (tasto == "0" || tasto == "00") return numero;
        if (tasto == ",") return "0,";
        return tasto;
    }
    if (tasto == "," && v != std::string::npos) return numero;
    if (decimali >= 2) return numero;
    // "12,5" and the key "00" make "12,500"; with the comma at position 2 the text is cut to 5
    // characters, "12,50".
    std::string n = numero + tasto;
    // "00" after one decimal would make three.
    if (v != std::string::npos && n.size() - v - 1 > 2) n.resize(v + 3);
    return n;
}

// Builds the register object, wires its callbacks and opens its port, then reads the till's price
// list. The callbacks capture this, so they are valid only while the model lives.
TRegCassaModello::TRegCassaModello(TAmbienteCassa amb) : amb_(std::move(amb)) {
    const TImpostazioniCassa& i = amb_.Impostazioni;
    ecr_ = std::make_unique<TEcr>(i.RegCassa_Nporta, i.RegCassa_NEcr, [this](const std::string& t) { Avviso(t); },
                                  i.LibreriaSl);
    ecr_->ComPort.CartellaLog = i.CartellaLogPorta;
    ecr_->SetfileComandiOli(i.fileComandiOli);
    // A configured folder wins; otherwise the Report folder under the company's folder is used.
    ecr_->SetLocalReportDir(!i.EcrDir.empty() ? ConBarra(i.EcrDir)
                                              : ConBarra(i.CartellaAzienda + "Report"));
    ecr_->ShoppingPlus = i.ShoppingPlus;
    ecr_->Traduttore.Aliquota = [this](int ID_IVA) {
        return TDbIVA(amb_.Documento.Rec, ID_IVA).Aliquota();
    };
    // Wired before the port is opened, so an event raised from then on already finds its handler.
    ecr_->OnNuovoScontrino = [this] { EcrNuovoScontrino(); };
    // A port that does not open is reported and not passed on, so the till still starts.
    try {
        ecr_->ApriPorta();
    } catch (const std::exception& e) {
        Avviso(std::string("Errore in apertura cassa!\r\n") + e.what());
    }
    // Without a database connection the list stays unset here. With one, the first price list
    // flagged for the till becomes the default for new receipts.
    if (amb_.Documento.Rec.Dati) {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT FIRST 1 ID_LISTINO, LISTINO FROM NOME_LISTINI WHERE CASSA = 1");
            if (s.Next()) {
                listinoCassa_ = s.IsNull(0) ? 0 : s.GetInt(0);
                nomeListinoCassa_ = s.IsNull(1) ? "" : s.GetString(1);
            }
        });
    }
    if (i.id_utente > 0) operatore_.ID_OPERATORE = i.id_utente;
    // Starting value of the birth date that cercoShoppingPlus hands to the points service and
    // stores back afterwards.
    DataN = zel::EncodeDate(1900, 1, 1);
}

TRegCassaModello::~TRegCassaModello() {
    if (ecr_) {
        // Detached before the port closes, so that closing cannot call back into a model being
        // destroyed.
        ecr_->OnNuovoScontrino = nullptr;
        ecr_->ChiudiPorta();
    }
}

// Without a handler the message is dropped.
void TRegCassaModello::Avviso(const std::string& t) const {
    if (amb_.Documento.Attenzione) amb_.Documento.Attenzione(t);
}

// Both callbacks run at each call, even when the state does not change, and they already read the
// new state.
void TRegCassaModello::SetStatoScontrino(TStatoScontrino s) {
    stato_ = s;
    if (OnStatoScontrino) OnStatoScontrino();
    if (OnCaricaCliente) OnCaricaCliente();
}

// Sums what the payment rows hold, zero when there are none.
zel::Currency TRegCassaModello::INCASSO() const {
    zel::Currency t;
    for (const TIncasso& i : incassi_) t += i.CIFRA;
    return t;
}

// Makes sure that a receipt is open, and is called first by the methods that add to it. With a
// head already in place and the state not closed it does nothing, so repeated calls are harmless.
void TRegCassaModello::SistemaDOCMAST() {
    // A closed receipt leaves its head behind; it must go now, or new rows would join a document
    // already saved.
    if (stato_ == TStatoScontrino::ssClose) testa_.reset();
    if (testa_) return;
    // The callbacks fired here run before the new head exists, so listeners must cope with a
    // receipt that has no head yet.
    SetStatoScontrino(TStatoScontrino::ssOpen);
    const zel::TDateTime ora = amb_.Adesso ? amb_.Adesso() : zel::Now();
    TTestaScontrino t;
    t.ID_LISTINO = listinoCassa_;
    t.ID_NOMEDOC = amb_.Impostazioni.ID_DocCassa;
    // The date loses its time of day, which goes separately into ORACONS as text.
    t.DATDOC = t.DATACONS = zel::DateOf(ora);
    t.ORACONS = zel::FormatDateTime("hh.nn", ora);
    testa_ = t;
}

TRigaScontrino TRegCassaModello::NuovaRiga() const {
    TRigaScontrino r;
    r.CP = amb_.Impostazioni.ID_DocCassa;
    r.CS = testa_ ? testa_->CS : "S";
    if (testa_ && !testa_->SCONTO_CLI.empty()) {
        r.SCONTO = testa_->SCONTO_CLI;
        r.SCONTOCAL = ScontoComposto(r.SCONTO);
    }
    return r;
}

// Gives zero when the item has no row or a null price in that list.
zel::Currency TRegCassaModello::PrezzoArticoloListino(int ID_AAA, int ID_LISTINO) {
    zel::Currency p;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "SELECT LISTINO FROM LISTINI_AAA WHERE ID_AAA = :A AND ID_LISTINO = :L");
        s.Set("A", ID_AAA);
        s.Set("L", ID_LISTINO);
        if (s.Next() && !s.IsNull(0)) p = s.GetCurrency(0);
    });
    return p;
}

// Fills a row with the item's codes, VAT, unit, points, prices and own discount. It overwrites the
// discount and prices, so callers set special prices, such as a prize's contribution, after it.
// Quantity and amounts are left to the caller.
void TRegCassaModello::ImpostaArticolo(TRigaScontrino& r, int ID_AAA) {
    r.ID_AAA = ID_AAA;
    const TdbArticolo a(amb_.Documento.Rec, ID_AAA);
    r.CODA = a.CODA();
    r.CODN = a.CODN();
    r.DES = a.DES();
    r.ID_IVA = a.ID_IVA();
    r.ALIVA = TDbIVA(amb_.Documento.Rec, r.ID_IVA).Aliquota();
    r.ID_UM = a.ID_UM();
    r.PUNTI = a.PUNTI();
    // The receipt's own price list comes first; the till's default serves when there is no head or
    // its list is 0.
    const int listino = testa_ && testa_->ID_LISTINO != 0 ? testa_->ID_LISTINO : listinoCassa_;
    const zel::Currency L = a.Listino(listino);
    r.PREZZO = A2(LD(L));
    // Starts from the unrounded list price, not from PREZZO: 1.234 with 22% VAT gives 1.50548, so
    // 1.51, while the rounded 1.23 would give 1.50.
    r.PREZZOIVATO = A2(LD(L) * (1 + LD(r.ALIVA) / 100));
    r.CATEGORIA.clear();
    // Trim removes the spaces left at the ends when size, colour or the other text is empty.
    r.articolo = zel::Trim(a.DES() + " " + a.TAGLIA() + " " + a.COLORE() + " " + a.ALTRO());
    r.SCONTO = a.SCONTO1().Raw() == 0 ? "" : TestoNumero(a.SCONTO1());
    r.SCONTOCAL = ScontoComposto(r.SCONTO);
}

// Recomputes one row's amounts, then the whole receipt. The row must already be inside righe_,
// because CalcolaTotali sums that vector and would miss a local copy.
void TRegCassaModello::RicalcolaRiga(TRigaScontrino& r) {
    // Turns the percentage into a factor: SCONTOCAL 10 gives 0.9, so 2 pieces at 12.20 make 21.96.
    const long double d = 1 - static_cast<long double>(r.SCONTOCAL) / 100;
    r.IMPONIBILE = A2(LD(r.QUANTITA) * LD(r.PREZZO) * d);
    r.IMPORTO = A2(LD(r.QUANTITA) * LD(r.PREZZOIVATO) * d);
    // With ShoppingPlus the points come from the receipt total in CalcolaTotali, so the rows carry
    // none.
    r.TOT_PUNTI = amb_.Impostazioni.ShoppingPlus ? zel::Currency() : r.PUNTI * r.QUANTITA;
    CalcolaTotali();
}

// Rebuilds totals and points from all the rows instead of adjusting them, so it can be called
// after any change. Rows must have their amounts computed first; without a head it does nothing.
void TRegCassaModello::CalcolaTotali() {
    if (!testa_) return;
    zel::Currency imp, tot, totPartner;
    long long punti = 0;
    for (const TRigaScontrino& r : righe_) {
        imp += r.IMPONIBILE;
        tot += r.IMPORTO;
        // The partner card's amount is kept apart because it earns no points below. The test on 0
        // stops empty rows from matching an unset Fid_aaa.
        if (r.ID_AAA == amb_.Impostazioni.Fid_aaa && r.ID_AAA != 0) totPartner += r.IMPORTO;
        // Each row's points lose their fraction before the sum: two rows of 1.5 points give 2, not
        // 3.
        punti += r.TOT_PUNTI.Raw() / zel::Currency::Scale;
    }
    testa_->TOTIMPONIBILE = imp;
    testa_->TOTALEFATTURA = tot;
    // Whole euros, partner card excluded, times FPeso: a total of 30.90 with 5.00 of partner card
    // leaves 25.90, hence 25, and with FPeso 2 gives 50 points.
    if (amb_.Impostazioni.ShoppingPlus)
        testa_->DOCUMENTO_PUNTI =
            static_cast<int>((tot - totPartner).Raw() / zel::Currency::Scale) * amb_.Impostazioni.FPeso;
    else testa_->DOCUMENTO_PUNTI = static_cast<int>(punti);
    testa_->PUNTI_TOTALI = testa_->DOCUMENTO_PUNTI + testa_->CLIENTE_SALDO_PUNTI;
    CalcolaResto();
}

void TRegCassaModello::CalcolaResto() {
    if (testa_ && testa_->TOTALEFATTURA.Raw() != 0 && testa_->DenaroDato.Raw() != 0)
        testa_->Resto = testa_->DenaroDato - testa_->TOTALEFATTURA;
}

void TRegCassaModello::ImpostaDenaroDato(zel::Currency d) {
    if (!testa_) return;
    testa_->DenaroDato = d;
    CalcolaResto();
}

// Adds an item in the way codPP asks: -1 adds one piece at the list price, 0 takes quantity and
// price from the caller, 1 takes the quantity alone, and 2 takes an amount and works out the
// quantity. The partner card follows its own rules and returns early.
void TRegCassaModello::AggiungiArticolo(int ID_AAA, int codPP, zel::Currency Q, zel::Currency P, int ID_LOTTO,
                                        const std::string& NSERIE) {
    SistemaDOCMAST();
    const TImpostazioniCassa& imp = amb_.Impostazioni;
    // The partner card needs ShoppingPlus, may appear once, and asks for 2500 points and a total
    // of at least 25 euro before it is added.
    if (imp.ShoppingPlus && imp.Fid_aaa != 0 && ID_AAA == imp.Fid_aaa) {
        for (const TRigaScontrino& r : righe_)
            if (r.ID_AAA == ID_AAA) {
                Avviso("Partner card già inserita nello scontrino");
                return;
            }
        if (testa_->PUNTI_TOTALI < 2500) {
            Avviso(" Non ci sono abbastanza punti nella tessera !: \r\n servono almeno 2.500\r\n"
                   " punti presenti nella tessera: " + FormattaImporto(testa_->PUNTI_TOTALI, true, 0));
        } else if (testa_->TOTALEFATTURA >= zel::Currency::FromInt(25)) {
            // PuntiShoppingPlus reads this flag after the receipt is saved to have the card's
            // points taken.
            testa_->partner_card = true;
            TRigaScontrino r = NuovaRiga();
            ImpostaArticolo(r, ID_AAA);
            // The different mark keeps this row out of the search for "S" rows that merges
            // ordinary items.
            r.CS = "PP";
            r.QUANTITA = zel::Currency::FromInt(1);
            righe_.push_back(r);
            RicalcolaRiga(righe_.back());
        } else {
            Avviso("Il totale dello scontrino deve essere superiore a 25 €uro");
        }
        return;
    }
    TRigaScontrino* corrente = nullptr;
    if (codPP == -1) {
        // With CassaCumulativo at 1 a repeated item raises the quantity of its existing "S" row;
        // the loop does not stop, so the last match wins. At 0 each piece gets its own row.
        if (imp.CassaCumulativo == 1)
            for (TRigaScontrino& r : righe_)
                if (r.ID_AAA == ID_AAA && r.CS == "S") corrente = &r;
        if (corrente) {
            corrente->QUANTITA += zel::Currency::FromInt(1);
        } else if (imp.CassaCumulativo == 0 || imp.CassaCumulativo == 1) {
            TRigaScontrino r = NuovaRiga();
            r.CS = "S";
            ImpostaArticolo(r, ID_AAA);
            r.ID_LOTTO = ID_LOTTO;
            r.NSERIE = NSERIE;
            r.QUANTITA = zel::Currency::FromInt(1);
            righe_.push_back(r);
            // Taken after push_back, because growing the vector may move the rows and leave an
            // earlier pointer dangling.
            corrente = &righe_.back();
        }
    } else {
        TRigaScontrino r = NuovaRiga();
        r.CS = "S";
        ImpostaArticolo(r, ID_AAA);
        r.ID_LOTTO = ID_LOTTO;
        r.NSERIE = NSERIE;
        if (codPP == 0) {
            r.QUANTITA = Q;
            r.PREZZOIVATO = P;
        } else if (codPP == 1) {
            r.QUANTITA = Q;
        } else if (codPP == 2) {
            // A zero price cannot be divided by, so the amount then becomes the price of a single
            // piece.
            if (r.PREZZOIVATO.Raw() != 0) {
                // Quantity as amount over unit price, scaled so that the raw division keeps its
                // decimals: 5.00 at 2.50 each gives 2.
                r.QUANTITA = zel::Currency::FromRaw(static_cast<std::int64_t>(
                    std::llround(static_cast<long double>(P.Raw()) * zel::Currency::Scale / r.PREZZOIVATO.Raw())));
            } else {
                r.QUANTITA = zel::Currency::FromInt(1);
                r.PREZZOIVATO = P;
            }
        }
        // The price with VAT may just have been replaced, so the net one is derived from it again:
        // 12.20 with 22% gives 10.00.
        r.PREZZO = A2(LD(r.PREZZOIVATO) / (1 + LD(r.ALIVA) / 100));
        righe_.push_back(r);
        corrente = &righe_.back();
    }
    // Stays null when no row was added or changed, and the totals are then still valid.
    if (corrente) RicalcolaRiga(*corrente);
}

// Adds a prize taken with points. Giving the same prize again raises the quantity of its "P" row
// and keeps the contribution and points it was first given.
void TRegCassaModello::AggiungiPremio(int ID_AAA, int, zel::Currency PUNTI, zel::Currency Costo) {
    SistemaDOCMAST();
    TRigaScontrino* r = nullptr;
    for (TRigaScontrino& x : righe_)
        if (x.ID_AAA == ID_AAA && x.CS == "P") r = &x;
    if (r) {
        r->QUANTITA += zel::Currency::FromInt(1);
    } else {
        TRigaScontrino n = NuovaRiga();
        ImpostaArticolo(n, ID_AAA);
        n.CS = "P";
        // ImpostaArticolo has put in the item's discount, which must not reduce the prize's
        // contribution.
        n.SCONTO.clear();
        n.SCONTOCAL = 0;
        n.PREZZOIVATO = Costo;
        // The contribution's own VAT: the document's taxable amount carries it.
        n.PREZZO = A2(LD(Costo) / (1 + LD(n.ALIVA) / 100));
        n.QUANTITA = zel::Currency::FromInt(1);
        // Points are stored negative whichever sign the caller uses: 500 becomes -500, so two
        // pieces take 1000 off the document's points.
        n.PUNTI = PUNTI < zel::Currency() ? PUNTI : zel::Currency() - PUNTI;
        righe_.push_back(n);
        r = &righe_.back();
    }
    r->PREMIO = 1;
    // Computed here and not through RicalcolaRiga, which would set TOT_PUNTI to zero when
    // ShoppingPlus is on.
    r->IMPONIBILE = A2(LD(r->PREZZO) * LD(r->QUANTITA));
    r->IMPORTO = A2(LD(r->PREZZOIVATO) * LD(r->QUANTITA));
    r->TOT_PUNTI = r->PUNTI * r->QUANTITA;
    CalcolaTotali();
}

// Looks a typed or scanned code up as an item's CODN, then CODA, then a supplier's code, then a
// serial number, and last as a code carrying weight or price. The first hit is added to the
// receipt; false means nothing was added.
bool TRegCassaModello::RicercaCodiceAAA(const std::string& codiceDato) {
    const std::string codice = zel::Trim(codiceDato).substr(0, 20);
    if (static_cast<int>(codice.size()) < amb_.Impostazioni.NcaretteriRicerca) {
        Avviso("Dimensioni sbagliate");
        return false;
    }
    int id = 0, lotto = 0;
    std::string nserie;
    bool venduto = false;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        const char* q[] = {
            "SELECT FIRST 1 ID_AAA FROM AAA WHERE CODN = :C AND D = 0",
            "SELECT FIRST 1 ID_AAA FROM AAA WHERE CODA = :C AND D = 0",
            "SELECT FIRST 1 F.ID_AAA FROM AAA_FOR F JOIN AAA A ON A.ID_AAA = F.ID_AAA WHERE F.CODF = :C AND A.D = 0",
        };
        // The order of the queries is the priority: returning from the lambda ends the search at
        // the first match, serial numbers included.
        for (const char* sql : q) {
            zel::db::Statement s(tr, sql);
            s.Set("C", codice);
            if (s.Next() && !s.IsNull(0) && s.GetInt(0) != 0) {
                id = s.GetInt(0);
                return;
            }
        }
        zel::db::Statement s(tr,
                             "SELECT L.ID_LOTTO, L.ID_AAA, L.NSERIE, SUM(C.QUAN) AS SM FROM LOTTO L JOIN CARICO_DET C "
                             "ON C.ID_LOTTO = L.ID_LOTTO WHERE L.NSERIE = :C GROUP BY L.ID_LOTTO, L.ID_AAA, L.NSERIE");
        s.Set("C", codice);
        if (s.Next()) {
            // A lot with a positive summed quantity can be sold. A zero, negative or null sum
            // marks it as sold, and the search stops there without trying the weight codes.
            if (!s.IsNull(3) && s.GetCurrency(3) > zel::Currency()) {
                lotto = s.GetInt(0);
                id = s.GetInt(1);
                nserie = s.GetString(2);
            } else {
                venduto = true;
            }
        }
    });
    if (venduto) {
        Avviso("Il n° di serie è già stato venduto !");
        return false;
    }
    if (id > 0) {
        // The empty quantity and price are not used with codPP -1: the piece count is 1 and the
        // price comes from the list.
        AggiungiArticolo(id, -1, {}, {}, lotto, nserie);
        return true;
    }
    return CercaCodicePeso(codice);
}

// Reads a 13-character code: the first 7 characters find the item, the next 5 carry a quantity or
// an amount, and the last is not looked at. Returns false when the length is wrong or no item with
// TCOD above 0 matches.
bool TRegCassaModello::CercaCodicePeso(const std::string& codice) {
    if (codice.size() != 13) return false;
    int id = 0, tcod = 0;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "SELECT FIRST 1 ID_AAA, TCOD FROM AAA WHERE CODN = :C AND TCOD > 0 AND D = 0");
        s.Set("C", codice.substr(0, 7));
        if (s.Next()) {
            id = s.IsNull(0) ? 0 : s.GetInt(0);
            tcod = s.IsNull(1) ? 0 : s.GetInt(1);
        }
    });
    if (id <= 0) return false;
    const std::string cifre = codice.substr(7, 5);
    // Checked after the item is found, so a bad value raises an exception to the caller instead of
    // passing as an unknown code.
    for (char c : cifre)
        if (c < '0' || c > '9') throw std::invalid_argument("'" + cifre + "' non è un numero valido");
    const std::int64_t v = std::stoll(cifre);
    if (tcod == 1) {
        std::int64_t div = 1;
        // The digits are a quantity with DecimaliQuantita decimals: "01250" with 3 decimals is
        // 1250 / 1000 = 1.25.
        for (int k = 0; k < amb_.Impostazioni.DecimaliQuantita; ++k) div *= 10;
        AggiungiArticolo(id, 1, zel::Currency::FromRaw(v * zel::Currency::Scale / div));
    } else if (tcod == 2) {
        // The digits are an amount in cents, "01250" being 12.50; codPP 2 turns it into a quantity
        // through the item's price.
        AggiungiArticolo(id, 2, {}, zel::Currency::FromRaw(v * zel::Currency::Scale / 100));
    } else {
        AggiungiArticolo(id, tcod);
    }
    return true;
}

// Tries a code as a customer in three steps: the prefix "CCC" followed by the customer's code,
// then a card within a stored number range, then the ShoppingPlus service. Each step runs only if
// the earlier ones found nobody.
bool TRegCassaModello::RicercaCodiceCCC(const std::string& codice) {
    int id = 0;
    std::string rag;
    if (codice.substr(0, 3) == "CCC") {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT FIRST 1 ID_CLI, RAG FROM CCC WHERE CCON = :C");
            s.Set("C", codice.substr(3, 13));
            if (s.Next() && !s.IsNull(0)) {
                id = s.GetInt(0);
                rag = s.IsNull(1) ? "" : s.GetString(1);
            }
        });
        if (id > 0) {
            SistemaDOCMAST();
            SetStatoScontrino(TStatoScontrino::ssOpen);
            ImpostaCliente(id);
            return true;
        }
    }
    // A card of a customer range: fixed part and number.
    const std::string fissa = codice.substr(0, 7);
    // Stays -1 when the code is too short or the part after the first 7 characters is not numeric.
    int n = -1;
    if (codice.size() >= 8) {
        // At most 5 characters are taken, so the number fits an int.
        const std::string t = codice.substr(7, 5);
        bool num = !t.empty();
        for (char c : t) num = num && c >= '0' && c <= '9';
        if (num) n = std::stoi(t);
    }
    bool inIntervallo = false;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "SELECT DA_N, A_N FROM CCC_CODC WHERE PARTE_FISSA = :P ORDER BY DA_N");
        s.Set("P", fissa);
        // Both ends belong to the range: with DA_N 100 and A_N 199, a card ending in "00150" gives
        // 150 and is accepted.
        while (s.Next())
            if (!s.IsNull(0) && !s.IsNull(1) && s.GetInt(0) <= n && n <= s.GetInt(1)) inIntervallo = true;
        // A card outside the ranges is not looked up here, even if a customer holds that code.
        if (!inIntervallo) return;
        zel::db::Statement c(tr, "SELECT FIRST 1 ID_CLI FROM CCC WHERE CODC = :C AND D = 0");
        c.Set("C", codice);
        if (c.Next() && !c.IsNull(0)) id = c.GetInt(0);
    });
    if (inIntervallo && id >= 1) {
        SistemaDOCMAST();
        SetStatoScontrino(TStatoScontrino::ssOpen);
        ImpostaCliente(id);
        return true;
    }
    return amb_.Impostazioni.ShoppingPlus && cercoShoppingPlus(codice);
}

// Packs what the points functions need. The lambdas capture this, so the context must not outlive
// the model, and the service settings are read from the database when asked for, not when the
// context is built.
TContestoShoppingPlus TRegCassaModello::ContestoShoppingPlus() const {
    TContestoShoppingPlus c;
    c.Attivo = amb_.Impostazioni.ShoppingPlus;
    c.Indirizzi = amb_.Impostazioni.IndirizziShoppingPlus;
    c.Attenzione = [this](const std::string& t) { Avviso(t); };
    c.Impostazioni = [this] {
        rShoppingPlus r;
        Lettura(*amb_.Documento.Rec.Dati,
                [&](zel::db::Transaction& tr) { r = LeggiShoppingPlus(tr, amb_.Impostazioni.FraseShoppingPlus); });
        return r;
    };
    return c;
}

// Asks the points service about a card and, when it answers, ties the card to the receipt. A card
// unknown to the customer table is still accepted, with no customer name or discount.
bool TRegCassaModello::cercoShoppingPlus(const std::string& codice) {
    recPunti p;
    InizializzaPunti(p);
    zel::TDateTime nascita = DataN;
    p = amb_.Impostazioni.Debug ? LeggiPuntiShoppingPlusFake(ContestoShoppingPlus())
                                : LeggiPuntiShoppingPlus(ContestoShoppingPlus(), codice, nascita);
    DataN = nascita;
    SistemaDOCMAST();
    // Any state other than "0" is a refusal. The receipt has been opened by then, but its customer
    // is unchanged.
    if (p.stato != "0") return false;
    SetStatoScontrino(TStatoScontrino::ssOpen);
    testa_->NOTE_SP.clear();
    const int id = IdClienteDaTessera(codice);
    if (id > 0) {
        ImpostaCliente(id);
    } else {
        // Cleared so that a customer read earlier on this receipt does not stay with the new card.
        testa_->ID_CLI = 0;
        testa_->CLIENTE.clear();
        testa_->SCONTO_CLI.clear();
        testa_->SCONTO_CLI_C = 0;
        testa_->cccFOTO.clear();
    }
    // Set after ImpostaCliente, which writes the customer's CODC; the card read may be the one in
    // CODC2.
    testa_->CLIENTE_CODC = codice;
    const std::string saldo = zel::Trim(p.saldor);
    // Converted only when it is 1 to 9 digits, so stoi can neither throw nor overflow: "1200"
    // gives 1200, while empty text or "-5" gives 0.
    testa_->CLIENTE_SALDO_PUNTI =
        !saldo.empty() && saldo.size() <= 9 && saldo.find_first_not_of("0123456789") == std::string::npos
            ? std::stoi(saldo)
            : 0;
    testa_->PUNTI_TOTALI = testa_->DOCUMENTO_PUNTI + testa_->CLIENTE_SALDO_PUNTI;
    testa_->cccNote.clear();
    if (id > 0)
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT MEMORAN FROM CCC WHERE ID_CLI = :C");
            s.Set("C", id);
            if (s.Next() && !s.IsNull(0)) testa_->cccNote = s.GetString(0);
        });
    // Called again because the card, balance and note were set after ImpostaCliente had notified.
    if (OnCaricaCliente) OnCaricaCliente();
    return true;
}

// Finds the customer holding a card, looking in CODC before CODC2, and gives 0 when there is none.
// The column name comes from the fixed list, while the code is bound as a parameter.
int TRegCassaModello::IdClienteDaTessera(const std::string& codice) {
    int id = 0;
    std::string memo;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        for (const char* campo : {"CODC", "CODC2"}) {
            zel::db::Statement s(tr, std::string("SELECT FIRST 1 ID_CLI, MEMORAN FROM CCC WHERE ") + campo + " = :C");
            s.Set("C", codice);
            if (s.Next() && !s.IsNull(0) && s.GetInt(0) > 0) {
                id = s.GetInt(0);
                memo = s.IsNull(1) ? "" : s.GetString(1);
                return;
            }
        }
    });
    // Called after the read has finished, so the handler does not run inside its transaction.
    if (id > 0 && OnNotaCliente) OnNotaCliente(memo);
    return id;
}

// Sends the receipt's points to the service and gives the register object the balances. It needs
// the ID_DOC that Salva stores, so it must come after saving; without a card it does nothing.
void TRegCassaModello::PuntiShoppingPlus() {
    if (!testa_ || !amb_.Impostazioni.ShoppingPlus || zel::Trim(testa_->CLIENTE_CODC).empty()) return;
    const TContestoShoppingPlus c = ContestoShoppingPlus();
    (void)ScriviPuntiShoppingPlus(c, testa_->CLIENTE_CODC, testa_->DOCUMENTO_PUNTI, testa_->ID_DOC);
    int scalati = 0;
    if (testa_->partner_card) {
        try {
            // The 2500 points go only when the service took them.
            if (PremioPartnerShoppingPlus(c, testa_->CLIENTE_CODC)) scalati = 2500;
        } catch (const std::exception& e) {
            Avviso(std::string("Errore nello scaricare i punti della partner card!\r\n") + e.what());
        }
    }
    // A previous balance of 2600 with 30 points earned makes 2630; once the service has taken the
    // partner card's 2500, 130 is passed on.
    ecr_->SaldoPuntiShoppingPlus = std::to_string(testa_->PUNTI_TOTALI - scalati);
    ecr_->DocumentoSaldoPuntiShoppingPlus = std::to_string(testa_->DOCUMENTO_PUNTI);
    ecr_->VecchioSaldoPuntiShoppingPlus = std::to_string(testa_->CLIENTE_SALDO_PUNTI);
}

// Puts a customer on the receipt, opening one if needed, and brings the prize details and row
// discounts into line. All customer fields are written before the listeners are called.
void TRegCassaModello::ImpostaCliente(int ID_CLI) {
    SistemaDOCMAST();
    const TdbCliente c(amb_.Documento.Rec, ID_CLI);
    testa_->ID_CLI = ID_CLI;
    testa_->CLIENTE = c.RAG();
    testa_->CLIENTE_CODC = c.CODC();
    testa_->SCONTO_CLI = zel::Trim(c.SCONTO());
    testa_->SCONTO_CLI_C = ScontoComposto(testa_->SCONTO_CLI);
    const std::string foto = zel::Trim(c.FOTO());
    // A customer without a picture keeps an empty path, not the bare picture folder.
    testa_->cccFOTO = foto.empty() ? std::string() : amb_.Documento.Rec.BmpDir + foto;
    testa_->cccPREMIO_RICEVUTO = c.PREMIO_RICEVUTO();
    testa_->cccID_DOC = c.ID_DOC_PREMIO();
    // The next two calls fill these texts only when there is a prize or prize document to
    // describe, so an earlier customer's texts must be removed first.
    testa_->cccPREMIO_DES.clear();
    testa_->cccDOC.clear();
    if (testa_->ID_LISTINO == 0) testa_->ID_LISTINO = listinoCassa_;
    DocumentoPremioCambiato();
    PremioRicevutoCambiato();
    ApplicaScontoCliente();
    if (OnCaricaCliente) OnCaricaCliente();
    SetStatoScontrino(TStatoScontrino::ssOpen);
}

// Records the campaign prize chosen on the receipt; the customer's row is updated by Salva.
void TRegCassaModello::PremioCliente(int ID_AAA) {
    SistemaDOCMAST();
    testa_->cccPREMIO_RICEVUTO = ID_AAA;
    PremioRicevutoCambiato();
}

// During a campaign, describes the prize the customer already has, or offers one when there is
// none. Without ShoppingPlus, a campaign or a customer it does nothing.
void TRegCassaModello::PremioRicevutoCambiato() {
    const TImpostazioniCassa& i = amb_.Impostazioni;
    if (!testa_ || !i.ShoppingPlus || !i.CampagnaAttiva || testa_->ID_CLI <= 0) return;
    if (testa_->cccPREMIO_RICEVUTO != 0) {
        testa_->cccPREMIO_DES = TdbArticolo(amb_.Documento.Rec, testa_->cccPREMIO_RICEVUTO).DES();
        return;
    }
    if (OnOffriPremio) OnOffriPremio(testa_->ID_CLI);
}

// Builds the text naming the document the prize was given with; if that document is not found the
// text stays empty.
void TRegCassaModello::DocumentoPremioCambiato() {
    if (!testa_ || testa_->cccID_DOC <= 0) return;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
        zel::db::Statement s(tr, "SELECT N.NOMEDOC, M.NUMDOC, M.DATDOC, M.ORACONS FROM DOCMAST M "
                                 "LEFT JOIN NOMEDOC N ON N.ID_NOMEDOC = M.ID_NOMEDOC WHERE M.ID_DOC = :D");
        s.Set("D", testa_->cccID_DOC);
        if (!s.Next()) return;
        auto testo = [&](int k) { return s.IsNull(k) ? std::string() : s.GetString(k); };
        const std::string data = s.IsNull(2) ? std::string() : zel::FormatDateTime("dd/mm/yyyy", s.GetDateTime(2));
        testa_->cccDOC = testo(0) + " n°" + testo(1) + " del:" + data + " ora:" + testo(3);
    });
}

// Replaces the discount on the rows already rung up with the customer's, also when that is empty.
// The totals are computed once at the end, which RicalcolaRiga would do for each row.
void TRegCassaModello::ApplicaScontoCliente() {
    if (righe_.empty()) return;
    for (TRigaScontrino& r : righe_) {
        r.SCONTO = testa_->SCONTO_CLI;
        r.SCONTOCAL = ScontoComposto(r.SCONTO);
        const long double d = 1 - static_cast<long double>(r.SCONTOCAL) / 100;
        r.IMPONIBILE = A2(LD(r.QUANTITA) * LD(r.PREZZO) * d);
        r.IMPORTO = A2(LD(r.QUANTITA) * LD(r.PREZZOIVATO) * d);
    }
    CalcolaTotali();
}

// The cashier edits the price with VAT and the net one follows: 12.20 with 22% gives 10.00. A row
// that does not exist throws, as in CambiaQuantita and CambiaSconto.
void TRegCassaModello::CambiaPrezzoIvato(std::size_t i, zel::Currency p) {
    TRigaScontrino& r = righe_.at(i);
    r.PREZZOIVATO = p;
    r.PREZZO = A2(LD(p) / (1 + LD(r.ALIVA) / 100));
    RicalcolaRiga(r);
}

void TRegCassaModello::CambiaQuantita(std::size_t i, zel::Currency q) {
    righe_.at(i).QUANTITA = q;
    RicalcolaRiga(righe_.at(i));
}

void TRegCassaModello::CambiaSconto(std::size_t i, const std::string& sconto) {
    TRigaScontrino& r = righe_.at(i);
    r.SCONTO = sconto;
    // RicalcolaRiga reads the percentage and not the text, so both must change together.
    r.SCONTOCAL = ScontoComposto(sconto);
    RicalcolaRiga(r);
}

// Removes a row and undoes what it had set on the head. The checks come before the erase, after
// which index i would mean the next row.
void TRegCassaModello::EliminaRiga(std::size_t i) {
    if (i >= righe_.size()) return;
    // The campaign prize given with this receipt goes back: the customer has not had it
    // (the customer's row is written only when a receipt is saved), and it is not offered again now.
    if (testa_ && righe_[i].PREMIO == 1 && testa_->ID_CLI > 0 && testa_->cccID_DOC == 0 &&
        righe_[i].ID_AAA == testa_->cccPREMIO_RICEVUTO) {
        testa_->cccPREMIO_RICEVUTO = 0;
        testa_->cccPREMIO_DES.clear();
    }
    // Otherwise PuntiShoppingPlus would still have the card's points taken for a card no longer on
    // the receipt.
    if (testa_ && testa_->partner_card && righe_[i].ID_AAA == amb_.Impostazioni.Fid_aaa) testa_->partner_card = false;
    righe_.erase(righe_.begin() + static_cast<std::ptrdiff_t>(i));
    CalcolaTotali();
}

// Changes the till's price list and reprices the open receipt. Choosing the current list again
// does nothing, so prices changed by hand survive that.
void TRegCassaModello::CambiaListino(int ID_LISTINO, const std::string& nome) {
    if (ID_LISTINO == listinoCassa_) return;
    listinoCassa_ = ID_LISTINO;
    if (!nome.empty()) nomeListinoCassa_ = nome;
    if (!testa_) return;
    testa_->ID_LISTINO = ID_LISTINO;
    for (TRigaScontrino& r : righe_) {
        // Rows without a real item, with ID 0 or below, have no list price and keep their own.
        if (r.ID_AAA <= 0) continue;
        const zel::Currency L = PrezzoArticoloListino(r.ID_AAA, ID_LISTINO);
        r.FIX = ID_LISTINO;
        r.PREZZOIVATO = A2(LD(L) * (1 + LD(r.ALIVA) / 100));
        r.PREZZO = A2(LD(r.PREZZOIVATO) / (1 + LD(r.ALIVA) / 100));
        // The discount stays as it was; only prices and amounts follow the new list.
        const long double d = 1 - static_cast<long double>(r.SCONTOCAL) / 100;
        r.IMPONIBILE = A2(LD(r.QUANTITA) * LD(r.PREZZO) * d);
        r.IMPORTO = A2(LD(r.QUANTITA) * LD(r.PREZZOIVATO) * d);
    }
    CalcolaTotali();
}

// Drops rows with ID_AAA 0. Rows with -1 stay: they carry free text, which Salva writes from MEMO.
void TRegCassaModello::EliminaRigheVuote() {
    std::erase_if(righe_, [](const TRigaScontrino& r) { return r.ID_AAA == 0; });
    CalcolaTotali();
}

// Copies the rows for the register object, with unit price, quantity and discount text but not the
// row amounts. Being copies, they stay valid if the register's event empties righe_ during
// printing.
std::vector<TRigaEcr> TRegCassaModello::RigheEcr() const {
    std::vector<TRigaEcr> v;
    for (const TRigaScontrino& r : righe_) {
        TRigaEcr e;
        e.ID_AAA = r.ID_AAA;
        e.MEMO = r.MEMO;
        e.CATEGORIA = r.CATEGORIA;
        e.CODA = r.CODA;
        e.articolo = r.articolo;
        e.SCONTO = r.SCONTO;
        e.ID_IVA = r.ID_IVA;
        e.PREZZOIVATO = r.PREZZOIVATO;
        e.QUANTITA = r.QUANTITA;
        v.push_back(e);
    }
    return v;
}

// Closes the receipt with one payment type for the whole total. It saves first, then prints
// telling the register whether the save succeeded, and sends the points last.
void TRegCassaModello::IncassoSingolo(int tipo) {
    if (stato_ == TStatoScontrino::ssClose) {
        // No receipt open: the drawer only; the last receipt's head is not saved again.
        try {
            ecr_->ApriCassetto();
        } catch (const std::exception& e) {
            Avviso(e.what());
        }
        return;
    }
    if (testa_) {
        // Any split payment entered before is replaced by a single one for the total.
        incassi_.clear();
        incassi_.push_back({tipo, "", testa_->TOTALEFATTURA});
    }
    EliminaRigheVuote();
    const bool salvato = Salva();
    // The lottery code goes to the register only for type 2, from 1 euro up, and when it is 8
    // characters long; it must be set before the print call.
    if (tipo == 2 && !incassi_.empty() && incassi_[0].CIFRA >= zel::Currency::FromInt(1) && CodLotteria.size() == 8)
        ecr_->SetIDLotteria(CodLotteria);
    // A printing error is shown and goes no further: a saved receipt stays saved and its points
    // are still sent.
    try {
        ecr_->StampaScontrino(ComandoIncasso(tipo), RigheEcr(), salvato);
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
    // A receipt that was not saved earns nothing yet: paying it again posts its points once.
    if (salvato) PuntiShoppingPlus();
    // Not saved: the receipt stays open, to be paid again.
    if (!salvato && stato_ == TStatoScontrino::ssInStampa) SetStatoScontrino(TStatoScontrino::ssOpen);
}

// Gives one row per payment type, highest ID first, each with a zero amount for the cashier to
// fill in.
std::vector<TIncasso> CaricaIncassiMultipli(zel::db::Transaction& tr) {
    std::vector<TIncasso> v;
    zel::db::Statement s(tr, "SELECT ID_TIPO_INCASSO, TIPO_INCASSO FROM TIPO_INCASSO ORDER BY ID_TIPO_INCASSO DESC");
    while (s.Next()) v.push_back({s.GetInt(0), s.IsNull(1) ? "" : s.GetString(1), {}});
    return v;
}

std::string EtichettaCassa(const std::string& nome, bool conRegistratore) {
    return conRegistratore ? nome : nome + " - Nessun registratore di cassa collegato";
}

// Keeps the order and passes zero amounts on as well.
std::vector<TPagamentoEcr> PagamentiEcr(const std::vector<TIncasso>& incassi) {
    std::vector<TPagamentoEcr> v;
    for (const TIncasso& i : incassi) v.push_back({i.ID_TIPO_INCASSO, i.CIFRA});
    return v;
}

// What is still to be paid: 50 with payments of 20 and 10 leaves 20. A negative result means too
// much was entered.
zel::Currency ResiduoIncassi(zel::Currency totale, const std::vector<TIncasso>& incassi) {
    for (const TIncasso& i : incassi) totale -= i.CIFRA;
    return totale;
}

// Adds the rest to a row: with 20 still missing, a row holding 10 becomes 30. Nothing changes when
// the receipt is covered or the row does not exist.
void SaldaIncasso(zel::Currency totale, std::vector<TIncasso>& incassi, std::size_t riga) {
    const zel::Currency r = ResiduoIncassi(totale, incassi);
    if (r <= zel::Currency() || riga >= incassi.size()) return;
    // What the row held counts as not paid: the row takes all that settles the receipt.
    incassi[riga].CIFRA += r;
}

// Checks the document set for this till before a save and returns the message to show, empty when
// it will do. It must be chosen, exist, be of type 11 and have a number series.
std::string RifiutoRegistratore(zel::db::Transaction& tr, int ID_NOMEDOC) {
    if (ID_NOMEDOC <= 0) return kDocumentoCassaMancante;
    const std::string dove = " Sceglierlo in \"Opzioni registratore di cassa\" (\"Cassa\").";
    // The left join still returns a document that has no series, with a null U.ID_NUM, so the two
    // cases get different messages.
    zel::db::Statement s(tr, "SELECT N.NOMEDOC, N.ID_TIPODOC, U.ID_NUM FROM NOMEDOC N LEFT JOIN NUMERAZIONE U "
                             "ON U.ID_NUM = N.ID_NUM WHERE N.ID_NOMEDOC = :N");
    s.Set("N", ID_NOMEDOC);
    if (!s.Next())
        return "Il registratore di cassa impostato per questa postazione (documento N° " + std::to_string(ID_NOMEDOC) +
               ") non esiste: lo scontrino non è stato salvato." + dove;
    const std::string nome = s.IsNull(0) ? std::string() : s.GetString(0);
    if (s.IsNull(1) || s.GetInt(1) != 11)
        return "Il documento \"" + nome + "\" impostato per questa postazione non è un registratore di cassa: lo scontrino "
               "non è stato salvato." + dove;
    if (s.IsNull(2))
        return "Il registratore di cassa \"" + nome + "\" non ha una serie numerica: lo scontrino non è stato salvato. "
               "Assegnargliela in \"Impostazioni documenti\".";
    return {};
}

// Accepts payments that match the total exactly, returning empty text; anything above or below is
// refused.
std::string RifiutoIncassoMultiplo(zel::Currency totale, const std::vector<TIncasso>& incassi) {
    const zel::Currency r = ResiduoIncassi(totale, incassi);
    if (r > zel::Currency()) return "incasso minore del totale scontrino!";
    if (r < zel::Currency()) return "incasso maggiore del totale scontrino!";
    return {};
}

// Starts a split payment by replacing the payments with a fresh row for each type.
void TRegCassaModello::IncassiMultipli() {
    if (!testa_) return;
    incassi_.clear();
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) { incassi_ = CaricaIncassiMultipli(tr); });
}

void TRegCassaModello::ImpostaCifra(std::size_t riga, zel::Currency cifra) { incassi_.at(riga).CIFRA = cifra; }

zel::Currency TRegCassaModello::TotaleIncasso() const { return testa_ ? testa_->TOTALEFATTURA : zel::Currency(); }

zel::Currency TRegCassaModello::Residuo() const { return ResiduoIncassi(TotaleIncasso(), incassi_); }

void TRegCassaModello::Salda(std::size_t riga) { SaldaIncasso(TotaleIncasso(), incassi_, riga); }

// Closes the receipt with several payments. A refusal is returned before anything changes; empty
// text means that the amounts were accepted, while problems in saving or printing are told through
// Avviso.
std::string TRegCassaModello::effetuaIncassoMultiplo() {
    if (std::string no = RifiutoIncassoMultiplo(TotaleIncasso(), incassi_); !no.empty()) return no;
    EliminaRigheVuote();
    const bool salvato = Salva();
    try {
        ecr_->StampaScontrino(ComandiChiusura(PagamentiEcr(incassi_)), RigheEcr(), salvato);
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
    // The receipt opens again so that it can be paid once more, as in IncassoSingolo.
    if (!salvato && stato_ == TStatoScontrino::ssInStampa) SetStatoScontrino(TStatoScontrino::ssOpen);
    return {};
}

// Writes the receipt as a document and returns true once it is stored. It returns false, leaving
// the receipt as it was, when there is no head, no rows, an unsuitable till document, an earlier
// save or an error.
bool TRegCassaModello::Salva() {
    if (!testa_) return false;
    // ID_DOC is set after a successful save, so it guards against storing the same receipt twice.
    if (testa_->ID_DOC != 0) {
        Avviso("Attenzione ! Scontrino già salvato ! (non verrà salvato di nuovo)");
        return false;
    }
    if (righe_.empty()) return false;
    std::string rifiuto;
    Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) { rifiuto = RifiutoRegistratore(tr, testa_->ID_NOMEDOC); });
    if (!rifiuto.empty()) {
        Avviso(rifiuto);
        return false;
    }
    // A copy, so that the receipt numbering switched on here does not affect other users of the
    // shared environment.
    TAmbienteDocumento ad = amb_.Documento;
    ad.NumeraScontrino = true;
    TDocumento d(ad);
    try {
        d.Nuovo(testa_->ID_NOMEDOC, testa_->DATDOC);
        // Comes before the head's fields are set, so that the receipt's own list, date and
        // discounts are the last values written.
        if (testa_->ID_CLI > 0) d.ImpostaCliente(testa_->ID_CLI);
        rDOCMAST& t = d.Testa();
        t.SetID_TIPODOC(11);
        t.FID_CLI = testa_->ID_CLI;
        if (!testa_->ALFADOC.empty()) t.SetALFADOC(testa_->ALFADOC);
        t.SetIVAINC(static_cast<std::int16_t>(testa_->IVAINC));
        t.SetID_IVA(testa_->ID_IVA);
        t.SetID_LISTINO(testa_->ID_LISTINO);
        t.SetFLAG(testa_->FLAG);
        t.SetORACONS(testa_->ORACONS);
        t.SetDATACONS(testa_->DATACONS);
        t.SetSP1({});
        t.SetSP2({});
        t.SetSP3({});
        t.SetSP1_PER({});
        t.SetSP2_PER({});
        t.SetSP3_PER({});
        t.SetID_UT(operatore_.ID_OPERATORE);
        // The document's rows are rebuilt from righe_, starting from none.
        t.FDOCDET.clear();
        for (const TRigaScontrino& r : righe_) {
            rDOCDET x;
            x.Init(0);
            x.SetID_AAA(amb_.Documento.Rec, r.ID_AAA);
            x.SetID_LOTTO(r.ID_LOTTO);
            x.SetID_IVA(r.ID_IVA);
            x.SetPREZZO(r.PREZZO.ToDouble());
            x.SetPREZZOIVATO(r.PREZZOIVATO.ToDouble());
            x.SetIMPONIBILE(r.IMPONIBILE);
            x.SetIMPORTO(r.IMPORTO);
            x.SetSCONTO(r.SCONTO);
            x.SetFIX(r.FIX);
            // Free-text rows, marked by ID -1, carry their text in MEMO; the others use the item's
            // composed description.
            x.SetMEMO(r.ID_AAA == -1 ? r.MEMO : r.articolo);
            x.SetQUANTITA(r.QUANTITA);
            x.SetID_UM(r.ID_UM);
            x.SetPUNTI(r.PUNTI);
            x.SetTOT_PUNTI(r.TOT_PUNTI);
            x.SetCP(static_cast<std::int16_t>(r.CP));
            x.SetCS(r.CS);
            x.SetID_UT(operatore_.ID_OPERATORE);
            t.AggiungiRiga(x);
        }
        t.FDOCMAST_INCASSO.clear();
        for (const TIncasso& i : incassi_) {
            // With several payment types the unused ones are left out; a single payment is kept
            // even at zero, so a receipt with a zero total still records its type.
            if (i.CIFRA.Raw() == 0 && incassi_.size() > 1) continue;
            rDOCMAST_INCASSO x;
            x.SetID_TIPO_INCASSO(i.ID_TIPO_INCASSO);
            x.SetCIFRA(i.CIFRA);
            t.AggiungiIncasso(x);
        }
        // Both a successful result and a valid key are required before the receipt counts as
        // saved.
        if (!d.Salvataggio() || d.Testa().ID_DOC() <= 0) return false;
    } catch (const std::exception& e) {
        // Nothing was kept: the receipt stays as it was, to be paid again.
        Avviso(e.what());
        return false;
    }
    // The key and number are copied back only now; PuntiShoppingPlus and the report need the key.
    testa_->ID_DOC = d.Testa().ID_DOC();
    testa_->NUMDOC = d.Testa().NUMDOC();
    // Records a prize that has no document yet, and only for a known customer. It runs in its own
    // transaction after the save, so a failure here is reported and the receipt stays stored.
    if (testa_->cccPREMIO_RICEVUTO >= 1 && testa_->cccID_DOC == 0 && testa_->ID_CLI > 0) {
        // The campaign prize delivered: recorded on the customer.
        try {
            TTransazioneDati tr(*amb_.Documento.Rec.Dati);
            zel::db::Statement u(tr.Tr(), "UPDATE CCC SET PREMIO_RICEVUTO = :A, ID_DOC_PREMIO = :D WHERE ID_CLI = :C");
            u.Set("A", testa_->cccPREMIO_RICEVUTO);
            u.Set("D", testa_->ID_DOC);
            u.Set("C", testa_->ID_CLI);
            u.Execute();
            tr.Commit();
            // Marks the prize as delivered, so EliminaRiga no longer takes it back.
            testa_->cccID_DOC = testa_->ID_DOC;
        } catch (const std::exception& e) {
            Avviso(std::string("errore nel salvataggio del premio\r\n") + e.what());
        }
    }
    if (amb_.Impostazioni.RegCassa_NEcr == -1) StampaReportScontrino();
    return true;
}

void TRegCassaModello::StampaReportScontrino() {
    // Without a register the receipt is a report of the till's folder ("11-..."); a missing
    // template is told, the receipt staying saved. No printer wired: nothing to print.
    if (!amb_.StampaReport) return;
    try {
        const TImpostazioniCassa& c = amb_.Impostazioni;
        // The template is looked up from the report and model folders for document type 11; a
        // failure here is caught below.
        const std::string file = TemplateDocumento(c.ReportDir, c.ModelliDir, 11, "Reg Cassa Touch.zrp");
        amb_.StampaReport(file,
                          {"Operatore=" + operatore_.OPERATORE, "CodOperatore=" + std::to_string(operatore_.CODICE),
                           "ID_DOC=" + std::to_string(testa_->ID_DOC)},
                          c.Debug);
    } catch (const std::exception& e) {
        Avviso(e.what());
    }
}

// Abandons the receipt without saving. Listeners are called first, while the head and rows are
// still there.
void TRegCassaModello::Cancella() {
    SetStatoScontrino(TStatoScontrino::ssClose);
    testa_.reset();
    righe_.clear();
    incassi_.clear();
}

// Runs on the register's event. The head is kept on purpose: PuntiShoppingPlus still reads it
// after printing, and the closed state makes the next SistemaDOCMAST drop it.
void TRegCassaModello::EcrNuovoScontrino() {
    righe_.clear();
    incassi_.clear();
    SetStatoScontrino(TStatoScontrino::ssClose);
}

// Changes the cashier whose ID Salva writes on documents, and passes the choice on through
// SalvaOperatore. An ID of 0 leaves no operator; one not found in UTENTI is still set, with empty
// name and codes.
void TRegCassaModello::ImpostaOperatore(int ID) {
    // Cleared first, so that nothing of the previous operator remains when the new one is not
    // found.
    operatore_ = {};
    if (ID > 0 && amb_.Documento.Rec.Dati) {
        Lettura(*amb_.Documento.Rec.Dati, [&](zel::db::Transaction& tr) {
            zel::db::Statement s(tr, "SELECT UTENTE, CODICE, CCO FROM UTENTI WHERE ID_UT = :I");
            s.Set("I", ID);
            if (s.Next()) {
                operatore_.OPERATORE = s.IsNull(0) ? "" : s.GetString(0);
                operatore_.CODICE = s.IsNull(1) ? 0 : s.GetInt(1);
                operatore_.CCO = s.IsNull(2) ? "" : s.GetString(2);
            }
        });
        operatore_.ID_OPERATORE = ID;
    }
    amb_.Impostazioni.id_utente = ID;
    if (amb_.SalvaOperatore) amb_.SalvaOperatore(ID);
    if (OnCambiaOperatore) OnCambiaOperatore();
}

void TRegCassaModello::AzzeramentoFiscale() {
    if (ecr_) ecr_->AzzeramentoFiscale();
}
void TRegCassaModello::CopiaScontrino() {
    if (ecr_) ecr_->CopiaUltimoScontrino();
}
void TRegCassaModello::NuovoOperatore(int n) {
    if (ecr_) ecr_->NuovoOperatore(n);
}
void TRegCassaModello::ChiudiOperatore(int n) {
    if (ecr_) ecr_->ChiudiOperatore(n);
}

}  // namespace zelvora
