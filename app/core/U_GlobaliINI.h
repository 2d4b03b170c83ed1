/*
 * Declares the settings object together with the table it is generated from. The same rows are
 * expanded several times with different macros: in the class for getters, setters and fields, in
 * the implementation for the constructor's reads and the setters' bodies, so a row is the one
 * place where type, name, section, key and default meet. The catalogue folder and the two
 * passwords are declared by hand because their values are transformed on the way: the folder gains
 * a delimiter, the passwords are enciphered. Writes of all kinds end in the private Scrivi
 * overloads.
 */
#pragma once
// TVariabiliINI: the settings of one workstation kept in Zelvora.ini in the
// program folder. Every key is read once at creation with its default (a missing
// file, a missing key or a key that is not a number where one is expected gives
// the default); every setter writes its one key at once, and only when the value
// changes. The file is never read again during the run.
#include <string>
#include <string_view>

#include "libs/suite/U_GlobaliAzienda.h"
#include "platform/graphics/Types.h"

namespace zelvora {

// The order sheet import's document name until the workstation chose one: the
// template's "Ordine cliente".
inline constexpr int kNomeDocOrdineImportato = 38;

// X(type, property, section, key, default) — types: C colour, I integer, B boolean, S text.
#define ZEL_VARIABILI_INI(X)                                                          \
    X(C, ClrEdit, "COLORI", "ClrEdit", 14155007)                                      \
    X(C, ClrBrowse, "COLORI", "ClrBrowse", 13619151)                                  \
    X(C, ClrEditFocus, "COLORI", "ClrEditFocus", 65280)                               \
    X(C, ClrBrowseFocus, "COLORI", "ClrBrowseFocus", 16711680)                        \
    X(C, ClrErrore, "COLORI", "ClrErrore", 65280)                                     \
    X(I, ID_DocCassa, "CASSA", "ID_DocCassa", 39)                                     \
    X(B, NuovaRiga, "CASSA", "NuovaRiga", false)                                      \
    X(B, StampaReport, "CASSA", "StampaReport", false)                                \
    X(B, NuovaRigaDOC, "CASSA", "NuovaRigaDOC", false)                                \
    X(B, NuovaRigaCAR, "CASSA", "NuovaRigaCAR", false)                                \
    X(B, graficaRegCassa, "CASSA", "grafica", true)                                   \
    X(I, nPLU_micrelec, "CASSA", "nPLU_micrelec", 10000)                              \
    X(S, MicrelecFraseEsperti, "CASSA", "MicrelecFraseEsperti", "")                   \
    X(S, MicrelecFraseTutti, "CASSA", "MicrelecFraseTutti", "")                       \
    X(S, CartellaSafeMoney, "CASSA", "CartellaSafeMoney", "")                         \
    X(S, fileComandiOli, "REG_CASSA", "fileComandiOli", "")                           \
    X(I, CassaDefaultSize, "CASSA", "DefaultSize", 16)                                \
    X(I, CassaScontrinoWidth, "CASSA", "ScontrinoWidth", 0)                           \
    X(I, ID_MiaMail, "MAIL", "ID_MiaMail", 1)                                         \
    X(I, NcaretteriRicerca, "ARTICOLI_PREF", "NcaretteriRicerca", 8)                  \
    X(I, Zoom, "GENERAL", "Zoom", 100)                                                \
    X(B, Alfa, "GENERAL", "Alfa", false)                                              \
    X(B, Beta, "GENERAL", "Beta", false)                                              \
    X(B, Gdpr, "GENERAL", "TestGDPR", true)                                           \
    X(B, ZelSvcCopiaC, "GENERAL", "ZelSvcCopiaC", true)                               \
    X(I, ZelXSLT, "GENERAL", "ZelXSLT", 0)                                            \
    X(S, VersINI, "GENERAL", "Versione", "")                                          \
    X(B, NewMain, "GENERAL", "NewMain", false)                                        \
    X(B, FormulaAttivo, "FORMULA", "Attivo", false)                                   \
    X(S, FormulaDirectory, "FORMULA", "Directory", "")                                \
    X(S, FormulaFile, "FORMULA", "File", "")                                          \
    X(B, DensoAttivo, "DENSO", "Attivo", false)                                       \
    X(S, DensoDirectory, "DENSO", "Directory", "")                                    \
    X(S, DensoFile, "DENSO", "File", "")                                              \
    X(B, CipherlabAttivo, "CIPHERLAB", "Attivo", false)                               \
    X(S, CipherlabDirectory, "CIPHERLAB", "Directory", "")                            \
    X(S, CipherlabFile, "CIPHERLAB", "File", "")                                      \
    X(B, CustomAttivo, "CUSTOM", "Attivo", false)                                     \
    X(S, CustomDirectory, "CUSTOM", "Directory", "")                                  \
    X(S, CustomFile, "CUSTOM", "File", "")                                            \
    X(B, CustomSalva, "CUSTOM", "Salva", false)                                       \
    X(I, PluginTR, "PLUGIN", "TR", kNomeDocOrdineImportato)                           \
    X(I, SerialeInOrdineFornitore, "ORDINI_F", "Seriale", 0)                          \
    X(I, AutoChiudi, "ORDINI_F", "AutoChiudi", 1)                                     \
    X(I, UtentePredefinitoPC, "GENERAL", "UtentePredefinitoPC", 0)                    \
    X(B, nuovaProduzione, "GENERAL", "FnuovaProduzione", false)                       \
    X(I, BloccanteProduzione, "PRODUZIONE", "bloccante", 1)                           \
    X(I, CodiceArticoloProduzione, "PRODUZIONE", "CodiceArticolo", 0)                 \
    X(I, QtaProduzione, "PRODUZIONE", "QtaProduzione", 1)                             \
    X(B, Maximized, "General", "Maximized", false)                                    \
    X(S, EcrDir, "General", "EcrDir", "")                                             \
    X(B, Debug, "General", "Debug", false)                                            \
    X(I, PotereBloccoPN, "GENERAL", "PotereBloccoPN", 0)                              \
    X(I, DPI, "GENERAL", "DPI", 96)                                                   \
    X(B, Contratti, "GENERAL", "Contratti", false)                                    \
    X(B, RegCassaTouch, "GENERAL", "RegCassaTouch", false)                            \
    X(S, cassa_FontName, "CASSA", "cassa_FontName", "Thaoma")                         \
    X(I, cassa_FontSize, "CASSA", "cassa_FontSize", 14)                               \
    X(B, cassa_ImmagineTrasparente, "CASSA", "cassa_ImmagineTrasparente", true)       \
    X(C, cassa_PanelSfondo, "CASSA", "cassa_PanelSfondo", 16777215)                   \
    X(C, cassa_ShapeColor, "CASSA", "cassa_ShapeColor", 15658734)                     \
    X(C, cassa_FontColor, "CASSA", "cassa_FontColor", 16296455)                       \
    X(C, cassa_ShapeBordo, "CASSA", "cassa_ShapeBordo", 8388608)                      \
    X(B, RegCassa_New, "REGISTRATORE CASSA", "New", false)                            \
    X(I, RegCassa_NEcr, "REGISTRATORE CASSA", "NEcr", -1)                             \
    X(I, RegCassa_Nporta, "REGISTRATORE CASSA", "Nporta", 0)                          \
    X(I, RegCassa_Velocita, "REGISTRATORE CASSA", "Velocita", 3)                      \
    X(S, last_user, "GENERAL", "last_user", "")                                       \
    X(S, win_user, "GENERAL", "win_user", "")                                         \
    X(I, CassaGrigliaAltezzaRighe, "CASSA", "CassaGrigliaAltezzaRighe", 50)           \
    X(I, CassaGrigliasizeFont, "CASSA", "CassaGrigliasizeFont", 12)                   \
    X(I, CassaNumeriAltezza, "CASSA", "CassaNumeriAltezza", 324)                      \
    X(I, CassaNumeriLarghezza, "CASSA", "CassaNumeriLarghezza", 346)                  \
    X(I, CassaCumulativo, "CASSA", "CassaCumulativo", 1)                              \
    X(I, CassaPagamentoMultiplo, "CASSA", "CassaPagamentoMultiplo", 1)                \
    X(I, id_utente, "CASSA", "id_utente", 0)                                         \
    X(I, RicercaRimaniAperto, "RICERCA", "r", 0)

// Read once, never written by the program (no setter).
#define ZEL_VARIABILI_INI_FISSE(X)                                                    \
    X(B, ZelSvcStart, "GENERAL", "ZelSvcStart", false)                                \
    X(B, ZelSvcStop, "GENERAL", "ZelSvcStop", false)                                  \
    X(B, NoSync, "GENERAL", "NoSync", false)                                          \
    X(B, PdfFont, "GENERAL", "PdfFont", false)

namespace internal {
using TipoC = zel::ui::TColor;
using TipoI = int;
using TipoB = bool;
using TipoS = std::string;
}  // namespace internal

// The row X(I, Zoom, "GENERAL", "Zoom", 100) yields the field int Zoom_, the getter Zoom() and the
// setter SetZoom(const int&). Property and key may differ: Gdpr is stored as TestGDPR, VersINI as
// Versione, FormulaFile as File in section FORMULA. A property name must be unique across both
// lists and the handwritten members, since it becomes part of their identifiers; a key has to be
// unique only within its section. Renaming a section or key makes existing files fall back to the
// default for that setting.
class TVariabiliINI {
public:
    // zelDir: the program folder (with or without the trailing '/').
    explicit TVariabiliINI(std::string zelDir);

