#include "app/reports/U_ReportFunction.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionIva.h"

namespace zelvora {

using zel::report::RValue;

std::string String_DB(std::string_view S) {
    return "'" + RaddoppiaApici(S) + "'";
}

std::string Virgola_Punto(std::string_view S) {
    std::string r(S);
    std::replace(r.begin(), r.end(), ',', '.');
    return r;
}

std::string Data_DB(zel::TDateTime D) {
    if (D.Val == 0) return "NULL";
    return "'" + zel::FormatDateTime("yyyy-mm-dd", D) + "'";
}

std::string Dupe_Str(std::string_view S, int N) {
    std::string r;
    for (int i = 0; i < N; ++i) r += S;
    return r;
}

bool FileEsiste(const std::string& fff) {
    std::error_code ec;
    return !fff.empty() && std::filesystem::is_regular_file(fff, ec);
}

std::string CartellaReport(const std::string& reportDir, int I) {
    std::string base = reportDir;
    if (!base.empty() && base.back() != '/') base += '/';
    std::string prefisso = str2(I);
    if (prefisso.empty()) return base;
    std::vector<std::string> nomi;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
        std::string n = e.path().filename().string();
        if (n.compare(0, prefisso.size(), prefisso) == 0) nomi.push_back(n);
    }
    if (nomi.empty()) return base;
    std::sort(nomi.begin(), nomi.end());
    return base + nomi.front() + "/";
}

namespace {

const RValue& A(const std::vector<RValue>& a, std::size_t i) {
    static const RValue nullo;
    return i < a.size() ? a[i] : nullo;
}

long double Num(const RValue& v) {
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
    t["CARTELLAREPORT"] = [c](const std::vector<RValue>& a) {
        return RValue::Text(CartellaReport(c.ReportDir, static_cast<int>(A(a, 0).ToInt())));
    };
    return t;
}

}  // namespace zelvora
