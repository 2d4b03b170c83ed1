#pragma once
// Global routines of the main program: rounding and formatting of amounts and
// quantities, chained discounts, numbers in words, EAN-13, text cleaning for
// databases, cash registers and SQL, and the texts of shared enumerations.
//
// Rounding: the value first moves 1e-11 away from zero, is scaled by 10^d and
// rounded to the nearest integer (an exact tie to the even one), then becomes a
// Currency (ties to even again when d > 4). So exact halves round away from zero:
// 0.125 -> 0.13, -0.125 -> -0.13 with two decimals. The number of decimals is the
// caller's (the database settings' Decimali and DecimaliQuantita); a value whose
// scaled form leaves the Currency range raises zel::OverflowError.
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/U_Tipi.h"
#include "platform/core/Currency.h"
#include "platform/graphics/Types.h"

namespace zelvora {

// Asks a yes/no question (the program's message dialog with "OK" and "Annulla");
// true when the user answers OK.
using CDomanda = std::function<bool(const std::string& caption, const std::string& testo)>;

// d decimals, 0..10; anything else raises EArgumentOutOfRangeException.
zel::Currency Arrotonda(long double Value, int d);
zel::Currency ArrotondaImporto(long double Value, int Decimali);
zel::Currency ArrotondaQuantita(long double Value, int DecimaliQuantita);
zel::Currency Arrotonda2(long double Value);
// Fixed-point amounts round exactly, halves away from zero (the same results as
// the floating-point form gives for these values).
zel::Currency Arrotonda(zel::Currency Value, int d);

// "#,#0." followed by n zeros.
std::string MascheraDecimali(int n);
// " ,0." + z + ";- ,0." + z with z = n zeros.
std::string MascheraDecimaliSegno(int n);

// Italian regional separators. A Value of exactly 0 with MostraZero false gives "".
std::string FormattaImporto(long double Value, bool MostraZero, int Decimali);
std::string FormattaQuantita(long double Value, bool MostraZero, int DecimaliQuantita);
std::string Formatta2Decimali(long double Value, bool MostraZero);
std::string FormattaImportoOTrattino(long double Value);

// 10^n computed as exp(n * ln 10), as the callers that scale with it expect.
double Potenza10Importo(int n);
double Potenza10Quantita(int n);
double Potenza10Due(int n);

// "10+5" -> 14.5: the single percentage equal to the chain. Its terms are
// separated by "+", "-" (a surcharge: "10-5" -> 5.5) or blanks, and each is read
// as every typed number is (zel::ParseTypedAmount: "5,5" and "5.5" alike). Never
// fails: a term that cannot be read, or above 99, counts as 0.
double ScontoComposto(std::string_view sconto);
// The same for a chain just typed: nothing when a term cannot be read, for the
// caller to refuse it.
std::optional<double> LeggiScontoComposto(std::string_view sconto);

// A group of exactly three digits in Italian words ("" for "000"). Anything else
// raises zel::ConvertError.
std::string CentinaiaInLettere(std::string_view tre);
// "1.234,50" -> "milleduecentotrentaquattro/50" (Italian separators); with
// DecimaliInLettere the decimals are padded to three digits and written in words.
// A non-digit where a digit belongs, or an integer part of more than 12 digits,
// raises zel::ConvertError.
std::string NumeroInLettere(std::string_view numero, bool DecimaliInLettere);

// Code followed by its EAN-13 check digit. A code shorter than 13 characters is
// padded with zeros to 12 and a leading 0 becomes 8; a longer one keeps its first
// 12. With Chiedi, the user is asked first and anything but OK returns the code
// unchanged (chiedi empty: the platform's confirmation dialog). A non-digit raises
// zel::ConvertError.
std::string CalcolaEan13(std::string_view codice, bool Chiedi, const CDomanda& chiedi = {});

std::string SostituisciSeparatoriConSpazi(std::string_view testo);
std::string SostituisciApostrofoTipografico(std::string_view testo);
std::string MaiuscoloSenzaSpazi(std::string_view testo);
std::string RaddoppiaApici(std::string_view testo);
// A search text as a LIKE pattern: every "*" the user typed stands for any text
// ("%"), and the pattern matches what begins with it ("%" appended).
std::string ModelloJolly(std::string_view testo);
// Removes the characters (code points below 256) of the set; others are kept.
std::string RimuoviCaratteri(std::string_view testo, const std::bitset<256>& caratteri);
// Splits at the delimiter only; a part in double quotes may hold the delimiter
// ("" inside quotes is one quote). The list is cleared first.
void DividiTesto(char delimitatore, std::string_view testo, std::vector<std::string>& lista);
// 2 digit, 1 upper-case A-Z, 0 lower-case a-z, -1 anything else or ""; a longer
// text beginning with "*" is classified by its second character.
int TipoPrimoCarattere(std::string_view testo);
bool CaratteriEmailValidi(std::string_view testo);
bool EmailValida(std::string_view indirizzo);
// Black on light colours (2R + 5G + B > 1023), else white.
zel::ui::TColor ColoreTestoContrasto(zel::ui::TColor colore);
// The decimal separator for the thousands-separator key, else the key.
char TastoSeparatoreDecimale(char tasto);

// "Dati", "Anno1" .. "Anno19"; "" for any other value.
std::string CartellaAnnoToStr(TCartellaDati cartella);
// "DATI" 0, "ANNO1".."ANNO19" 1..19, without regard to case; anything else 0.
TCartellaDati StrToCartellaAnno(std::string_view nome);
std::string VersioneServerToStr(TgsServerVersion versione);

}  // namespace zelvora
