/*
 * Opens an accounting year by mirroring five of the previous year's seven closing entries, with
 * debit and credit swapped and the closing balance account replaced by the opening one.
 * EseguiApertura reads the old year through a read-only transaction, runs its checks in order and
 * stops at the first that fails, leaving the reason in Messaggio. ScriviAperture then writes the
 * entries in the new year's transaction, and a single commit at the end keeps them together.
 * Closings are found by position, so the order given by ScrittureCausale5 matters throughout.
 */
#include "app/vat/S_Apertura.h"

#include <optional>

#include "app/core/U_ObjComuni.h"
#include "app/core/U_RiferimentiAzienda.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {

// The index counts from zero: 5 takes the sixth closing entry. A row's own place in the table
// matters too, since ScriviAperture treats the last one differently.
struct TAperturaDa {
    int chiusura;  // position among the seven closing entries (0-based)
    const char* descrizione;
};

// Costs and revenues (closings 1 and 2) are not mirrored.
constexpr TAperturaDa kAperture[] = {
    {5, "Apertura conti accesi alle attività"},
    {6, "Apertura conti accesi alle passività"},
    {3, "Apertura conti Clienti"},
    {4, "Apertura conti Fornitori"},
    {2, "Destinazione dell'utile"},
};

// The ids keep the order of ScrittureCausale5, which kAperture relies on. Only the day is
// compared, not the time.
std::vector<int> ChiusureDel(zel::db::Transaction& tr, zel::TDateTime fine) {
    std::vector<int> v;
    for (const TScritturaCausale5& s : ScrittureCausale5(tr))
        if (zel::DateOf(s.DATREG) == zel::DateOf(fine)) v.push_back(s.ID_PN);
    return v;
}

// One entry on that day is enough for the opening to count as done.
bool HaCausale5Del(zel::db::Transaction& tr, zel::TDateTime data) {
    for (const TScritturaCausale5& s : ScrittureCausale5(tr))
        if (zel::DateOf(s.DATREG) == zel::DateOf(data)) return true;
    return false;
}

}  // namespace

// Reads from `precedente`, writes to `aperto`, and returns the new ids in the order of kAperture.
// The caller commits.
std::vector<int> ScriviAperture(zel::db::Transaction& aperto, zel::db::Transaction& precedente,
                                const std::vector<int>& chiusure, zel::TDateTime inizio) {
    std::vector<int> id;
    for (std::size_t n = 0; n < std::size(kAperture); ++n) {
        const TAperturaDa& a = kAperture[n];
        // Row 4 is the profit allocation, the only one where the profit and loss account is
        // replaced; moving rows in kAperture means changing this number.
        const bool risultato = n == 4;
        zel::db::Statement st(precedente, "select DARAV, CIFRA, CCO from PNCONT where ID_PN = :P order by ID_PNCONT");
        // at() throws if the list is too short, rather than reading past its end.
        st.Set("P", chiusure.at(a.chiusura));
        std::vector<TRigaChiusura> righe;
        Currency tot;
        while (st.Next()) {
            std::string cco = st.IsNull(2) ? std::string() : st.GetString(2);
            if (cco == ContoBilancioChiusura) cco = ContoBilancioApertura;
            else if (risultato && cco == ContoPerditeProfitti) cco = ContoUtiliPortatiANuovo;
            const Currency cifra = st.IsNull(1) ? Currency() : st.GetCurrency(1);
            // A "D" row of 100 on the closing balance account becomes an "A" row of 100 on the
            // opening one. Any other side, null included, becomes "D".
            righe.push_back({cco, (st.IsNull(0) ? std::string() : st.GetString(0)) == "D" ? "A" : "D", cifra});
            tot += cifra;
        }
        id.push_back(ScriviScritturaAnnuale(aperto, righe, a.descrizione, tot, inizio));
    }
    return id;
}

TEsitoApertura EseguiApertura(zel::db::Connection& dati, zel::db::Connection& precedente) {
    TEsitoApertura e;
    try {
        zel::db::Transaction prec(precedente, zel::db::TransactionAccess::ReadOnly);
        zel::db::Transaction tr(dati);
        const std::optional<zel::TDateTime> inizioPrec = InizioEsercizioDi(prec), inizio = InizioEsercizioDi(tr);
        if (!inizioPrec || !inizio) {
            e.Messaggio = "Manca la data di inizio dell'esercizio: l'apertura non può essere eseguita !";
            return e;
        }
        const zel::TDateTime fine = FineEsercizioDa(*inizioPrec), fineAnnoInCorso = FineEsercizioDa(*inizio);
        const std::vector<TScritturaCausale5> aperto = ScrittureCausale5(tr);
        // Only the last entry is examined, so this relies on the list ending with the latest date.
        if (!aperto.empty() && zel::DateOf(aperto.back().DATREG) == zel::DateOf(fineAnnoInCorso)) {
            e.Messaggio = "L'apertura non può essere eseguita perchè è già stata fatta la chiusura dei conti !";
            return e;
        }
        const std::vector<int> chiusure = ChiusureDel(prec, fine);
        if (chiusure.empty()) {
            e.Messaggio = "Le chiusure non sono state eseguite nell'anno precedente !";
            return e;
        }
        if (HaCausale5Del(tr, *inizio)) {
            e.Messaggio = "L'apertura è già stata eseguita !";
            e.Chiudi = true;
            return e;
        }
        // An empty text means nothing is missing, and it also leaves Messaggio empty when the
        // opening succeeds.
        e.Messaggio = CausaleChiusureMancante(tr);
        if (!e.Messaggio.empty()) return e;
        // The entries are taken by their place among the closing's seven: any other
        // count would mirror the wrong ones.
        if (chiusure.size() != 7) {
            e.Messaggio = "Nell'anno precedente le scritture di chiusura del " + zel::DateToStr(fine) + " sono " +
                          std::to_string(chiusure.size()) +
                          " invece di 7: verifica le registrazioni in Prima Nota, l'apertura non può essere eseguita !";
            return e;
        }
        e.ID_PN = ScriviAperture(tr, prec, chiusure, *inizio);
        tr.Commit();
        // Set only after Commit has returned, so a failed commit goes to the handler instead.
        e.Fatta = true;
    } catch (const std::exception& x) {
        // If Commit throws, the ids are already filled in but belong to entries that were not
        // kept.
        e.ID_PN.clear();
        e.Messaggio = std::string("Errore durante l'apertura dei conti, nessuna scrittura è stata registrata:\n") + x.what();
    }
    return e;
}

}  // namespace zelvora