    // Full path, built once in the constructor from the normalised program folder: "/opt/zel"
    // gives "/opt/zel/Zelvora.ini".
    const std::string& Zelvora_ini() const { return zelvoraIni_; }
    // Only the path is kept here; this class neither opens nor creates Griglie.ini.
    const std::string& Griglia_Ini() const { return grigliaIni_; }
    // The pass phrases of the settings cipher (section "Cifratura").
    const TChiaviCifratura& Chiavi() const { return chiavi_; }

// The letter T is pasted onto Tipo, so a new letter needs an alias in internal and a type that
// Leggi and Scrivi can handle. The getter returns a reference to the field: it stays valid as long
// as the object does and shows values set later, so a caller that needs the old value must copy
// it.
#define ZEL_GETTER(T, nome, sez, chiave, def)                                         \
    const internal::Tipo##T& nome() const { return nome##_; }
// Declaration only. The body comes from ZEL_SET in the implementation, which has to walk the same
// list, or a call to the setter would fail at link time.
#define ZEL_SETTER(T, nome, sez, chiave, def) void Set##nome(const internal::Tipo##T& v);
    // The fixed list gets getters and fields but no setters, so a call such as SetNoSync does not
    // compile.
    ZEL_VARIABILI_INI(ZEL_GETTER)
    ZEL_VARIABILI_INI_FISSE(ZEL_GETTER)
    ZEL_VARIABILI_INI(ZEL_SETTER)

