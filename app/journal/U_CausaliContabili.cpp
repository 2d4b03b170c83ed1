/*
 * Loads, checks, saves and deletes accounting causals, each a CAUS row with its template of
 * CAUSCOL rows. An edit starts from NuovaCausale or LeggiCausale, passes through the register and
 * account checks, then ControllaTemplate, and ends in SalvaCausale. The checks report through the
 * caller's notice callback and may change the causal they are given, by clearing an account or
 * reordering rows. SalvaCausale does not run them itself, so the caller has to do so first.
 * Database functions work in the caller's transaction and leave its commit to the caller.
 */
#include "app/journal/U_CausaliContabili.h"

#include <set>

#include "app/core/U_FunzioniDatabase.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::db::Statement;
using zel::db::Transaction;

namespace {
constexpr const char* kACapo = "\r\n";

int Int(const Statement& st, const char* n, int predefinito = 0) { return st.IsNull(n) ? predefinito : st.GetInt(n); }
// Keeps null apart from 0, so a field that was null when read is written back as null on save.
std::optional<int> Opz(const Statement& st, const char* n) {
    if (st.IsNull(n)) return std::nullopt;
    return st.GetInt(n);
}
std::string Txt(const Statement& st, const char* n) { return st.IsNull(n) ? "" : zel::TrimRight(st.GetString(n)); }

// The VAT row is recognised by its account description, in either case, so DES must be filled
// before the template is checked.
bool RigaIva(const TRigaTemplate& r) { return zel::UpperCase(r.DES).find("IVA") != std::string::npos; }
// A lower-case "xx" marks a generic account, one that stands for a whole group; "XX" does not
// count.
bool ConXX(const std::string& cco) { return cco.find("xx") != std::string::npos; }

std::string RifiutoSottoconto(const std::string& elenco) {
    return "Attenzione non è possibile scegliere " + elenco + kACapo + " avendo come soggetto \"Sottoconto\"";
}
}  // namespace

// This N is provisional: on insert SalvaCausale replaces it with the result of ProssimoNumeratore.
TCausaleContabile NuovaCausale(Transaction& tr) {
    TCausaleContabile c;
    c.N = LeggiNumeratore(tr, "CAUS");
    return c;
}

std::optional<TCausaleContabile> LeggiCausale(Transaction& tr, int ID_CAUS) {
    Statement st(tr, "SELECT * FROM CAUS WHERE ID_CAUS = :ID");
    st.Set("ID", ID_CAUS);
    st.Execute();
    if (!st.Next()) return std::nullopt;
    TCausaleContabile c;
    c.ID_CAUS = st.GetInt("ID_CAUS");
    c.DESCON = Txt(st, "DESCON");
    // A null subject reads as 2, the plain account, not as 0, which means customer.
    c.SOGG = Int(st, "SOGG", 2);
    c.REIVA = Int(st, "REIVA");
    c.TNUMPRO = Int(st, "TNUMPRO");
    c.TNUMDOC = Int(st, "TNUMDOC");
    c.TPAG = Int(st, "TPAG");
    c.TINC_PAG = Int(st, "TINC_PAG");
    c.ACC = Int(st, "ACC");
    c.BLOCCO = Int(st, "BLOCCO");
    c.ID_TC = Int(st, "ID_TC");
    c.N = Int(st, "N");
    c.ID_NUM = Opz(st, "ID_NUM");
    c.VELOCE = Opz(st, "VELOCE");
    c.CP = Opz(st, "CP");
    c.TRATEI = Opz(st, "TRATEI");
    // Key order is template order, and SalvaCausale relies on it. Codes are compared trimmed on
    // both sides, so padding blanks do not hide the description.
    Statement r(tr,
                "SELECT C.ID_CAUSCOL, C.CCO, C.DA, C.A, C.CP, C.ID_IVA, "
                "(SELECT FIRST 1 P.DES FROM PDC_IT P WHERE TRIM(P.CCO) = TRIM(C.CCO) ORDER BY P.ID_PDC) AS DES "
                "FROM CAUSCOL C WHERE C.ID_CAUS = :ID ORDER BY C.ID_CAUSCOL");
    r.Set("ID", ID_CAUS);
    r.Execute();
    while (r.Next()) {
        TRigaTemplate t;
        t.ID_CAUSCOL = r.GetInt("ID_CAUSCOL");
        t.CCO = zel::Trim(Txt(r, "CCO"));
        t.DA = Txt(r, "DA");
        if (!r.IsNull("A")) t.A = r.GetString("A");
        t.CP = Opz(r, "CP");
        t.ID_IVA = Opz(r, "ID_IVA");
        t.DES = Txt(r, "DES");
        c.Righe.push_back(std::move(t));
    }
    return c;
}

