/*
 * Turns amounts, quantities and typed texts into rounded values, display strings, codes and split
 * or cleaned texts. Both Arrotonda overloads end in a whole count of ten-thousandths, the raw form
 * of the currency type; the amount formatters round there first and only then apply a mask.
 * Numbers in words are built from three-digit groups, discounts from one factor per term. Nothing
 * here keeps state, but NumeroInLettere and TastoSeparatoreDecimale read the shared
 * zel::FormatSettings, so their results follow the separators set there.
 */
#include "app/core/U_FunzioniGlobali.h"

#include <array>
#include <cmath>
#include <limits>

#include "app/core/U_Avvisi.h"
#include "platform/core/Errors.h"
#include "platform/core/Format.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"

namespace zelvora {
namespace {

// Exact integer powers, indexed by a number of decimals or by its distance from 4; the last entry
// needs 64 bits.
constexpr std::array<std::int64_t, 11> Pot10 = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                                100000000, 1000000000, 10000000000};

// Must run before Pot10 is indexed with d, since the array access itself checks nothing.
void ControllaDecimali(int d) {
    if (d < 0 || d > 10)
        throw zel::SysUtils::EArgumentOutOfRangeException("Numero di decimali non valido: " + std::to_string(d));
}

[[noreturn]] void FuoriIntervallo(long double v) {
    throw zel::OverflowError(zel::Format("Valore fuori dall'intervallo degli importi: %g", {static_cast<double>(v)}));
}

// Gives the digit's value; testo is the whole input and serves only the error message.
std::int64_t Cifra(char c, std::string_view testo) {
    if (c < '0' || c > '9')
        throw zel::ConvertError("'" + std::string(testo) + "' is not a valid integer value");
    return c - '0';
}

}  // namespace

// ---- Rounding ----------------------------------------------------------------

zel::Currency Arrotonda(long double Value, int d) {
    ControllaDecimali(d);
    // Infinity and NaN have no integer form, so they must stop before the cast below.
    if (!std::isfinite(Value))
        FuoriIntervallo(Value);
    const long double s = (Value > 0) - (Value < 0);
    // The shift also repairs halves that binary cannot hold: 1.005 as a double is slightly less,
    // about 1.00499999999999989, and would give 1.00. Shifted and scaled by 100 it becomes about
    // 100.500000001, which rounds to 101, so 1.01. Zero has s = 0 and stays zero.
    const long double v = Value + s * 1e-11L;
    const long double r = std::nearbyintl(v * static_cast<long double>(Pot10[d]));  // ties to even
    // The bound lies just under the 64-bit limit of about 9.223e18, which keeps the cast defined.
    if (!(std::fabs(r) < 9.2e18L))
        FuoriIntervallo(Value);
    const auto ri = static_cast<std::int64_t>(r);
    // Brings the scaled integer up to four decimals: with d = 2, 101 times 100 is raw 10100, that
    // is 1.01. A value that fitted before this product may no longer fit, hence the second range
    // check.
    if (d <= 4) {
        std::int64_t raw = 0;
        if (__builtin_mul_overflow(ri, Pot10[4 - d], &raw))
            FuoriIntervallo(Value);
        return zel::Currency::FromRaw(raw);
    }
    // More decimals than the currency holds: to 4, ties to even.
    const std::int64_t div = Pot10[d - 4];
    // With d = 6, 1.23455 arrives as 1234550 and div is 100: q is 12345, the remainder 50 is an
    // exact tie and q is odd, so it becomes 12346, or 1.2346. For 1.23445, q is 12344, already
    // even, and stays.
    std::int64_t q = ri / div;
    const std::int64_t rem = ri % div;
    const std::int64_t twice = 2 * (rem < 0 ? -rem : rem);
    if (twice > div || (twice == div && (q % 2 != 0)))
        q += (ri < 0 ? -1 : 1);
    return zel::Currency::FromRaw(q);
}

