/*
 * Builds the table of selectable date ranges of a fiscal year and keeps one current copy for the
 * process, beside small date routines and look-ups in NAZIONI. The overload of
 * CalcolaEsercizioMesi that takes a transaction reads the December option and hands it to the
 * other, which appends months, then quarters, then the whole year and the free choice.
 * EsercizioMesiCorrente returns a table only after ImpostaEsercizioMesiCorrente has stored one,
 * and intervalloDate turns a chosen ID back into dates. The ISO look-ups share Testo, which gives
 * an empty string when no row matches.
 */
#include "app/core/U_ZelFunctionPeriodi.h"

#include <cmath>

#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

namespace zelvora {

namespace {
TEsercizioMesi& MesiCorrenti() {
    // Built on the first call. The setter assigns into this same object, so a reference from
    // EsercizioMesiCorrente shows the new table, but references and iterators to its former rows
    // are no longer valid.
    static TEsercizioMesi m;
    return m;
}
}  // namespace

const TEsercizioMesi& EsercizioMesiCorrente() { return MesiCorrenti(); }
void ImpostaEsercizioMesiCorrente(TEsercizioMesi mesi) { MesiCorrenti() = std::move(mesi); }


namespace {

zel::TDateTime PrimoDelMese(zel::TDateTime d) {
    int a = 0, m = 0, g = 0;
    zel::DecodeDate(d, a, m, g);
    return zel::EncodeDate(a, m, 1);
}

zel::TDateTime UltimoDelMese(zel::TDateTime d) {
    int a = 0, m = 0, g = 0;
    zel::DecodeDate(d, a, m, g);
    return zel::EncodeDate(a, m, zel::DaysInMonth(a, m));
}

// The long month name with its first letter in upper case.
std::string NomeMese(zel::TDateTime d) {
    std::string nome = zel::FormatDateTime("mmmm", d);
    // Only a plain a-z first letter is changed; an empty name or one already capitalised passes
    // through.
    if (!nome.empty() && nome[0] >= 'a' && nome[0] <= 'z')
        nome[0] = static_cast<char>(nome[0] - 'a' + 'A');
    return nome;
}

std::string NumeroRomanoTrimestre(int mese) {
    static constexpr const char* Romani[] = {"I", "II", "III", "IV"};
    // The calendar quarter of a month from 1 to 12: 7 gives (7 - 1) / 3 = 2, hence "III".
    return Romani[(mese - 1) / 3];
}

std::string Testo(zel::db::Transaction& dati, const std::string& sql, const zel::db::Params& params) {
    zel::db::Statement st(dati, sql);
    st.Bind(params);
    return st.Next() ? zel::Trim(st.GetString(0)) : std::string{};
}

}  // namespace

zel::db::Dataset TEsercizioMesi::Dataset() const {
    using zel::db::FieldType;
    zel::db::Dataset ds(zel::db::FieldDefs{{"ID", FieldType::Integer},
                                           {"DAL", FieldType::Date},
                                           {"AL", FieldType::Date},
                                           {"ETICHETTA", FieldType::String, 50},
                                           {"TIPO", FieldType::String, 1}});
    // The values must follow the order of the field definitions above.
    for (const auto& r : Righe)
        ds.LoadRow({r.ID, r.DAL, r.AL, r.ETICHETTA, std::string(1, r.TIPO)});
    ds.First();
    return ds;
}

TEsercizioMesi CalcolaEsercizioMesi(zel::TDateTime inizio, zel::TDateTime fine, bool dicembreDiviso,
                                    int giornoDicembre) {
    const int d = giornoDicembre;
    const bool anniDiversi = zel::YearOf(inizio) != zel::YearOf(fine);
    auto suffissoMese = [&](zel::TDateTime primo) {
        return anniDiversi ? " " + zel::FormatDateTime("yyyy", primo) : std::string{};
    };
    auto suffissoTrimestre = [&](zel::TDateTime primo) {
        return anniDiversi ? " " + zel::FormatDateTime("yyyy", primo) : std::string(" Trimestre");
    };
    // Counts the months after the first, at the average length 365.25 / 12. From 1 January to 31
    // December is 364 days, or 365 in a leap year: 11.96 or 11.99, cut to 11, so the loop from 0
    // to m gives twelve months.
    const int m = static_cast<int>(std::trunc((fine.Val - inizio.Val) / 30.4375));

    TEsercizioMesi out;
    auto aggiungi = [&](zel::TDateTime dal, zel::TDateTime al, std::string etichetta, char tipo) {
        // The ID is the row's index, taken before the row is added. A calendar year has months
        // 0-11, quarters 12-15, whole year 16 and free choice 17; with December split the last two
        // become 18 and 19, so an ID means nothing apart from its own table.
        out.Righe.push_back({static_cast<int>(out.Righe.size()), dal, al, std::move(etichetta), tipo});
    };

    for (int k = 0; k <= m; ++k) {
        // Going back to the first day makes month rows cover whole calendar months, even when the
        // fiscal year starts in mid-month.
        const zel::TDateTime primo = PrimoDelMese(zel::IncMonth(inizio, k));
        const int anno = zel::YearOf(primo);
        const std::string nome = NomeMese(primo);
        const std::string suffisso = suffissoMese(primo);
        if (dicembreDiviso && zel::MonthOf(primo) == 12) {
            aggiungi(primo, zel::EncodeDate(anno, 12, d), nome + " (1-" + std::to_string(d) + ")" + suffisso, 'M');
            aggiungi(zel::EncodeDate(anno, 12, d + 1), zel::EncodeDate(anno, 12, 31),
                     nome + " (" + std::to_string(d + 1) + "-31)" + suffisso, 'M');
        } else {
            aggiungi(primo, UltimoDelMese(primo), nome + suffisso, 'M');
        }
    }

    // Quarters run from the start of the fiscal year, and an incomplete one at the end gets no
    // row. The numeral comes from the calendar month: a year starting on 1 July lists III, IV, I,
    // II.
    for (int i = 1; i <= (m + 1) / 3; ++i) {
        const zel::TDateTime primo = PrimoDelMese(zel::IncMonth(inizio, 3 * (i - 1)));
        const zel::TDateTime ultimo = UltimoDelMese(zel::IncMonth(primo, 2));
        const std::string numero = NumeroRomanoTrimestre(zel::MonthOf(primo));
        const std::string suffisso = suffissoTrimestre(primo);
        // Only the last month is tested, so a quarter with December in first or second place stays
        // whole.
        if (dicembreDiviso && zel::MonthOf(ultimo) == 12) {
            const int anno = zel::YearOf(ultimo);
            aggiungi(primo, zel::EncodeDate(anno, 12, d),
                     numero + "° Trim. " + "( Fino al: " + std::to_string(d) + "/12)" + suffisso, 'T');
            aggiungi(zel::EncodeDate(anno, 12, d + 1), ultimo,
                     numero + "° Trim. " + " (dal: " + std::to_string(d + 1) + " al: 31/12)" + suffisso, 'T');
        } else {
            aggiungi(primo, ultimo, numero + "° Trim." + suffisso, 'T');
        }
    }

    // These two rows keep the exact dates received, while month and quarter rows are widened to
    // whole months.
    aggiungi(inizio, fine, "Intero Esercizio", 'I');
    aggiungi(inizio, fine, "A scelta", 'S');
    out.Didascalia = "Intervallo Esercizio: " + zel::DateToStr(inizio) + " - " + zel::DateToStr(fine);
    return out;
}

TEsercizioMesi CalcolaEsercizioMesi(zel::db::Transaction& dati, zel::TDateTime inizio, zel::TDateTime fine) {
    bool diviso = false;
    // Without a settings row this 15 has no effect, because the day is used only when diviso is
    // true.
    int giorno = 15;
    zel::db::Statement st(dati, "SELECT FIRST 1 DICEMBRE_DIVISO, GIORNO_DICEMBRE FROM REGISTRI_IVA_OPZIONI");
    if (st.Next()) {
        diviso = st.GetInt(0) == 1;
        giorno = st.GetInt(1);
    }
    return CalcolaEsercizioMesi(inizio, fine, diviso, giorno);
}

std::pair<zel::TDateTime, zel::TDateTime> intervalloDate(const TEsercizioMesi& periodi, int valore) {
    // Checked first because the fallback below reads the first row, which an empty table lacks.
    if (periodi.Righe.empty())
        throw zel::SysUtils::EArgumentException("La tabella dei periodi dell'esercizio è vuota");
    for (const auto& r : periodi.Righe)
        if (r.ID == valore)
            return {r.DAL, r.AL};
    return {periodi.Righe.front().DAL, periodi.Righe.front().AL};
}

std::string AAMMGG(zel::TDateTime D) { return zel::FormatDateTime("yymmdd", D); }

zel::TDateTime InizioAnnoSolare(zel::TDateTime D) { return zel::EncodeDate(zel::YearOf(D), 1, 1); }

std::string StatoISO_3(zel::db::Transaction& dati, std::string_view Stato) {
    return Testo(dati, "SELECT FIRST 1 ISO_3 FROM NAZIONI WHERE UPPER(NAZIONE) = UPPER(:STATO)",
                 {{"STATO", zel::Trim(Stato)}});
}

std::string StatoISO_2(zel::db::Transaction& dati, std::string_view Stato) {
    return Testo(dati, "SELECT FIRST 1 ISO_2 FROM NAZIONI WHERE UPPER(NAZIONE) = UPPER(:STATO)",
                 {{"STATO", zel::Trim(Stato)}});
}

std::string ISO_2Stato(zel::db::Transaction& dati, std::string_view Iso2) {
    // The length is tested before trimming, so "IT " with its blank comes back as it is. A
    // two-character code that matches no row gives an empty string instead.
    if (Iso2.size() != 2)
        return std::string(Iso2);
    return Testo(dati, "SELECT FIRST 1 NAZIONE FROM NAZIONI WHERE UPPER(ISO_2) = :ISO",
                 {{"ISO", zel::UpperCase(zel::Trim(Iso2))}});
}

bool PopolaNazioni(zel::db::Transaction& dati, std::vector<std::string>& nazioni, int forza) {
    // A list left empty by an empty NAZIONI does not count as loaded, so the next call queries
    // again.
    if (forza != 1 && !nazioni.empty())
        return false;
    nazioni.clear();
    zel::db::Statement st(dati, "SELECT NAZIONE FROM NAZIONI ORDER BY NAZIONE");
    while (st.Next())
        nazioni.push_back(st.GetString(0));
    return true;
}

}  // namespace zelvora