std::string DescrizioneConto(Transaction& tr, const std::string& CCO) {
    const std::string c = zel::Trim(CCO);
    if (c.empty()) return "";
    Statement st(tr, "SELECT FIRST 1 DES FROM PDC_IT WHERE TRIM(CCO) = :C ORDER BY ID_PDC");
    st.Set("C", c);
    st.Execute();
    return st.Next() && !st.IsNull(0) ? zel::TrimRight(st.GetString(0)) : "";
}

// Returns the box settings for the register type, and overwrites the causal's own values just when
// the register was changed, so reopening a saved causal keeps its choices. With REIVA set, type 1
// and a changed register, TNUMPRO, TNUMDOC and TPAG become 1 while TINC_PAG and ACC become 0. An
// unlisted type gets the same result as no register.
TCaselleCausale ImpostaPerRegistro(TCausaleContabile& c, int tipo, bool cambioRegistro) {
    struct Regola {
        int pro, doc, pag, inc, acc;
        TCaselleCausale caselle;
    };
    Regola r{0, 0, 0, 0, 0, {false, true, true, true, true}};  // no register
    if (c.REIVA != 0) {
        switch (tipo) {
            case 1: r = {1, 1, 1, 0, 0, {true, true, true, false, true}}; break;
            case 2: case 5: r = {0, 1, 1, 0, 0, {false, true, true, true, true}}; break;
            case 3: r = {0, 0, 0, 0, 0, {false, false, false, false, false}}; break;
            case 4: r = {0, 1, 1, 0, 0, {false, true, true, false, true}}; break;
            default: break;
        }
    }
    if (cambioRegistro) {
        c.TNUMPRO = r.pro;
        c.TNUMDOC = r.doc;
        c.TPAG = r.pag;
        c.TINC_PAG = r.inc;
        c.ACC = r.acc;
    }
    return r.caselle;
}

// Refuses a flag of 1 on a type 3 register: it warns, resets the caller's flag to 0 and returns
// false. Other combinations pass unchanged.
bool ControllaTipoRegistro(int tipo, int& flag, const CAvviso& avviso) {
    if (tipo != 3 || flag != 1) return true;
    Avvisa(avviso, MsgTipoRegistro);
    flag = 0;
    return false;
}

// With '7', "7.01.xx" passes, while "7.01.005" fails for lack of "xx" and "3.01.xx" for its first
// digit.
bool ContoGenerico(const std::string& CCO, char iniziale) {
    const std::string c = zel::Trim(CCO);
    return !c.empty() && c[0] == iniziale && ConXX(c);
}

