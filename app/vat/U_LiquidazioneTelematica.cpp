/*
 * Builds the quarterly electronic VAT communication, from the choice of quarter to the XML text.
 * CalcolaComunicazione checks that the registers are final, then joins each period's settlement
 * row with its operation totals in FigureModulo, giving one module per quarter or per active
 * month. SalvaModuli and LeggiModuli store and reload those modules, while the header row has its
 * own create, save, read and delete functions. ScriviLipe turns a header and its modules into XML
 * without touching the database. Causes and rates listed in the two exclusion tables stay out of
 * the operation totals.
 */
#include "app/vat/U_LiquidazioneTelematica.h"

#include <map>

#include <libxml/tree.h>

#include <memory>

#include "app/core/U_RiferimentiAzienda.h"
#include "platform/core/Format.h"
#include "platform/core/Text.h"
#include "platform/db/OpenDataset.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

using zel::Currency;

namespace {
const char* const NomiMesi[] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",  "Maggio",   "Giugno",
                                "Luglio",  "Agosto",   "Settembre", "Ottobre", "Novembre", "Dicembre"};
// The trailing space lets CaricaTrimestri append the year directly.
const char* const NomiTrimestri[] = {"I° trimestre ", "II° trimestre ", "III° trimestre ", "IV° trimestre "};

zel::TDateTime UltimoGiorno(int anno, int mese) { return zel::EncodeDate(anno, mese, zel::DaysInMonth(anno, mese)); }

// The SQL must use both :DAL and :AL and give a single amount. Sum over no rows returns null,
// which counts as zero.
Currency Somma(zel::db::Transaction& tr, const std::string& sql, zel::TDateTime Dal, zel::TDateTime Al) {
    zel::db::Statement st(tr, sql);
    st.Set("DAL", Dal).Set("AL", Al);
    return st.Next() && !st.IsNull(0) ? st.GetCurrency(0) : Currency();
}

std::string Maiuscolo(const std::string& s) { return zel::UpperCase(s); }
}  // namespace

// The result follows the calendar, first to fourth quarter, so a quarter's index is its number
// minus 1; SalvaTestata relies on this.
std::vector<TTrimestre> CaricaTrimestri(zel::TDateTime inizio, zel::TDateTime fine) {
    const int S = zel::YearOf(inizio), E = zel::YearOf(fine), m = zel::MonthOf(inizio);
    std::vector<TTrimestre> out;
    for (int q = 0; q < 4; ++q) {
        const int primo = 3 * q + 1;
        // In a fiscal year across two calendar years, quarters before the starting month belong to
        // the second one. From 01/07/2023 to 30/06/2024, January gives 2024 and July gives 2023,
        // so the first entry is later in time than the third.
        const int anno = S == E ? S : (primo >= m ? S : E);
        TTrimestre t;
        t.Nome = NomiTrimestri[q] + std::to_string(anno);
        t.Anno = anno;
        t.Dal = zel::EncodeDate(anno, primo, 1);
        t.Al = UltimoGiorno(anno, primo + 2);
        // Month names count from zero: for the second quarter primo is 4, and k = 0 reads index 3,
        // "Aprile".
        for (int k = 0; k < 3; ++k)
            t.Mesi[k] = {NomiMesi[primo + k - 1], zel::EncodeDate(anno, primo + k, 1), UltimoGiorno(anno, primo + k)};
        out.push_back(t);
    }
    return out;
}

TTotaliOperazioni TotaliOperazioni(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    // The settings table APP is no table of VAT natures: lines are not filtered by it.
    const std::string base =
        "Select Sum(V.IMPONIBILE) From PN P Join REIV V On V.ID_PN = P.ID_PN Join CAUS C On C.ID_CAUS = P.ID_CAUS "
        "Join REGISTRI_IVA R On R.ID_REG = P.RIVA Join IVA I On I.ID_IVA = V.ID_IVA Where P.RIVA = C.REIVA ";
    // Coalesce matters here: one null id in the list would make NOT IN unknown for each line and
    // bring the total to nothing. The operation letter is 'P' for purchases and 'A' for sales.
    auto esclusi = [](const char* op) {
        return std::string(" and P.ID_CAUS not in (Select Coalesce(ID_CAUS, 0) From LIQ_TEL_CAUS_ES Where OPERAZIONI = '") +
               op + "') and V.ID_IVA not in (Select Coalesce(ID_IVA, 0) From LIQ_TEL_IVA_ES Where OPERAZIONI = '" + op + "')";
    };
    TTotaliOperazioni t;
    // Purchases flagged COMPETENZADF count by document date, the others by registration date. A
    // flagged invoice dated 28/03 and registered on 03/04 falls in the first quarter, and the
    // second does not count it again.
    t.Acquisti = Somma(tr,
                       base + "and R.TIPO = 1 and ((P.DATREG between :DAL and :AL and Coalesce(P.COMPETENZADF, 0) = 0) or "
                              "(P.DATDOC between :DAL and :AL and P.COMPETENZADF = 1))" + esclusi("P"),
                       Dal, Al);
    // Sales go by registration date alone, whatever COMPETENZADF says.
    t.Vendite = Somma(tr, base + "and R.TIPO <> 1 and P.DATREG between :DAL and :AL" + esclusi("A"), Dal, Al);
    return t;
}

