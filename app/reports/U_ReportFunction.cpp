/*
 * Builds the table of named functions that report expressions call, on top of small helpers for
 * SQL literals, RTF text, repeated strings and folder lookup. A table entry is a lambda that takes
 * its arguments by position, converts them, calls a helper and wraps the result as text, number or
 * boolean. Entries that need decimals or folders hold their own copy of the context, so a table
 * keeps the values it was built with. The RTF reader and the folder lookup carry most of the
 * logic.
 */
#include "app/reports/U_ReportFunction.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionIva.h"
#include "platform/core/Encoding.h"

namespace zelvora {

using zel::report::RValue;

std::string String_DB(std::string_view S) {
    return "'" + RaddoppiaApici(S) + "'";
}

// Replaces every comma, not just the last: "1,234,50" becomes "1.234.50".
std::string Virgola_Punto(std::string_view S) {
    std::string r(S);
    std::replace(r.begin(), r.end(), ',', '.');
    return r;
}

std::string Data_DB(zel::TDateTime D) {
    // NULL goes out without apostrophes, so SQL reads it as the keyword and not as a text.
    if (D.Val == 0) return "NULL";
    return "'" + zel::FormatDateTime("yyyy-mm-dd", D) + "'";
}

// N of zero or less gives an empty string.
std::string Dupe_Str(std::string_view S, int N) {
    std::string r;
    for (int i = 0; i < N; ++i) r += S;
    return r;
}

bool FileEsiste(const std::string& fff) {
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception; a folder
    // also gives false.
    return !fff.empty() && std::filesystem::is_regular_file(fff, ec);
}

std::string RtfToTxt(std::string_view rtf) {
    if (rtf.substr(0, 5) != "{\\rtf") return std::string(rtf);
    // Single bytes wait here and are converted together; they must be flushed before anything is
    // appended to out directly, or the characters would change order.
    std::string out, cp;  // cp: pending Windows-1252 bytes
    auto svuota = [&] {
        out += zel::Cp1252ToUtf8(cp);
        cp.clear();
    };
    // A stack with one flag per open group; a nested group starts with its parent's flag. The
    // first entry stands for the text outside the groups and is never popped, so back() stays
    // valid even with surplus closing braces.
    std::vector<bool> salta{false};  // per group: inside a destination that is not text
    int ucSalta = 0;                 // characters to skip after \uN
    for (std::size_t i = 0; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            salta.push_back(salta.back());
            ++i;
            continue;
        }
        if (c == '}') {
            if (salta.size() > 1) salta.pop_back();
            ++i;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= rtf.size()) break;
            char n = rtf[i + 1];
            if (n == '\\' || n == '{' || n == '}') {
                if (!salta.back()) cp += n;
                i += 2;
                continue;
            }
            if (n == '\'') {
                if (i + 3 < rtf.size() && !salta.back()) {
                    if (ucSalta > 0) --ucSalta;
                    else cp += static_cast<char>(std::stoi(std::string(rtf.substr(i + 2, 2)), nullptr, 16));
                }
                i += 4;
                continue;
            }
            if (n == '*') {
                // The mark holds for the rest of this group and the groups inside it, until the
                // closing brace pops it.
                salta.back() = true;
                i += 2;
                continue;
            }
            std::size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
            std::string parola(rtf.substr(i + 1, j - i - 1));
            std::size_t k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) {
                ++k;
                while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
            }
            std::string numero(rtf.substr(j, k - j));
            if (k < rtf.size() && rtf[k] == ' ') ++k;
            // With no letters it is a control symbol such as \~, and just the backslash and that
            // character are passed over.
            i = parola.empty() ? i + 2 : k;
            if (parola == "fonttbl" || parola == "colortbl" || parola == "stylesheet" || parola == "info" ||
                parola == "pict" || parola == "header" || parola == "footer")
                salta.back() = true;
            if (salta.back()) continue;
            if (parola == "par" || parola == "line") {
                cp += '\n';
            } else if (parola == "tab") {
                cp += '\t';
            } else if (parola == "u" && !numero.empty()) {
                long v = std::stol(numero);
                // RTF writes the code as a signed 16-bit number, so -3913 stands for 61623.
                if (v < 0) v += 65536;
                svuota();
                char32_t ch = static_cast<char32_t>(v);
                // UTF-8 by hand, in one to three bytes: 8364 (0x20AC) becomes E2 82 AC.
                if (ch < 0x80) out += static_cast<char>(ch);
                else if (ch < 0x800) out += {static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F))};
                else out += {static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (ch & 0x3F))};
                ucSalta = 1;
            }
            continue;
        }
        // Line breaks in the RTF source are only layout; those of the text come from \par and
        // \line.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (!salta.back()) {
            if (ucSalta > 0) --ucSalta;
            else cp += c;
        }
        ++i;
    }
    // Converts the last waiting bytes, then drops the line breaks at the end of the text.
    svuota();
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string CartellaReport(const std::string& reportDir, int I) {
    std::string base = reportDir;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string prefisso = str2(I);
    if (prefisso.empty()) return base;
    std::vector<std::string> nomi;
    std::error_code ec;
    // A folder that cannot be opened yields no entries, so the result falls back to base.
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        std::string n = e.path().filename().string();
        if (n.compare(0, prefisso.size(), prefisso) == 0) nomi.push_back(n);
    }
    if (nomi.empty()) return base;
    // Directory order is unspecified; sorting makes the choice repeatable, "02-A" before "02-B".
    std::sort(nomi.begin(), nomi.end());
    return base + nomi.front() + "/";
}