// Checks one row as it is entered. With subject 0 or 1 just the first row is tested, and it must
// be a generic customer ('3') or supplier ('7'); with subject 2 a generic account is refused on
// whichever row. An empty code passes.
bool ControllaConto(const TCausaleContabile& c, std::size_t riga, TRigaTemplate& r, const CAvviso& avviso) {
    const std::string cco = zel::Trim(r.CCO);
    if (cco.empty()) return true;
    // An empty template also counts as first row, whatever index is passed.
    const bool primaRiga = riga == 0 || c.Righe.empty();
    std::string avvertimento;
    if (c.SOGG == 0 && primaRiga && !ContoGenerico(cco, '3'))
        avvertimento = "Il primo sottoconto deve essere un cliente generico !";
    else if (c.SOGG == 1 && primaRiga && !ContoGenerico(cco, '7'))
        avvertimento = "Il primo sottoconto deve essere un fornitore generico !";
    else if (c.SOGG == 2 && ConXX(cco))
        avvertimento = RifiutoSottoconto(std::string(kACapo) + cco + " " + r.DES);
    if (avvertimento.empty()) return true;
    // The refused account is cleared before the notice, whose text was already built from the old
    // values.
    r.CCO.clear();
    r.DES.clear();
    Avvisa(avviso, avvertimento);
    return false;
}

// Puts the first generic account in position 0 and the first VAT row in position 2, and fills the
// other positions with the remaining rows in their old order. Rows B, IVA, xx, C become xx, B,
// IVA, C. Fewer than three rows stay as they are, as there is no position 2.
void RiordinaRighe(std::vector<TRigaTemplate>& righe, const std::function<std::string(const std::string&)>& descrizione) {
    const std::size_t n = righe.size();
    if (n < 3) return;
    // The value n means not found; that position is then filled by an ordinary row.
    std::size_t xx = n, iva = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (xx == n && ConXX(righe[i].CCO)) xx = i;
    }
    // The VAT row is another row than the generic one: a row that is both keeps position 1.
    for (std::size_t i = 0; i < n; ++i)
        if (i != xx && RigaIva(righe[i])) {
            iva = i;
            break;
        }
    if (xx == 0 && iva == 2) return;
    std::vector<std::size_t> destinazione(n, n);  // position -> source row
    if (xx < n) destinazione[0] = xx;
    if (iva < n) destinazione[2] = iva;
    std::size_t libera = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Placed rows are skipped, so the rows left equal the free positions and the search for a
        // free one cannot run past the end.
        if (i == xx || i == iva) continue;
        while (destinazione[libera] != n) ++libera;
        destinazione[libera] = i;
    }
    // The copy is needed because rows are overwritten in place. Account, side and description
    // move, while ID_CAUSCOL stays with its position, so stored keys keep their order and the next
    // read returns the new arrangement.
    const std::vector<TRigaTemplate> prima = righe;
    for (std::size_t p = 0; p < n; ++p) {
        const TRigaTemplate& da = prima[destinazione[p]];
        righe[p].CCO = da.CCO;
        righe[p].DA = da.DA;
        righe[p].DES = descrizione ? descrizione(da.CCO) : da.DES;
    }
}