// The filters repeat those of TotaliOperazioni. Change both together, or the detail shown will no
// longer add up to the totals declared.
zel::db::Dataset DettaglioOperazioni(zel::db::Transaction& tr, char tipo, zel::TDateTime Dal, zel::TDateTime Al) {
    const bool acquisti = tipo == 'P';
    // Any type other than 'P' is treated as sales. Only one of two fixed letters reaches the SQL
    // text; the dates are bound.
    const std::string op = acquisti ? "P" : "A";
    // APP only names the VAT type: a rate without its row still counts, as in the totals.
    const std::string sql =
        "Select R.REGISTRO, A.TIPOIVA, C.DESCON, I.IV_A, Sum(V.IMPONIBILE) As IMPONIBILE, "
        "Sum(V.IMPONIBILE) As IMPONIBILE_OK, V.ID_IVA, R.ID_REG, R.TIPO, C.REIVA, I.TIVA "
        "From PN P Join REIV V On V.ID_PN = P.ID_PN Join CAUS C On C.ID_CAUS = P.ID_CAUS "
        "Join REGISTRI_IVA R On R.ID_REG = P.RIVA Join IVA I On I.ID_IVA = V.ID_IVA Left Join APP A On A.ID = I.TIVA "
        "Where P.RIVA = C.REIVA and " +
        std::string(acquisti ? "R.TIPO = 1 and ((P.DATREG between :DAL and :AL and Coalesce(P.COMPETENZADF, 0) = 0) or "
                               "(P.DATDOC between :DAL and :AL and P.COMPETENZADF = 1))"
                             : "R.TIPO <> 1 and P.DATREG between :DAL and :AL") +
        " and P.ID_CAUS not in (Select Coalesce(ID_CAUS, 0) From LIQ_TEL_CAUS_ES Where OPERAZIONI = '" + op +
        "') and V.ID_IVA not in (Select Coalesce(ID_IVA, 0) From LIQ_TEL_IVA_ES Where OPERAZIONI = '" + op +
        "') Group By V.ID_IVA, R.ID_REG, R.REGISTRO, R.TIPO, C.REIVA, I.TIVA, I.IV_A, A.TIPOIVA, C.DESCON "
        "Order By R.REGISTRO, A.TIPOIVA, C.DESCON, I.IV_A";
    return zel::db::OpenDataset(tr, sql, {{"DAL", Dal}, {"AL", Al}});
}

// Lists the periods lying entirely inside the bounds whose DEFINITIVO is null or 0. A period
// without a row cannot appear, so an empty list does not prove that the registers were printed.
std::vector<std::string> StampeDefinitiveMancanti(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    zel::db::Statement st(tr, "Select PERIODO, DEFINITIVO From REGISTRI_IVA_PAGINE Where ID_REG = 999 and DAL >= :DAL "
                              "and AL <= :AL Order By DAL");
    st.Set("DAL", Dal).Set("AL", Al);
    std::vector<std::string> out;
    while (st.Next())
        if (st.IsNull(1) || st.GetInt(1) == 0) out.push_back(st.IsNull(0) ? std::string() : st.GetString(0));
    return out;
}

std::string MsgStampeMancanti(const std::vector<std::string>& periodi) {
    std::string m = "Mancano le seguenti chiusure definitive";
    for (const std::string& p : periodi) m += "\n" + p;
    return m;
}

// Counts the rows first, because without any row StampeDefinitiveMancanti would return an empty
// list and the quarter would look ready. The bounds are the same in both queries.
TControlloPeriodoLipe ControllaPeriodoLipe(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al) {
    zel::db::Statement st(tr, "Select Count(*) From REGISTRI_IVA_PAGINE Where ID_REG = 999 and DAL >= :DAL and AL <= :AL");
    st.Set("DAL", Dal).Set("AL", Al);
    if (!st.Next() || st.GetInt64(0) == 0) return {false, "Non ci sono dati per il trimestre scelto"};
    // The count's cursor is closed before the next query runs on the same transaction.
    st.CloseCursor();
    if (const auto mancanti = StampeDefinitiveMancanti(tr, Dal, Al); !mancanti.empty())
        return {false, MsgStampeMancanti(mancanti)};
    return {true, "I registri iva sono stati stampati in via definitiva\nsi può procedere con l'invio telematico dell'iva"};
}

