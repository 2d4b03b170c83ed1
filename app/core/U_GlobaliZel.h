#pragma once
// TVarGlob: the main program's global settings and paths. It knows the program
// folder, the resources, the company data and the current company and fiscal year,
// the workstation's network role and what follows from it (connection string,
// server, client library, user, administrator password, local disk or server
// shares). It owns the sections General and Backup of Zelvora.ini and the shared
// Data.ini (companies, version of the last downloaded update, the enciphered
// administrator password).
//
// Paths are local paths with '/' delimiters. A folder that the Windows layout
// reaches through a share of the server (\\SRV\Az1Img\) is reached here through
// the mount point of the server's shares: <CartellaCondivisioni>/SRV/Az1Img/
// (key CartellaCondivisioni of the section General, default a folder of the
// user's own, zel::os::DefaultSharesFolder of the program folder).
//
// A server's companies lie in the office folder the setup tool made (key DataRoot
// of the section General; empty: the program folder): its Res holds the Data.ini
// and the updates the clients reach through the share Az<n>Res.
//
// INI files are opened for each read or write and closed at once; a setter does
// nothing when the value is unchanged, otherwise it writes its key at once. A
// failed write raises zel::ini::IniError.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/suite/U_CartellaProgramma.h"
#include "libs/suite/U_GlobaliAzienda.h"
#include "app/core/U_Tipi.h"
#include "platform/core/DateTime.h"

namespace zelvora {

// This build's program version (d.dd.ddd).
inline constexpr std::string_view VersioneZel = "4.20.527";

// A program version, ordered by major, minor and build.
struct TVersione {
    int Major = 0, Minor = 0, Build = 0;
    friend auto operator<=>(const TVersione&, const TVersione&) = default;
};
// "4.20.527" and the like: three dot-separated groups of digits. nullopt otherwise.
std::optional<TVersione> LeggiVersione(std::string_view testo);
// True only when both versions are readable and `registrata` is the newer one.
bool VersionePiuRecente(std::string_view registrata, std::string_view programma);

// The company number of a company folder: the whole number after "Az" ("Az12/"
// gives 12). Anything else raises zel::ConvertError.
int NumeroAzienda(std::string_view cartella);

// "Pc singolo", "Server", ... "Sconosciuto" for a value outside the roles.
std::string TipoLanToStr(TTipoLan tipo);
// The roles that reach the company folders on this computer's disk: 0, 1, 5, 6, 7.
bool InstLocale(TTipoLan tipo);

// A file of the installation by its path in the program folder (a helper
// program, AggDB.ZelDB, a picture of Res): the settings' folder's own when it is
// there, else the installed one (zel::os::InstalledFile).
std::string FileInstallato(const std::string& relativo);
// The folder of the program's pictures (Res, with '/') for a settings folder:
// its own Res when it holds the pictures, else the installed Res.
std::string CartellaImmagini(const std::string& zelDir);

// The first start of an installed program in a settings folder that has no
// Zelvora.ini yet: the folder (the owner's only) with the settings of a single
// workstation on the embedded engine, Res/Data.ini naming the folder as data
// root, and company 1 copied from the installed template company Az0 (when it
// is installed and Az1 is not there). Returns whether it laid anything out;
// an existing Zelvora.ini leaves everything as it is. Raises on a folder or
// copy it cannot make.
bool PreparaPrimoAvvio(const std::string& cartella);

// What TVarGlob needs from the rest of the program. Every member may stay empty.
struct TAmbienteVarGlob {
    // The program's warning box; empty: the platform's plain message box.
    std::function<void(const std::string& testo)> MessaggioAttenzione;
    // Closes the main database connection (company or role changes).
    std::function<void()> ChiudiConnessione;
    // Configures the main connection and its driver for a role (embedded engine
    // for nAZ companies, client library ...).
    std::function<void(TTipoLan tipo, int nAZ)> ConfiguraConnessione;
    // The actions of a role change beyond the settings (installing the server or
    // client components, shares and aliases, the users window, the client
    // connection window, enabling the commands, loading the rights). Returns
    // whether the new role is accepted. Empty: the client roles, which need the
    // connection window, are refused; the others are accepted.
    std::function<bool(TTipoLan nuovo, TTipoLan vecchio)> AttivaRuolo;
    // Checks the signature of a downloaded update package. Empty: no package
    // counts as verified.
    std::function<bool(const std::string& file)> VerificaFirma;
    // On a client workstation, before the server's shared settings are read: the
    // shares this user connected before are connected again (mount point of the
    // shares as argument). Empty: they are reached as the system mounts them.
    std::function<void(const std::string& radice)> RicollegaCondivisioni;
};

// The program update left by another workstation's download.
struct TAggiornamento {
    enum class TEsito { Nessuno, DaInstallare, Danneggiato };
    TEsito Esito = TEsito::Nessuno;
    std::string File;       // the package (its signature: File + ".sig")
    std::string Messaggio;  // for Danneggiato
};

class TVarGlob {
public:
    // zelDir: the program folder. Reads Zelvora.ini and Data.ini, adds company 1
    // when Data.ini lists none, prepares the picture folders and configures the
    // connection for the role. Does not look for program updates (see
    // CercaAggiornamento).
    explicit TVarGlob(std::string zelDir, TAmbienteVarGlob ambiente = {});
    TVarGlob(const TVarGlob&) = delete;
    TVarGlob& operator=(const TVarGlob&) = delete;