    // Always ends with '/'.
    const std::string& CartellaCatalogo() const { return CartellaCatalogo_; }
    // Adds the delimiter before storing, so the getter can return more than was given: "/srv/cat"
    // comes back as "/srv/cat/".
    void SetCartellaCatalogo(const std::string& v);
    // Plain text here, enciphered in the file.
    const std::string& last_password() const { return last_password_; }
    // Takes plain text. An unchanged password returns at once, without enciphering or opening the
    // file.
    void Setlast_password(const std::string& v);
    const std::string& win_password() const { return win_password_; }
    // Follows the same steps as Setlast_password, under its own key win_password.
    void Setwin_password(const std::string& v);

private:
    // The three overloads choose the ini writer by the value's type. Text must arrive as
    // std::string: a bare literal would sooner convert to bool and land in the bool overload.
    void Scrivi(std::string_view sezione, std::string_view chiave, const std::string& v);
    void Scrivi(std::string_view sezione, std::string_view chiave, int v);
    void Scrivi(std::string_view sezione, std::string_view chiave, bool v);
    // chiaro is the plain text; it is enciphered with chiavi_.Ini and goes to section GENERAL,
    // whatever the key.
    void ScriviSegreto(std::string_view chiave, const std::string& chiaro);

    // Set first in the constructor. Every Scrivi reopens the settings file through zelvoraIni_, so
    // it has to keep naming the file the values were read from.
    std::string zelvoraIni_, grigliaIni_;
    // Used in both directions: the constructor deciphers with these phrases and ScriviSegreto
    // enciphers with them. They must match, or a stored password would not read back at the next
    // start.
    TChiaviCifratura chiavi_;
// The empty braces give the fields a defined value, such as 0, false or an empty string, until the
// constructor's reads replace it.
#define ZEL_CAMPO(T, nome, sez, chiave, def) internal::Tipo##T nome##_{};
    ZEL_VARIABILI_INI(ZEL_CAMPO)
    ZEL_VARIABILI_INI_FISSE(ZEL_CAMPO)
#undef ZEL_CAMPO
#undef ZEL_GETTER
#undef ZEL_SETTER
    std::string CartellaCatalogo_;
    // Held deciphered, so the setters compare plain text with plain text.
    std::string last_password_, win_password_;
};

}  // namespace zelvora