// Normally returns the stored row of exactly these bounds. When December is settled in two parts,
// it merges the rows before and after GiornoDicembre into one that exists only in memory.
TLiquidazioneIva LeggiLiquidazioneLipe(zel::db::Transaction& tr, zel::TDateTime Dal, zel::TDateTime Al,
                                       const TOpzioniLipe& o) {
    auto leggi = [&](zel::TDateTime dal, zel::TDateTime al) {
        std::optional<TLiquidazioneIva> L = LeggiLiquidazione(tr, dal, al);
        // A period never extracted stops the whole calculation with a message naming it, rather
        // than being declared as zero.
        if (!L)
            throw ELiquidazioneMancante("Manca la liquidazione iva del periodo " + zel::DateToStr(dal) + " - " +
                                        zel::DateToStr(al) + ": estrarre il periodo da Iva periodica.");
        return *L;
    };
    const int mese = zel::MonthOf(Dal);
    // CalcolaComunicazione repeats this condition to tell FigureModulo that the row was merged.
    // The two must stay equal, or the first part's payment would be declared as a tax credit
    // instead of an advance.
    const bool diviso = o.DicembreDiviso && ((o.RegimeIva == "M" && mese == 12) || (o.RegimeIva == "T" && mese == 10));
    if (!diviso) return leggi(Dal, Al);
    const int anno = zel::YearOf(Al), g = o.GiornoDicembre;
    // The first part ends on day g and the second starts on g + 1, so g must lie between 1 and 30.
    // Both rows must exist with exactly these bounds.
    TLiquidazioneIva L = leggi(Dal, zel::EncodeDate(anno, 12, g));
    // What was due for the first part is kept as other credits, which FigureModulo then declares
    // as the advance. This has to happen before the sums below change FIVA_PAGARE.
    if (L.FDEBITO_TOTALE > L.FCREDITO_TOTALE) L.FALTRI_CREDITI = L.FIVA_PAGARE;
    const TLiquidazioneIva B = leggi(zel::EncodeDate(anno, 12, g + 1), Al);
    L.FPERIODO = B.FPERIODO;
    L.FAL = B.FAL;
    L.FINIZIO_PAG = B.FINIZIO_PAG;
    L.FFINE_PAG = B.FFINE_PAG;
    L.FID_REG = B.FID_REG;
    // Only these amounts are added up. Carried amounts and interest stay those of the first part,
    // since the second part's carry would repeat a balance already inside the merged period. With
    // 800 sales and 300 purchases, then 400 and 100, the merged debt is 1200 - 400 = 800 and the
    // advance 500.
    for (auto campo : {&TLiquidazioneIva::FIVA_CORRISPETTIVI, &TLiquidazioneIva::FIVA_VENDITE, &TLiquidazioneIva::FIVA_ACQUISTO,
                       &TLiquidazioneIva::FIVA_CREDITO_PERIODO, &TLiquidazioneIva::FIVA_DEBITO_PERIODO,
                       &TLiquidazioneIva::FIVA_TOT_PERIODO, &TLiquidazioneIva::FIVA_TOTALE, &TLiquidazioneIva::FCREDITO_TOTALE,
                       &TLiquidazioneIva::FDEBITO_TOTALE, &TLiquidazioneIva::FIVA_PAGARE})
        L.*campo = L.*campo + B.*campo;
    return L;
}

// Maps one settlement row and its operation totals onto the declared fields. mese is 0 for a
// quarterly module and 1 to 3 for the month's place in the quarter, not the calendar month.
// Amounts not set here keep their initial value.
TModuloLipe FigureModulo(const TLiquidazioneIva& S, const TTotaliOperazioni& O, int periodo, int mese, bool speciale,
                         int acconto, bool dicembreDiviso) {
    TModuloLipe m;
    m.TOT_OP_ATTIVE = O.Vendite;
    m.TOT_OP_PASSIVE = O.Acquisti;
    m.IVA_ESIGIBILE = S.FIVA_DEBITO_PERIODO;
    m.IVA_DETRATTA = S.FIVA_CREDITO_PERIODO;
    const Currency D = S.FIVA_VENDITE + S.FIVA_CORRISPETTIVI - S.FIVA_ACQUISTO;
    // At most one of the two fields is filled, always with a positive amount; a difference of zero
    // leaves both untouched.
    if (D > Currency()) m.IVA_DOVUTA = D;
    else m.IVA_DOVUTA_CREDITO = -D;
    m.DEBITO_PRECEDENTE = S.FDEBITO_PREC;
    m.INTERESSI = S.FINTERESSI;
    // The caption typed for the other credits steers the mapping: it is searched in capitals for
    // "ANNO PRECEDENTE" and "ACCONTO", so changing its wording can move amounts to another field.
    const std::string des = Maiuscolo(S.FDES_ALTRI_CREDITI);
    const bool annoPrecedente = des.find("ANNO PRECEDENTE") != std::string::npos;
    // In a quarterly module the carried credit belongs to the previous year for the first quarter,
    // or when the caption says so; otherwise it comes from the previous period.
    if (mese == 0) {
        (periodo == 1 || annoPrecedente ? m.CREDITO_ANNO_PRECEDENTE : m.CREDITO_PERIODO_PRECEDENTE) = S.FCREDITO_PREC;
        m.CREDITI_IMPOSTA = S.FALTRI_CREDITI;
    } else if (mese == 1) {
        (periodo == 1 ? m.CREDITO_ANNO_PRECEDENTE : m.CREDITO_PERIODO_PRECEDENTE) = S.FCREDITO_PREC;
        m.CREDITI_IMPOSTA = S.FALTRI_CREDITI;
    } else {
        // In the second and third month the carried credit can only come from the month before, so
        // the caption decides about the other credits instead.
        m.CREDITO_PERIODO_PRECEDENTE = S.FCREDITO_PREC;
        (annoPrecedente ? m.CREDITO_ANNO_PRECEDENTE : m.CREDITI_IMPOSTA) = S.FALTRI_CREDITI;
    }
    const bool ultimo = mese == 0 || mese == 3;
    // An advance appears only in the module that closes the quarter: after a split December, or in
    // the fourth quarter when the caption mentions it.
    if (ultimo && (dicembreDiviso || (periodo == 4 && des.find("ACCONTO") != std::string::npos))) {
        m.ACCONTO = S.FALTRI_CREDITI;
        // The amount has moved to ACCONTO; left here as well, it would be counted twice in CR.
        m.CREDITI_IMPOSTA = Currency();
    }
    // The balance is computed again from the declared fields, so that the module adds up on its
    // own. In the split example, 800 due less an advance of 500 leaves 300 to pay.
    const Currency DB = m.IVA_DOVUTA + m.DEBITO_PRECEDENTE + m.INTERESSI;
    const Currency CR = m.IVA_DOVUTA_CREDITO + m.CREDITO_PERIODO_PRECEDENTE + m.CREDITO_ANNO_PRECEDENTE +
                        m.VERSAMENTI_AUTO_UE + m.CREDITI_IMPOSTA + m.ACCONTO;
    // The settlement's own totals decide between debt and credit; when they are equal both fields
    // stay as they are.
    if (S.FDEBITO_TOTALE > S.FCREDITO_TOTALE) m.IVA_VERSARE = DB - CR;
    else if (S.FDEBITO_TOTALE < S.FCREDITO_TOTALE) m.IVA_VERSARE_CREDITO = CR - DB;
    const int quarto = speciale ? 4 : 5;
    if (mese == 0) {
        m.TRIMESTRE = periodo == 4 ? quarto : periodo;
        // A fourth quarter declared with code 5 shows no balance at all, neither to pay nor in
        // credit.
        if (periodo == 4 && !speciale) m.IVA_VERSARE = m.IVA_VERSARE_CREDITO = Currency();
    } else {
        // Monthly modules carry a quarter code only in the fourth quarter; elsewhere 0 is stored.
        m.TRIMESTRE = periodo == 4 ? quarto : 0;
    }
    // acconto counts from 0 while the declared method counts from 1, so the first choice is stored
    // as 1.
    if (ultimo) m.EV_EC = acconto + 1;
    return m;
}

