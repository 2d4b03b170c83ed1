/*
 * Turns a print request into parsed dates, template names and text variables, and fills the layout
 * table BIL with the two amount columns of the European balance sheet. CalcolaBilancioUE is the
 * long path: it adjusts the layout, lets accounts inherit their class, sums balances into the
 * coded rows, then reads the previous year's database in the same way. Signs, rounding, balancing
 * rows and totals follow in that order, each working on the amounts the step before left in
 * memory. The rows live in a map keyed by ORDINAMENTO and reach the table only at the end or at an
 * early stop.
 */
#include "app/vat/S_Bilanci.h"

#include <filesystem>
#include <map>

#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;
using zel::TDateTime;

// A request carries the index in this list, while the template receives the value: index 3 is
// "Conto" with 4 characters, index 4 is "Sottoconto" with 6. LivelloIniziale is an index too, so
// reordering the entries changes the default.
const std::vector<TLivelloBilancio>& LivelliBilancio() {
    static const std::vector<TLivelloBilancio> l{{"Categoria", 1}, {"Gruppo", 2},     {"Capoconto", 3},
                                                 {"Conto", 4},     {"Sottoconto", 6}, {"Sottoconto con dettaglio", 10}};
    return l;
}

std::vector<std::string> ModelliBilancio(TTipoBil tipo) {
    switch (tipo) {
        case TTipoBil::Progressivo: return {"Bilancio progressivo.zrp"};
        case TTipoBil::SezioniContrapposte: return {"Bilancio a sezioni contrapposte.zrp"};
        case TTipoBil::UE: return {"Bilancio IV direttiva CEE.zrp"};
        case TTipoBil::ScopertoClienti: return {"Scoperto clienti.zrp"};
        case TTipoBil::ScopertoFornitori: return {"Scoperto fornitori.zrp"};
        case TTipoBil::LibroInventari: return {"Libro inventari 1.zrp", "Libro inventari 2.zrp"};
        case TTipoBil::Fiscale: return {"Bilancio fiscale.zrp"};
        case TTipoBil::StudiSettore: return {"Studi di settore.zrp"};
    }
    return {};
}

std::optional<bool> LivelloAttivo(TTipoBil tipo) {
    switch (tipo) {
        case TTipoBil::Progressivo:
        case TTipoBil::SezioniContrapposte: return true;
        case TTipoBil::UE:
        case TTipoBil::ScopertoClienti:
        case TTipoBil::ScopertoFornitori: return false;
        default: return std::nullopt;
    }
}

namespace {
std::string Iso(TDateTime d) { return zel::FormatDateTime("yyyy-mm-dd", d); }
}  // namespace

// The dates are checked before anything else, so a refusal comes back with Errore set and with no
// templates or variables. Equal dates pass: a period of one day is valid.
TStampaBilancio PreparaBilancio(const TRichiestaBilancio& r) {
    TStampaBilancio s;
    const std::string dal = zel::Trim(r.Dal), al = zel::Trim(r.Al);
    if (dal.empty() || al.empty() || !zel::TryStrToDate(dal, s.DataDal) || !zel::TryStrToDate(al, s.DataAl)) {
        s.Errore = "Inserire una data valida.";
        return s;
    }
    if (s.DataDal > s.DataAl) {
        s.Errore = "La data iniziale è successiva alla data finale.";
        return s;
    }
    const auto& livelli = LivelliBilancio();
    // An index outside the list falls back to LivelloIniziale instead of being refused.
    const TLivelloBilancio& l =
        livelli[r.Livello >= 0 && r.Livello < static_cast<int>(livelli.size()) ? r.Livello : LivelloIniziale];
    s.Modelli = ModelliBilancio(r.Tipo);
    // TipoBil carries the description of the level, not the kind: index 3 gives "TipoBil=Conto"
    // and "Livello=4".
    s.Variabili = {std::string("TipoBil=") + l.Descrizione, "Livello=" + std::to_string(l.Valore),
                   "Dal=" + Iso(s.DataDal), "Al=" + Iso(s.DataAl)};
    return s;
}

