/*
 * Numbers, checks, writes and deletes journal entries and hands out document numbers, all inside a
 * transaction supplied by the caller. A save goes through one path: the lines are normalised and
 * balanced, the stored print and lock flags can refuse it, missing numbers are drawn, dropped rows
 * are deleted, and only then is the record written and its due dates carried to the following
 * year. Refusals are thrown as EScritturaPN and nothing here commits or rolls back, so that
 * decision stays with the caller. Document numbering is a separate pair of steps: one reads the
 * next number, the other advances it.
 */
#include "app/journal/U_NumerazionePN.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <tuple>

#include "app/core/U_FunzioniGlobali.h"
#include "app/journal/U_ScadenzeAnni.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"

namespace zelvora {

namespace {

// A NULL column reads as 0, which is why the tests in this file treat 0 and NULL flags or keys
// alike.
int Intero(zel::db::Statement& st, int i) { return st.IsNull(i) ? 0 : static_cast<int>(st.GetInt64(i)); }

// Deletes the rows of `tabella` of entry `idPn` whose key is not in `tenere`.
void EliminaAltre(zel::db::Transaction& tr, const char* tabella, const char* chiave, int idPn,
                  const std::set<int>& tenere, const char* altro = "", const std::function<void(int)>& prima = {}) {
    // The keys are collected first and the inner block closes the cursor before any row is
    // deleted. Table, key and extra condition are pasted into the SQL text, so they must be
    // constants of the code; only values go in as parameters.
    std::vector<int> via;
    {
        zel::db::Statement st(tr, std::string("Select ") + chiave + " From " + tabella + " Where ID_PN = :P" + altro);
        st.Set("P", idPn);
        while (st.Next())
            if (!tenere.count(Intero(st, 0))) via.push_back(Intero(st, 0));
    }
    for (int k : via) {
        // Runs while the row still exists, so the callback can deal with whatever depends on it
        // before the delete.
        if (prima) prima(k);
        zel::db::Statement d(tr, std::string("Delete From ") + tabella + " Where " + chiave + " = :K");
        d.Set("K", k);
        d.Execute();
    }
}

// The entry's VAT lines are those stored (rate and amounts, in any order).
bool StessiImportiIva(zel::db::Transaction& tr, const rPN& pn) {
    // Multisets make the order of the lines irrelevant but still count duplicates: two equal lines
    // stored against one in memory is a difference. Amounts are compared as raw integers, with no
    // rounding tolerance.
    std::multiset<std::tuple<int, std::int64_t, std::int64_t, std::int64_t>> prima, dopo;
    zel::db::Statement st(tr, "Select ID_IVA, IMPONIBILE, IMPOSTA, IMPORTO From REIV Where ID_PN = :P");
    st.Set("P", pn.ID_PN());
    auto Raw = [&](int i) { return st.IsNull(i) ? std::int64_t{0} : st.GetCurrency(i).Raw(); };
    while (st.Next()) prima.insert({Intero(st, 0), Raw(1), Raw(2), Raw(3)});
    for (const rREIV& r : pn.REIV())
        dopo.insert({r.ID_IVA(), r.IMPONIBILE().Raw(), r.IMPOSTA().Raw(), r.IMPORTO().Raw()});
    return prima == dopo;
}

}  // namespace

// A result with ID_REG 0 means there is no such register; callers test that instead of catching an
// error.
TRegistroIvaPN LeggiRegistroIva(zel::db::Transaction& tr, int riva) {
    TRegistroIvaPN r;
    if (riva <= 0) return r;
    zel::db::Statement st(tr, "Select ID_REG, REGISTRO, TIPO, NPROT, P_NPROT From REGISTRI_IVA Where ID_REG = :R");
    st.Set("R", riva);
    if (st.Next()) {
        r.ID_REG = Intero(st, 0);
        r.REGISTRO = st.IsNull(1) ? "" : st.GetString(1);
        r.TIPO = Intero(st, 2);
        r.NPROT = Intero(st, 3);
        r.P_NPROT = Intero(st, 4);
    }
    return r;
}

// This number is the one ScriviScrittura stores; the provisional variant differs only in the flag
// passed on.
int NuovoNREG(zel::db::Transaction& tr) { return rPN::NuovoNREG(tr, true); }
int NREGProvvisorio(zel::db::Transaction& tr) { return rPN::NuovoNREG(tr, false); }

// The number comes from the register that Numeratore() names, which may differ from `riva` when
// registers share a sequence. An unknown register throws, since an entry must not be stored with
// an invented protocol.
int NuovoProtocollo(zel::db::Transaction& tr, int riva) {
    const TRegistroIvaPN r = LeggiRegistroIva(tr, riva);
    if (r.ID_REG == 0) throw EScritturaPN("Registro iva inesistente: " + std::to_string(riva));
    zel::db::Statement st(tr, "Select N From NUM_PROTOCOLLO(:P)");
    st.Set("P", r.Numeratore());
    if (!st.Next() || st.IsNull(0)) throw EScritturaPN("Registro iva inesistente: " + std::to_string(r.Numeratore()));
    return Intero(st, 0);
}

int ProtocolloProvvisorio(zel::db::Transaction& tr, int riva) {
    const TRegistroIvaPN r = LeggiRegistroIva(tr, riva);
    if (r.ID_REG == 0) return 0;
    const TRegistroIvaPN n = r.Numeratore() == r.ID_REG ? r : LeggiRegistroIva(tr, r.Numeratore());
    // Only reads the counter, so nothing is used up and another save may take the same number
    // first. A counter of 0 is shown as 1.
    return std::max(n.NPROT, 1);
}

// Turns negative amounts into positive ones on the opposite side: D with -50.00 becomes A with
// 50.00. Sides are also put in upper case, which VerificaScrittura relies on when it compares with
// "D" and "A". A line without a side keeps it empty and is left for that check to refuse.
void NormalizzaRighe(rPN& pn) {
    std::vector<rPNCONT> righe = pn.PNCONT();
    for (rPNCONT& r : righe) {
        std::string d = r.DARAV();
        std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (r.CIFRA() < zel::Currency()) {
            r.SetCIFRA(-r.CIFRA());
            if (d == "D") d = "A";
            else if (d == "A") d = "D";
        }
        r.SetDARAV(d);
    }
    pn.SetPNCONT(std::move(righe));
}

void VerificaScrittura(const rPN& pn) {
    zel::Currency dare, avere;
    int n = 0;
    for (const rPNCONT& r : pn.PNCONT()) {
        ++n;
        // Zero lines are skipped before the side and account checks, so an empty template row does
        // not block the save.
        if (r.CIFRA() == zel::Currency()) continue;
        if (r.DARAV() == "D") dare += r.CIFRA();
        else if (r.DARAV() == "A") avere += r.CIFRA();
        else
            throw EScritturaPN("La riga " + std::to_string(n) +
                               " della registrazione non ha il lato dare o avere, non può essere salvata");
        if (r.CCO().empty())
            throw EScritturaPN("La riga " + std::to_string(n) +
                               " della registrazione non ha il sottoconto, non può essere salvata");
    }
    // Both totals are rounded to two decimals before the comparison, so a difference that
    // disappears at cents does not count as an imbalance.
    if (Arrotonda(dare, 2) != Arrotonda(avere, 2))
        throw EScritturaPN("La registrazione non pareggia, non può essere salvata");
}

// Changes `pn` as it goes (normalised lines, print flags, key, numbers), so after an exception the
// caller's record may already differ from what was passed in. A key below 1 means a new entry.
int ScriviScrittura(zel::db::Transaction& tr, rPN& pn, const TOpzioniScrittura& opz) {
    NormalizzaRighe(pn);
    VerificaScrittura(pn);
    const bool nuova = pn.ID_PN() < 1;
    if (!nuova) {
        zel::db::Statement st(tr, "Select Coalesce(STAMPATO, 0), Coalesce(BLOCCO, 0), Coalesce(STAMIVA, 0) From PN Where ID_PN = :P");
        st.Set("P", pn.ID_PN());
        if (st.Next()) {
            // The print flags belong to the prints: a save keeps the stored ones.
            pn.SetSTAMPATO(static_cast<std::int16_t>(Intero(st, 0)));
            pn.SetSTAMIVA(static_cast<std::int16_t>(Intero(st, 2)));
            // A definitive VAT register print freezes only the VAT lines: with the same rates and
            // amounts the save goes on. The journal print tested next refuses every change.
            if (Intero(st, 2) != 0 && !StessiImportiIva(tr, pn))
                throw EScritturaPN(
                    "Impossibile modificare gli importi di questa scrittura perchè sono già stati stampati nel Registro "
                    "Iva in modo definitivo.");
            if (Intero(st, 0) == 1)
                throw EScritturaPN(
                    "Impossibile modificare questa scrittura perchè è già stata stampata sul libro giornale in modo "
                    "definitivo");
            // Both the stored flag and the incoming one count, so without the permission a user
            // can neither edit or unlock a locked entry nor lock an open one.
            if ((Intero(st, 1) == 1 || pn.BLOCCO() == 1) && !opz.PotereBlocco)
                throw EScritturaPN("La scrittura è bloccata: non hai il permesso di modificarla");
        }
    } else if (pn.BLOCCO() == 1 && !opz.PotereBlocco) {
        throw EScritturaPN("Non hai il permesso di bloccare le scritture");
    }
    const TRegistroIvaPN reg = LeggiRegistroIva(tr, pn.RIVA());
    if (nuova) {
        pn.SetID_PN(rPN::NuovoID_PN(tr));
        pn.SetNREG(NuovoNREG(tr));
        // Only purchase registers draw their protocol here; for other registers NPROT stays as the
        // caller set it.
        if (opz.NumeraProtocollo && reg.TIPO == static_cast<int>(riAcquisti)) pn.SetNPROT(NuovoProtocollo(tr, pn.RIVA()));
    } else {
        // A stored entry keeps its numbers and draws one only where it is missing, so saving it
        // again does not use up the sequence.
        if (pn.NREG() < 1) pn.SetNREG(NuovoNREG(tr));
        if (opz.NumeraProtocollo && reg.TIPO == static_cast<int>(riAcquisti) && pn.NPROT() < 1)
            pn.SetNPROT(NuovoProtocollo(tr, pn.RIVA()));
    }
    // Stands in when the caller gives no TAnnoSeguente, so the code below can use `anni` without
    // testing for null.
    TAnnoSeguente soloAperto(tr, nullptr);
    TAnnoSeguente& anni = opz.Anni ? *opz.Anni : soloAperto;
    // The due dates repeat the entry's subject and document data.
    std::vector<rSCADFA> scad = pn.SCADFA();
    // Built after the numbering above, so it starts from a record that already has its key, NREG
    // and NPROT.
    const TScritturaScadenze dati = DatiScrittura(pn);
    for (rSCADFA& s : scad) DatiScritturaInScadenza(s, dati);
    pn.SetSCADFA(std::move(scad));
    if (!nuova) {
        std::set<int> righe, iva, scadenze;
        for (const auto& r : pn.PNCONT()) righe.insert(r.ID_PNCONT());
        for (const auto& r : pn.REIV()) iva.insert(r.ID_REIV());
        for (const auto& r : pn.SCADFA()) scadenze.insert(r.ID_SCADFA());
        if (opz.SostituisciScadenze) {
            // A paid due date blocks the save only if the entry no longer holds it. The test comes
            // before any deletion. Without SostituisciScadenze, stored due dates absent from `pn`
            // are left alone.
            for (const rSCADFA& p : anni.ScadenzePagate(pn.ID_PN()))
                if (!scadenze.count(p.ID_SCADFA()))
                    throw EScritturaPN(
                        "Sono presenti delle scadenze già pagate: le scadenze della scrittura non possono essere "
                        "sostituite");
            EliminaAltre(tr, "SCADFA", "ID_SCADFA", pn.ID_PN(), scadenze, " And ANNO = 0",
                         [&anni](int id) { anni.CancellaScadenzaAnnoSeguente(id); });
        }
        // The deletions use keys gathered before SalvaIn; run after it, they could remove rows
        // that it had just inserted.
        EliminaAltre(tr, "PNCONT", "ID_PNCONT", pn.ID_PN(), righe);
        EliminaAltre(tr, "REIV", "ID_REIV", pn.ID_PN(), iva);
    }
    pn.SalvaIn(tr);
    if (anni.Attivo())
        for (const rSCADFA& d : pn.SCADFA()) anni.SincronizzaScadenzaAnnoSeguente(d);
    return pn.ID_PN();
}

// An empty string means deletion is allowed. The journal print counts only at exactly 1, the VAT
// print at any value other than 0.
std::string DivietoEliminazione(int STAMPATO, int STAMIVA) {
    if (STAMPATO == 1)
        return "Impossibile Eliminare questa scrittura perchè è già stata stampata sul libro giornale in modo definitivo";
    if (STAMIVA != 0)
        return "Impossibile Eliminare questa scrittura perchè è già stata stampata sul Registro Iva in modo definitivo.";
    return {};
}

// An entry that no longer exists is silently accepted. All refusals come before the first change,
// and the due-date work comes before the delete because it looks things up by the entry's key.
void EliminaScrittura(TAnnoSeguente& anni, int idPn, bool potereBlocco) {
    zel::db::Transaction& tr = anni.Aperto();
    zel::db::Statement st(tr, "Select STAMPATO, STAMIVA, Coalesce(BLOCCO, 0) From PN Where ID_PN = :P");
    st.Set("P", idPn);
    if (!st.Next()) return;
    if (const std::string no = DivietoEliminazione(Intero(st, 0), Intero(st, 1)); !no.empty()) throw EScritturaPN(no);
    if (Intero(st, 2) == 1 && !potereBlocco)
        throw EScritturaPN("La scrittura è bloccata: non hai il permesso di eliminarla");
    st.CloseCursor();
    // A settled due date would go with the entry and leave its collection behind.
    if (anni.ControllaScadenzaPagataAnnoSeguente(idPn)) throw EScritturaPN(kScritturaConScadenzePagate);
    // What this entry settled is owed again once it is gone.
    anni.RiapriScadenzeSaldateDa(idPn);
    // The copies in the following year go with the entry's own due dates.
    if (anni.Attivo()) anni.CancellaScadenzeScrittura(idPn);
    zel::db::Statement d(tr, "Delete From PN Where ID_PN = :P");
    d.Set("P", idPn);
    d.Execute();
}

bool PotereBloccoPN(zel::db::Transaction& tr) {
    try {
        // RDB$DATABASE holds one row, so the count is 1 or 0. It is 1 for SYSDBA, for the owner of
        // the database, or for a user granted membership (privilege M) of the role ZEL_BLOCCO_PN.
        zel::db::Statement st(tr,
                              "Select Count(*) From RDB$DATABASE Where Upper(CURRENT_USER) = 'SYSDBA' Or "
                              "Exists(Select 1 From RDB$RELATIONS Where RDB$RELATION_NAME = 'RDB$DATABASE' And "
                              "Trim(RDB$OWNER_NAME) = CURRENT_USER) Or Exists(Select 1 From RDB$USER_PRIVILEGES "
                              "Where RDB$USER = CURRENT_USER And RDB$PRIVILEGE = 'M' And Trim(RDB$RELATION_NAME) = "
                              "'ZEL_BLOCCO_PN')");
        return st.Next() && st.GetInt64(0) > 0;
    } catch (const std::exception&) {
        // A failed query denies the permission instead of stopping the caller.
        return false;
    }
}

namespace {

struct TNumerazioneDoc {
    int ID_NUM = 0, NUM = 0, PRE_POST = 0;
    std::string CAR;
};

// ID_NUM stays 0 when the document type has no numbering. A NULL counter counts as 1, the first
// number to give.
TNumerazioneDoc LeggiNumerazioneDoc(zel::db::Transaction& tr, int idNomeDoc) {
    TNumerazioneDoc n;
    zel::db::Statement st(tr, "Select u.ID_NUM, Coalesce(u.NUM, 1), u.CAR, Coalesce(u.PRE_POST, 0) From NOMEDOC d "
                              "Inner Join NUMERAZIONE u On u.ID_NUM = d.ID_NUM Where d.ID_NOMEDOC = :D");
    st.Set("D", idNomeDoc);
    if (st.Next()) {
        n.ID_NUM = Intero(st, 0);
        n.NUM = Intero(st, 1);
        n.CAR = st.IsNull(2) ? std::string() : zel::Trim(st.GetString(2));
        n.PRE_POST = Intero(st, 3);
    }
    return n;
}

}  // namespace

// NUM is the next number to give, and reading it does not advance it. With NUM 12 and CAR "/A" the
// result is "12/A", or "/A12" when PRE_POST is 1.
std::string ProssimoNumeroDocumento(zel::db::Transaction& tr, int idNomeDoc) {
    const TNumerazioneDoc n = LeggiNumerazioneDoc(tr, idNomeDoc);
    if (n.ID_NUM == 0) return {};
    const std::string num = std::to_string(n.NUM);
    if (n.CAR.empty()) return num;
    return n.PRE_POST == 1 ? n.CAR + num : num + n.CAR;
}

// Moves the counter past the number actually used. With CAR "/A", the text "12/a" is reduced to 12
// and NUM becomes 13, unless it is already 13 or more, so a late low number never sets it back.
// Text that is not a plain number just adds 1.
void AvanzaNumerazioneDocumento(zel::db::Transaction& tr, int idNomeDoc, const std::string& testo) {
    const TNumerazioneDoc n = LeggiNumerazioneDoc(tr, idNomeDoc);
    if (n.ID_NUM == 0) return;
    // The series characters out (case ignored), the rest must be a whole number.
    std::string t = zel::UpperCase(testo);
    const std::string car = zel::UpperCase(n.CAR);
    if (!car.empty())
        for (std::size_t p; (p = t.find(car)) != std::string::npos;) t.erase(p, car.size());
    t = zel::Trim(t);
    long long v = -1;
    // At most nine digits are accepted, so the value plus one still fits the int that NUM is read
    // into.
    if (!t.empty() && t.size() < 10 && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        v = std::stoll(t);
    // The advance and its read are one statement, so two saves never share a number.
    zel::db::Statement st(tr, v < 0 ? "Update NUMERAZIONE Set NUM = Coalesce(NUM, 1) + 1 Where ID_NUM = :N"
                                    : "Update NUMERAZIONE Set NUM = :V Where ID_NUM = :N And Coalesce(NUM, 1) < :V");
    st.Set("N", n.ID_NUM);
    if (v >= 0) st.Set("V", static_cast<std::int64_t>(v + 1));
    st.Execute();
}

}  // namespace zelvora