    // ---- Settings and state --------------------------------------------------
    bool Debug() const { return debug_; }
    TTipoLan TipoLan() const { return tipoLan_; }
    // Changes the role; see the role-change rules in the implementation.
    void SetTipoLan(TTipoLan tipo);
    bool InstLocale() const { return zelvora::InstLocale(tipoLan_); }
    TCartellaDati CartellaDati() const { return cartellaDati_; }
    void CambiaCartellaDati(TCartellaDati cartella);
    const std::string& Server_name() const { return serverName_; }
    void SetServer_name(const std::string& v);
    const std::string& ZelDir() const { return zelDir_; }
    // "Az1/": the current company folder, relative, with '/'.
    const std::string& Azienda() const { return azienda_; }
    // Closes the connection, goes back to cdDati and takes the folder "Az<n>".
    void SetAzienda(const std::string& cartella);
    int NumeroAzienda() const;
    bool MultiAziendale() const { return multiAziendale_; }
    int nAZ() const;
    // "1=Nome" lines of the section Aziende of Data.ini, as they are now.
    std::vector<std::string> ListaAz() const;
    const std::vector<std::string>& INDir() const { return inDir_; }
    const std::vector<std::string>& OUTDir() const { return outDir_; }
    const std::string& ZelVersServer() const { return zelVersServer_; }
    void SetZelVersServer(const std::string& v);
    std::int64_t AggSize() const { return aggSize_; }
    void SetAggSize(std::int64_t v);
    const std::string& DataRoot() const { return dataRoot_; }
    int Lingua() const { return lingua_; }
    void SetLingua(int v);
    const std::string& PwDb() const { return pwDb_; }
    void SetPwDb(const std::string& v);
    const std::string& Rem() const { return rem_; }
    void SetRem(const std::string& v);
    const std::string& File_Zelvora_ini() const { return fileZelvoraIni_; }
    const std::string& File_Data_ini() const { return fileDataIni_; }
    void SetFile_Data_ini(const std::string& v) { fileDataIni_ = v; }
    bool Connesso() const { return connesso_; }
    void SetConnesso(bool v) { connesso_ = v; }
    const std::string& nomeAzCorrente() const { return nomeAzCorrente_; }
    void SetnomeAzCorrente(const std::string& v) { nomeAzCorrente_ = v; }
    const std::string& ImpCustom() const { return impCustom_; }
    // The pass phrases of the settings cipher (section Cifratura of Zelvora.ini).
    const TChiaviCifratura& Chiavi() const { return chiavi_; }
    // The database server's factory-default administrator password (key
    // PwServerPredefinita of the section General; default "masterkey").
    const std::string& PwServerPredefinita() const { return pwPredefinita_; }