// Returns the modules without saving them. Regime "T" gives one module and "M" up to three; other
// values give an empty list. Registers not yet final raise an error before anything is computed.
std::vector<TModuloLipe> CalcolaComunicazione(zel::db::Transaction& tr, int periodo, const TTrimestre& q, bool speciale,
                                              int acconto, const TOpzioniLipe& o) {
    if (const auto mancanti = StampeDefinitiveMancanti(tr, q.Dal, q.Al); !mancanti.empty())
        throw std::runtime_error(MsgStampeMancanti(mancanti));
    std::vector<TModuloLipe> out;
    auto diviso = [&](zel::TDateTime dal) {
        const int mese = zel::MonthOf(dal);
        return o.DicembreDiviso && ((o.RegimeIva == "M" && mese == 12) || (o.RegimeIva == "T" && mese == 10));
    };
    if (o.RegimeIva == "T") {
        TModuloLipe m = FigureModulo(LeggiLiquidazioneLipe(tr, q.Dal, q.Al, o), TotaliOperazioni(tr, q.Dal, q.Al), periodo,
                                     0, speciale, acconto, diviso(q.Dal));
        m.DAL = q.Dal;
        m.AL = q.Al;
        out.push_back(m);
    } else if (o.RegimeIva == "M") {
        for (int k = 0; k < 3; ++k) {
            const TMeseLipe& me = q.Mesi[k];
            const TTotaliOperazioni O = TotaliOperazioni(tr, me.Dal, me.Al);
            // Absolute values are added so that sales of 100 and purchases of -100 do not pass for
            // an idle month. An idle month is skipped before its settlement is read, so a missing
            // row raises no error there.
            if (zel::Abs(O.Vendite) + zel::Abs(O.Acquisti) == Currency()) continue;
            // k + 1 keeps the month's real place even when earlier ones were skipped: if January
            // is idle, February is still treated as the second month.
            TModuloLipe m = FigureModulo(LeggiLiquidazioneLipe(tr, me.Dal, me.Al, o), O, periodo, k + 1, speciale, acconto,
                                         diviso(me.Dal));
            m.MESE = zel::MonthOf(me.Dal);
            m.DAL = me.Dal;
            m.AL = me.Al;
            out.push_back(m);
        }
    }
    return out;
}

// One list drives both saving and loading. Each name must be a member of TModuloLipe and also a
// column of LIQUIDAZIONE_TELEMATICA_DET, because the macros use it as both.
#define ZEL_LIPE_IMPORTI(X)                                                                                        \
    X(TOT_OP_ATTIVE) X(TOT_OP_PASSIVE) X(IVA_ESIGIBILE) X(IVA_DETRATTA) X(IVA_DOVUTA) X(IVA_DOVUTA_CREDITO)          \
    X(DEBITO_PRECEDENTE) X(CREDITO_PERIODO_PRECEDENTE) X(CREDITO_ANNO_PRECEDENTE) X(VERSAMENTI_AUTO_UE)              \
    X(CREDITI_IMPOSTA) X(INTERESSI) X(ACCONTO) X(IVA_VERSARE) X(IVA_VERSARE_CREDITO)

// Replaces all the modules of a communication while keeping the subcontracting flag the user set
// by month. A calculation therefore cannot clear a flag already stored; ImpostaSubforniture does
// that.
void SalvaModuli(zel::db::Transaction& tr, int id, const std::vector<TModuloLipe>& moduli) {
    std::map<int, int> subforniture;  // by month, of the modules replaced
    // Has to be read before the delete below. Quarterly modules share key 0, since a null MESE is
    // read as 0.
    for (const TModuloLipe& m : LeggiModuli(tr, id)) subforniture[m.MESE] = m.SUBFORNITURE;
    tr.Execute("Delete From LIQUIDAZIONE_TELEMATICA_DET Where ID_LIQUIDAZIONE_TELEMATICA = :ID", {{"ID", id}});
    for (const TModuloLipe& m : moduli) {
        const auto prima = subforniture.find(m.MESE);
        // The keys are drawn in module order, and LeggiModuli sorts by them.
        zel::db::Params p{{"ID_LIQUIDAZIONE_TELEMATICA_DET", MyDB::Pk(tr, "ID_LIQ_TEL_DET")},
                          {"ID_LIQUIDAZIONE_TELEMATICA", id},
                          {"MESE", m.MESE},
                          {"TRIMESTRE", m.TRIMESTRE},
                          {"DAL", m.DAL},
                          {"AL", m.AL},
                          {"EV_EC", m.EV_EC},
                          {"SUBFORNITURE", m.SUBFORNITURE != 0 || (prima != subforniture.end() && prima->second != 0) ? 1 : 0},
                          {"INS_MANUALE", 0}};
#define ZEL_LIPE_PARAM(N) p.emplace_back(#N, m.N);
        ZEL_LIPE_IMPORTI(ZEL_LIPE_PARAM)
#undef ZEL_LIPE_PARAM
        std::string campi, valori;
        // Column names and placeholders come from the same list, so they cannot fall out of step
        // when a field is added.
        for (const auto& [n, v] : p) {
            campi += (campi.empty() ? "" : ", ") + n;
            valori += (valori.empty() ? ":" : ", :") + n;
        }
        tr.Execute("Insert Into LIQUIDAZIONE_TELEMATICA_DET (" + campi + ") Values (" + valori + ")", p);
    }
}

