#pragma once
// Program updates: the newest package named by an index at an HTTPS address,
// fetched with its detached signature into the program-update folder, checked
// against the public key shipped with the program, and only then recorded in the
// shared settings (ZelVers, FAggSize) for every workstation. At the next start
// the package unpacks into the program folder (InstallaPacchetto).
//
// A package is "ver" + one digit + two digits + three digits + ".tar.xz" (ver201123
// is version 2.01.123) and its signature the same name + ".sig": an ECDSA or RSA
// signature over SHA-256 of the package, as `openssl dgst -sha256 -sign` writes it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/admin/aggiornamenti/pacchetto/U_Pacchetto.h"

namespace zelvora {

class TVarGlob;

// ---- Package names -----------------------------------------------------------
// The version a package name gives: its 4th character, ".", its 5th and 6th, ".",
// its 7th to 9th ("ver201123.tar.xz" gives "2.01.123"). Raises std::invalid_argument
// for a name NomePacchettoValido refuses.
std::string VersioneDaNomePacchetto(std::string_view nome);
// The package an index names: its first non-blank line, trimmed ("" when none).
std::string PacchettoDaIndice(std::string_view testo);

// ---- Signature and installation ---------------------------------------------
// The public key shipped with the program (Res/aggiornamenti.pem of the program folder).
std::string FileChiavePubblica();
// The start-up check of a package found in the update folder: its signature file
// beside it, under the shipped key.
bool VerificaFirma(const std::string& pacchetto);
// ---- Transfer ----------------------------------------------------------------
struct TProgressoTrasferimento {
    std::int64_t Caricati = 0;  // bytes so far
    std::int64_t Totale = -1;   // the server's size, -1 while unknown
    double Secondi = 0;         // since the start of the transfer
};

// "Velocità 12,50 KB/s" as the download window shows it; empty before any time has passed.
std::string TestoVelocita(const TProgressoTrasferimento& p);

struct TEsitoTrasferimento {
    bool Riuscito = false;
    bool Annullato = false;
    std::int64_t Dimensione = -1;  // the server's size of the file (-1: not given)
    std::string Errore;
};

// GET of an HTTPS address into a file (overwritten), certificates verified
// (`fileCA` empty: the system's authorities). `progresso` returning false cancels.
TEsitoTrasferimento ScaricaFile(const std::string& url, const std::string& file, const std::string& fileCA,
                                const std::function<bool(const TProgressoTrasferimento&)>& progresso = {});
// The same into memory, at most 64 KiB (the index).
TEsitoTrasferimento ScaricaTesto(const std::string& url, const std::string& fileCA, std::string& testo,
                                 const std::function<bool(const TProgressoTrasferimento&)>& progresso = {});

// ---- The download ------------------------------------------------------------
struct TOpzioniAggiornamenti {
    // The index's HTTPS address; packages are beside it.
    std::string Indice = "https://www.zelvora.it/aggiornamenti/indice.txt";
    std::string FileCA;         // empty: the system's authorities
    std::string ChiavePubblica;  // empty: FileChiavePubblica()
    // The maker's download folder the manual download opens (+ file name).
    std::string CartellaDownload = "https://www.zelvora.it/download/files/";
};
// Section Aggiornamenti of the workstation's Zelvora.ini: Indice, FileCA, Download.
TOpzioniAggiornamenti LeggiOpzioniAggiornamenti(const TVarGlob& g);

struct TPorteAggiornamenti {
    std::function<void(const std::string&)> Notizia;  // the waiting notice
    std::function<void(const std::string&)> Avviso;   // the "Attenzione !" box
    // Loaded amount, speed (empty until measurable) and percentage.
    std::function<void(const std::string& caricati, const std::string& velocita, int percento)> Progresso;
    std::function<void(const std::string&)> FileEliminato;  // an old package deleted
    std::function<void(const std::string&)> ApriUrl;        // empty: no manual download page
    std::function<bool()> InLinea;                           // empty: on line
    std::function<void()> Elabora;                           // lets the window breathe
};

class TAggiornamenti {
public:
    enum class TEsito { Nessuno, Registrato, NonRiuscito, Annullato };

    TAggiornamenti(TVarGlob& g, TOpzioniAggiornamenti opzioni, TPorteAggiornamenti porte);

    // The update check: reads the index and downloads the package it names. An
    // index that cannot be read is told in the notice.
    TEsito Cerca();
    // Downloads `nome` (and its signature) into `cartella` (with a trailing '/').
    TEsito CaricaAggiornamento(const std::string& nome, const std::string& cartella);
    // Cancels a running transfer (from the window's thread, between progress steps).
    void Annulla() { annullato_ = true; }
    bool Annullato() const { return annullato_; }
    // Deletes the packages (and signatures) matching "ver*" in `cartella` and its
    // sub-folders, except the current one; returns their paths.
    std::vector<std::string> CercaFile(const std::string& cartella);
    // The text left-justified in `larghezza` characters, blank-padded (at most 61) and cut.
    static std::string Norm(const std::string& testo, int larghezza);

    const std::string& FileAggiornamento() const { return fileAggiornamento_; }
    std::int64_t DimFile() const { return dimFile_; }

private:
    void Avvisa(const std::string& t) const;
    void Notizia(const std::string& t) const;
    TEsito Fallito(const std::string& messaggio, const std::string& nome, const std::vector<std::string>& file);

    TVarGlob& g_;
    TOpzioniAggiornamenti opz_;
    TPorteAggiornamenti porte_;
    std::string fileAggiornamento_;
    std::int64_t dimFile_ = -1;
    std::atomic<bool> annullato_{false};
};

inline constexpr std::string_view NessunAggiornamento = "Al momento non sono disponibili nuovi aggiornamenti.";

}  // namespace zelvora
