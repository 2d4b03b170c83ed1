/*
 * Loads a workstation's settings into fields and writes single changes back. The constructor
 * settles the two file paths, loads the cipher keys and then fills the fields in one pass over
 * Zelvora.ini; the macro lists generate both those reads and the plain setters. A setter compares,
 * updates the field, then goes through Scrivi, which opens the file anew for a single key. The two
 * passwords take a detour through ScriviSegreto, which enciphers them first.
 */
#include "app/core/U_GlobaliINI.h"

#include "app/core/internal/FileRiservato.h"
#include "platform/ini/IniFile.h"

namespace zelvora {
namespace {

std::string ConBarra(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// "D:\Cat" and "/srv/cat" both get their own kind of trailing delimiter.
std::string ConDelimitatore(std::string s) {
    // One backslash anywhere marks the path as Windows style. An empty string becomes "/", and a
    // path already ending in either delimiter is left alone.
    const char d = s.find('\\') != std::string::npos ? '\\' : '/';
    if (s.empty() || (s.back() != '/' && s.back() != '\\'))
        s += d;
    return s;
}

int Leggi(const zel::ini::TIniFile& f, std::string_view s, std::string_view k, int def) {
    return f.ReadInteger(s, k, def);
}
bool Leggi(const zel::ini::TIniFile& f, std::string_view s, std::string_view k, bool def) {
    return f.ReadBool(s, k, def);
}
// The default's type picks the overload. A literal such as "" needs this one: without it the
// pointer would convert to bool and the text keys would be read with ReadBool.
std::string Leggi(const zel::ini::TIniFile& f, std::string_view s, std::string_view k, const char* def) {
    return f.ReadString(s, k, def);
}

}  // namespace

TVariabiliINI::TVariabiliINI(std::string zelDir) {
    zelDir = ConBarra(std::move(zelDir));
    zelvoraIni_ = zelDir + "Zelvora.ini";
    grigliaIni_ = zelDir + "Griglie.ini";
    const zel::ini::TIniFile f(zelvoraIni_);
    // Has to precede the two password reads below, which decipher with chiavi_.Ini.
    chiavi_ = TChiaviCifratura::Leggi(f);
#define ZEL_LEGGI(T, nome, sez, chiave, def) nome##_ = Leggi(f, sez, chiave, def);
    ZEL_VARIABILI_INI(ZEL_LEGGI)
    ZEL_VARIABILI_INI_FISSE(ZEL_LEGGI)
#undef ZEL_LEGGI
    CartellaCatalogo_ = ConDelimitatore(f.ReadString("GENERAL", "CartellaCatalogo", "C:\\Catalogo Elettronico\\"));
    last_password_ = DecifraTesto(f.ReadString("GENERAL", "last_password", ""), chiavi_.Ini);
    win_password_ = DecifraTesto(f.ReadString("GENERAL", "win_password", ""), chiavi_.Ini);
}

// Zelvora.ini holds enciphered passwords: created for its owner only.
void TVariabiliINI::Scrivi(std::string_view sezione, std::string_view chiave, const std::string& v) {
    internal::CreaFileRiservato(zelvoraIni_);
    zel::ini::TIniFile(zelvoraIni_).WriteString(sezione, chiave, v);
}
void TVariabiliINI::Scrivi(std::string_view sezione, std::string_view chiave, int v) {
    internal::CreaFileRiservato(zelvoraIni_);
    zel::ini::TIniFile(zelvoraIni_).WriteInteger(sezione, chiave, v);
}
void TVariabiliINI::Scrivi(std::string_view sezione, std::string_view chiave, bool v) {
    internal::CreaFileRiservato(zelvoraIni_);
    zel::ini::TIniFile(zelvoraIni_).WriteBool(sezione, chiave, v);
}

// For Zoom this makes SetZoom: with 100 stored, SetZoom(100) returns without touching the file and
// SetZoom(120) writes Zoom=120 under GENERAL. The field's type selects the Scrivi overload.
#define ZEL_SET(T, nome, sez, chiave, def)                      \
    void TVariabiliINI::Set##nome(const internal::Tipo##T& v) { \
        if (nome##_ == v)                                       \
            return;                                             \
        nome##_ = v;                                            \
        Scrivi(sez, chiave, nome##_);                           \
    }
ZEL_VARIABILI_INI(ZEL_SET)
#undef ZEL_SET

void TVariabiliINI::SetCartellaCatalogo(const std::string& v) {
    const std::string nuovo = ConDelimitatore(v);
    // Compared before the delimiter is added: "D:\Cat" writes again although the
    // stored form is "D:\Cat\".
    if (CartellaCatalogo_ == v)
        return;
    CartellaCatalogo_ = nuovo;
    Scrivi("GENERAL", "CartellaCatalogo", CartellaCatalogo_);
}

void TVariabiliINI::ScriviSegreto(std::string_view chiave, const std::string& chiaro) {
    // Comes before the write, so the file has been handled before the new enciphered value goes
    // in.
    internal::RendiRiservato(zelvoraIni_);
    Scrivi("GENERAL", chiave, CifraTesto(chiaro, chiavi_.Ini));
}

void TVariabiliINI::Setlast_password(const std::string& v) {
    if (last_password_ == v)
        return;
    last_password_ = v;
    ScriviSegreto("last_password", v);
}

void TVariabiliINI::Setwin_password(const std::string& v) {
    if (win_password_ == v)
        return;
    win_password_ = v;
    ScriviSegreto("win_password", v);
}

}  // namespace zelvora
