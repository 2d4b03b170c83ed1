#pragma once
// The program's own functions in report expressions (category "Zelvora 3"):
// amounts, quantities, rounding, picture paths, report folders, text for SQL.
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"
#include "platform/report/Engine.h"

namespace zelvora {

// What the functions need of the company; the host fills it at each load.
struct TContestoFunzioni {
    int Decimali = 2;            // amount decimals of the company
    int DecimaliQuantita = 2;    // quantity decimals
    std::string ReportDir;       // the company's report folder, with a trailing '/'
    std::string BmpDir;          // the company's picture folder, with a trailing '/'
};

// SQL literal: apostrophes doubled, in apostrophes ("Figli d'Italia" -> 'Figli d''Italia').
std::string String_DB(std::string_view S);
std::string Virgola_Punto(std::string_view S);
// "NULL" for the zero date, else 'YYYY-MM-DD'.
std::string Data_DB(zel::TDateTime D);
std::string Dupe_Str(std::string_view S, int N);
bool FileEsiste(const std::string& fff);
// The plain text of an RTF document: paragraphs and line breaks kept, formatting,
// font and colour tables and hidden destinations dropped; \'hh bytes read as
// Windows-1252 and \uN as Unicode. Text that is not RTF comes back as it is.
std::string RtfToTxt(std::string_view rtf);
// reportDir + the first entry "NN-*" (I as two digits) + '/', or reportDir itself.
std::string CartellaReport(const std::string& reportDir, int I);

// The functions table for one fill.
class TFunctions {
public:
    static zel::report::FunctionTable Tabella(const TContestoFunzioni& contesto);
};

}  // namespace zelvora