// A quarterly module is reached with mese 0, whether its MESE is stored as 0 or null.
void ImpostaSubforniture(zel::db::Transaction& tr, int id, int mese, bool subforniture) {
    tr.Execute("Update LIQUIDAZIONE_TELEMATICA_DET Set SUBFORNITURE = :S Where ID_LIQUIDAZIONE_TELEMATICA = :ID And "
               "Coalesce(MESE, 0) = :M",
               {{"S", subforniture ? 1 : 0}, {"ID", id}, {"M", mese}});
}

std::vector<TModuloLipe> LeggiModuli(zel::db::Transaction& tr, int id) {
    zel::db::Statement st(tr, "Select * From LIQUIDAZIONE_TELEMATICA_DET Where ID_LIQUIDAZIONE_TELEMATICA = :ID "
                              "Order By ID_LIQUIDAZIONE_TELEMATICA_DET");
    st.Set("ID", id);
    std::vector<TModuloLipe> out;
    // Null counts as 0, the same value the rest of the code uses for "no month" and "no quarter
    // code".
    auto intero = [&](const char* c) { return st.IsNull(c) ? 0 : st.GetInt(c); };
    while (st.Next()) {
        TModuloLipe m;
        m.MESE = intero("MESE");
        m.TRIMESTRE = intero("TRIMESTRE");
        m.EV_EC = intero("EV_EC");
        m.SUBFORNITURE = intero("SUBFORNITURE");
        if (!st.IsNull("DAL")) m.DAL = st.GetDateTime("DAL");
        if (!st.IsNull("AL")) m.AL = st.GetDateTime("AL");
#define ZEL_LIPE_LEGGI(N) m.N = st.IsNull(#N) ? Currency() : st.GetCurrency(#N);
        ZEL_LIPE_IMPORTI(ZEL_LIPE_LEGGI)
#undef ZEL_LIPE_LEGGI
        out.push_back(m);
    }
    return out;
}

// Adds only the header, with default choices; the modules come later through SalvaModuli. Returns
// the new key.
int NuovaComunicazione(zel::db::Transaction& tr, int periodo, const TTrimestre& q, zel::TDateTime oggi) {
    int numero = 1;
    {
        zel::db::Statement st(tr, "Select First 1 ELABORAZIONE_N From LIQUIDAZIONE_TELEMATICA "
                                  "Order By ID_LIQUIDAZIONE_TELEMATICA Desc");
        // The number follows that of the newest row by key, not the highest number: if the last
        // row holds 7, this one gets 8. With an empty table or a null number it starts from 1.
        if (st.Next() && !st.IsNull(0)) numero = st.GetInt(0) + 1;
    }
    const int id = MyDB::Pk(tr, "ID_LIQUIDAZIONE_TELEMATICA");
    tr.Execute("Insert Into LIQUIDAZIONE_TELEMATICA (ID_LIQUIDAZIONE_TELEMATICA, ELABORAZIONE_N, DESCRIZIONE, PERIODO, ANNO, "
               "AZIENDA_INTERMEDIARIO, DATA_IMPEGNO, ID_CODICI_DI_CARICA, DICHIARAZIONE_FIRMATA) "
               "Values (:ID, :N, :DESCRIZIONE, :PERIODO, :ANNO, 1, :DATA, :CARICA, 1)",
               {{"ID", id}, {"N", numero}, {"DESCRIZIONE", "Liquidazione periodica Iva trimestrale " + q.Nome},
                {"PERIODO", periodo}, {"ANNO", q.Anno}, {"DATA", oggi}, {"CARICA", CodiceCaricaProposto}});
    return id;
}

// Year and description are taken from the chosen quarter, not from c, so they always match
// PERIODO. c itself is not changed and may still hold the old year.
void SalvaTestata(zel::db::Transaction& tr, const TComunicazioneLipe& c, const std::vector<TTrimestre>& trimestri) {
    // PERIODO counts from 1 and is used as an index below, so 0 or a number beyond the list must
    // stop here.
    if (c.PERIODO < 1 || c.PERIODO > static_cast<int>(trimestri.size()))
        throw std::invalid_argument("Scegliere il trimestre della liquidazione");
    const TTrimestre& q = trimestri[static_cast<std::size_t>(c.PERIODO - 1)];
    // Tax codes are stored in capitals without outer spaces. ScriviLipe trims them again but does
    // not change their case.
    const auto cf = [](const std::string& v) { return zel::Trim(zel::UpperCase(v)); };
    tr.Execute("Update LIQUIDAZIONE_TELEMATICA Set PERIODO = :PERIODO, ANNO = :ANNO, DESCRIZIONE = :DESCRIZIONE, "
               "AZIENDA_INTERMEDIARIO = :AI, CF_INTERMEDIARIO = :CFI, FIRMA_INTERMEDIARIO = :FI, DATA_IMPEGNO = :DATA, "
               "CF_DICHIARANTE = :CFD, ID_CODICI_DI_CARICA = :CARICA, CF_SOCIETA = :CFS, DICHIARAZIONE_FIRMATA = :FD, "
               "EVENTI_ECCEZIONALI = :EV Where ID_LIQUIDAZIONE_TELEMATICA = :ID",
               {{"PERIODO", c.PERIODO}, {"ANNO", q.Anno}, {"DESCRIZIONE", "Liquidazione periodica Iva trimestrale " + q.Nome},
                {"AI", c.AZIENDA_INTERMEDIARIO}, {"CFI", cf(c.CF_INTERMEDIARIO)}, {"FI", c.FIRMA_INTERMEDIARIO},
                {"DATA", c.DATA_IMPEGNO ? zel::db::Value(*c.DATA_IMPEGNO) : zel::db::Value()},
                {"CFD", cf(c.CF_DICHIARANTE)}, {"CARICA", c.ID_CODICI_DI_CARICA}, {"CFS", cf(c.CF_SOCIETA)},
                {"FD", c.DICHIARAZIONE_FIRMATA},
                {"EV", c.EVENTI_ECCEZIONALI == "1" || c.EVENTI_ECCEZIONALI == "9" ? zel::db::Value(c.EVENTI_ECCEZIONALI)
                                                                                    : zel::db::Value()},
                {"ID", c.ID}});
}