// Checks the whole template before saving and stops at the first failure with one notice. The
// steps are both sides present, subject, VAT row, reordering, then generic accounts under subject
// 2. An empty template skips the side check, but still fails the VAT check when a register is set
// and accounting is not simplified.
bool ControllaTemplate(TCausaleContabile& c, bool semplificata, const CAvviso& avviso,
                       const std::function<std::string(const std::string&)>& descrizione) {
    const auto& righe = c.Righe;
    bool iva = false, fornitore = false, cliente = false;
    if (!righe.empty()) {
        int dare = 0, avere = 0;
        for (const TRigaTemplate& r : righe) {
            if (r.DA == "D") ++dare;
            if (r.DA == "A") ++avere;
            iva = iva || RigaIva(r);
            fornitore = fornitore || ContoGenerico(r.CCO, '7');
            cliente = cliente || ContoGenerico(r.CCO, '3');
        }
        if (dare == 0 || avere == 0) {
            Avvisa(avviso, "Sono necessari almeno un sottoconto in Dare ed uno in Avere.");
            return false;
        }
    }
    // Simplified accounting skips the subject and VAT checks and the reordering, but not the side
    // check above or the subject 2 check below.
    if (!semplificata) {
        // A template of one or two rows is not tested for its subject here.
        if (righe.size() >= 3) {
            std::string rifiuto;
            if (c.SOGG == 0 && !cliente) rifiuto = "Inserire almeno un cliente fra i sottoconti !";
            if (c.SOGG == 1 && !fornitore) rifiuto = "Inserire almeno un fornitore fra i sottoconti !";
            if (c.SOGG == 2 && (cliente || fornitore))
                rifiuto = "Non si possono inserire clienti o fornitorise come soggetto c'è  sottoconto";
            if (!rifiuto.empty()) {
                Avvisa(avviso, rifiuto);
                return false;
            }
        }
        if (c.REIVA >= 1 && !iva) {
            Avvisa(avviso, "Inserire tra i sottoconti uno con l'iva");
            return false;
        }
        if ((c.SOGG == 0 || c.SOGG == 1) && (cliente || fornitore) && iva) RiordinaRighe(c.Righe, descrizione);
    }
    // Unlike the check above, this one also covers short templates, simplified accounting and
    // generic accounts with another first digit. It names all offending rows in one message.
    if (c.SOGG == 2) {
        std::string elenco;
        for (const TRigaTemplate& r : c.Righe)
            if (ConXX(r.CCO)) elenco += kACapo + zel::Trim(r.CCO) + " " + r.DES;
        if (!elenco.empty()) {
            Avvisa(avviso, RifiutoSottoconto(elenco));
            return false;
        }
    }
    return true;
}

// Returns the key, or 0 with nothing written and no number taken when the description is blank.
// The caller's causal is updated too: it receives its new keys and loses rows without an account.
int SalvaCausale(Transaction& tr, const TGeneratori& gen, TCausaleContabile& c, bool inserimento) {
    c.DESCON = zel::Trim(c.DESCON);
    if (c.DESCON.empty()) return 0;
    if (c.DESCON.size() > 30) c.DESCON.resize(30);
    const bool nuova = inserimento || c.ID_CAUS < 1;
    if (nuova) {
        c.N = ProssimoNumeratore(tr, "CAUS");
        c.ID_CAUS = newID_CAUS(gen, tr);
    }
    // A new key already taken fails the insert instead of overwriting another causal.
    tr.Execute(
        nuova ? "INSERT INTO CAUS (ID_CAUS, DESCON, SOGG, REIVA, TNUMPRO, TNUMDOC, TPAG, CP, TRATEI, TINC_PAG, N, "
                "ACC, BLOCCO, ID_TC, ID_NUM, VELOCE) VALUES (:ID, :DESCON, :SOGG, :REIVA, :TNUMPRO, :TNUMDOC, :TPAG, "
                ":CP, :TRATEI, :TINC_PAG, :N, :ACC, :BLOCCO, :ID_TC, :ID_NUM, :VELOCE)"
              : "UPDATE CAUS SET DESCON = :DESCON, SOGG = :SOGG, REIVA = :REIVA, TNUMPRO = :TNUMPRO, TNUMDOC = :TNUMDOC, "
                "TPAG = :TPAG, CP = :CP, TRATEI = :TRATEI, TINC_PAG = :TINC_PAG, N = :N, ACC = :ACC, BLOCCO = :BLOCCO, "
                "ID_TC = :ID_TC, ID_NUM = :ID_NUM, VELOCE = :VELOCE WHERE ID_CAUS = :ID",
        {{"ID", c.ID_CAUS}, {"DESCON", c.DESCON}, {"SOGG", c.SOGG}, {"REIVA", c.REIVA}, {"TNUMPRO", c.TNUMPRO},
         {"TNUMDOC", c.TNUMDOC}, {"TPAG", c.TPAG}, {"CP", c.CP}, {"TRATEI", c.TRATEI}, {"TINC_PAG", c.TINC_PAG},
         {"N", c.N}, {"ACC", c.ACC}, {"BLOCCO", c.BLOCCO}, {"ID_TC", c.ID_TC}, {"ID_NUM", c.ID_NUM},
         {"VELOCE", c.VELOCE}});
    // Rows without an account are never stored.
    std::vector<TRigaTemplate> righe;
    for (TRigaTemplate& r : c.Righe)
        if (!zel::Trim(r.CCO).empty()) righe.push_back(std::move(r));
    c.Righe = std::move(righe);
    // Stored rows whose keys are missing from this set are deleted: with 10, 11 and 12 stored and
    // 10 and 12 kept, 11 goes.
    std::set<int> tenute;
    for (const TRigaTemplate& r : c.Righe)
        if (r.ID_CAUSCOL > 0) tenute.insert(r.ID_CAUSCOL);
    {
        Statement st(tr, "SELECT ID_CAUSCOL FROM CAUSCOL WHERE ID_CAUS = :ID");
        st.Set("ID", c.ID_CAUS);
        st.Execute();
        // Keys are collected first and the cursor closed, so no delete runs while the same table
        // is still being read.
        std::vector<int> via;
        while (st.Next())
            if (!tenute.count(st.GetInt(0))) via.push_back(st.GetInt(0));
        st.CloseCursor();
        for (int id : via) tr.Execute("DELETE FROM CAUSCOL WHERE ID_CAUSCOL = :ID", {{"ID", id}});
    }
    for (TRigaTemplate& r : c.Righe) {
        // New rows take keys above the kept ones: the key order is the template order.
        const bool nuovaRiga = r.ID_CAUSCOL < 1;
        if (nuovaRiga) r.ID_CAUSCOL = Pk(tr, "ID_CAUSCOL");
        // A side other than "A" is stored as "D", an empty one included.
        tr.Execute(
            nuovaRiga ? "INSERT INTO CAUSCOL (ID_CAUSCOL, ID_CAUS, CCO, DA, A, CP, ID_IVA) "
                        "VALUES (:ID, :CAUS, :CCO, :DA, :A, :CP, :IVA)"
                      : "UPDATE CAUSCOL SET ID_CAUS = :CAUS, CCO = :CCO, DA = :DA, A = :A, CP = :CP, ID_IVA = :IVA "
                        "WHERE ID_CAUSCOL = :ID",
            {{"ID", r.ID_CAUSCOL}, {"CAUS", c.ID_CAUS}, {"CCO", zel::Trim(r.CCO)}, {"DA", r.DA == "A" ? "A" : "D"},
             {"A", r.A}, {"CP", r.CP}, {"IVA", r.ID_IVA}});
    }
    return c.ID_CAUS;
}

