/*
 * Holds the installation-wide state: this computer's role, its folders, companies, server and
 * credentials. Construction runs in a fixed order: Zelvora.ini gives the cipher keys and the role,
 * the role decides where Data.ini lies, Data.ini gives the data root and the company list, and the
 * connection is configured last. Path methods compute from dataRoot_, azienda_ and cartellaDati_
 * at each call, so a change of company or folder shows at the next one. Setters write to disk at
 * once, and the hooks in amb_ are optional: each is tested before it is called.
 */
#include "app/core/U_GlobaliZel.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/core/U_Avvisi.h"
#include "app/core/U_CartellaUfficio.h"
#include "libs/suite/U_CartelleFE.h"
#include "app/core/U_Funzioni.h"
#include "app/core/U_FunzioniFile.h"
#include "app/core/U_FunzioniGlobali.h"
#include "app/core/U_ZelFunctionDB.h"
#include "app/core/internal/FileRiservato.h"
#include "platform/core/Errors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Text.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Environment.h"
#include "platform/os/FileOps.h"
#include "platform/os/OsError.h"

namespace fs = std::filesystem;

namespace zelvora {
namespace {

constexpr std::string_view General = "General";
constexpr std::string_view Backup = "Backup";
// Section of Data.ini whose keys are company numbers and whose values are names, as in "1=Azienda
// 1".
constexpr std::string_view Aziende = "Aziende";
// A developer's working copy keeps this file in the program folder.
constexpr std::string_view MarcatoreDebug = "Zelvora.debug";

std::string ConBarra(std::string s) {
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

// Nine digits at most: the largest, 999999999, still fits a 32-bit int, so the conversions that
// follow this test cannot overflow. Empty text and signs are refused.
bool SoloCifre(std::string_view s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Both ends are included. The methods that take a folder argument call this before building a path
// or database name from it.
void ControllaCartella(TCartellaDati c) {
    if (c < cdDati || c > cdAnno19)
        throw zel::SysUtils::EArgumentOutOfRangeException("Cartella dati non valida: " + std::to_string(c));
}

// Tries the folder by creating a file in it, which fails for a missing folder as well as a
// read-only one. The name is appended directly, so cartella must end with '/'. The process id
// keeps two running copies from probing with the same file.
bool Scrivibile(const std::string& cartella) {
    const std::string prova = cartella + ".zelprova" + std::to_string(::getpid());
    {
        std::ofstream f(prova);
        if (!f)
            return false;
    }
    // The stream is closed by now. A failed removal is ignored, since the answer is already known.
    std::error_code ec;
    fs::remove(prova, ec);
    return true;
}

// Overloaded on the stored type so that the one setter macro serves every row of ZEL_BACKUP; a
// time goes out with WriteTime, matching the ReadTime in the constructor.
void ScriviBackup(zel::ini::TIniFile& f, std::string_view k, bool v) { f.WriteBool(Backup, k, v); }
void ScriviBackup(zel::ini::TIniFile& f, std::string_view k, zel::TDateTime v) { f.WriteTime(Backup, k, v); }
void ScriviBackup(zel::ini::TIniFile& f, std::string_view k, const std::string& v) { f.WriteString(Backup, k, v); }

}  // namespace

// ---- Free routines -----------------------------------------------------------

std::optional<TVersione> LeggiVersione(std::string_view testo) {
    const auto p1 = testo.find('.');
    if (p1 == std::string_view::npos)
        return std::nullopt;
    const auto p2 = testo.find('.', p1 + 1);
    if (p2 == std::string_view::npos)
        return std::nullopt;
    const auto a = testo.substr(0, p1), b = testo.substr(p1 + 1, p2 - p1 - 1), c = testo.substr(p2 + 1);
    if (!SoloCifre(a) || !SoloCifre(b) || !SoloCifre(c))
        return std::nullopt;
    // Leading zeros carry no weight: "4.07.012" becomes 4, 7, 12.
    return TVersione{zel::StrToInt(a), zel::StrToInt(b), zel::StrToInt(c)};
}

// Compares numbers, not text: "1.10.000" is newer than "1.9.000", which a string comparison would
// reverse. If either side cannot be read the answer is false.
bool VersionePiuRecente(std::string_view registrata, std::string_view programma) {
    const auto r = LeggiVersione(registrata), p = LeggiVersione(programma);
    return r && p && *r > *p;
}

// Accepts trailing delimiters and either case: "Az12/", "az12" and "Az12\" all give 12. Anything
// else throws, including "Az" without digits and "Az1b".
int NumeroAzienda(std::string_view cartella) {
    while (!cartella.empty() && (cartella.back() == '/' || cartella.back() == '\\'))
        cartella.remove_suffix(1);
    if (cartella.size() < 3 || !zel::SameText(cartella.substr(0, 2), "Az") || !SoloCifre(cartella.substr(2)))
        throw zel::ConvertError("Cartella dell'azienda non valida: '" + std::string(cartella) + "'");
    return zel::StrToInt(cartella.substr(2));
}

std::string TipoLanToStr(TTipoLan tipo) {
    switch (tipo) {
    case pcSingolo: return "Pc singolo";
    case pcServer: return "Server";
    case pcServerWan: return "Server wan";
    case pcClient: return "Client";
    case pcClientAdmin: return "Client Amministrativo";
    case PcSingoloPW: return "Pc singolo con password";
    case pcSrvDaConfigurare: return "Server da configurare";
    case pcClientDaConfigurare: return "Client da configurare";
    }
    // Reachable because the role is cast from an integer in Zelvora.ini without a range check.
    return "Sconosciuto";
}

// Tells whether the company folders are reached on this machine's disk. pcServerWan, pcClient and
// pcClientAdmin give false, as does a value outside the enumeration; the path methods then go
// through the server's shares.
bool InstLocale(TTipoLan tipo) {
    return tipo == pcSingolo || tipo == pcServer || tipo == PcSingoloPW || tipo == pcSrvDaConfigurare ||
           tipo == pcClientDaConfigurare;
}

std::string FileInstallato(const std::string& relativo) { return zel::os::InstalledFile(relativo).string(); }

std::string CartellaImmagini(const std::string& zelDir) {
    // The skin's caption stands for the whole set: a Res with settings only has none.
    return ConBarra(zel::os::InstalledFile("Res/ActiveCaption.zel", zelDir).parent_path().string());
}

// Lays out a new program folder and returns true, or returns false at once when Zelvora.ini is
// there. An interrupted run leaves no Zelvora.ini, so the next start repeats the work; an existing
// Az1 or Data.ini is kept.
bool PreparaPrimoAvvio(const std::string& cartella) {
    const fs::path dir(cartella);
    std::error_code ec;
    if (fs::exists(dir / "Zelvora.ini", ec)) return false;
    fs::create_directories(dir / "Res");
    // Replaces the folder's permissions with full access for the owner and none for group or
    // others.
    fs::permissions(dir, fs::perms::owner_all);
    // Az0 is the template company. If it is not found as a directory, the layout goes on without
    // an Az1.
    const fs::path modello = zel::os::InstalledFile("Az0", dir);
    const fs::path az1 = dir / "Az1";
    if (fs::is_directory(modello, ec) && !fs::exists(az1, ec)) {
        // Copied whole or not at all: half a company would open as a broken one.
        const fs::path parziale = dir / "Az1.copia";
        // Clears what an interrupted copy left behind; fs::copy without an overwrite option would
        // fail on files already present.
        fs::remove_all(parziale);
        fs::copy(modello, parziale, fs::copy_options::recursive);
        // Both names share a parent folder, so this is a plain rename and Az1 appears complete in
        // one step.
        fs::rename(parziale, az1);
    }
    const std::string dataIni = (dir / "Res" / "Data.ini").string();
    if (!fs::exists(dataIni, ec)) {
        // The file is created through CreaFileRiservato first; opening it with TIniFile alone
        // would leave its access rights to the defaults.
        internal::CreaFileRiservato(dataIni);
        zel::ini::TIniFile(dataIni).WriteString(General, "DataRoot", ConBarra(dir.string()));
    }
    // Written last: its presence says the folder is laid out.
    const std::string zelIni = (dir / "Zelvora.ini").string();
    internal::CreaFileRiservato(zelIni);
    zel::ini::TIniFile(zelIni).WriteInteger(General, "TipoLan", static_cast<int>(pcSingolo));
    return true;
}

// ---- Creation ----------------------------------------------------------------

TVarGlob::TVarGlob(std::string zelDir, TAmbienteVarGlob ambiente) : amb_(std::move(ambiente)) {
    // Normalised before anything else, because the paths below are made by plain concatenation.
    zelDir_ = ConBarra(std::move(zelDir));
    debug_ = fs::exists(zelDir_ + std::string(MarcatoreDebug));
    resDir_ = zelDir_ + "Res/";
    extDbDir_ = zelDir_ + "ExtDb/";
    scambioDir_ = zelDir_ + "Scambio/";
    // A program folder that is read-only or has no Scambio sends exchange files to the temporary
    // folder instead.
    if (!Scrivibile(scambioDir_))
        scambioDir_ = CartellaTemporanea();

    fileZelvoraIni_ = zelDir_ + "Zelvora.ini";
    {
        const zel::ini::TIniFile zel(fileZelvoraIni_);
        // Comes first in this block: Password and rem here, and SafeSyncPw further down, are
        // deciphered with these keys.
        chiavi_ = TChiaviCifratura::Leggi(zel);
        pwPredefinita_ = zel.ReadString(General, "PwServerPredefinita", "");
        // Catches both a missing key and one left empty.
        if (pwPredefinita_.empty())
            pwPredefinita_ = "masterkey";
        radiceCondivisioni_ = zelvora::CartellaCondivisioni(zelDir_);
        cartellaUfficio_ = zel.ReadString(General, "DataRoot", "");
        // Empty has to stay empty: ConBarra would turn it into "/", and LeggiDataIni takes an
        // empty value to mean that the companies lie in the program folder.
        if (!cartellaUfficio_.empty())
            cartellaUfficio_ = ConBarra(cartellaUfficio_);
        serverName_ = zel.ReadString(General, "Server_name", "");
        lingua_ = zel.ReadInteger(General, "Language", 0);
        const std::string pw = zel.ReadString(General, "Password", pwPredefinita_);
        // The default is plain text, so a value equal to it is used as it stands; any other value
        // is taken as enciphered.
        pwDb_ = pw == pwPredefinita_ ? pw : DecifraTesto(pw, chiavi_.Ini);
        rem_ = DecifraTesto(zel.ReadString(General, "rem", ""), chiavi_.Ini);
        // A missing key gives 0. The number is cast unchecked, which is why the switches on the
        // role have a result after their last case.
        tipoLan_ = static_cast<TTipoLan>(zel.ReadInteger(General, "TipoLan", 0));
    }
    impCustom_ = zelDir_ + "customImp.imp";

    // A client's Data.ini lies on the server's share, so the shares are reconnected before
    // LeggiDataIni looks for it.
    if ((tipoLan_ == pcClient || tipoLan_ == pcClientAdmin) && amb_.RicollegaCondivisioni)
        amb_.RicollegaCondivisioni(radiceCondivisioni_);
    // Needs the role, server name, share root and office folder read above, and sets the
    // fileDataIni_ that nAZ() and ScriviAzienda use below.
    LeggiDataIni();

    {
        const zel::ini::TIniFile zel(fileZelvoraIni_);
        // Picks the reader from the type of the default. The macro below converts each default to
        // its row's exact type first; a bare number would otherwise fall through to ReadString.
        auto leggi = [&](std::string_view k, auto def) {
            if constexpr (std::is_same_v<decltype(def), bool>)
                return zel.ReadBool(Backup, k, def);
            else if constexpr (std::is_same_v<decltype(def), zel::TDateTime>)
                return zel.ReadTime(Backup, k, def);
            else
                return zel.ReadString(Backup, k, def);
        };
#define ZEL_BK_LEGGI(T, nome, chiave, def) nome##_ = leggi(chiave, TipiBackup::T(def));
        ZEL_BACKUP(ZEL_BK_LEGGI)
#undef ZEL_BK_LEGGI
        safeSyncPw_ = DecifraTesto(zel.ReadString(Backup, "SafeSyncPw", ""), chiavi_.Ini);
    }

    int n = nAZ();
    // An empty company list gets a first entry, so at least one company exists from here on.
    if (n == 0) {
        ScriviAzienda(1, "Azienda 1");
        n = 1;
    }
    // Here inDir_ and outDir_ get one entry per company in number order: company k is at index k -
    // 1. The loop builds Az1 to Azn from the count alone, so the numbers have to run from 1
    // without gaps. In the other roles the constructor adds no entries.
    if (tipoLan_ == pcSingolo || tipoLan_ == pcServer) {
        for (int k = 1; k <= n; ++k) {
            // Under the data root: a server's companies live in the office folder.
            const std::string img = dataRoot_ + "Az" + std::to_string(k) + "/Img/";
            const std::string in = img + std::string(CartellaFeRicevute), out = img + std::string(CartellaFeInviate);
            // Earlier versions spelt them in capitals: their files join the folders the
            // user service writes into.
            std::error_code ec;
            if (fs::is_directory(img + "IN", ec)) SpostaFileCartella(img + "IN", in);
            if (fs::is_directory(img + "OUT", ec)) SpostaFileCartella(img + "OUT", out);
            fs::create_directories(in);
            fs::create_directories(out);
            inDir_.push_back(in + "/");
            outDir_.push_back(out + "/");
        }
    }
    multiAziendale_ = n > 1;
    // Last, because it passes on the role and the company count, which both have to be settled.
    ConfiguraConnessione();
}

void TVarGlob::Avvisa(const std::string& testo) const {
    if (amb_.MessaggioAttenzione)
        amb_.MessaggioAttenzione(testo);
    else
        MostraMessaggio(testo);
}

// Closes before configuring, so the new parameters do not meet an open connection. SetTipoLan
// calls it again after a change of role.
void TVarGlob::ConfiguraConnessione() {
    if (amb_.ChiudiConnessione)
        amb_.ChiudiConnessione();
    if (amb_.ConfiguraConnessione)
        amb_.ConfiguraConnessione(tipoLan_, nAZ());
}

// For a client this can throw: AggDir goes through Condivisione, which refuses an empty server
// name. LeggiDataIni catches that.
std::string TVarGlob::PercorsoDataIni() const {
    if (tipoLan_ == pcClient || tipoLan_ == pcClientAdmin)
        return AggDir() + "Data.ini";
    return CartellaRes() + "Data.ini";
}

std::string TVarGlob::CartellaRes() const { return CartellaResLocale(zelDir_, cartellaUfficio_); }

// Settles which Data.ini is in use and loads the data root, server version and update size from
// it. Called at creation and again whenever the role or the office folder changes.
void TVarGlob::LeggiDataIni() {
    std::string percorso;
    try {
        percorso = PercorsoDataIni();
    } catch (const zel::os::OsError&) {
        // an unreachable share is reported below like a missing file
    }
    // An empty path means that PercorsoDataIni threw. The user is warned and the local Data.ini
    // takes over, so the program can still start without its server.
    if (percorso.empty() || !fs::exists(percorso)) {
        std::string agg;
        // AggDir can fail here for the same reason as above; the warning then ends without a
        // folder name.
        try {
            agg = AggDir();
        } catch (const zel::os::OsError&) {
        }
        Avvisa("Non riesco a leggere nella cartella condivisa nel server " + agg);
        percorso = CartellaRes() + "Data.ini";
    }
    // Must be set before IniData(), which opens whatever this field names.
    fileDataIni_ = percorso;
    zel::ini::TIniFile data = IniData();
    // A failed write is tolerated only for a Data.ini outside the local Res folder; for the local
    // one it is thrown on.
    try {
        // The companies lie in the program folder, or in the office folder that
        // the setup tool made for a server.
        data.WriteString(General, "DataRoot", cartellaUfficio_.empty() ? zelDir_ : cartellaUfficio_);
    } catch (const std::exception&) {
        // The server shares its settings read-only with its clients: the client
        // reads them as the server wrote them.
        if (fileDataIni_ == CartellaRes() + "Data.ini") throw;
    }
    // Read back rather than copied: after a successful write it is the value just stored, after a
    // tolerated failure it is the server's own.
    dataRoot_ = ConBarra(data.ReadString(General, "DataRoot", zelDir_));
    // The default reads as 0, 0, 0, so a missing entry cannot pass for an update.
    zelVersServer_ = data.ReadString(General, "ZelVers", "0.00.000");
    aggSize_ = data.ReadInt64(General, "FAggSize", 0);
}

// ---- Writes ------------------------------------------------------------------

// Zelvora.ini and Data.ini hold enciphered passwords: created for their owner
// only; the Data.ini of an office folder for the office's users too (a client
// reads the server's through the share).
zel::ini::TIniFile TVarGlob::IniZel() const {
    internal::CreaFileRiservato(fileZelvoraIni_);
    return zel::ini::TIniFile(fileZelvoraIni_);
}

zel::ini::TIniFile TVarGlob::IniData() const {
    internal::CreaFileRiservato(fileDataIni_, DataIniDelGruppo());
    return zel::ini::TIniFile(fileDataIni_);
}

// Worked out at each call, since fileDataIni_ can move between the local folder, the office folder
// and a share.
bool TVarGlob::DataIniDelGruppo() const {
    return CartellaDelGruppo(fs::path(fileDataIni_).parent_path().string());
}

// The location of the local Data.ini depends on the office folder, so everything read from it is
// loaded again after the change.
void TVarGlob::ImpostaCartellaUfficio(const std::string& cartella) {
    cartellaUfficio_ = ConBarra(cartella);
    ScriviZel(General, "DataRoot", cartellaUfficio_);
    LeggiDataIni();
}

void TVarGlob::ScriviZel(std::string_view sezione, std::string_view chiave, const std::string& v) {
    IniZel().WriteString(sezione, chiave, v);
}

// Counterpart of the DecifraTesto calls in the constructor: same key, chiavi_.Ini. RendiRiservato
// comes before the write, so the file is dealt with before the secret goes in.
void TVarGlob::ScriviSegretoZel(std::string_view sezione, std::string_view chiave, const std::string& chiaro) {
    internal::RendiRiservato(fileZelvoraIni_);
    ScriviZel(sezione, chiave, CifraTesto(chiaro, chiavi_.Ini));
}

void TVarGlob::SetServer_name(const std::string& v) {
    if (serverName_ == v)
        return;
    serverName_ = v;
    ScriviZel(General, "Server_name", v);
}

void TVarGlob::SetCartellaCondivisioni(const std::string& v) {
    if (radiceCondivisioni_ == v)
        return;
    radiceCondivisioni_ = v;
    ScriviZel(General, "CartellaCondivisioni", v);
}

void TVarGlob::SetLingua(int v) {
    if (lingua_ == v)
        return;
    lingua_ = v;
    IniZel().WriteInteger(General, "Language", v);
}

void TVarGlob::SetPwDb(const std::string& v) {
    if (pwDb_ == v)
        return;
    pwDb_ = v;
    ScriviSegretoZel(General, "Password", v);
}

void TVarGlob::SetRem(const std::string& v) {
    if (rem_ == v)
        return;
    rem_ = v;
    ScriviSegretoZel(General, "rem", v);
}

void TVarGlob::SetSafeSyncPw(const std::string& v) {
    if (safeSyncPw_ == v)
        return;
    safeSyncPw_ = v;
    ScriviSegretoZel(Backup, "SafeSyncPw", v);
}

// Goes to Data.ini, not Zelvora.ini; for a client that is normally the server's shared file.
void TVarGlob::SetZelVersServer(const std::string& v) {
    if (zelVersServer_ == v)
        return;
    zelVersServer_ = v;
    IniData().WriteString(General, "ZelVers", v);
}

// The size in bytes that CercaAggiornamento expects of the update archive.
void TVarGlob::SetAggSize(std::int64_t v) {
    if (aggSize_ == v)
        return;
    aggSize_ = v;
    IniData().WriteInteger(General, "FAggSize", v);
}

// The ini object needs a name: ScriviBackup takes a non-const reference, which the temporary
// returned by IniZel() cannot bind to.
#define ZEL_BK_SET(T, nome, chiave, def)                   \
    void TVarGlob::Set##nome(const TipiBackup::T& v) {     \
        if (nome##_ == v)                                  \
            return;                                        \
        nome##_ = v;                                       \
        zel::ini::TIniFile f = IniZel();                   \
        ScriviBackup(f, chiave, nome##_);                  \
    }
ZEL_BACKUP(ZEL_BK_SET)
#undef ZEL_BK_SET

// ---- Companies and folders -----------------------------------------------------

void TVarGlob::SetAzienda(const std::string& cartella) {
    // Parsed before anything changes, so a bad name throws with the connection still open and the
    // old company in force.
    const int numero = zelvora::NumeroAzienda(cartella);  // refuses anything but Az<n>
    if (amb_.ChiudiConnessione)
        amb_.ChiudiConnessione();
    cartellaDati_ = cdDati;
    // Rebuilt from the number, which gives one spelling: "az02" and "Az2/" both become "Az2/".
    const std::string nuova = "Az" + std::to_string(numero) + "/";
    if (nuova != azienda_)
        azienda_ = nuova;
}

int TVarGlob::NumeroAzienda() const { return zelvora::NumeroAzienda(azienda_); }

// Changes the field alone. The connection is not touched, and DataDir() gives the new folder from
// the next call.
void TVarGlob::CambiaCartellaDati(TCartellaDati cartella) {
    ControllaCartella(cartella);
    cartellaDati_ = cartella;
}

// Counts the keys in the file at each call, so a company added by ScriviAzienda is included at
// once.
int TVarGlob::nAZ() const {
    return static_cast<int>(zel::ini::TIniFile(fileDataIni_).ReadSection(Aziende).size());
}

std::vector<std::string> TVarGlob::ListaAz() const {
    std::vector<std::string> righe;
    for (const auto& [k, v] : zel::ini::TIniFile(fileDataIni_).ReadSectionValues(Aziende))
        righe.push_back(k + "=" + v);
    return righe;
}

void TVarGlob::ScriviAzienda(int numero, const std::string& nome) {
    IniData().WriteString(Aziende, std::to_string(numero), nome);
}

// Returns an empty string for a number that is not in the list.
std::string TVarGlob::leggiAzienda(int numero) const {
    return zel::Trim(zel::ini::TIniFile(fileDataIni_).ReadString(Aziende, std::to_string(numero), ""));
}

// Relies on azienda_ ending in '/', the form SetAzienda gives it: "Az1/" becomes "Az1".
std::string TVarGlob::AziendaSenzaBarra() const { return azienda_.substr(0, azienda_.size() - 1); }

// With data root "/srv/zel/" and company "Az1/", "Doc" gives "/srv/zel/Az1/Doc/".
std::string TVarGlob::Locale(std::string_view sotto) const { return dataRoot_ + azienda_ + std::string(sotto) + "/"; }

// A share's name joins company and subfolder without a delimiter: server SRV, company Az1 and
// "Doc" lead to SRV/Az1Doc/ below the share root. Without a server name the path would lack its
// first level, so that throws.
std::string TVarGlob::Condivisione(std::string_view sotto) const {
    if (serverName_.empty())
        throw zel::os::OsError("Nome del server non impostato: cartella condivisa non raggiungibile");
    return ConBarra(zel::os::SafeJoin(radiceCondivisioni_, serverName_ + "/" + AziendaSenzaBarra() + std::string(sotto))
                        .string());
}

std::string TVarGlob::DirSrv() const {
    if (serverName_.empty())
        throw zel::os::OsError("Nome del server non impostato: cartella condivisa non raggiungibile");
    return ConBarra(zel::os::SafeJoin(radiceCondivisioni_, serverName_).string());
}

std::string TVarGlob::BmpDir() const { return InstLocale() ? Locale("Img") : Condivisione("Img"); }
std::string TVarGlob::ReportDir() const { return InstLocale() ? Locale("Report") : Condivisione("Report"); }
std::string TVarGlob::DocDir() const { return InstLocale() ? Locale("Doc") : Condivisione("Doc"); }
// On a local installation this is the Res folder common to all companies; through the server it is
// the current company's share, such as Az1Res.
std::string TVarGlob::AggDir() const { return InstLocale() ? CartellaRes() : Condivisione("Res"); }
// Stays under the data root in every role, unlike the Img, Report and Doc folders above.
std::string TVarGlob::DataDir() const { return Locale(CartellaAnnoToStr(cartellaDati_)); }
std::string TVarGlob::AutoBackupDir() const { return Locale("AutoBackup"); }
std::string TVarGlob::EcomDir() const { return Locale("eCommerce"); }

std::string TVarGlob::GetPrimaNotaDir(TCartellaDati cartella) const {
    ControllaCartella(cartella);
    return DocDir() + CartellaAnnoToStr(cartella) + "/Prima nota/";
}

std::string TVarGlob::GetIvaDir(TCartellaDati cartella) const {
    ControllaCartella(cartella);
    return DocDir() + CartellaAnnoToStr(cartella) + "/Iva/";
}

std::string TVarGlob::Doc_documentiContabili() const { return DocDir() + "documenti contabili/"; }
std::string TVarGlob::Doc_documentiContabili_Acquisti() const { return Doc_documentiContabili() + "Acquisti/"; }
std::string TVarGlob::Doc_documentiContabili_Finanziario() const { return Doc_documentiContabili() + "Finanziario/"; }
std::string TVarGlob::Doc_documentiContabili_Personale() const { return Doc_documentiContabili() + "Personale/"; }
std::string TVarGlob::Doc_documentiContabili_Produttivo() const { return Doc_documentiContabili() + "Produttivo/"; }
std::string TVarGlob::Doc_documentiContabili_Vendite() const { return Doc_documentiContabili() + "Vendite/"; }
std::string TVarGlob::Doc_scrittureContabili() const { return DocDir() + "scritture contabili/"; }

// ---- Databases ----------------------------------------------------------------

std::string TVarGlob::DbFile(TCartellaDati cartella) const {
    ControllaCartella(cartella);
    return ZF::DbFile(dataRoot_, azienda_, cartella);
}

std::string TVarGlob::bkPath(TCartellaDati cartella) const {
    ControllaCartella(cartella);
    return ZF::BkPath(dataRoot_, azienda_, cartella);
}

std::string TVarGlob::FBdbPath(TCartellaDati cartella) const {
    ControllaCartella(cartella);
    return ZF::AliasDB(azienda_, cartella);
}

// Firebird takes "server:alias" for a connection through a server. Only pcSingolo uses the bare
// alias; PcSingoloPW gets the prefix too.
std::string TVarGlob::dbPath(TCartellaDati cartella) const {
    const std::string alias = FBdbPath(cartella);
    return tipoLan_ == pcSingolo ? alias : FBServerName() + ":" + alias;
}

std::string TVarGlob::dbPathN(int cartella) const {
    // Limits a plain number to 0 to 9; dbPath then applies the general folder check as well.
    if (cartella < 0 || cartella > 9)
        throw zel::SysUtils::Exception("TVarGlob.dbPathN");
    return dbPath(cartella);
}

std::string TVarGlob::FBServerName() const { return ZF::GetFBServerName(serverName_, tipoLan_); }
int TVarGlob::FBProtocol() const { return ZF::GetFBProtocol(tipoLan_); }
std::string TVarGlob::FBVendorLib() const { return ZF::GetFBVendorLib(tipoLan_); }

// Only pcClient connects under the computer user's name; the other roles use Firebird's
// administrator account.
std::string TVarGlob::Usr() const {
    switch (tipoLan_) {
    case pcClient: return Nome_utente_pc();
    case pcSingolo:
    case pcServer:
    case pcServerWan:
    case pcClientAdmin:
    case PcSingoloPW:
    case pcSrvDaConfigurare:
    case pcClientDaConfigurare: return "SYSDBA";
    }
    return {};
}

// Standalone roles and a client still to be set up use the password from Zelvora.ini. The server
// and client roles read theirs from Data.ini at each call, so a change made by ImpostaPwSYSDBA is
// seen at once. An empty result means a stored password could not be read.
std::string TVarGlob::PwSYSDBA() const {
    std::string pw;
    switch (tipoLan_) {
    case pcSingolo:
    case PcSingoloPW:
    case pcClientDaConfigurare: pw = pwDb_; break;
    case pcServer:
    case pcServerWan:
    case pcClient:
    case pcClientAdmin:
    case pcSrvDaConfigurare: {
        const std::string cifrata = zel::ini::TIniFile(fileDataIni_).ReadString(General, "User", "");
        // Data.ini has its own key, chiavi_.DataIni, distinct from the one used for Zelvora.ini;
        // ImpostaPwSYSDBA enciphers with the same one.
        pw = DecifraTesto(cifrata, chiavi_.DataIni);
        // A stored password that cannot be read is reported; the factory default
        // never stands in for it.
        if (!cifrata.empty() && pw.empty()) {
            if (amb_.MessaggioAttenzione)
                amb_.MessaggioAttenzione("La password dell'amministratore del server salvata in Data.ini non è leggibile: reimpostarla.");
            return {};
        }
        break;
    }
    }
    // Reached with an empty pw when no password is stored; the configured default then applies.
    return pw.empty() ? pwPredefinita_ : pw;
}

// ---- Other operations ---------------------------------------------------------

void TVarGlob::ImpostaPwSYSDBA(const std::string& password) {
    internal::RendiRiservato(fileDataIni_, DataIniDelGruppo());
    IniData().WriteString(General, "User", CifraTesto(password, chiavi_.DataIni));
}

// Removes the entry from the file only; a field loaded from it keeps its value.
void TVarGlob::DeleteKeyZel(const std::string& chiave) { zel::ini::TIniFile(fileZelvoraIni_).DeleteKey(General, chiave); }

// Changes the role in three stages: the field, the consent of AttivaRuolo, then the file. The
// field comes first, so paths asked for during the hook already follow the new role.
void TVarGlob::SetTipoLan(TTipoLan tipo) {
    if (tipo == tipoLan_)
        return;
    const TTipoLan vecchio = tipoLan_;
    tipoLan_ = tipo;
    // A standalone PC has no server, so its name and both secrets go from memory and from the
    // file. With pwDb_ empty, PwSYSDBA falls back to the configured default.
    if (tipo == pcSingolo || tipo == PcSingoloPW) {
        serverName_.clear();
        pwDb_.clear();
        rem_.clear();
        zel::ini::TIniFile zel(fileZelvoraIni_);
        zel.DeleteKey(General, "Server_name");
        zel.DeleteKey(General, "Password");
        zel.DeleteKey(General, "rem");
    }
    // With no hook to ask, the two client roles are refused and the others accepted.
    const bool accettato = amb_.AttivaRuolo ? amb_.AttivaRuolo(tipo, vecchio)
                                            : !(tipo == pcClient || tipo == pcClientAdmin);
    // A refused role (the client connection window cancelled) leaves the one in force.
    if (!accettato) {
        tipoLan_ = vecchio;
        return;
    }
    IniZel().WriteInteger(General, "TipoLan", static_cast<int>(tipo));
    ConfiguraConnessione();
    // The role decides which Data.ini applies, so the data root and the server's version are
    // loaded again.
    LeggiDataIni();
}

// Rewrites the tail of Firebird's alias file with one line per company and data folder, keeping
// the lines ahead of it. Returns false after a warning if the file does not exist; read and write
// failures throw.
bool TVarGlob::RegistraAlias(const std::string& fileAlias) {
    if (!fs::exists(fileAlias)) {
        Avvisa("Registra Alias:\nNon trovo il file:\n" + fileAlias + "\ncontrollare che Firebird sia installato.");
        return false;
    }
    std::vector<std::string> righe;
    {
        std::ifstream in(fileAlias, std::ios::binary);
        if (!in)
            throw zel::os::OsError("Impossibile leggere " + fileAlias, errno);
        for (std::string r; std::getline(in, r);) {
            // Strips the carriage return of Windows line ends, so the rewritten file has '\n'
            // throughout.
            if (!r.empty() && r.back() == '\r')
                r.pop_back();
            righe.push_back(std::move(r));
        }
    }
    // The first line starting with "Az" begins the old alias block, and everything from there on
    // is dropped. The search starts at the second line, so the first is kept whatever it holds.
    // Without a match the new block is appended.
    for (std::size_t i = 1; i < righe.size(); ++i)
        if (righe[i].compare(0, 2, "Az") == 0) {
            righe.resize(i);
            break;
        }
    const int n = nAZ();
    for (int k = 1; k <= n; ++k) {
        const std::string az = "Az" + std::to_string(k);
        // The bounds are those of ControllaCartella, so each folder that FBdbPath accepts has its
        // alias here.
        for (TCartellaDati c = cdDati; c <= cdAnno19; ++c)
            righe.push_back(ZF::AliasDB(az, c) + " = " + ZF::DbFile(dataRoot_, az, c));
    }
    // Written beside and renamed, so the server never reads half a file.
    const std::string tmp = fileAlias + ".zeltmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        for (const auto& r : righe)
            out << r << '\n';
        // Flushed before the test, because a full disk may show only when the buffered text is
        // written out.
        out.flush();
        if (!out)
            throw zel::os::OsError("Impossibile scrivere " + tmp, errno);
    }
    fs::rename(tmp, fileAlias);
    return true;
}

// Returns a default result when there is nothing to install: same version, older or unreadable
// version, or no archive in the folder.
TAggiornamento TVarGlob::CercaAggiornamento(std::string_view versione) const {
    TAggiornamento a;
    if (zelVersServer_ == versione)
        return a;
    // Newer only by (major, minor, build); an unreadable version never installs.
    if (!VersionePiuRecente(zelVersServer_, versione))
        return a;
    // Holds a value for certain: VersionePiuRecente has just parsed the same text.
    const auto registrata = LeggiVersione(zelVersServer_);
    char nome[64];
    // Version 4.7.12 gives "ver407012.tar.xz". With at most nine digits per part the name takes no
    // more than 37 characters, well within the buffer.
    std::snprintf(nome, sizeof nome, "ver%d%02d%03d.tar.xz", registrata->Major, registrata->Minor, registrata->Build);
    const std::string file = AggDir() + nome;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return a;
    a.File = file;
    const auto dimensione = fs::file_size(file, ec);
    // All conditions must hold: size readable, equal to the one recorded in Data.ini, and
    // signature accepted. The cheap size test comes first. Without a VerificaFirma hook the
    // archive counts as damaged.
    if (!ec && static_cast<std::int64_t>(dimensione) == aggSize_ && amb_.VerificaFirma && amb_.VerificaFirma(file)) {
        a.Esito = TAggiornamento::TEsito::DaInstallare;
    } else {
        a.Esito = TAggiornamento::TEsito::Danneggiato;
        a.Messaggio = "L'aggiornamento scaricato risulta danneggiato avvio il download manuale.";
    }
    return a;
}

}  // namespace zelvora