namespace {

// A missing argument reads as a default RValue, so an expression may leave out trailing ones. The
// static object keeps the returned reference valid.
const RValue& A(const std::vector<RValue>& a, std::size_t i) {
    static const RValue nullo;
    return i < a.size() ? a[i] : nullo;
}

long double Num(const RValue& v) {
    // Dividing as long double keeps the decimals that an integer division would cut.
    return static_cast<long double>(v.ToNum().Raw()) / zel::Currency::Scale;
}

}  // namespace

zel::report::FunctionTable TFunctions::Tabella(const TContestoFunzioni& c) {
    zel::report::FunctionTable t;
    t["FRMTEURO"] = [c](const std::vector<RValue>& a) {
        return RValue::Text(FormattaImporto(Num(A(a, 0)), A(a, 1).ToBool(), c.Decimali));
    };
    t["FRMTEUROA"] = [](const std::vector<RValue>& a) { return RValue::Text(FormattaImportoOTrattino(Num(A(a, 0)))); };
    t["FRMTEURO2"] = [](const std::vector<RValue>& a) {
        return RValue::Text(Formatta2Decimali(Num(A(a, 0)), A(a, 1).ToBool()));
    };
    t["FRMTQTA"] = [c](const std::vector<RValue>& a) {
        return RValue::Text(FormattaQuantita(Num(A(a, 0)), A(a, 1).ToBool(), c.DecimaliQuantita));
    };
    t["EURO"] = [c](const std::vector<RValue>& a) { return RValue::Number(ArrotondaImporto(Num(A(a, 0)), c.Decimali)); };
    t["EURO2"] = [](const std::vector<RValue>& a) { return RValue::Number(Arrotonda2(Num(A(a, 0)))); };
    // Registers FOTO1, FOTO2 and FOTO3; k is captured by value, so each entry keeps its own digit.
    for (char k : {'1', '2', '3'})
        t[std::string("FOTO") + k] = [c, k](const std::vector<RValue>& a) {
            return RValue::Text(FileImmagineCodice(c.BmpDir, k, std::to_string(A(a, 0).ToInt())));
        };
    t["IMG_CATEGORIA"] = [c](const std::vector<RValue>& a) {
        return RValue::Text(FileImmagineNome(c.BmpDir, std::to_string(A(a, 0).ToInt())));
    };
    t["TRADUCINUMEROINSTRINGA"] = [](const std::vector<RValue>& a) {
        return RValue::Text(NumeroInLettere(A(a, 0).ToText(), A(a, 1).ToBool()));
    };
    t["FILEESISTE"] = [](const std::vector<RValue>& a) { return RValue::Boolean(FileEsiste(A(a, 0).ToText())); };
    t["DUPE_STR"] = [](const std::vector<RValue>& a) {
        return RValue::Text(Dupe_Str(A(a, 0).ToText(), static_cast<int>(A(a, 1).ToInt())));
    };
    t["DATA_DB"] = [](const std::vector<RValue>& a) { return RValue::Text(Data_DB(A(a, 0).ToDate())); };
    t["STRING_DB"] = [](const std::vector<RValue>& a) { return RValue::Text(String_DB(A(a, 0).ToText())); };
    t["VIRGOLA_PUNTO"] = [](const std::vector<RValue>& a) { return RValue::Text(Virgola_Punto(A(a, 0).ToText())); };
    t["RTFTOTXT"] = [](const std::vector<RValue>& a) { return RValue::Text(RtfToTxt(A(a, 0).ToText())); };
    t["CARTELLAREPORT"] = [c](const std::vector<RValue>& a) {
        return RValue::Text(CartellaReport(c.ReportDir, static_cast<int>(A(a, 0).ToInt())));
    };
    return t;
}

}  // namespace zelvora