// Returns the reason for refusal, or an empty text when no journal entry uses the causal.
// CancellaCausale does not repeat this test, so call this first.
std::string MotivoNonCancellabileCausale(Transaction& tr, int ID_CAUS, const std::string& DESCON) {
    Statement st(tr, "SELECT COUNT(*) FROM PN WHERE ID_CAUS = :ID");
    st.Set("ID", ID_CAUS);
    st.Execute();
    if (st.Next() && st.GetInt(0) > 0)
        return "Impossibile cancellare causale contabile: " + zel::Trim(DESCON) + " perchè già usata in prima !";
    return "";
}

std::string DomandaCancellaCausale(const std::string& DESCON) {
    return std::string("Cancellare la causale contabile: ") + kACapo + "\"" + zel::Trim(DESCON) + "\" ?";
}

// The causal is read before the deletes because its N is needed for the numerator. Template rows
// go before their causal, so none is left pointing to a missing one.
void CancellaCausale(Transaction& tr, int ID_CAUS) {
    if (auto c = LeggiCausale(tr, ID_CAUS)) RipristinaNumeratore(tr, c->N, "CAUS");
    tr.Execute("DELETE FROM CAUSCOL WHERE ID_CAUS = :ID", {{"ID", ID_CAUS}});
    tr.Execute("DELETE FROM CAUS WHERE ID_CAUS = :ID", {{"ID", ID_CAUS}});
}

}  // namespace zelvora