zel::Currency Arrotonda(zel::Currency Value, int d) {
    ControllaDecimali(d);
    if (d >= 4)
        return Value;
    const std::int64_t div = Pot10[4 - d];
    const std::int64_t raw = Value.Raw();
    std::int64_t q = raw / div;
    const std::int64_t rem = raw % div;
    // Integer division cuts toward zero, so the step goes by the sign of raw. 2.3450 with d = 2 is
    // raw 23450: q 234, remainder 50, twice that reaches 100, and q becomes 235, giving 2.35.
    if (2 * (rem < 0 ? -rem : rem) >= div)
        q += (raw < 0 ? -1 : 1);
    std::int64_t out = 0;
    if (__builtin_mul_overflow(q, div, &out))
        throw zel::OverflowError("Valore fuori dall'intervallo degli importi: " + Value.ToString());
    return zel::Currency::FromRaw(out);
}

zel::Currency ArrotondaImporto(long double Value, int Decimali) { return Arrotonda(Value, Decimali); }
zel::Currency ArrotondaQuantita(long double Value, int DecimaliQuantita) { return Arrotonda(Value, DecimaliQuantita); }
zel::Currency Arrotonda2(long double Value) { return Arrotonda(Value, 2); }

// ---- Formatting --------------------------------------------------------------

std::string MascheraDecimali(int n) { return "#,#0." + std::string(static_cast<std::size_t>(std::max(n, 0)), '0'); }

std::string MascheraDecimaliSegno(int n) {
    // A negative count is taken as none; converted directly to size_t it would become a huge
    // length.
    const std::string z(static_cast<std::size_t>(std::max(n, 0)), '0');
    return " ,0." + z + ";- ,0." + z;
}

std::string FormattaImporto(long double Value, bool MostraZero, int Decimali) {
    // The test is on the value before rounding: 0.001 with two decimals is not blanked, but
    // formatted as a rounded zero.
    if (Value == 0 && !MostraZero)
        return {};
    return zel::FormatCurr(MascheraDecimali(Decimali), ArrotondaImporto(Value, Decimali));
}

std::string FormattaQuantita(long double Value, bool MostraZero, int DecimaliQuantita) {
    if (Value == 0 && !MostraZero)
        return {};
    // Unlike the amounts, a quantity is not passed through Arrotonda: its rounding is whatever
    // FormatFloat does with the double.
    return zel::FormatFloat(MascheraDecimali(DecimaliQuantita), static_cast<double>(Value));
}

std::string Formatta2Decimali(long double Value, bool MostraZero) {
    if (Value == 0 && !MostraZero)
        return {};
    return zel::FormatCurr("#,#0.00", Arrotonda2(Value));
}

std::string FormattaImportoOTrattino(long double Value) {
    if (Value == 0)
        return "-";
    return Formatta2Decimali(Value, true);
}

double Potenza10Importo(int n) { return std::exp(n * std::log(10.0)); }
double Potenza10Quantita(int n) { return std::exp(n * std::log(10.0)); }
double Potenza10Due(int n) { return std::exp(n * std::log(10.0)); }

// ---- Discounts ---------------------------------------------------------------

namespace {
// The chain's percentage; `illeggibile` tells whether a term could not be read.
double CatenaSconti(std::string_view sconto, bool& illeggibile) {
    illeggibile = false;
    std::vector<std::string> parti(1);
    for (char c : zel::Trim(sconto)) {
        // A blank or a sign opens a new part and is then stored in it, so "10 +5" gives "10", " "
        // and "+5". Parts holding no number are skipped in the loop below and do not count as
        // unreadable.
        if (c == ' ' || c == '\t' || c == '+' || c == '-')
            parti.emplace_back();  // the sign stays with its term
        parti.back() += c;
    }
    double fattore = 1;
    for (const auto& t : parti) {
        if (t.empty() || t == "+" || t == "-" || zel::Trim(t).empty())
            continue;
        const auto letto = zel::ParseTypedAmount(t);
        if (!letto)
            illeggibile = true;
        const double v = letto ? letto->ToDouble() : 0;
        // Each term scales what the earlier ones left: "50+20" gives 0.5 times 0.8 = 0.4, hence
        // 60. A negative term makes its factor greater than 1. A skipped term leaves the product
        // as it is.
        if (v <= 99)
            fattore *= 1 - v / 100;
    }
    return (1 - fattore) * 100;
}
}  // namespace