std::vector<std::pair<int, std::string>> CodiciDiCarica(zel::db::Transaction& tr) {
    std::vector<std::pair<int, std::string>> v;
    zel::db::Statement st(tr, "Select ID_CODICI_DI_CARICA, CODICI_DI_CARICA From CODICI_DI_CARICA Order By ID_CODICI_DI_CARICA");
    while (st.Next()) v.emplace_back(st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1));
    return v;
}

// The left joins keep exclusions whose cause or rate is null or no longer exists, so the user can
// still see and remove them.
zel::db::Dataset LeggiEsclusioni(zel::db::Transaction& tr, char tipo) {
    const std::string escludi =
        "Cast(Case E.OPERAZIONI When 'P' Then 'Passive (acquisti)' Else 'Attive (vendite)' End As VarChar(20)) As ESCLUDI ";
    if (tipo == 'C')
        return zel::db::OpenDataset(tr, "Select E.ID_LIQ_TEL_CAUS_ES As ID, E.ID_CAUS, E.OPERAZIONI, C.DESCON, " + escludi +
                                            "From LIQ_TEL_CAUS_ES E Left Join CAUS C On C.ID_CAUS = E.ID_CAUS "
                                            "Order By E.ID_LIQ_TEL_CAUS_ES");
    return zel::db::OpenDataset(tr, "Select E.ID_LIQ_TEL_IVA_ES As ID, E.ID_IVA, E.OPERAZIONI, I.IV_A, I.ESTESA, " + escludi +
                                        "From LIQ_TEL_IVA_ES E Left Join IVA I On I.ID_IVA = E.ID_IVA "
                                        "Order By E.ID_LIQ_TEL_IVA_ES");
}

// Anything but 'C' works on the rates, as in the other exclusion functions. Returns the new row's
// key, which EliminaEsclusione takes.
int AggiungiEsclusione(zel::db::Transaction& tr, char tipo, int id, char operazioni) {
    const bool causale = tipo == 'C';
    // Causes need a positive id, while for rates only 0 means nothing was chosen and negative ids
    // are accepted.
    if (causale ? id <= 0 : id == 0)
        throw std::invalid_argument(causale ? MsgEsclusioneSenzaCausale : MsgEsclusioneSenzaAliquota);
    // The table name also forms the key column and the key's name, so a further exclusion table
    // would have to follow the same naming.
    const char* tabella = causale ? "LIQ_TEL_CAUS_ES" : "LIQ_TEL_IVA_ES";
    const int chiave = MyDB::Pk(tr, std::string("ID_") + tabella);
    tr.Execute(std::string("Insert Into ") + tabella + " (ID_" + tabella + (causale ? ", ID_CAUS" : ", ID_IVA") +
                   ", OPERAZIONI) Values (:K, :ID, :OP)",
               {{"K", chiave}, {"ID", id}, {"OP", std::string(1, operazioni == 'P' ? 'P' : 'A')}});
    return chiave;
}

void EliminaEsclusione(zel::db::Transaction& tr, char tipo, int chiave) {
    tr.Execute(tipo == 'C' ? "Delete From LIQ_TEL_CAUS_ES Where ID_LIQ_TEL_CAUS_ES = :K"
                           : "Delete From LIQ_TEL_IVA_ES Where ID_LIQ_TEL_IVA_ES = :K",
               {{"K", chiave}});
}

std::vector<std::pair<int, std::string>> SceltaEsclusioni(zel::db::Transaction& tr, char tipo) {
    std::vector<std::pair<int, std::string>> v;
    // Joining text with a null gives null, so without Coalesce a rate lacking ESTESA would show as
    // an empty choice. The id in the sort keeps equal names in a fixed order.
    zel::db::Statement st(tr, tipo == 'C' ? "Select ID_CAUS, DESCON From CAUS Order By DESCON, ID_CAUS"
                                          : "Select ID_IVA, Trim(IV_A) || ' - ' || Coalesce(ESTESA, '') From IVA "
                                            "Order By IV_A, ID_IVA");
    while (st.Next()) v.emplace_back(st.GetInt(0), st.IsNull(1) ? std::string() : st.GetString(1));
    return v;
}

// Removes rows that name no cause or rate. They have no effect on the totals, where a null id is
// read as 0.
void PulisciEsclusioni(zel::db::Transaction& tr) {
    tr.Execute("Delete From LIQ_TEL_CAUS_ES Where ID_CAUS Is Null");
    tr.Execute("Delete From LIQ_TEL_IVA_ES Where ID_IVA Is Null");
}