std::string CartellaBilanci(const std::string& reportDir) {
    namespace fs = std::filesystem;
    std::string ultima;
    std::error_code ec;
    // With the error-code overloads a missing or unreadable folder ends the loop and gives an
    // empty result instead of an exception.
    for (fs::directory_iterator it(reportDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        // Names compare as text, character by character, so "43-9" wins over "43-10".
        if (nome.rfind("43-", 0) == 0 && it->is_directory(ec) && nome > ultima) ultima = nome;
    }
    if (ultima.empty()) return {};
    std::string dir = reportDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + ultima + "/";
}

// The end depends on BilDal alone, not on the length of the current period: a first quarter
// starting on 01/01/2024 is compared with 01/01/2023 to 31/12/2023.
std::pair<TDateTime, TDateTime> PeriodoPrecedente(TDateTime BilDal) {
    // Twelve calendar months back: a period starting on 1 February starts on 1 February of the year before.
    return {zel::IncMonth(BilDal, -12), TDateTime{BilDal.Val - 1}};
}

// Works on the scaled integer: q is the whole part cut towards zero, r the size of the remainder.
// 2.50 has an even q and stays 2, 3.50 goes to 4, and -3.50 goes to -4 because the step follows
// the sign of v.
Currency ArrotondaUnitaPari(Currency v) {
    const std::int64_t s = Currency::Scale;
    std::int64_t q = v.Raw() / s, r = v.Raw() % s;
    if (r < 0) r = -r;
    const bool su = r * 2 > s || (r * 2 == s && q % 2 != 0);
    if (su) q += v.Raw() < 0 ? -1 : 1;
    return Currency::FromInt(q);
}

const char* CampoClassificazione(int c) {
    static const char* const campi[] = {"RICLD", "RICL1", "RICL2", "RICL3"};
    return campi[c >= 0 && c < 4 ? c : 0];
}

namespace {

struct TConto {
    TContoDaClassificare c;
    Currency saldo;  // TOTDARE - TOTAVERE
    int ricld = 0;
    int scelta = 0;  // the chosen classification field
};

// The accounts used in the period at level 6, with their balances and classification.
std::vector<TConto> LeggiConti(zel::db::Transaction& tr, TDateTime dal, TDateTime al, int classificazione) {
    // A column name cannot be bound as a parameter, so it is joined into the text;
    // CampoClassificazione returns one of four fixed names whatever the number passed.
    const std::string campo = CampoClassificazione(classificazione);
    zel::db::Statement st(
        tr,
        "SELECT SUM(B.DARE) AS TOTDARE, SUM(B.AVERE) AS TOTAVERE, B.CCOPROG, B.TIPOCONTO, P.ID_PDC, P.DES, "
        "P.RICLD, P." + campo + " AS SCELTA "
        "FROM BILANCI(6, :DAL, :AL) B JOIN PDC_IT P ON B.CCOPROG = P.CCO "
        "GROUP BY B.CCOPROG, B.TIPOCONTO, P.ID_PDC, P.DES, P.RICLD, P." + campo + " ORDER BY B.CCOPROG");
    st.Set("DAL", zel::db::Value(dal)).Set("AL", zel::db::Value(al));
    std::vector<TConto> out;
    while (st.Next()) {
        TConto c;
        const Currency d = st.IsNull(0) ? Currency() : st.GetCurrency(0);
        const Currency a = st.IsNull(1) ? Currency() : st.GetCurrency(1);
        c.saldo = d - a;
        c.c.CCOPROG = zel::Trim(st.GetString(2));
        c.c.TIPOCONTO = st.IsNull(3) ? std::string() : zel::Trim(st.GetString(3));
        c.c.ID_PDC = st.IsNull(4) ? 0 : st.GetInt(4);
        c.c.DES = st.IsNull(5) ? std::string() : st.GetString(5);
        c.ricld = st.IsNull(6) ? 0 : st.GetInt(6);
        // A null classification becomes 0, the value DaClassificare looks for.
        c.scelta = st.IsNull(7) ? 0 : st.GetInt(7);
        out.push_back(std::move(c));
    }
    return out;
}

// The classified accounts of levels 3 and 4 whose children without a classification inherit it.
std::vector<std::pair<std::string, int>> Classificati(zel::db::Transaction& tr) {
    zel::db::Statement st(tr, "SELECT CCO, RICLD FROM PDC_IT WHERE L IN (3, 4) AND RICLD > 0 ORDER BY CCO");
    std::vector<std::pair<std::string, int>> out;
    while (st.Next()) out.emplace_back(zel::Trim(st.GetString(0)), st.GetInt(1));
    return out;
}

// Children without a classification inherit their classified parent's RICLD.
void Eredita(zel::db::Transaction& tr) {
    // The list is read whole before the first UPDATE, so a level 4 account that receives its class
    // here does not hand it on to its own children in the same call. Children that already have a
    // class keep it.
    for (const auto& [cco, r] : Classificati(tr))
        tr.Execute("UPDATE PDC_IT SET RICLD = :R WHERE PADRE = :P AND (RICLD = 0 OR RICLD IS NULL)", {{"R", r}, {"P", cco}});
}

// Tests the chosen field, not RICLD, and leaves out the order accounts ("O"), which may stay
// unclassified without stopping the print.
std::vector<TContoDaClassificare> DaClassificare(const std::vector<TConto>& conti) {
    std::vector<TContoDaClassificare> out;
    for (const TConto& c : conti)
        if (c.scelta == 0 && c.c.TIPOCONTO != "O") out.push_back(c.c);
    return out;
}

struct TUtile {
    Currency SP, CE;
    bool ordineNonZero = false;
};

// Computes the profit twice, from the balance sheet accounts and from the income accounts. With a
// profit of 100, the "P" accounts have 100 more debit than credit and the "E" accounts 100 more
// credit, so the change of sign on CE makes both figures +100 and comparable.
TUtile LeggiUtile(zel::db::Transaction& tr, TDateTime dal, TDateTime al) {
    zel::db::Statement st(tr,
                          "SELECT TIPOCONTO, SUM(DARE), SUM(AVERE) FROM BILANCI(6, :DAL, :AL) GROUP BY TIPOCONTO");
    st.Set("DAL", zel::db::Value(dal)).Set("AL", zel::db::Value(al));
    TUtile u;
    while (st.Next()) {
        const std::string t = st.IsNull(0) ? std::string() : zel::Trim(st.GetString(0));
        const Currency b = (st.IsNull(1) ? Currency() : st.GetCurrency(1)) - (st.IsNull(2) ? Currency() : st.GetCurrency(2));
        if (t == "O" && b > Currency()) u.ordineNonZero = true;
        if (t == "P") u.SP = b;
        if (t == "E") u.CE = -b;
    }
    return u;
}

struct TRiga {
    int id = 0;
    bool codice = false;  // a row with a code receives accounts; the others are totals
    // Index 0 is the requested period (SALDO), index 1 the one before (SALDOP).
    Currency saldo[2];
};

}  // namespace

std::vector<std::pair<int, std::string>> VociBilancioUE(zel::db::Transaction& tr) {
    // The left join keeps a coded row that has no Italian description; its text is then the code
    // and the two blanks.
    zel::db::Statement st(tr,
                          "SELECT B.ID_BIL, B.CODICE, D.DESCR FROM BIL B LEFT JOIN BIL_DES D ON D.ORDINAMENTO = B.ORDINAMENTO "
                          "AND D.ID_LING = 0 WHERE TRIM(COALESCE(B.CODICE, '')) <> '' ORDER BY B.ORDINAMENTO");
    std::vector<std::pair<int, std::string>> out;
    while (st.Next())
        out.emplace_back(st.IsNull(0) ? 0 : st.GetInt(0),
                         zel::Trim(st.GetString(1)) + "  " + (st.IsNull(2) ? std::string() : zel::Trim(st.GetString(2))));
    return out;
}

TEsitoBilancioUE CalcolaBilancioUE(zel::db::Transaction& tr, const CLetturaAnno& anno, TDateTime Dal, TDateTime Al,
                                   int classificazione) {
    TEsitoBilancioUE esito;
    // The layout's adjustments: styles, distinct keys for the total rows, codes.
    for (int o : {70, 125, 126, 306, 329, 330, 366, 384, 404, 414, 415})
        tr.Execute("UPDATE BIL SET STYLE = 'U' WHERE ORDINAMENTO = :O", {{"O", o}});
    for (int o : {36, 85}) tr.Execute("UPDATE BIL SET STYLE = 'u' WHERE ORDINAMENTO = :O", {{"O", o}});
    // The keys, and the code given to row 410 below, must be in place before BIL is read into
    // memory, because that reading decides which rows receive accounts and under which key.
    const int chiavi[][2] = {{36, 0}, {24, -1}, {125, -2}, {61, -3}, {66, -4}, {70, -5}, {85, -6}, {86, -7}, {20, -8}};
    for (const auto& k : chiavi) tr.Execute("UPDATE BIL SET ID_BIL = :I WHERE ORDINAMENTO = :O", {{"I", k[1]}, {"O", k[0]}});
    for (int o : {390, 391, 392, 400, 401, 402, 403, 404}) tr.Execute("UPDATE BIL SET CP = 0 WHERE ORDINAMENTO = :O", {{"O", o}});
    tr.Execute("UPDATE BIL SET DESCR2 = '20)', CODICE = 'E.20' WHERE ORDINAMENTO = 410");

    // Has to run before LeggiConti, which reads the classes from the chart; otherwise accounts
    // that could inherit one would be reported as unclassified.
    Eredita(tr);

    std::map<int, TRiga> righe;  // by ORDINAMENTO
    std::map<int, int> perId;    // ID_BIL of the rows with a code -> ORDINAMENTO
    {
        zel::db::Statement st(tr, "SELECT ORDINAMENTO, ID_BIL, CODICE FROM BIL");
        while (st.Next()) {
            TRiga r;
            r.id = st.IsNull(1) ? 0 : st.GetInt(1);
            r.codice = !st.IsNull(2) && !zel::Trim(st.GetString(2)).empty();
            const int o = st.GetInt(0);
            righe[o] = r;
            if (r.codice) perId[r.id] = o;
        }
    }
    // Writes both columns of every row in the map, zeros included, so no amount of an earlier run
    // survives. A row number added to the map but absent from BIL updates nothing.
    auto scrivi = [&] {
        for (const auto& [o, r] : righe)
            tr.Execute("UPDATE BIL SET SALDO = :S, SALDOP = :P WHERE ORDINAMENTO = :O",
                       {{"S", r.saldo[0]}, {"P", r.saldo[1]}, {"O", o}});
    };
    // The amount goes to the row whose key equals the account's RICLD, whichever field was chosen
    // for the check; an account whose RICLD matches no coded row adds to none.
    auto somma = [&](const std::vector<TConto>& conti, int p) {
        for (const TConto& c : conti)
            if (auto it = perId.find(c.ricld); it != perId.end()) righe[it->second].saldo[p] += c.saldo;
    };

    const std::vector<TConto> conti = LeggiConti(tr, Dal, Al, classificazione);
    somma(conti, 0);
    esito.DaClassificare = DaClassificare(conti);
    // Even when stopping, the rows are written: they hold plain sums, without signs, rounding or
    // totals.
    if (!esito.DaClassificare.empty()) {
        scrivi();
        return esito;
    }

    const auto [pDal, pAl] = PeriodoPrecedente(Dal);
    std::vector<TConto> contiP;
    TUtile utileP;
    // The results are copied into locals because they are needed after the other database's
    // transaction has been left. Eredita updates that year's chart, so the transaction must allow
    // writing.
    anno(1, [&](zel::db::Transaction& p) {
        Eredita(p);
        contiP = LeggiConti(p, pDal, pAl, classificazione);
        utileP = LeggiUtile(p, pDal, pAl);
    });
    esito.DaClassificare = DaClassificare(contiP);
    if (!esito.DaClassificare.empty()) {
        esito.AnnoPrecedente = true;
        scrivi();
        return esito;
    }
    somma(contiP, 1);

    // The profit of both periods, from the whole journal of each.
    const TUtile utile = LeggiUtile(tr, Dal, Al);
    if (utile.ordineNonZero) esito.Avvisi.push_back(MsgContiOrdine);
    if (utile.CE != utile.SP) esito.Avvisi.push_back(MsgUtileDiverso);
    if (utileP.ordineNonZero) esito.Avvisi.push_back(MsgContiOrdine);
    // Row 85 is stored negated because it lies in the range 76 to 124 turned below: a profit of
    // 100 goes in as -100 and comes out as 100. Row 415 is outside those ranges and takes its
    // final sign at once.
    righe[85].saldo[0] = -utile.SP;
    righe[415].saldo[0] = utile.CE;
    righe[85].saldo[1] = -utileP.SP;
    righe[415].saldo[1] = utileP.CE;

    // Liabilities, equity and revenues show credit balances as positive amounts.
    const int segni[][2] = {{76, 124}, {300, 305}, {340, 365}, {370, 383}, {389, 413}};
    // The ranges do not overlap, so a row is turned at most once; an overlap would cancel the
    // change.
    for (auto& [o, r] : righe)
        for (const auto& s : segni)
            if (o >= s[0] && o <= s[1]) {
                r.saldo[0] = -r.saldo[0];
                r.saldo[1] = -r.saldo[1];
            }

    // Pair i feeds T[i + 1]. Some ranges contain others on purpose: a coded row 80 adds to both
    // T[4] and T[5], and a coded row 10 to both T[1] and T[3].
    const int sezioni[][2] = {{4, 35},    {37, 65},   {-1000000, 69}, {76, 124}, {76, 85},  {300, 305},
                              {310, 328}, {340, 365}, {370, 383},     {389, 403}, {410, 413}};
    for (int p = 0; p < 2; ++p) {
        Currency T[12];  // T[1] .. T[11]
        for (auto& [o, r] : righe) {
            if (!r.codice) continue;
            // Rows are rounded before they are summed, so the totals agree with the rounded rows
            // rather than with the exact balances.
            r.saldo[p] = ArrotondaUnitaPari(r.saldo[p]);
            for (int i = 0; i < 11; ++i)
                if (o >= sezioni[i][0] && o <= sezioni[i][1]) T[i + 1] += r.saldo[p];
        }
        // Assets and liabilities balance on the other reserves.
        const Currency d = T[3] - T[4];
        // With assets of 1000 and liabilities of 999 after rounding, row 83 takes the missing 1.
        // It belongs to both 76..124 and 76..85, hence the same correction to T[4] and T[5].
        righe[83].saldo[p] += d;
        T[4] += d;
        T[5] += d;
        // The income statement's rows add up to the year's result.
        const Currency ce = p == 0 ? utile.CE : utileP.CE;
        // T[11] is a cost with its sign turned, so the result before it is ce - T[11]. With ce 78,
        // T[11] -22 and the other sections adding up to 99, x is 78 - 99 + 22 = 1 and goes to row
        // 392; a negative x goes to row 403.
        const Currency x = ce - (T[6] - T[7] + T[8] + T[9] + T[10]) - T[11];
        if (x > Currency()) righe[392].saldo[p] += x;
        if (x < Currency()) righe[403].saldo[p] += x;
        // Rows 392 and 403 both lie in 389..403, so T[10] must follow them; row 405 then equals ce
        // - T[11].
        T[10] += x;
        const std::pair<int, Currency> totali[] = {
            {36, T[1]},  {66, T[2]},         {70, T[3]},  {86, T[5]},  {125, T[4]},
            {306, T[6]}, {329, T[7]},        {330, T[6] - T[7]},       {366, T[8]},
            {384, T[9]}, {404, T[10]},       {405, T[6] - T[7] + T[8] + T[9] + T[10]}, {414, T[11]}};
        // Assigned last, so the totals include the balancing amounts and replace whatever these
        // rows held.
        for (const auto& [o, v] : totali) righe[o].saldo[p] = v;
    }
    scrivi();
    return esito;
}

}  // namespace zelvora