double ScontoComposto(std::string_view sconto) {
    bool illeggibile = false;
    return CatenaSconti(sconto, illeggibile);
}

std::optional<double> LeggiScontoComposto(std::string_view sconto) {
    bool illeggibile = false;
    const double v = CatenaSconti(sconto, illeggibile);
    // Empty text has no terms, so nothing is unreadable and the result is 0, not nullopt.
    if (illeggibile)
        return std::nullopt;
    return v;
}

// ---- Numbers in words --------------------------------------------------------

std::string CentinaiaInLettere(std::string_view tre) {
    static constexpr std::array<const char*, 10> Unita = {"",    "uno", "due",   "tre",  "quattro",
                                                          "cinque", "sei", "sette", "otto", "nove"};
    static constexpr std::array<const char*, 10> Decine = {"",          "dieci",    "venti",    "trenta",
                                                           "quaranta",  "cinquanta", "sessanta", "settanta",
                                                           "ottanta",   "novanta"};
    static constexpr std::array<const char*, 9> DaUndici = {"undici",      "dodici",   "tredici",
                                                            "quattordici", "quindici", "sedici",
                                                            "diciassette", "diciotto", "diciannove"};
    if (tre.size() != 3)
        throw zel::ConvertError("'" + std::string(tre) + "' is not a valid integer value");
    const auto h = Cifra(tre[0], tre), t = Cifra(tre[1], tre), u = Cifra(tre[2], tre);
    std::string s;
    if (h == 1)
        s = "cento";
    else if (h > 1)
        s = std::string(Unita[h]) + "cento";
    // 11 to 19 have words of their own and must return before tens and units are joined; 10 is
    // left to Decine.
    const auto tu = t * 10 + u;
    if (tu >= 11 && tu <= 19)
        return s + DaUndici[tu - 11];
    if (t != 0) {
        s += Decine[t];
        // The tens word drops its last vowel before "uno" and "otto": 321 is "trecento" + "vent" +
        // "uno".
        if (u == 1 || u == 8)
            s.pop_back();
    }
    if (u != 0)
        s += Unita[u];
    return s;
}

std::string NumeroInLettere(std::string_view numero, bool DecimaliInLettere) {
    const auto& fs = zel::FormatSettings();
    std::string testo;
    for (char c : numero)
        if (c != fs.ThousandSeparator)
            testo += c;
    std::string intera = testo, decimali;
    bool conDecimali = false;
    if (const auto p = testo.find(fs.DecimalSeparator); p != std::string::npos) {
        intera = testo.substr(0, p);
        decimali = testo.substr(p + 1);
        conDecimali = true;
        // Zeros go on the left, so "50" becomes "050" and reads "cinquanta". More than three
        // decimals are refused by CentinaiaInLettere, which takes exactly three digits.
        if (DecimaliInLettere && decimali.size() < 3)
            decimali.insert(0, 3 - decimali.size(), '0');
    }
    if (intera.size() > 12)
        throw zel::ConvertError("'" + std::string(numero) + "': numero troppo grande per essere scritto in lettere");
    // Twelve digits make the four fixed groups read below: thousands of millions, millions,
    // thousands and units.
    intera.insert(0, 12 - intera.size(), '0');

    std::string s;
    auto gruppo = [&](int i, const char* uno, const char* plurale) {
        const std::string w = CentinaiaInLettere(intera.substr(static_cast<std::size_t>(i) * 3, 3));
        if (w.empty())
            return;
        // Only a group of exactly 1 takes the singular, and an all-zero group adds nothing:
        // 1.021.001 gives "unmilione", "ventunomila" and "uno".
        s += (w == "uno") ? std::string(uno) : w + plurale;
    };
    gruppo(0, "unmiliardo", "miliardi");
    gruppo(1, "unmilione", "milioni");
    gruppo(2, "mille", "mila");
    s += CentinaiaInLettere(intera.substr(9, 3));
    if (s.empty())
        s = "zero";
    if (conDecimali) {
        if (DecimaliInLettere) {
            s += "/" + CentinaiaInLettere(decimali);
        } else {
            // Called only for its error: these decimals are copied as typed, so no conversion
            // would catch a letter.
            for (char c : decimali)
                Cifra(c, numero);
            s += "/" + decimali;
        }
    }
    return s;
}