    // ---- Folders (all end with '/') -------------------------------------------
    const std::string& ResDir() const { return resDir_; }
    const std::string& ScambioDir() const { return scambioDir_; }
    const std::string& ExtDbDir() const { return extDbDir_; }
    std::string BmpDir() const;
    std::string ReportDir() const;
    std::string DocDir() const;
    std::string Doc() const { return DocDir(); }
    std::string AggDir() const;
    std::string DataDir() const;
    std::string AutoBackupDir() const;
    std::string EcomDir() const;
    std::string TmpBmpDir() const { return {}; }
    std::string GetPrimaNotaDir(TCartellaDati cartella) const;
    std::string GetIvaDir(TCartellaDati cartella) const;
    // The mount point of the server's shares for this server.
    std::string DirSrv() const;
    // The office folder of a server (with '/'), empty when the companies lie in
    // the program folder.
    const std::string& CartellaUfficio() const { return cartellaUfficio_; }
    // The setup tool moved the companies into `cartella`: it becomes the data
    // root, written at once, and its Res/Data.ini is read.
    void ImpostaCartellaUfficio(const std::string& cartella);
    // Where the shares of every server are mounted (<root>/<server>/<share>).
    const std::string& CartellaCondivisioni() const { return radiceCondivisioni_; }
    // Write-through (key CartellaCondivisioni of the section General).
    void SetCartellaCondivisioni(const std::string& v);
    std::string Doc_documentiContabili() const;
    std::string Doc_documentiContabili_Acquisti() const;
    std::string Doc_documentiContabili_Finanziario() const;
    std::string Doc_documentiContabili_Personale() const;
    std::string Doc_documentiContabili_Produttivo() const;
    std::string Doc_documentiContabili_Vendite() const;
    std::string Doc_scrittureContabili() const;

    // ---- Databases (a folder index outside 0..19 raises EArgumentOutOfRangeException)
    std::string DbFile(TCartellaDati cartella) const;
    std::string bkPath(TCartellaDati cartella) const;
    std::string FBdbPath(TCartellaDati cartella) const;
    // pcSingolo: the alias alone; other roles: FBServerName + ":" + alias.
    std::string dbPath(TCartellaDati cartella) const;
    // dbPath for 0..9; anything else raises an Exception "TVarGlob.dbPathN".
    std::string dbPathN(int cartella) const;
    std::string DbCorrente() const { return {}; }
    std::string FBServerName() const;
    int FBProtocol() const;
    std::string FBVendorLib() const;
    std::string Usr() const;
    std::string PwSYSDBA() const;

    // ---- Companies ------------------------------------------------------------
    void ScriviAzienda(int numero, const std::string& nome);
    std::string leggiAzienda(int numero) const;

    // ---- Other operations -----------------------------------------------------
    // Stores the administrator password, enciphered, in Data.ini.
    void ImpostaPwSYSDBA(const std::string& password);
    void DeleteKeyZel(const std::string& chiave);
    // Rewrites the database server's alias file: keeps the lines up to the first
    // company alias and appends the 20 aliases of every company. False (after a
    // warning) when the file does not exist.
    bool RegistraAlias(const std::string& fileAlias);
    // The program update to install, if any, for this build's version.
    TAggiornamento CercaAggiornamento(std::string_view versione = VersioneZel) const;