// An unknown id gives an object with its initial values, so check ID before using it.
// CodiceFiscale and PartitaIva are not read here, yet ScriviLipe and NomeFileLipe need them: the
// caller must fill them in.
TComunicazioneLipe LeggiComunicazione(zel::db::Transaction& tr, int id) {
    zel::db::Statement st(tr, "Select * From LIQUIDAZIONE_TELEMATICA Where ID_LIQUIDAZIONE_TELEMATICA = :ID");
    st.Set("ID", id);
    TComunicazioneLipe c;
    if (!st.Next()) return c;
    auto intero = [&](const char* n, int def = 0) { return st.IsNull(n) ? def : st.GetInt(n); };
    auto testo = [&](const char* n) { return st.IsNull(n) ? std::string() : st.GetString(n); };
    c.ID = id;
    c.ANNO = intero("ANNO");
    c.PERIODO = intero("PERIODO");
    c.ID_CODICI_DI_CARICA = intero("ID_CODICI_DI_CARICA");
    // A null falls back to 1, the value NuovaComunicazione writes.
    c.AZIENDA_INTERMEDIARIO = intero("AZIENDA_INTERMEDIARIO", 1);
    c.FIRMA_INTERMEDIARIO = intero("FIRMA_INTERMEDIARIO");
    c.DICHIARAZIONE_FIRMATA = intero("DICHIARAZIONE_FIRMATA");
    c.CF_DICHIARANTE = testo("CF_DICHIARANTE");
    c.CF_INTERMEDIARIO = testo("CF_INTERMEDIARIO");
    c.CF_SOCIETA = testo("CF_SOCIETA");
    if (!st.IsNull("DATA_IMPEGNO")) c.DATA_IMPEGNO = st.GetDateTime("DATA_IMPEGNO");
    // Trimmed because later checks compare the whole text with "1" and "9", and a padded value
    // would match neither.
    c.EVENTI_ECCEZIONALI = zel::Trim(testo("EVENTI_ECCEZIONALI"));
    return c;
}

void CancellaComunicazione(zel::db::Transaction& tr, int id) {
    // The modules go first, so that no detail row is ever left pointing to a deleted header.
    tr.Execute("Delete From LIQUIDAZIONE_TELEMATICA_DET Where ID_LIQUIDAZIONE_TELEMATICA = :ID", {{"ID", id}});
    tr.Execute("Delete From LIQUIDAZIONE_TELEMATICA Where ID_LIQUIDAZIONE_TELEMATICA = :ID", {{"ID", id}});
}

// Removes a leading country code: "IT123" becomes "123". Text without "IT" is only trimmed.
std::string PartitaIvaLipe(const std::string& piva) {
    if (piva.find("IT") != std::string::npos) return zel::Trim(piva.size() > 2 ? piva.substr(2, 15) : std::string());
    return zel::Trim(piva);
}

// Formats with fixed settings first, so the decimal sign is a point whatever the machine's locale,
// then turns it into a comma: 1234.5 becomes "1234,50".
std::string FormatoImportoLipe(Currency v) {
    return zel::StringReplace(zel::FormatCurr("0.00", v, zel::InvariantFormatSettings()), ".", ",", zel::rfReplaceAll);
}

// The year 2024 and period 1 give "24" + "1" + "01" = "24101". ScriviLipe and NomeFileLipe both
// call this, so the file name and the identifier inside the file agree.
std::string ProgressivoLipe(int anno, int periodo) {
    const std::string a = std::to_string(anno);
    return (a.size() >= 4 ? a.substr(2, 2) : a) + std::to_string(periodo) + "01";
}

std::string NomeFileLipe(const TComunicazioneLipe& c) {
    return "IT" + c.CodiceFiscale + "_LI_" + ProgressivoLipe(c.ANNO, c.PERIODO) + ".xml";
}

std::string CartellaLipe(int anno, int periodo) { return "Iva " + std::to_string(anno) + " " + std::to_string(periodo) + " Trim"; }

namespace {
// Freeing the document also frees its nodes and namespaces, so the node pointers in ScriviLipe
// need no cleanup of their own.
struct DocFree {
    void operator()(xmlDoc* d) const noexcept { xmlFreeDoc(d); }
};
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
// xmlNewTextChild escapes characters such as "&" in the text. A container passes null instead of
// empty text, because a text child would stop libxml2 from indenting what is inside.
xmlNodePtr Figlio(xmlNodePtr padre, xmlNsPtr ns, const char* nome, const std::string& testo = {}, bool foglia = true) {
    return xmlNewTextChild(padre, ns, X(nome), foglia ? X(testo.c_str()) : nullptr);
}
}  // namespace