// ---- Codes -------------------------------------------------------------------

std::string CalcolaEan13(std::string_view codice, bool Chiedi, const CDomanda& chiedi) {
    // The question precedes the digit check, so a refusal returns even a code with letters.
    if (Chiedi) {
        static const std::string Caption = "Attenzione !", Testo = "Calcolo il checksum del codice in standard EAN ?";
        const bool ok = chiedi ? chiedi(Caption, Testo) : ChiediConferma(Caption, Testo);
        if (!ok)
            return std::string(codice);
    }
    std::string c = zel::Trim(codice);
    // "123" becomes "000000000123" and then "800000000123". A code of 13 or more loses its old
    // check digit, which is computed again, and keeps a leading 0.
    if (c.size() < 13) {
        if (c.size() < 12)
            c.insert(0, 12 - c.size(), '0');
        if (c[0] == '0')
            c[0] = '8';
    } else {
        c.resize(12);
    }
    std::int64_t somma = 0;
    // Weights alternate 1 and 3 from the left. For "800000000123" the sum is 8 + 3 + 2 + 9 = 22,
    // so the check digit is 8. The outer remainder turns 10 into 0 when the sum is a multiple of
    // 10.
    for (std::size_t i = 0; i < 12; ++i)
        somma += Cifra(c[i], codice) * (i % 2 == 0 ? 1 : 3);
    return c + static_cast<char>('0' + (10 - somma % 10) % 10);
}

// ---- Texts -------------------------------------------------------------------

std::string SostituisciSeparatoriConSpazi(std::string_view testo) {
    std::string s(testo);
    for (char& c : s)
        if (c == '\'' || c == '\r' || c == '\n' || c == '.' || c == ',')
            c = ' ';
    return s;
}

std::string SostituisciApostrofoTipografico(std::string_view testo) {
    return zel::StringReplace(testo, "\xE2\x80\x99", "'", zel::rfReplaceAll);
}

std::string MaiuscoloSenzaSpazi(std::string_view testo) {
    return zel::Trim(zel::UpperCase(zel::StringReplace(testo, " ", "", zel::rfReplaceAll)));
}

// To be applied once per text: a second pass would double the quotes already doubled.
std::string RaddoppiaApici(std::string_view testo) { return zel::StringReplace(testo, "'", "''", zel::rfReplaceAll); }

std::string ModelloJolly(std::string_view testo) { return zel::StringReplace(testo, "*", "%", zel::rfReplaceAll) + "%"; }

std::string RimuoviCaratteri(std::string_view testo, const std::bitset<256>& caratteri) {
    std::string out;
    for (std::size_t i = 0; i < testo.size();) {
        const auto b = static_cast<unsigned char>(testo[i]);
        // The lead byte tells the length of a UTF-8 character; a stray continuation byte counts as
        // one. The next line keeps a sequence cut off at the end from reading past the text.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        n = std::min(n, testo.size() - i);
        unsigned cp = b;
        if (n == 2)
            cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(testo[i + 1]) & 0x3Fu);
        else if (n > 2)
            cp = 0x800;  // above 255: always kept
        // The range test comes first because bitset::test throws for positions from 256 up.
        if (!(cp < 256 && caratteri.test(cp)))
            out.append(testo.substr(i, n));
        i += n;
    }
    return out;
}

