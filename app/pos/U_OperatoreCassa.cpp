#include "app/pos/U_OperatoreCassa.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/ini/IniFile.h"

namespace zelvora {

const std::array<TTaglioEuro, 15> TagliEuro = {{
    {50000, "500", "500euro.png"}, {20000, "200", "200euro.png"}, {10000, "100", "100euro.png"},
    {5000, "50", "50euro.png"},    {2000, "20", "20euro.png"},    {1000, "10", "10euro.png"},
    {500, "5", "5euro.png"},       {200, "2", "2euro.png"},       {100, "1", "1euro.png"},
    {50, "50c", "50cent.png"},     {20, "20c", "20cent.png"},     {10, "10c", "10cent.png"},
    {5, "5c", "5cent.png"},        {2, "2c", "2cent.png"},        {1, "1c", "1cent.png"},
}};

namespace {
constexpr std::size_t kPrimaMoneta = 7;  // "2": the coins go to the INI file
constexpr const char* kSezione = "Cassa";
}  // namespace

zel::Currency TConteggioCassa::Totale() const {
    std::int64_t cent = 0;
    for (std::size_t i = 0; i < N.size(); ++i) cent += static_cast<std::int64_t>(N[i]) * TagliEuro[i].Centesimi;
    return zel::Currency::FromInt(cent) / 100;
}

std::string NumeroSemplice(zel::Currency v) {
    std::string s = v.ToString();
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

void AccodaConteggio(const std::string& file, zel::TDateTime quando, const TConteggioCassa& c) {
    const bool nuovo = !std::filesystem::exists(file);
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (!out) throw std::runtime_error(file + ": " + std::strerror(errno));
    if (nuovo) {
        out << "Data";
        for (const TTaglioEuro& t : TagliEuro) out << ';' << t.Chiave;
        out << ";Totale\r\n";
    }
    out << zel::DateToStr(quando) << ' ' << zel::TimeToStr(quando);
    for (int n : c.N) out << ';' << n;
    out << ';' << NumeroSemplice(c.Totale()) << "\r\n";
    out.flush();
    if (!out) throw std::runtime_error(file + ": " + std::strerror(errno));
}

TConteggioCassa LeggiMonete(const std::string& file) {
    TConteggioCassa c;
    if (!std::filesystem::exists(file)) return c;
    const zel::ini::TIniFile ini(file);
    for (std::size_t i = kPrimaMoneta; i < TagliEuro.size(); ++i) c.N[i] = ini.ReadInteger(kSezione, TagliEuro[i].Chiave, 0);
    return c;
}

void ScriviMonete(const std::string& file, const TConteggioCassa& c) {
    zel::ini::TIniFile ini(file);
    for (std::size_t i = kPrimaMoneta; i < TagliEuro.size(); ++i) ini.WriteInteger(kSezione, TagliEuro[i].Chiave, c.N[i]);
}

}  // namespace zelvora