// Elements come out in the order of the calls, so moving a call changes the order in the file.
// regime must be the one the modules were calculated with, since it chooses which period field is
// written.
std::string ScriviLipe(const TComunicazioneLipe& c, const std::vector<TModuloLipe>& moduli, const std::string& regime,
                       bool firmaIntermediario) {
    std::unique_ptr<xmlDoc, DocFree> doc(xmlNewDoc(X("1.0")));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("Fornitura"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    // The namespace can only be declared once the root exists, so it is assigned to the root
    // afterwards; each element below then shares this pointer.
    xmlNsPtr iv = xmlNewNs(root, X(NamespaceLipe), X("iv"));
    xmlNewNs(root, X(NamespaceFirma), X("ds"));
    xmlSetNs(root, iv);
    const std::string cfDic = zel::Trim(c.CF_DICHIARANTE), cfInt = zel::Trim(c.CF_INTERMEDIARIO),
                      cfSoc = zel::Trim(c.CF_SOCIETA);
    // Either of the two codes is enough to write the declarant's elements, here and in the front
    // page.
    const bool dichiarante = !cfDic.empty() || !cfSoc.empty();
    xmlNodePtr intestazione = Figlio(root, iv, "Intestazione", {}, false);
    Figlio(intestazione, iv, "CodiceFornitura", "IVP18");
    if (dichiarante) {
        Figlio(intestazione, iv, "CodiceFiscaleDichiarante", cfDic);
        Figlio(intestazione, iv, "CodiceCarica", std::to_string(c.ID_CODICI_DI_CARICA));
    }
    // The schema qualifies every element, the communication too.
    xmlNodePtr com = Figlio(root, iv, "Comunicazione", {}, false);
    xmlNewProp(com, X("identificativo"), X(ProgressivoLipe(c.ANNO, c.PERIODO).c_str()));
    xmlNodePtr fr = Figlio(com, iv, "Frontespizio", {}, false);
    Figlio(fr, iv, "CodiceFiscale", c.CodiceFiscale);
    Figlio(fr, iv, "AnnoImposta", std::to_string(c.ANNO));
    Figlio(fr, iv, "PartitaIVA", c.PartitaIva);
    if (dichiarante) {
        Figlio(fr, iv, "CFDichiarante", cfDic);
        Figlio(fr, iv, "CodiceCaricaDichiarante", std::to_string(c.ID_CODICI_DI_CARICA));
        if (!cfSoc.empty()) Figlio(fr, iv, "CodiceFiscaleSocieta", cfSoc);
    }
    Figlio(fr, iv, "FirmaDichiarazione", std::to_string(c.DICHIARAZIONE_FIRMATA));
    // The intermediary's elements depend on its tax code alone; without it the commitment date is
    // left out even if stored.
    if (!cfInt.empty()) {
        Figlio(fr, iv, "CFIntermediario", cfInt);
        Figlio(fr, iv, "ImpegnoPresentazione", std::to_string(c.AZIENDA_INTERMEDIARIO));
        // A date of 31/05/2024 is written as "31052024"; with no date the element stays empty.
        Figlio(fr, iv, "DataImpegno", c.DATA_IMPEGNO ? zel::FormatDateTime("ddmmyyyy", *c.DATA_IMPEGNO) : std::string());
        if (firmaIntermediario) Figlio(fr, iv, "FirmaIntermediario", std::to_string(c.FIRMA_INTERMEDIARIO));
    }
    xmlNodePtr dati = Figlio(com, iv, "DatiContabili", {}, false);
    int n = 0;
    for (const TModuloLipe& m : moduli) {
        xmlNodePtr mod = Figlio(dati, iv, "Modulo", {}, false);
        // Modules are numbered by their place in the list, so two active months become 1 and 2
        // whatever months they are.
        Figlio(mod, iv, "NumeroModulo", std::to_string(++n));
        if (regime == "M") Figlio(mod, iv, "Mese", std::to_string(m.MESE));
        else Figlio(mod, iv, "Trimestre", std::to_string(m.TRIMESTRE));
        if (m.SUBFORNITURE == 1) Figlio(mod, iv, "Subfornitura", "1");
        if (c.EVENTI_ECCEZIONALI == "1" || c.EVENTI_ECCEZIONALI == "9")
            Figlio(mod, iv, "EventiEccezionali", c.EVENTI_ECCEZIONALI);
        const std::pair<const char*, Currency> importi[] = {
            {"TotaleOperazioniAttive", m.TOT_OP_ATTIVE}, {"TotaleOperazioniPassive", m.TOT_OP_PASSIVE},
            {"IvaEsigibile", m.IVA_ESIGIBILE},           {"IvaDetratta", m.IVA_DETRATTA},
            {"IvaDovuta", m.IVA_DOVUTA},                 {"IvaCredito", m.IVA_DOVUTA_CREDITO},
            {"DebitoPrecedente", m.DEBITO_PRECEDENTE},   {"CreditoPeriodoPrecedente", m.CREDITO_PERIODO_PRECEDENTE},
            {"CreditoAnnoPrecedente", m.CREDITO_ANNO_PRECEDENTE}, {"CreditiImposta", m.CREDITI_IMPOSTA}};
        for (const auto& [nome, v] : importi) Figlio(mod, iv, nome, FormatoImportoLipe(v));
        // Monthly modules have no interest element.
        if (regime == "T") Figlio(mod, iv, "InteressiDovuti", FormatoImportoLipe(m.INTERESSI));
        // The method goes with an advance, so it is written only when there is one, while Acconto
        // is always present, even as "0,00".
        if (m.ACCONTO > Currency()) Figlio(mod, iv, "Metodo", std::to_string(m.EV_EC));
        Figlio(mod, iv, "Acconto", FormatoImportoLipe(m.ACCONTO));
        Figlio(mod, iv, "ImportoDaVersare", FormatoImportoLipe(m.IVA_VERSARE));
        Figlio(mod, iv, "ImportoACredito", FormatoImportoLipe(m.IVA_VERSARE_CREDITO));
    }
    xmlChar* buf = nullptr;
    int len = 0;
    xmlDocDumpFormatMemoryEnc(doc.get(), &buf, &len, "UTF-8", 1);
    // Copies exactly len bytes, because the buffer belongs to libxml2 and is released with xmlFree
    // on the next line.
    std::string out(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(len));
    xmlFree(buf);
    return out;
}

}  // namespace zelvora