void DividiTesto(char delimitatore, std::string_view testo, std::vector<std::string>& lista) {
    lista.clear();
    // Empty text gives an empty list, not a list with one empty part.
    if (testo.empty())
        return;
    std::string parte;
    // Going one position past the end stores the last part too: "a;b;" split at ";" gives "a", "b"
    // and an empty part.
    for (std::size_t i = 0; i <= testo.size(); ++i) {
        if (i == testo.size() || testo[i] == delimitatore) {
            lista.push_back(std::move(parte));
            parte.clear();
            continue;
        }
        // A quote opens a quoted stretch only while the part is still empty; after other text it
        // is an ordinary character. With ";", the text "a;b";c gives a;b and c.
        if (testo[i] == '"' && parte.empty()) {
            for (++i; i < testo.size(); ++i) {
                if (testo[i] == '"') {
                    if (i + 1 < testo.size() && testo[i + 1] == '"') {
                        parte += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                parte += testo[i];
            }
            continue;
        }
        parte += testo[i];
    }
}

int TipoPrimoCarattere(std::string_view testo) {
    if (testo.empty())
        return -1;
    char c = testo[0];
    if (testo.size() > 1 && c == '*')
        c = testo[1];
    if (c >= '0' && c <= '9')
        return 2;
    if (c >= 'A' && c <= 'Z')
        return 1;
    if (c >= 'a' && c <= 'z')
        return 0;
    return -1;
}

bool CaratteriEmailValidi(std::string_view testo) {
    for (char c : testo) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool EmailValida(std::string_view a) {
    const auto at = a.find('@');
    // The search for "@" comes first: empty text fails there, so front() is never called on it.
    if (at == std::string_view::npos || a.find("..") != a.npos || a.find("@@") != a.npos ||
        a.find(".@") != a.npos || a.front() == '.' || a.front() == '@')
        return false;
    const auto locale = a.substr(0, at), dominio = a.substr(at + 1);
    if (locale.empty() || dominio.size() < 5)
        return false;
    // At least two characters must follow the first dot: "abc.it" passes (3 < 4), "abcd.i" does
    // not (4 >= 4). The minimum length tested above keeps the subtraction from wrapping below
    // zero.
    const auto punto = dominio.find('.');
    if (punto == std::string_view::npos || punto >= dominio.size() - 2)
        return false;
    return CaratteriEmailValidi(locale) && CaratteriEmailValidi(dominio);
}

zel::ui::TColor ColoreTestoContrasto(zel::ui::TColor colore) {
    // Green weighs most: full green gives 1275 and black text, full red 510 and white text.
    const int somma = 2 * zel::ui::GetRValue(colore) + 5 * zel::ui::GetGValue(colore) + zel::ui::GetBValue(colore);
    return somma > 1023 ? zel::ui::clBlack : zel::ui::clWhite;
}

char TastoSeparatoreDecimale(char tasto) {
    const auto& fs = zel::FormatSettings();
    return tasto == fs.ThousandSeparator ? fs.DecimalSeparator : tasto;
}

// ---- Enumerations ------------------------------------------------------------

std::string CartellaAnnoToStr(TCartellaDati cartella) {
    if (cartella == cdDati)
        return "Dati";
    if (cartella >= cdAnno1 && cartella <= cdAnno19)
        return "Anno" + std::to_string(cartella);
    return {};
}

TCartellaDati StrToCartellaAnno(std::string_view nome) {
    const std::string n = zel::UpperCase(nome);
    // Compares with the names CartellaAnnoToStr builds, so the two conversions cannot drift apart.
    // A caller cannot tell an unknown name from "Dati".
    for (TCartellaDati i = cdDati; i <= cdAnno19; ++i)
        if (n == zel::UpperCase(CartellaAnnoToStr(i)))
            return i;
    return cdDati;
}

std::string VersioneServerToStr(TgsServerVersion versione) {
    switch (versione) {
    case svUnknown: return "Sconosciuta";
    case svYaffil: return "Yaffil";
    case svFirebird_15: return "1.5";
    case svFirebird_20: return "2.0";
    case svFirebird_21: return "2.1";
    case svFirebird_25: return "2.5";
    case svFirebird_30: return "3.0";
    }
    return {};
}

}  // namespace zelvora