    // ---- Backup settings (section Backup) ---------------------------------------
#define ZEL_BACKUP(X)                                   \
    X(S, BackupDir, "Directory", AutoBackupDir())      \
    X(B, AnniPrecedenti, "AnniPrecedenti", false)      \
    X(B, IncludiImg, "IncludiImg", false)              \
    X(B, IncludiRep, "IncludiRep", false)              \
    X(B, IncludiFE, "IncludiFE", true)                 \
    X(B, Pw, "Pw", false)                              \
    X(B, SevenZip, "SevenZip", true)                   \
    X(T, Giornaliero, "Giornaliero", zel::TDateTime{}) \
    X(S, DirectoryG, "DirectoryG", AutoBackupDir())    \
    X(B, AnniPrecedentiG, "AnniPrecedentiG", false)    \
    X(B, IncludiImgG, "IncludiImgG", false)            \
    X(B, IncludiRepG, "IncludiRepG", false)            \
    X(B, PwG, "PwG", false)                            \
    X(B, SevenZipG, "SevenZipG", true)                 \
    X(B, GDrive, "GDrive", false)                      \
    X(B, B2B, "B2B", false)                            \
    X(S, SafeSyncUser, "SafeSyncUser", "")             \
    X(S, SafeSyncURL, "SafeSyncURL", "")               \
    X(T, Settimanale, "Settimanale", zel::TDateTime{}) \
    X(S, DirectoryS, "DirectoryS", AutoBackupDir())    \
    X(B, AnniPrecedentiS, "AnniPrecedentiS", true)     \
    X(B, IncludiImgS, "IncludiImgS", false)            \
    X(B, IncludiRepS, "IncludiRepS", true)             \
    X(B, PwS, "PwS", false)                            \
    X(B, SevenZipS, "SevenZipS", true)                 \
    X(B, Giorno0, "Giorno0", false)                    \
    X(B, Giorno1, "Giorno1", false)                    \
    X(B, Giorno2, "Giorno2", false)                    \
    X(B, Giorno3, "Giorno3", false)                    \
    X(B, Giorno4, "Giorno4", false)                    \
    X(B, Giorno5, "Giorno5", false)                    \
    X(B, Giorno6, "Giorno6", false)

    struct TipiBackup {
        using S = std::string;
        using B = bool;
        using T = zel::TDateTime;
    };
#define ZEL_BK_GET(T, nome, chiave, def) \
    const TipiBackup::T& nome() const { return nome##_; }  \
    void Set##nome(const TipiBackup::T& v);
    ZEL_BACKUP(ZEL_BK_GET)
#undef ZEL_BK_GET
    // Plain text here, enciphered in the file.
    const std::string& SafeSyncPw() const { return safeSyncPw_; }
    void SetSafeSyncPw(const std::string& v);

private:
    void LeggiDataIni();
    std::string PercorsoDataIni() const;
    std::string CartellaRes() const;  // where Data.ini and the updates lie on this machine
    bool DataIniDelGruppo() const;
    void Avvisa(const std::string& testo) const;
    void ConfiguraConnessione();
    std::string Locale(std::string_view sotto) const;        // DataRoot + Azienda + sotto + '/'
    std::string Condivisione(std::string_view sotto) const;  // the server's share of the company's sotto
    std::string AziendaSenzaBarra() const;
    zel::ini::TIniFile IniZel() const;
    zel::ini::TIniFile IniData() const;
    void ScriviZel(std::string_view sezione, std::string_view chiave, const std::string& v);
    void ScriviSegretoZel(std::string_view sezione, std::string_view chiave, const std::string& chiaro);

    TAmbienteVarGlob amb_;
    TChiaviCifratura chiavi_;
    std::string pwPredefinita_, radiceCondivisioni_, cartellaUfficio_;
    bool debug_ = false;
    TTipoLan tipoLan_ = pcSingolo;
    TCartellaDati cartellaDati_ = cdDati;
    std::string serverName_, zelDir_, azienda_ = "Az1/";
    bool multiAziendale_ = false;
    std::vector<std::string> inDir_, outDir_;
    std::string resDir_, scambioDir_, extDbDir_;
    std::string zelVersServer_;
    std::int64_t aggSize_ = 0;
    std::string dataRoot_;
    int lingua_ = 0;
    std::string pwDb_, rem_;
    std::string fileZelvoraIni_, fileDataIni_;
    bool connesso_ = false;
    std::string nomeAzCorrente_, impCustom_;
    std::string safeSyncPw_;
#define ZEL_BK_CAMPO(T, nome, chiave, def) TipiBackup::T nome##_{};
    ZEL_BACKUP(ZEL_BK_CAMPO)
#undef ZEL_BK_CAMPO
};

}  // namespace zelvora
